// Until the DShowPlayer player is built: none is made, so its tables' create fails.
#include "wbx/src/MMAPIv2/DShowPlayer.h"

BasicMediaPlayer* NewDShowPlayer(int32_t, int32_t) { return nullptr; }
bool IsDShowPlayer(const BasicMediaPlayer*) { return false; }
