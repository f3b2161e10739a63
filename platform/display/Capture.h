// Screenshots: the screen, or any RGB565 pixels, as an 8-bit RGB PNG, each pixel widened as
// ExpandRgb565 says (so 0xFFFF is white and 0x0000 black). Used by mivrel-screen and tests.
#pragma once

#include "platform/display/Screen.h"

#include <string>

namespace platform::display {

// `pixels` holds `height` rows of `width` pixels, a row every `stridePixels`. False, with the
// last error set, when the file cannot be written.
bool WritePng565(
    const std::string& path, const WORD* pixels, int width, int height, int stridePixels);

// A snapshot taken under the screen's lock, written to `path` (a Linux path).
bool CaptureToPng(Screen& screen, const std::string& path);

} // namespace platform::display
