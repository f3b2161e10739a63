// The toolkit's key lookups over its key-code table (QginKeyCodeTable.h): a key's index is its
// row 0..26, extra key n has index 256 + n. VM thread; each lookup sees one installed table
// whole, whatever the host's window thread installs meanwhile.
#pragma once

#include <cstdint>

// The code of a standard key; 0 for an index outside 0..26.
int32_t QginKeyGetCode(int32_t index);
// Rows 0..26 and the extra keys to their codes; any other value unchanged.
int32_t QginKeyTranslateCode(int32_t index);
// 1 with the first named key of that code (standard rows, then extra keys); 0 when none, or
// for a null out pointer.
int32_t QginKeyGetName(int32_t code, const char** name, int32_t* nameLength);
// The first standard row of the code, else 256 + n for the first extra key, else -1.
int32_t QginKeyGetIndex(int32_t code);
