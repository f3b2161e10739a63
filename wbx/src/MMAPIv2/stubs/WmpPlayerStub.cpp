// Until the WmpPlayer player is built: none is made, so its tables' create fails.
#include "wbx/src/MMAPIv2/WmpPlayer.h"

BasicMediaPlayer* NewWmpPlayer(int32_t, int32_t) { return nullptr; }
bool IsWmpPlayer(const BasicMediaPlayer*) { return false; }
