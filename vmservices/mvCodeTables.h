// The code tables under the Shift_JIS and GB2312 converters (mvCharConv.h): the published JIS
// X 0208 and GB 2312-80 mappings as glibc's charmaps give them, with the handset's choices, in
// mvCodeTables.inc (made by MakeCodeTables.py); the encoding tables are their inverses, built at
// compile time. Constant data, read inline by the converters' loops; any thread.
#pragma once

#include <array>
#include <cstdint>

namespace charconv {

constexpr uint32_t kSjisTrailFirst = 0x40, kSjisTrails = 189, kSjisRows = 42;
constexpr uint32_t kEucCnFirst = 0xA1, kEucCnCells = 94, kEucCnRows = 87;

extern const uint16_t kSjisDoubleByte[kSjisRows * kSjisTrails];
extern const uint16_t kEucCnDoubleByte[kEucCnRows * kEucCnCells];
// Lead byte -> its row in kSjisDoubleByte + 1; 0 for a byte that leads no row of the table.
extern const std::array<uint8_t, 256> kSjisRowOfLead;
// Character -> its code: a single byte (below 0x100) or lead << 8 | trail; 0 when it has none.
extern const std::array<uint16_t, 0x10000> kSjisCodeOf;
extern const std::array<uint16_t, 0x10000> kEucCnCodeOf;

// The character of a two-byte code, 0 when the code has none or is out of the table's range.
inline char16_t SjisDoubleByte(uint32_t lead, uint32_t trail)
{
    const uint32_t row = kSjisRowOfLead[lead & 0xFF];
    const uint32_t cell = trail - kSjisTrailFirst;
    if (!row || lead > 0xFF || cell >= kSjisTrails)
        return 0;
    return kSjisDoubleByte[(row - 1) * kSjisTrails + cell];
}

inline char16_t EucCnDoubleByte(uint32_t lead, uint32_t trail)
{
    const uint32_t row = lead - kEucCnFirst, cell = trail - kEucCnFirst;
    if (row >= kEucCnRows || cell >= kEucCnCells)
        return 0;
    return kEucCnDoubleByte[row * kEucCnCells + cell];
}

inline uint16_t SjisCode(char16_t c) { return kSjisCodeOf[c]; }
inline uint16_t EucCnCode(char16_t c) { return kEucCnCodeOf[c]; }

} // namespace charconv
