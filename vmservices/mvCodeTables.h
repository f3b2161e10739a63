// The code tables under the Shift_JIS and GB2312 converters (mvCharConv.h): the published JIS
// X 0208 and GB 2312-80 mappings as glibc's charmaps give them, with the handset's choices, in
// mvCodeTables.inc (made by MakeCodeTables.py); the encoding tables are their inverses, built at
// compile time. Constant data; any thread.
#pragma once

#include <cstdint>

namespace charconv {

// The character of a two-byte code, 0 when the code has none or is out of the table's range.
char16_t SjisDoubleByte(uint32_t lead, uint32_t trail);
char16_t EucCnDoubleByte(uint32_t lead, uint32_t trail);
// The code of a character from U+0080 up: a single byte (below 0x100) or lead << 8 | trail; 0
// when it has none.
uint16_t SjisCode(char16_t c);
uint16_t EucCnCode(char16_t c);

} // namespace charconv
