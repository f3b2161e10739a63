// What the surfaces and contexts use of the font table: the default font of a new context.
#pragma once

#include <cstdint>

struct QmFont;

// The default font (entry 0 of the table); the argument is ignored.
QmFont* QmFontGetDefaultFont(int32_t ignored);
