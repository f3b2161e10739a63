// The UTF-8 converters (see mvUtf.h). Count mode is an upper bound that natives size buffers
// with, so it counts U+0000 and U+007F as two bytes, as modified UTF-8 would write them.
#include "vmservices/mvUtf.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool CountOnly(uint32_t flags) { return (flags & kMvUtfCount) && !(flags & kMvUtfDry); }
bool DryRun(uint32_t flags) { return (flags & kMvUtfCount) && (flags & kMvUtfDry); }
bool IsSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

int32_t Utf8Bytes(char16_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }

void Store(int32_t* out, int32_t value)
{
    if (out)
        *out = value;
}

// Up to three bytes of one character: how many.
int32_t EncodeUtf16(char16_t c, uint32_t flags, uint8_t* bytes, bool* bad)
{
    *bad = false;
    if (!IsSurrogate(c)) {
        int32_t n = Utf8Bytes(c);
        if (n == 1) {
            bytes[0] = static_cast<uint8_t>(c);
        } else if (n == 2) {
            bytes[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
            bytes[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        } else {
            bytes[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
            bytes[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        }
        return n;
    }
    *bad = true;
    if (flags & kMvUtfReplace) {
        if (flags < 0x10000) {
            bytes[0] = '?';
            return 1;
        }
        uint32_t replacement = flags >> 16;
        if (flags < 0x1000000) {
            bytes[0] = static_cast<uint8_t>(replacement);
            return 1;
        }
        bytes[0] = static_cast<uint8_t>(replacement >> 8);
        bytes[1] = static_cast<uint8_t>(replacement);
        return 2;
    }
    if (flags & kMvUtfPass) {
        bytes[0] = static_cast<uint8_t>(c >> 8);
        bytes[1] = static_cast<uint8_t>(c);
        return 2;
    }
    return 0;
}

// The lead byte's sequence length for the converter: 1, 2 or 3; 0 for a byte it skips.
int32_t SequenceLength(uint8_t b)
{
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    return 0;
}

// The length of the port decoder's sequence from its lead byte; 0 for a byte that is no lead.
int32_t PortSequenceLength(uint8_t b)
{
    if (b < 0x80)
        return 1;
    if (b < 0xC0 || b >= 0xFE)
        return 0;
    if (b < 0xE0)
        return 2;
    if (b < 0xF0)
        return 3;
    if (b < 0xF8)
        return 4;
    if (b < 0xFC)
        return 5;
    return 6;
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
            count += (c >= 0x0001 && c <= 0x007E) ? 1 : (c < 0x800 ? 2 : 3);
        }
        Store(outBytePos, count);
        return end - start;
    }
    bool write = !DryRun(flags);
    if (write && !destination)
        return -1;
    int32_t at = destStart;
    int32_t bad = 0;
    int32_t result = end - start;
    for (int32_t i = start; i < end; ++i) {
        uint8_t bytes[3];
        bool isBad = false;
        int32_t n = EncodeUtf16(source[i], flags, bytes, &isBad);
        bad += isBad ? 1 : 0;
        if (!write) {
            at += n;
            continue;
        }
        if (n > destLimit - at) {
            result = -1;
            break;
        }
        for (int32_t k = 0; k < n; ++k)
            destination[at++] = static_cast<char>(bytes[k]);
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
            int32_t n = SequenceLength(src[i]);
            count += n ? 1 : 0;
            i += n ? n : 1;
        }
        Store(outCharPos, count);
        return end - start;
    }
    bool write = !DryRun(flags);
    if (write && !destination)
        return -1;
    char16_t replacement = flags < 0x10000 ? kReplacement : static_cast<char16_t>(flags >> 16);
    int32_t at = destStart;
    int32_t bad = 0;
    for (int32_t i = start; i < end;) {
        uint8_t lead = src[i];
        int32_t n = SequenceLength(lead);
        if (n == 0) { // a stray continuation byte or a longer lead: skipped
            ++i;
            continue;
        }
        if (n > 1 && i == end - 1 && outLastLead) { // the rest comes with the next range
            *outLastLead = lead;
            break;
        }
        int32_t present = n <= end - i ? n : end - i;
        bool isBad = present < n;
        uint32_t c = lead;
        if (n == 2 && !isBad) {
            c = ((lead & 0x1Fu) << 6) | (src[i + 1] & 0x3Fu);
            isBad = !IsContinuation(src[i + 1]) || c < 0x80;
        } else if (n == 3 && !isBad) {
            c = ((lead & 0x0Fu) << 12) | ((src[i + 1] & 0x3Fu) << 6) | (src[i + 2] & 0x3Fu);
            isBad = !IsContinuation(src[i + 1]) || !IsContinuation(src[i + 2]) || c < 0x800
                || IsSurrogate(c);
        }
        i += present;
        bool emit = true;
        if (isBad) {
            bad += present;
            if (flags & kMvUtfReplace)
                c = replacement;
            else
                emit = (flags & kMvUtfPass) && present == n; // lenient: the bits as they are
        }
        if (!emit)
            continue;
        if (write) {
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
        char16_t c = chars[i];
        int32_t n = Utf8Bytes(c);
        if (n > size - at) {
            result = -1;
            break;
        }
        if (n == 1) {
            buffer[at++] = static_cast<char>(c);
        } else if (n == 2) {
            buffer[at++] = static_cast<char>(0xC0 | (c >> 6));
            buffer[at++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            buffer[at++] = static_cast<char>(0xE0 | (c >> 12));
            buffer[at++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buffer[at++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    Store(outBytes, at);
    return result;
}

int32_t vmUtf8LengthOfUnicode(const char16_t* chars, int32_t count)
{
    if (!chars || count < 0)
        return -1;
    int32_t bytes = 0;
    for (int32_t i = 0; i < count; ++i)
        bytes += Utf8Bytes(chars[i]);
    return bytes;
}

int32_t vmUtf8ToUnicode(const char* bytes, int32_t length, char16_t* chars, int32_t size,
    int32_t* outChars, int32_t* outBad, char16_t replacement)
{
    if (!bytes || !chars || length < 0 || size < 0)
        return -2;
    auto* src = reinterpret_cast<const uint8_t*>(bytes);
    char16_t bad = replacement ? replacement : kReplacement;
    int32_t at = 0;
    int32_t badCount = 0;
    int32_t i = 0;
    int32_t result = 0;
    while (i < length) {
        uint8_t lead = src[i];
        int32_t n = PortSequenceLength(lead);
        int32_t used = 1;
        uint32_t c = lead;
        bool isBad = n == 0;
        if (n > 1) {
            if (n > length - i)
                break; // cut off by the end: left for the caller
            c = lead & (0x7Fu >> n);
            for (; used < n && IsContinuation(src[i + used]); ++used)
                c = (c << 6) | (src[i + used] & 0x3Fu);
            isBad = used < n || c >= 0x10000;
        }
        if (at >= size) {
            result = -1;
            break;
        }
        chars[at++] = isBad ? bad : static_cast<char16_t>(c);
        badCount += isBad ? 1 : 0;
        i += used;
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
        uint8_t b = src[i];
        int32_t skip = b < 0xC0 || b >= 0xFE ? 0 : PortSequenceLength(b) - 1;
        if (skip > length - i - 1)
            break;
        ++count;
        i += 1 + skip;
    }
    return count;
}
