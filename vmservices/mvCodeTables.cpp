// The two double-byte tables and their inverses (see mvCodeTables.h).
#include "vmservices/mvCodeTables.h"

#include <array>

namespace {

#include "vmservices/mvCodeTables.inc"

constexpr uint32_t kSjisTrailFirst = 0x40, kSjisTrails = 189;
constexpr uint32_t kEucCnFirst = 0xA1, kEucCnCells = 94, kEucCnRows = 87;

// Lead byte -> its row in kSjisDoubleByte + 1; 0 for a byte that leads no row of the table.
constexpr std::array<uint8_t, 256> kSjisRow = [] {
    std::array<uint8_t, 256> rows {};
    uint8_t row = 1;
    for (uint32_t lead = 0x81; lead <= 0x9F; ++lead)
        rows[lead] = row++;
    for (uint32_t lead = 0xE0; lead <= 0xEA; ++lead)
        rows[lead] = row++;
    return rows;
}();

using Inverse = std::array<uint16_t, 0x10000>;

constexpr Inverse kSjisInverse = [] {
    Inverse codes {};
    for (uint32_t lead = 0; lead < 256; ++lead) {
        if (!kSjisRow[lead])
            continue;
        for (uint32_t cell = 0; cell < kSjisTrails; ++cell) {
            const char16_t c = kSjisDoubleByte[(kSjisRow[lead] - 1u) * kSjisTrails + cell];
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
}();

constexpr Inverse kEucCnInverse = [] {
    Inverse codes {};
    for (uint32_t row = 0; row < kEucCnRows; ++row) {
        for (uint32_t cell = 0; cell < kEucCnCells; ++cell) {
            const char16_t c = kEucCnDoubleByte[row * kEucCnCells + cell];
            if (c && !codes[c])
                codes[c] = static_cast<uint16_t>((kEucCnFirst + row) << 8 | (kEucCnFirst + cell));
        }
    }
    return codes;
}();

} // namespace

namespace charconv {

char16_t SjisDoubleByte(uint32_t lead, uint32_t trail)
{
    if (lead > 0xFF || !kSjisRow[lead] || trail < kSjisTrailFirst
        || trail >= kSjisTrailFirst + kSjisTrails)
        return 0;
    return kSjisDoubleByte[(kSjisRow[lead] - 1u) * kSjisTrails + trail - kSjisTrailFirst];
}

char16_t EucCnDoubleByte(uint32_t lead, uint32_t trail)
{
    if (lead < kEucCnFirst || lead >= kEucCnFirst + kEucCnRows || trail < kEucCnFirst
        || trail >= kEucCnFirst + kEucCnCells)
        return 0;
    return kEucCnDoubleByte[(lead - kEucCnFirst) * kEucCnCells + trail - kEucCnFirst];
}

uint16_t SjisCode(char16_t c) { return kSjisInverse[c]; }

uint16_t EucCnCode(char16_t c) { return kEucCnInverse[c]; }

} // namespace charconv
