// Tables are two-level: a first level indexed by up to 9 (literal/length) or 6 (distance and
// code-length) bits; an entry is symbol * 16 + code length, 0 for an invalid code, or, with the
// top bit set, the offset of a second-level table whose first word holds its index width.
//
// Input comes in runs: an archive in memory is read straight from the JAR memory reader's
// cursor, any other source a few dozen bytes at a time through its byte reader, never past the
// allowed look-ahead. Bits above the bit count in the 64-bit buffer are zero or the input bytes
// that follow, so a refill may load eight bytes at once. While a block has room for its longest
// copy and the run holds enough bytes, symbols decode without checking for the end of either.
#include "vmservices/oams/mvInflate.h"

#include "vmservices/oams/OamsInternal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kMaxBits = 15;
constexpr int kLiteralRootBits = 9;
constexpr int kShortRootBits = 6;
constexpr uint16_t kSubTable = 0x8000;
constexpr int kStageBytes = 64;
constexpr int kFastInputBytes = 8;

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

constexpr auto kReverse8 = [] {
    struct {
        uint8_t values[256];
    } table {};
    for (int i = 0; i < 256; ++i)
        table.values[i] = static_cast<uint8_t>(kReverse5[i & 31] << 3 | kReverse5[i >> 5] >> 2);
    return table;
}();

// The low `length` bits of code (at most 15), in reverse order.
uint32_t Reverse(uint32_t code, int length)
{
    return (uint32_t { kReverse8.values[code & 0xFF] } << 8 | kReverse8.values[(code >> 8) & 0xFF])
        >> (16 - length);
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
    bool fromMemory; // the archive's bytes are read straight from its cursor, once
    int64_t inputLeft; // bytes the reader may still be asked for
    int64_t bytesRead; // bytes taken from the source, including the run not yet in the buffer
    const uint8_t* next; // the run of input bytes not yet in the bit buffer
    const uint8_t* end;
    uint64_t bits; // least significant bit first
    int bitCount;
    uint8_t* out;
    int32_t written;
    int32_t outSize;
    uint8_t stage[kStageBytes];
};

// A new run of input: the memory reader's bytes up to the allowed look-ahead, or what the byte
// reader gives (a byte of -1, past the source's end, reads as 0xFF, as look-ahead it is never
// consumed by a stream that succeeds). False when no input is left.
bool NextRun(Decoder& d)
{
    if (d.inputLeft <= 0)
        return false;
    if (d.fromMemory) {
        d.fromMemory = false;
        auto* cursor = static_cast<MvJarMemoryCursor*>(d.source);
        const int64_t count = std::min<int64_t>(cursor->end - cursor->cursor, d.inputLeft);
        if (count > 0) {
            d.next = cursor->cursor;
            d.end = cursor->cursor + count;
            cursor->cursor += count;
            d.position += static_cast<int32_t>(count);
            d.inputLeft -= count;
            d.bytesRead += count;
            return true;
        }
    }
    const int count = static_cast<int>(std::min<int64_t>(kStageBytes, d.inputLeft));
    for (int i = 0; i < count; ++i)
        d.stage[i] = static_cast<uint8_t>(d.reader(d.window, d.source, &d.position) & 0xFF);
    d.next = d.stage;
    d.end = d.stage + count;
    d.inputLeft -= count;
    d.bytesRead += count;
    return true;
}

// At least 56 bits from a run of eight bytes or more.
void RefillFast(Decoder& d)
{
    uint64_t word;
    std::memcpy(&word, d.next, sizeof word);
    d.bits |= word << d.bitCount;
    const int bytes = (63 - d.bitCount) >> 3;
    d.next += bytes;
    d.bitCount += bytes * 8;
}

bool Need(Decoder& d, int count)
{
    if (d.bitCount < count && d.end - d.next >= kFastInputBytes)
        RefillFast(d);
    while (d.bitCount < count) {
        if (d.next == d.end && !NextRun(d))
            return false;
        d.bits |= uint64_t { *d.next++ } << d.bitCount;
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
    value = static_cast<uint32_t>(d.bits) & ((1u << count) - 1);
    Drop(d, count);
    return true;
}

// Peeks as many bits as are there, up to count: the last code of a stream may be shorter.
int Peek(Decoder& d, int count)
{
    if (d.bitCount < count && d.end - d.next >= kFastInputBytes)
        RefillFast(d);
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
    // The widest second level under each first-level index, and those indexes in the order
    // they first appear.
    uint8_t subBits[1 << kLiteralRootBits] = {};
    uint16_t subPrefixes[1 << kLiteralRootBits];
    int subCount = 0;
    uint32_t codes[288];
    for (int symbol = 0; symbol < count; ++symbol) {
        int length = lengths[symbol];
        if (!length)
            continue;
        codes[symbol] = Reverse(nextCode[length]++, length);
        if (length > root) {
            uint32_t prefix = codes[symbol] & ((1u << root) - 1);
            if (!subBits[prefix])
                subPrefixes[subCount++] = static_cast<uint16_t>(prefix);
            subBits[prefix]
                = std::max<uint8_t>(subBits[prefix], static_cast<uint8_t>(length - root));
        }
    }
    size_t size = size_t { 1 } << root;
    for (int i = 0; i < subCount; ++i)
        size += 1 + (size_t { 1 } << subBits[subPrefixes[i]]);
    auto* entries = static_cast<uint16_t*>(oams_alloc(d.env, size * sizeof(uint16_t)));
    if (!entries)
        return false;
    std::memset(entries, 0, size * sizeof(uint16_t));
    size_t nextSub = size_t { 1 } << root;
    for (int i = 0; i < subCount; ++i) {
        const uint32_t prefix = subPrefixes[i];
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

// The entry of the code at the bottom of `bits`: symbol * 16 + length, 0 for an invalid code.
uint32_t Lookup(const uint16_t* entries, int rootBits, uint64_t bits)
{
    uint32_t entry = entries[bits & ((1u << rootBits) - 1)];
    if (entry & kSubTable) {
        size_t sub = entry & ~kSubTable;
        int width = entries[sub];
        entry = entries[sub + 1 + ((bits >> rootBits) & ((1u << width) - 1))];
    }
    return entry;
}

uint32_t Lookup(const Table& table, uint64_t bits)
{
    return Lookup(table.entries, table.rootBits, bits);
}

uint32_t FixedLiteralEntry(uint64_t bits)
{
    uint32_t code = Reverse(static_cast<uint32_t>(bits & 0x1FF), 9);
    if ((code >> 2) <= 0x17)
        return (256 + (code >> 2)) * 16 + 7;
    if ((code >> 1) <= 0xBF)
        return ((code >> 1) - 0x30) * 16 + 8;
    if ((code >> 1) <= 0xC7)
        return (280 + (code >> 1) - 0xC0) * 16 + 8;
    return (144 + code - 0x190) * 16 + 9;
}

uint32_t FixedDistanceEntry(uint64_t bits) { return kReverse5[bits & 31] * 16u + 5; }

// The next symbol, or -1 for an invalid code or a code past the input.
int Decode(Decoder& d, const Table& table)
{
    if (!table.entries)
        return -1;
    int have = Peek(d, kMaxBits);
    uint32_t entry = Lookup(table, d.bits);
    int length = static_cast<int>(entry & 15);
    if (!entry || length > have)
        return -1;
    Drop(d, length);
    return static_cast<int>(entry >> 4);
}

int DecodeFixedLiteral(Decoder& d)
{
    int have = Peek(d, 9);
    uint32_t entry = FixedLiteralEntry(d.bits);
    if (static_cast<int>(entry & 15) > have)
        return -1;
    Drop(d, static_cast<int>(entry & 15));
    return static_cast<int>(entry >> 4);
}

int DecodeFixedDistance(Decoder& d)
{
    if (!Need(d, 5))
        return -1;
    int symbol = kReverse5[d.bits & 31];
    Drop(d, 5);
    return symbol;
}

enum class Step { kEndOfBlock, kFailed, kGoOn };

// Literals and copies while the run holds eight bytes: one refill covers a length with its
// distance (at most 48 bits). Any other end of the loop leaves the rest to DataStep.
template <bool kFixed> Step FastData(Decoder& d, const Table* lengths, const Table* dists)
{
    // Locals, which stores into the output cannot alias
    uint8_t* const out = d.out;
    const int32_t outSize = d.outSize;
    int32_t written = d.written;
    const uint8_t* next = d.next;
    const uint8_t* const end = d.end;
    uint64_t bits = d.bits;
    int bitCount = d.bitCount;
    const uint16_t* const lengthEntries = kFixed ? nullptr : lengths->entries;
    const int lengthRoot = kFixed ? 0 : lengths->rootBits;
    const uint16_t* const distEntries = kFixed ? nullptr : dists->entries;
    const int distRoot = kFixed ? 0 : dists->rootBits;
    Step step = Step::kGoOn;
    while (end - next >= kFastInputBytes) {
        uint64_t word;
        std::memcpy(&word, next, sizeof word);
        bits |= word << bitCount;
        next += (63 - bitCount) >> 3;
        bitCount |= 56;
        uint32_t entry = kFixed ? FixedLiteralEntry(bits) : Lookup(lengthEntries, lengthRoot, bits);
        if (!entry) {
            step = Step::kFailed;
            break;
        }
        bits >>= entry & 15;
        bitCount -= static_cast<int>(entry & 15);
        uint32_t symbol = entry >> 4;
        if (symbol < 256) {
            if (written >= outSize) {
                step = Step::kFailed;
                break;
            }
            out[written++] = static_cast<uint8_t>(symbol);
            continue;
        }
        if (symbol == 256) {
            step = Step::kEndOfBlock;
            break;
        }
        symbol -= 257;
        if (symbol >= 29) {
            step = Step::kFailed;
            break;
        }
        int extra = kLengthExtra[symbol];
        const int32_t length
            = kLengthBase[symbol] + static_cast<int32_t>(bits & ((1u << extra) - 1));
        bits >>= extra;
        bitCount -= extra;
        entry = kFixed    ? FixedDistanceEntry(bits)
            : distEntries ? Lookup(distEntries, distRoot, bits)
                          : 0;
        if (!entry || (entry >> 4) >= 30) {
            step = Step::kFailed;
            break;
        }
        bits >>= entry & 15;
        bitCount -= static_cast<int>(entry & 15);
        symbol = entry >> 4;
        extra = kDistanceExtra[symbol];
        const int32_t distance
            = kDistanceBase[symbol] + static_cast<int32_t>(bits & ((1u << extra) - 1));
        bits >>= extra;
        bitCount -= extra;
        if (distance > written || length > outSize - written) {
            step = Step::kFailed;
            break;
        }
        uint8_t* to = out + written;
        const uint8_t* from = to - distance;
        // Eight bytes at a time reads only bytes already written when the copy overlaps
        // itself at a distance of eight or more, and may write up to seven bytes past it.
        if (distance >= 8 && length + 8 <= outSize - written) {
            for (int32_t i = 0; i < length; i += 8)
                std::memcpy(to + i, from + i, 8);
        } else if (distance == 1) {
            std::memset(to, *from, static_cast<size_t>(length));
        } else {
            for (int32_t i = 0; i < length; ++i)
                to[i] = from[i];
        }
        written += length;
    }
    d.written = written;
    d.next = next;
    d.bits = bits;
    d.bitCount = bitCount;
    return step;
}

// One symbol with every check, near the end of the input or of the output.
Step DataStep(Decoder& d, const Table* lengths, const Table* dists)
{
    int symbol = lengths ? Decode(d, *lengths) : DecodeFixedLiteral(d);
    if (symbol < 0)
        return Step::kFailed;
    if (symbol < 256) {
        if (d.written >= d.outSize)
            return Step::kFailed;
        d.out[d.written++] = static_cast<uint8_t>(symbol);
        return Step::kGoOn;
    }
    if (symbol == 256)
        return Step::kEndOfBlock;
    symbol -= 257;
    if (symbol >= 29)
        return Step::kFailed;
    uint32_t extra;
    if (!Take(d, kLengthExtra[symbol], extra))
        return Step::kFailed;
    int32_t length = kLengthBase[symbol] + static_cast<int32_t>(extra);
    int distSymbol = dists ? Decode(d, *dists) : DecodeFixedDistance(d);
    if (distSymbol < 0 || distSymbol >= 30)
        return Step::kFailed;
    if (!Take(d, kDistanceExtra[distSymbol], extra))
        return Step::kFailed;
    int32_t distance = kDistanceBase[distSymbol] + static_cast<int32_t>(extra);
    if (distance > d.written || length > d.outSize - d.written)
        return Step::kFailed;
    uint8_t* to = d.out + d.written;
    const uint8_t* from = to - distance;
    for (int32_t i = 0; i < length; ++i)
        to[i] = from[i]; // byte by byte: the copy may overlap its own output
    d.written += length;
    return Step::kGoOn;
}

// Literals and copies until the end-of-block symbol; lengths or dists null for the fixed codes.
bool DecodeData(Decoder& d, const Table* lengths, const Table* dists)
{
    for (;;) {
        Step step
            = lengths ? FastData<false>(d, lengths, dists) : FastData<true>(d, nullptr, nullptr);
        if (step == Step::kGoOn)
            step = DataStep(d, lengths, dists);
        if (step != Step::kGoOn)
            return step == Step::kEndOfBlock;
    }
}

bool StoredBlock(Decoder& d)
{
    Drop(d, d.bitCount & 7);
    uint32_t length;
    uint32_t complement;
    if (!Take(d, 16, length) || !Take(d, 16, complement) || (length ^ complement) != 0xFFFF)
        return false;
    const int64_t available = d.inputLeft + (d.end - d.next) + d.bitCount / 8;
    if (length > static_cast<uint32_t>(d.outSize - d.written)
        || static_cast<int64_t>(length) > available)
        return false;
    for (; length > 0 && d.bitCount >= 8; --length) {
        d.out[d.written++] = static_cast<uint8_t>(d.bits);
        Drop(d, 8);
    }
    if (d.bitCount == 0)
        d.bits = 0; // what lay above were the run's next bytes, now copied straight
    while (length > 0) {
        if (d.next == d.end && !NextRun(d))
            return false;
        const auto count = static_cast<uint32_t>(std::min<int64_t>(length, d.end - d.next));
        std::memcpy(d.out + d.written, d.next, count);
        d.next += count;
        d.written += static_cast<int32_t>(count);
        length -= count;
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
    d.fromMemory = reader == mvJar_readMemoryByte;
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
    // The rest of the run and whole bytes still in the bit buffer were look-ahead.
    int64_t consumed = d.bytesRead - (d.end - d.next) - d.bitCount / 8;
    return consumed == compressedSize && d.written == uncompressedSize ? 1 : 0;
}
