// Until the font table is built: no fonts, so new contexts start without one.
#include "graphics/QmFont.h"

QmFont* QmFontGetDefaultFont(int32_t) { return nullptr; }

// No glyphs yet: text draws nothing.
int32_t KJF_DrawString(
    QmOffScreen*, const QmRect*, QmFont*, const uint16_t*, int32_t, int32_t, int32_t, uint16_t)
{
    return 0;
}
