// The two double-byte tables and their inverses (see mvCodeTables.h).
#include "vmservices/mvCodeTables.h"

namespace charconv {

#include "vmservices/mvCodeTables.inc"

namespace {

constexpr std::array<uint8_t, 256> MakeSjisRows()
{
    std::array<uint8_t, 256> rows {};
    uint8_t row = 1;
    for (uint32_t lead = 0x81; lead <= 0x9F; ++lead)
        rows[lead] = row++;
    for (uint32_t lead = 0xE0; lead <= 0xEA; ++lead)
        rows[lead] = row++;
    return rows;
}

constexpr std::array<uint8_t, 256> kRows = MakeSjisRows();

using Inverse = std::array<uint16_t, 0x10000>;

constexpr Inverse MakeSjisInverse()
{
    Inverse codes {};
    for (uint32_t lead = 0; lead < 256; ++lead) {
        if (!kRows[lead])
            continue;
        for (uint32_t cell = 0; cell < kSjisTrails; ++cell) {
            const char16_t c = kSjisDoubleByte[(kRows[lead] - 1u) * kSjisTrails + cell];
            if (c && !codes[c])
                codes[c] = static_cast<uint16_t>(lead << 8 | (kSjisTrailFirst + cell));
        }
    }
    for (uint32_t kana = 0xA1; kana <= 0xDF; ++kana) // half-width katakana, one byte each
        codes[0xFF61 + kana - 0xA1] = static_cast<uint16_t>(kana);
    // One way only: the yen sign and the overline take the bytes that read as ASCII, and the
    // full-width yen and macron the codes of their JIS cells.
    codes[0x00A5] = 0x5C;
    codes[0x203E] = 0x7E;
    codes[0x00D7] = 0x817E;
    codes[0x00F7] = 0x8180;
    codes[0xFFE3] = 0x8150;
    codes[0xFFE5] = 0x818F;
    return codes;
}

constexpr Inverse MakeEucCnInverse()
{
    Inverse codes {};
    for (uint32_t row = 0; row < kEucCnRows; ++row) {
        for (uint32_t cell = 0; cell < kEucCnCells; ++cell) {
            const char16_t c = kEucCnDoubleByte[row * kEucCnCells + cell];
            if (c && !codes[c])
                codes[c] = static_cast<uint16_t>((kEucCnFirst + row) << 8 | (kEucCnFirst + cell));
        }
    }
    return codes;
}

} // namespace

constexpr std::array<uint8_t, 256> kSjisRowOfLead = kRows;
constexpr std::array<uint16_t, 0x10000> kSjisCodeOf = MakeSjisInverse();
constexpr std::array<uint16_t, 0x10000> kEucCnCodeOf = MakeEucCnInverse();

} // namespace charconv
