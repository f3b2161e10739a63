// Until the font table is built: no fonts, so new contexts start without one.
#include "graphics/QmFont.h"

QmFont* QmFontGetDefaultFont(int32_t) { return nullptr; }
