// The UTF-8 converters (see mvUtf.h), each over the platform's code-point core with its own rules:
// kServicesUtf8 for the converter pair, kPortUtf8 for the port's decoder. Count mode is an upper
// bound that natives size buffers with, so it counts U+0000 and U+007F as two bytes each.
#include "vmservices/mvUtf.h"

#include "platform/win/Utf.h"

#include <algorithm>
#include <string_view>

namespace {

using platform::win::DecodeUtf8;
using platform::win::EncodeUtf8;
using platform::win::IsSurrogate;
using platform::win::kPortUtf8;
using platform::win::kServicesUtf8;
using platform::win::Utf8Encoding;
using platform::win::Utf8Length;
using platform::win::Utf8SequenceLength;
using platform::win::Utf8Status;

constexpr char16_t kReplacement = 0xFFFD;

// kMvUtfDry has an effect only together with kMvUtfCount; alone it leaves the conversion writing
// as usual.
bool CountOnly(uint32_t flags) { return (flags & kMvUtfCount) && !(flags & kMvUtfDry); }
bool DryRun(uint32_t flags) { return (flags & kMvUtfCount) && (flags & kMvUtfDry); }

void Store(int32_t* out, int32_t value)
{
    if (out)
        *out = value;
}

// Up to three bytes of one character: how many.
int32_t EncodeUtf16(char16_t c, uint32_t flags, char* bytes, bool* bad)
{
    *bad = false;
    if (!IsSurrogate(c))
        return static_cast<int32_t>(EncodeUtf8(c, Utf8Encoding::Standard, bytes));
    *bad = true;
    // Replace is tested before pass, so it wins when both flags are set.
    if (flags & kMvUtfReplace) {
        if (flags < 0x10000) {
            bytes[0] = '?';
            return 1;
        }
        // The replacement is raw bytes from bits 16-31, not a code point to encode. Flags
        // 0x002A0008 write the one byte 2A; 0x81A00008 reach 0x1000000 and write 81 A0, high byte
        // first.
        uint32_t replacement = flags >> 16;
        if (flags < 0x1000000) {
            bytes[0] = static_cast<char>(replacement);
            return 1;
        }
        bytes[0] = static_cast<char>(replacement >> 8);
        bytes[1] = static_cast<char>(replacement);
        return 2;
    }
    // The surrogate goes out as its two raw bytes, high first: 0xD83D becomes D8 3D, which is not
    // UTF-8.
    if (flags & kMvUtfPass) {
        bytes[0] = static_cast<char>(c >> 8);
        bytes[1] = static_cast<char>(c);
        return 2;
    }
    // With neither flag the character is dropped, but the caller still counts it as bad.
    return 0;
}

std::string_view Rest(const char* source, int32_t at, int32_t end)
{
    return { source + at, static_cast<std::size_t>(end - at) };
}

} // namespace

int32_t mvUtf16ToUtf8(const char16_t* source, int32_t start, int32_t end, char* destination,
    int32_t destStart, int32_t destLimit, int32_t* outBytePos, int32_t* outBad, uint32_t flags)
{
    if (!source || end < start || destLimit < destStart)
        return -1;
    if (CountOnly(flags)) {
        int32_t count = 0;
        for (int32_t i = start; i < end; ++i) {
            char16_t c = source[i];
            // The modified form gives U+0000 its two bytes and the test adds U+007F. "A" followed
            // by U+0000 counts 3, though converting it writes 2.
            count += c == 0x7F ? 2 : static_cast<int32_t>(Utf8Length(c, Utf8Encoding::Modified));
        }
        // A plain count that leaves destStart out; *outBad is not touched in this mode.
        Store(outBytePos, count);
        return end - start;
    }
    bool write = !DryRun(flags);
    if (write && !destination)
        return -1;
    // Starts at destStart in a dry run too, so the position stored is destStart plus the bytes
    // needed. A dry run never checks destLimit.
    int32_t at = destStart;
    int32_t bad = 0;
    int32_t result = end - start;
    constexpr auto kRoom = static_cast<int32_t>(platform::win::kMaxUtf8Encoded);
    for (int32_t i = start; i < end; ++i) {
        const char16_t c = source[i];
        // Near the limit the slower path takes over, as it compares the real size: with one byte
        // left, 'A' still fits.
        if (write && !IsSurrogate(c) && destLimit - at >= kRoom) { // room for any: straight in
            at += static_cast<int32_t>(EncodeUtf8(c, Utf8Encoding::Standard, destination + at));
            continue;
        }
        bool isBad = false;
        char bytes[platform::win::kMaxUtf8Encoded];
        int32_t n = EncodeUtf16(c, flags, bytes, &isBad);
        bad += isBad ? 1 : 0;
        if (!write) {
            at += n;
            continue;
        }
        // Tested before any byte is copied, so a character is never split. The positions are still
        // stored, and *outBytePos then marks the end of the last whole character.
        if (n > destLimit - at) {
            result = -1;
            break;
        }
        for (int32_t k = 0; k < n; ++k)
            destination[at++] = bytes[k];
    }
    Store(outBytePos, at);
    Store(outBad, bad);
    return result;
}

int32_t mvUtf8ToUtf16(const char* source, int32_t start, int32_t end, char16_t* destination,
    int32_t destStart, int32_t destLimit, int32_t* outCharPos, uint8_t* outLastLead,
    int32_t* outBad, uint32_t flags)
{
    if (!source || end < start || destLimit < destStart)
        return -1;
    auto* src = reinterpret_cast<const uint8_t*>(source);
    if (CountOnly(flags)) {
        int32_t count = 0;
        for (int32_t i = start; i < end;) {
            // Only lead bytes are looked at. A byte that starts no sequence is passed over
            // uncounted, while a lead cut off by the end still counts as one character.
            int32_t n = Utf8SequenceLength(src[i], kServicesUtf8);
            count += n ? 1 : 0;
            i += n ? n : 1;
        }
        Store(outCharPos, count);
        return end - start;
    }
    bool write = !DryRun(flags);
    if (write && !destination)
        return -1;
    // Unlike the other direction, bits 16-31 are taken here as one UTF-16 unit: flags 0x003F0008
    // replace with U+003F.
    char16_t replacement = flags < 0x10000 ? kReplacement : static_cast<char16_t>(flags >> 16);
    int32_t at = destStart;
    int32_t bad = 0;
    for (int32_t i = start; i < end;) {
        const auto s = DecodeUtf8(Rest(source, i, end), kServicesUtf8);
        if (s.status == Utf8Status::NotLead) { // a stray continuation or a longer lead: skipped
            ++i;
            continue;
        }
        // Only a lead that is the very last byte is handed back; a three-byte sequence lacking
        // just its third byte is not. The result is still end - start, and *outLastLead is written
        // in this case alone, so the caller must preset it to tell.
        if (s.expected > 1 && i == end - 1 && outLastLead) { // the rest comes with the next range
            *outLastLead = src[i];
            break;
        }
        i += s.length;
        uint32_t c = s.value;
        bool emit = true;
        if (s.status != Utf8Status::Ok) {
            // Counts bytes, where mvUtf16ToUtf8 counts characters. Stray bytes skipped above are
            // not included.
            bad += s.length;
            if (flags & kMvUtfReplace)
                c = replacement;
            else // lenient: the bits as they are, continuation bytes taken as 10xxxxxx
                emit = (flags & kMvUtfPass) && s.status != Utf8Status::Truncated;
        }
        // A bad sequence dropped here has been counted and stepped over. One cut short is dropped
        // even under kMvUtfPass; only kMvUtfReplace gives it a character.
        if (!emit)
            continue;
        if (write) {
            // Checked only when there is a character to store, so skipped bytes after an exactly
            // filled destination do not cause -2.
            if (at >= destLimit) {
                Store(outCharPos, at);
                Store(outBad, bad);
                return -2;
            }
            destination[at] = static_cast<char16_t>(c);
        }
        ++at;
    }
    Store(outCharPos, at);
    Store(outBad, bad);
    return end - start;
}

int32_t vmUnicodeToUtf8(
    const char16_t* chars, int32_t count, char* buffer, int32_t size, int32_t* outBytes)
{
    if (!chars || !buffer || count < 0 || size < 0)
        return -2;
    int32_t at = 0;
    int32_t result = count;
    for (int32_t i = 0; i < count; ++i) {
        char bytes[platform::win::kMaxUtf8Encoded];
        auto n = static_cast<int32_t>(EncodeUtf8(chars[i], Utf8Encoding::Standard, bytes));
        // Only whole characters are written: two of U+3042, three bytes each, into a size of 4
        // give -1 with *outBytes 3.
        if (n > size - at) {
            result = -1;
            break;
        }
        for (int32_t k = 0; k < n; ++k)
            buffer[at++] = bytes[k];
    }
    Store(outBytes, at);
    return result;
}

int32_t vmUtf8LengthOfUnicode(const char16_t* chars, int32_t count)
{
    if (!chars || count < 0)
        return -1;
    int32_t bytes = 0;
    // The same standard encoding as vmUnicodeToUtf8, so the sum can size its buffer: 'A', U+00E9
    // and U+3042 need 1 + 2 + 3 = 6.
    for (int32_t i = 0; i < count; ++i)
        bytes += static_cast<int32_t>(Utf8Length(chars[i], Utf8Encoding::Standard));
    return bytes;
}

int32_t vmUtf8ToUnicode(const char* bytes, int32_t length, char16_t* chars, int32_t size,
    int32_t* outChars, int32_t* outBad, char16_t replacement)
{
    if (!bytes || !chars || length < 0 || size < 0)
        return -2;
    char16_t bad = replacement ? replacement : kReplacement;
    int32_t at = 0;
    int32_t badCount = 0;
    int32_t i = 0;
    int32_t result = 0;
    while (i < length) {
        const auto s = DecodeUtf8(Rest(bytes, i, length), kPortUtf8);
        // Bytes 41 E3 81 yield one character and a result of 1; the caller puts the other two
        // before its next input. Tested ahead of the room check, so an unfinished tail never turns
        // a full output into -1.
        if (s.expected > length - i)
            break; // cut off by the end: left for the caller
        if (at >= size) {
            result = -1;
            break;
        }
        const bool isBad = s.status != Utf8Status::Ok;
        chars[at++] = isBad ? bad : static_cast<char16_t>(s.value);
        // One per bad sequence, however many bytes it spans, and each takes one place in the
        // output.
        badCount += isBad ? 1 : 0;
        i += s.length;
    }
    Store(outChars, at);
    Store(outBad, badCount);
    return result < 0 ? result : i;
}

int32_t vmUnicodeLengthOfUtf8(const char* bytes, int32_t length)
{
    if (!bytes || length < 0)
        return -1;
    auto* src = reinterpret_cast<const uint8_t*>(bytes);
    int32_t count = 0;
    for (int32_t i = 0; i < length;) {
        // A byte that is no lead counts as one character, as the decoder puts a replacement there.
        // For 41 E3 81 the second step has skip 2 with one byte left, so the count stops at 1, as
        // vmUtf8ToUnicode does.
        int32_t skip = std::max<int32_t>(Utf8SequenceLength(src[i], kPortUtf8), 1) - 1;
        if (skip > length - i - 1)
            break;
        ++count;
        i += 1 + skip;
    }
    return count;
}
