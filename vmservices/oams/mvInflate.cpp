// Tables are two-level: a first level indexed by up to 9 (literal/length) or 6 (distance and
// code-length) bits; an entry is symbol * 16 + code length, 0 for an invalid code, or, with the
// top bit set, the offset of a second-level table whose first word holds its index width.
#include "vmservices/oams/mvInflate.h"

#include "vmservices/oams/OamsInternal.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxBits = 15;
constexpr int kLiteralRootBits = 9;
constexpr int kShortRootBits = 6;
constexpr uint16_t kSubTable = 0x8000;

constexpr uint16_t kLengthBase[29] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35,
    43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
constexpr uint8_t kLengthExtra[29]
    = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
constexpr uint16_t kDistanceBase[30] = { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
constexpr uint8_t kDistanceExtra[30] = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8,
    9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };
constexpr uint8_t kCodeLengthOrder[19]
    = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
constexpr uint8_t kReverse5[32] = { 0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30, 1,
    17, 9, 25, 5, 21, 13, 29, 3, 19, 11, 27, 7, 23, 15, 31 };

uint32_t Reverse(uint32_t code, int length)
{
    uint32_t result = 0;
    for (int i = 0; i < length; i += 5) {
        result = (result << 5) | kReverse5[code & 31];
        code >>= 5;
    }
    return result >> ((5 - length % 5) % 5);
}

struct Table {
    uint16_t* entries = nullptr; // null: no codes at all
    int rootBits = 0;
};

struct Decoder {
    OamsEnv env;
    void* source;
    void* window;
    MvByteReader reader;
    int32_t position;
    int64_t inputLeft; // bytes the reader may still be asked for
    int64_t bytesRead;
    uint32_t bits; // least significant bit first
    int bitCount;
    uint8_t* out;
    int32_t written;
    int32_t outSize;
};

bool Need(Decoder& d, int count)
{
    while (d.bitCount < count) {
        if (d.inputLeft <= 0)
            return false;
        int32_t byte = d.reader(d.window, d.source, &d.position);
        --d.inputLeft;
        ++d.bytesRead;
        d.bits |= static_cast<uint32_t>(byte & 0xFF) << d.bitCount;
        d.bitCount += 8;
    }
    return true;
}

void Drop(Decoder& d, int count)
{
    d.bits >>= count;
    d.bitCount -= count;
}

bool Take(Decoder& d, int count, uint32_t& value)
{
    if (count == 0) {
        value = 0;
        return true;
    }
    if (!Need(d, count))
        return false;
    value = d.bits & ((1u << count) - 1);
    Drop(d, count);
    return true;
}

// Peeks as many bits as are there, up to count: the last code of a stream may be shorter.
int Peek(Decoder& d, int count)
{
    while (d.bitCount < count && Need(d, d.bitCount + 1)) { }
    return std::min(d.bitCount, count);
}

void FreeTable(Decoder& d, Table& table)
{
    oams_free(d.env, table.entries);
    table.entries = nullptr;
}

// false for an over-subscribed set, an incomplete one (except a single one-bit code, which
// RFC 1951 allows for distances), or no memory. All lengths zero gives an empty table.
bool BuildTable(
    Decoder& d, const uint8_t* lengths, int count, int maxRoot, bool allowSingle, Table& table)
{
    int lengthCount[kMaxBits + 1] = {};
    for (int i = 0; i < count; ++i)
        ++lengthCount[lengths[i]];
    lengthCount[0] = 0;
    int maxLength = 0;
    int left = 1;
    for (int length = 1; length <= kMaxBits; ++length) {
        left = (left << 1) - lengthCount[length];
        if (left < 0)
            return false;
        if (lengthCount[length])
            maxLength = length;
    }
    table = Table {};
    if (maxLength == 0)
        return true;
    if (left > 0 && !(allowSingle && maxLength == 1))
        return false;

    int root = std::min(maxRoot, maxLength);
    uint32_t nextCode[kMaxBits + 2] = {};
    for (int length = 1, code = 0; length <= kMaxBits; ++length) {
        code = (code + lengthCount[length - 1]) << 1;
        nextCode[length] = static_cast<uint32_t>(code);
    }
    // The widest second level under each first-level index.
    uint8_t subBits[1 << kLiteralRootBits] = {};
    uint32_t codes[288];
    for (int symbol = 0; symbol < count; ++symbol) {
        int length = lengths[symbol];
        if (!length)
            continue;
        codes[symbol] = Reverse(nextCode[length]++, length);
        if (length > root) {
            uint32_t prefix = codes[symbol] & ((1u << root) - 1);
            subBits[prefix]
                = std::max<uint8_t>(subBits[prefix], static_cast<uint8_t>(length - root));
        }
    }
    size_t size = size_t { 1 } << root;
    for (size_t prefix = 0; prefix < (size_t { 1 } << root); ++prefix)
        if (subBits[prefix])
            size += 1 + (size_t { 1 } << subBits[prefix]);
    auto* entries = static_cast<uint16_t*>(oams_alloc(d.env, size * sizeof(uint16_t)));
    if (!entries)
        return false;
    std::memset(entries, 0, size * sizeof(uint16_t));
    size_t nextSub = size_t { 1 } << root;
    for (size_t prefix = 0; prefix < (size_t { 1 } << root); ++prefix) {
        if (!subBits[prefix])
            continue;
        entries[prefix] = static_cast<uint16_t>(kSubTable | nextSub);
        entries[nextSub] = subBits[prefix];
        nextSub += 1 + (size_t { 1 } << subBits[prefix]);
    }
    for (int symbol = 0; symbol < count; ++symbol) {
        int length = lengths[symbol];
        if (!length)
            continue;
        auto entry = static_cast<uint16_t>(symbol * 16 + length);
        uint32_t code = codes[symbol];
        if (length <= root) {
            for (uint32_t i = code; i < (1u << root); i += 1u << length)
                entries[i] = entry;
        } else {
            size_t sub = entries[code & ((1u << root) - 1)] & ~kSubTable;
            int width = entries[sub];
            for (uint32_t i = code >> root; i < (1u << width); i += 1u << (length - root))
                entries[sub + 1 + i] = entry;
        }
    }
    table.entries = entries;
    table.rootBits = root;
    return true;
}

// The next symbol, or -1 for an invalid code or a code past the input.
int Decode(Decoder& d, const Table& table)
{
    if (!table.entries)
        return -1;
    int have = Peek(d, kMaxBits);
    uint32_t entry = table.entries[d.bits & ((1u << table.rootBits) - 1)];
    if (entry & kSubTable) {
        size_t sub = entry & ~kSubTable;
        int width = table.entries[sub];
        entry = table.entries[sub + 1 + ((d.bits >> table.rootBits) & ((1u << width) - 1))];
    }
    int length = static_cast<int>(entry & 15);
    if (!entry || length > have)
        return -1;
    Drop(d, length);
    return static_cast<int>(entry >> 4);
}

int DecodeFixedLiteral(Decoder& d)
{
    int have = Peek(d, 9);
    uint32_t code = Reverse(d.bits & 0x1FF, 9);
    int symbol;
    int length;
    if ((code >> 2) <= 0x17) {
        symbol = 256 + static_cast<int>(code >> 2);
        length = 7;
    } else if ((code >> 1) <= 0xBF) {
        symbol = static_cast<int>(code >> 1) - 0x30;
        length = 8;
    } else if ((code >> 1) <= 0xC7) {
        symbol = 280 + static_cast<int>(code >> 1) - 0xC0;
        length = 8;
    } else {
        symbol = 144 + static_cast<int>(code) - 0x190;
        length = 9;
    }
    if (length > have)
        return -1;
    Drop(d, length);
    return symbol;
}

int DecodeFixedDistance(Decoder& d)
{
    if (!Need(d, 5))
        return -1;
    int symbol = kReverse5[d.bits & 31];
    Drop(d, 5);
    return symbol;
}

bool Emit(Decoder& d, uint8_t byte)
{
    if (d.written >= d.outSize)
        return false;
    d.out[d.written++] = byte;
    return true;
}

// Literals and copies until the end-of-block symbol; lengths or dists null for the fixed codes.
bool DecodeData(Decoder& d, const Table* lengths, const Table* dists)
{
    for (;;) {
        int symbol = lengths ? Decode(d, *lengths) : DecodeFixedLiteral(d);
        if (symbol < 0)
            return false;
        if (symbol < 256) {
            if (!Emit(d, static_cast<uint8_t>(symbol)))
                return false;
            continue;
        }
        if (symbol == 256)
            return true;
        symbol -= 257;
        if (symbol >= 29)
            return false;
        uint32_t extra;
        if (!Take(d, kLengthExtra[symbol], extra))
            return false;
        int32_t length = kLengthBase[symbol] + static_cast<int32_t>(extra);
        int distSymbol = dists ? Decode(d, *dists) : DecodeFixedDistance(d);
        if (distSymbol < 0 || distSymbol >= 30)
            return false;
        if (!Take(d, kDistanceExtra[distSymbol], extra))
            return false;
        int32_t distance = kDistanceBase[distSymbol] + static_cast<int32_t>(extra);
        if (distance > d.written || length > d.outSize - d.written)
            return false;
        uint8_t* to = d.out + d.written;
        const uint8_t* from = to - distance;
        for (int32_t i = 0; i < length; ++i)
            to[i] = from[i]; // byte by byte: the copy may overlap its own output
        d.written += length;
    }
}

bool StoredBlock(Decoder& d)
{
    Drop(d, d.bitCount & 7);
    uint32_t length;
    uint32_t complement;
    if (!Take(d, 16, length) || !Take(d, 16, complement) || (length ^ complement) != 0xFFFF)
        return false;
    if (length > static_cast<uint32_t>(d.outSize - d.written)
        || static_cast<int64_t>(length) > d.inputLeft + d.bitCount / 8)
        return false;
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t byte;
        if (!Take(d, 8, byte))
            return false;
        d.out[d.written++] = static_cast<uint8_t>(byte);
    }
    return true;
}

bool DynamicBlock(Decoder& d)
{
    uint32_t literalCount;
    uint32_t distCount;
    uint32_t codeLengthCount;
    if (!Take(d, 5, literalCount) || !Take(d, 5, distCount) || !Take(d, 4, codeLengthCount))
        return false;
    literalCount += 257;
    distCount += 1;
    codeLengthCount += 4;
    if (literalCount > 286)
        return false;

    uint8_t lengths[286 + 32] = {};
    for (uint32_t i = 0; i < codeLengthCount; ++i) {
        uint32_t length;
        if (!Take(d, 3, length))
            return false;
        lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(length);
    }
    Table codeLengths;
    if (!BuildTable(d, lengths, 19, kShortRootBits, false, codeLengths))
        return false;
    std::memset(lengths, 0, sizeof lengths);
    uint32_t total = literalCount + distCount;
    bool ok = true;
    for (uint32_t i = 0; ok && i < total;) {
        int symbol = Decode(d, codeLengths);
        uint32_t repeat = 0;
        uint8_t value = 0;
        if (symbol < 0) {
            ok = false;
        } else if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
        } else if (symbol == 16) {
            ok = i > 0 && Take(d, 2, repeat);
            repeat += 3;
            value = i > 0 ? lengths[i - 1] : 0;
        } else if (symbol == 17) {
            ok = Take(d, 3, repeat);
            repeat += 3;
        } else {
            ok = Take(d, 7, repeat);
            repeat += 11;
        }
        if (ok && symbol >= 16) {
            if (repeat > total - i)
                ok = false;
            else
                while (repeat--)
                    lengths[i++] = value;
        }
    }
    FreeTable(d, codeLengths);
    // End-of-block needs a code; a distance set of all zeros is a literal-only block.
    if (!ok || lengths[256] == 0)
        return false;
    Table literals;
    Table dists;
    if (!BuildTable(d, lengths, static_cast<int>(literalCount), kLiteralRootBits, true, literals))
        return false;
    if (!BuildTable(
            d, lengths + literalCount, static_cast<int>(distCount), kShortRootBits, true, dists)) {
        FreeTable(d, literals);
        return false;
    }
    ok = DecodeData(d, &literals, &dists);
    FreeTable(d, dists);
    FreeTable(d, literals);
    return ok;
}

} // namespace

int32_t mvInflate(OamsEnv env, void* source, void* window, MvByteReader reader,
    int32_t compressedSize, uint8_t** output, int32_t uncompressedSize, int32_t startPosition)
{
    if (!oams_envValid(env) || !reader || !output || compressedSize < 0 || uncompressedSize < 0
        || (uncompressedSize > 0 && !*output))
        return 0;
    Decoder d {};
    d.env = env;
    d.source = source;
    d.window = window;
    d.reader = reader;
    d.position = startPosition;
    d.inputLeft = int64_t { compressedSize } + 4;
    d.out = *output;
    d.outSize = uncompressedSize;
    for (;;) {
        uint32_t final;
        uint32_t type;
        if (!Take(d, 1, final) || !Take(d, 2, type))
            return 0;
        bool ok = false;
        if (type == 0)
            ok = StoredBlock(d);
        else if (type == 1)
            ok = DecodeData(d, nullptr, nullptr);
        else if (type == 2)
            ok = DynamicBlock(d);
        if (!ok)
            return 0;
        if (final)
            break;
    }
    // Whole bytes still in the bit buffer were look-ahead, not consumed.
    int64_t consumed = d.bytesRead - d.bitCount / 8;
    return consumed == compressedSize && d.written == uncompressedSize ? 1 : 0;
}
