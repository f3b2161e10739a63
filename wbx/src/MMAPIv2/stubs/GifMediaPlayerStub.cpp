// Until the GifMediaPlayer player is built: none is made, so its tables' create fails.
#include "wbx/src/MMAPIv2/GifMediaPlayer.h"

BasicMediaPlayer* NewGifMediaPlayer(int32_t, int32_t) { return nullptr; }
bool IsGifMediaPlayer(const BasicMediaPlayer*) { return false; }
