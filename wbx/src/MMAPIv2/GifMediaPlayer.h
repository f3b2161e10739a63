// The GifMediaPlayer player class as the file-based tables make and recognise it.
#pragma once

#include "wbx/src/MMAPIv2/MediaPlayer.h"

// A new player of the class for the type and id, or null when none can be made.
BasicMediaPlayer* NewGifMediaPlayer(int32_t type, int32_t id);
bool IsGifMediaPlayer(const BasicMediaPlayer* player);
