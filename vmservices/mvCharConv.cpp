// The Shift_JIS, GB2312 and ASCII converters (see mvCharConv.h). Each range converter is one
// loop over a small rule record (which bytes lead, which trail, how a character counts), so the
// three encoders and the two decoders share their handling of the flags, the destination's
// limit and the pending lead byte.
#include "vmservices/mvCharConv.h"

#include "vmservices/mvCodeTables.h"
#include "vmservices/mvUtf.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool CountOnly(uint32_t flags) { return (flags & kMvUtfCount) && !(flags & kMvUtfDry); }
bool DryRun(uint32_t flags) { return (flags & kMvUtfCount) && (flags & kMvUtfDry); }

void Store(int32_t* out, int32_t value)
{
    if (out)
        *out = value;
}

// ---- Encoding --------------------------------------------------------------------------------

struct EncoderRules {
    int32_t (*encode)(char16_t c, uint8_t bytes[2]);
    int32_t (*countBytes)(char16_t c); // count mode's bytes for the character
    bool negativeWhenFull; // the ASCII encoder's result when a character does not fit
};

// The bytes an unmapped character becomes under the flags: the replacement, its two UTF-16
// bytes, or nothing.
int32_t Unmapped(char16_t c, uint32_t flags, uint8_t bytes[2])
{
    if (flags & kMvUtfReplace) {
        if (flags < 0x10000) {
            bytes[0] = '?';
            return 1;
        }
        const uint32_t replacement = flags >> 16;
        if (flags <= 0xFFFFFF) {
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

int32_t Encode(const EncoderRules& rules, const char16_t* chars, int32_t start, int32_t end,
    uint8_t* bytes, int32_t byteStart, int32_t byteLimit, int32_t* outBytePos, int32_t* outBad,
    uint32_t flags)
{
    if (!chars || end < start || byteLimit < byteStart)
        return -1;
    if (CountOnly(flags)) {
        int32_t count = 0;
        for (int32_t i = start; i < end; ++i)
            count += rules.countBytes(chars[i]);
        Store(outBytePos, count);
        return end - start;
    }
    const bool write = !DryRun(flags);
    if (write && !bytes)
        return -1;
    int32_t at = write ? byteStart : 0;
    int32_t bad = 0;
    int32_t result = end - start;
    for (int32_t i = start; i < end; ++i) {
        const char16_t c = chars[i];
        if (write && c < 0x80 && at < byteLimit) { // the common case: straight in
            bytes[at++] = static_cast<uint8_t>(c);
            continue;
        }
        uint8_t code[2];
        int32_t n = rules.encode(c, code);
        if (!n) {
            ++bad;
            n = Unmapped(c, flags, code);
        }
        if (!write) {
            at += n;
            continue;
        }
        if (n > byteLimit - at) {
            result = rules.negativeWhenFull ? -(i - start) : -1;
            break;
        }
        for (int32_t k = 0; k < n; ++k)
            bytes[at++] = code[k];
    }
    Store(outBytePos, at);
    Store(outBad, bad);
    return result;
}

int32_t SjisCountBytes(char16_t c)
{
    const bool single
        = c <= 0x80 || c == 0xA0 || c == 0xA5 || c == 0x203E || (c >= 0xFF61 && c <= 0xFF9E);
    return single ? 1 : 2;
}

int32_t EucCnCountBytes(char16_t c) { return c <= 0x7F ? 1 : 2; }

int32_t AsciiCountBytes(char16_t) { return 1; }

constexpr EncoderRules kSjisEncoder { mvSjis_encodeChar, SjisCountBytes, false };
constexpr EncoderRules kEucCnEncoder { mvEucCn_encodeChar, EucCnCountBytes, false };
constexpr EncoderRules kAsciiEncoder { mvAscii_encodeChar, AsciiCountBytes, true };

// ---- Decoding --------------------------------------------------------------------------------

struct DecoderRules {
    bool (*isLead)(uint32_t b);
    bool (*isTrail)(uint32_t b);
    bool (*decode)(uint32_t code, char16_t* out);
};

bool SjisIsLead(uint32_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool SjisIsTrail(uint32_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
bool EucCnIsLead(uint32_t b) { return b >= 0xA1 && b <= 0xFE; }
// A byte 0x40..0x7E after a lead is taken as a trail too; no code of the table has one.
bool EucCnIsTrail(uint32_t b) { return (b >= 0xA1 && b <= 0xFE) || (b >= 0x40 && b <= 0x7E); }

constexpr DecoderRules kSjisDecoder { SjisIsLead, SjisIsTrail, mvSjis_decodeChar };
constexpr DecoderRules kEucCnDecoder { EucCnIsLead, EucCnIsTrail, mvEucCn_decodeChar };

int32_t Decode(const DecoderRules& rules, const uint8_t* bytes, int32_t start, int32_t end,
    char16_t* chars, int32_t charStart, int32_t charLimit, int32_t* outCharPos, uint8_t* pending,
    int32_t* outBad, uint32_t flags)
{
    if (!bytes || end < start || charLimit < charStart)
        return -1;
    if (CountOnly(flags)) {
        int32_t count = 0;
        for (int32_t i = start; i < end; ++count)
            i += rules.isLead(bytes[i]) ? 2 : 1;
        Store(outCharPos, count);
        return end - start;
    }
    const bool write = !DryRun(flags);
    if (write && !chars)
        return -1;
    const char16_t replacement
        = flags < 0x10000 ? kReplacement : static_cast<char16_t>(flags >> 16);
    int32_t at = write ? charStart : 0;
    int32_t bad = 0;
    uint32_t lead = pending ? *pending : 0;
    int32_t i = start;
    while (i < end) {
        uint32_t code = 0;
        int32_t length = 0; // bytes of the range this sequence takes
        if (lead) {
            code = lead << 8 | bytes[i];
            length = 1;
            lead = 0;
        } else if (!rules.isLead(bytes[i])) {
            code = bytes[i];
            length = 1;
        } else if (i + 1 < end) {
            code = static_cast<uint32_t>(bytes[i]) << 8 | bytes[i + 1];
            length = 2;
        } else if (pending) { // the trail comes with the next range
            *pending = bytes[i];
            break;
        } else {
            code = bytes[i];
            length = 1;
        }
        char16_t c = 0;
        bool mapped = code > 0xFF ? rules.isTrail(code & 0xFF) && rules.decode(code, &c)
                                  : !rules.isLead(code) && rules.decode(code, &c);
        bool emit = true;
        if (!mapped) {
            bad += code > 0xFF ? 2 : 1;
            if (flags & kMvUtfReplace)
                c = replacement;
            else if (flags & kMvUtfPass)
                c = static_cast<char16_t>(code);
            else
                emit = false;
        }
        if (emit && write) {
            if (at >= charLimit) {
                Store(outCharPos, at);
                Store(outBad, bad);
                return -1;
            }
            chars[at] = c;
        }
        at += emit ? 1 : 0;
        i += length;
    }
    Store(outCharPos, at);
    Store(outBad, bad);
    return i - start;
}

} // namespace

bool mvSjis_decodeChar(uint32_t code, char16_t* out)
{
    char16_t c = 0;
    if (code < 0x80)
        c = static_cast<char16_t>(code);
    else if (code >= 0xA1 && code <= 0xDF)
        c = static_cast<char16_t>(0xFF61 + code - 0xA1);
    else if (code > 0xFF)
        c = charconv::SjisDoubleByte(code >> 8, code & 0xFF);
    const bool mapped = c || code == 0;
    *out = mapped ? c : kReplacement;
    return mapped;
}

bool mvEucCn_decodeChar(uint32_t code, char16_t* out)
{
    char16_t c = 0;
    if (code < 0x80)
        c = static_cast<char16_t>(code);
    else if (code > 0xFF)
        c = charconv::EucCnDoubleByte(code >> 8, code & 0xFF);
    const bool mapped = c || code == 0;
    *out = mapped ? c : kReplacement;
    return mapped;
}

namespace {

int32_t PutCode(uint16_t code, uint8_t bytes[2])
{
    if (!code)
        return 0;
    if (code < 0x100) {
        bytes[0] = static_cast<uint8_t>(code);
        return 1;
    }
    bytes[0] = static_cast<uint8_t>(code >> 8);
    bytes[1] = static_cast<uint8_t>(code);
    return 2;
}

} // namespace

int32_t mvSjis_encodeChar(char16_t c, uint8_t bytes[2])
{
    if (c < 0x80) {
        bytes[0] = static_cast<uint8_t>(c);
        return 1;
    }
    return PutCode(charconv::SjisCode(c), bytes);
}

int32_t mvEucCn_encodeChar(char16_t c, uint8_t bytes[2])
{
    if (c < 0x80) {
        bytes[0] = static_cast<uint8_t>(c);
        return 1;
    }
    return PutCode(charconv::EucCnCode(c), bytes);
}

int32_t mvAscii_encodeChar(char16_t c, uint8_t bytes[2])
{
    if (c >= 0x80)
        return 0;
    bytes[0] = static_cast<uint8_t>(c);
    return 1;
}

int32_t mvSjis_unicodeToNative(const char16_t* chars, int32_t start, int32_t end, uint8_t* bytes,
    int32_t byteStart, int32_t byteLimit, int32_t* outBytePos, int32_t* outBad, uint32_t flags)
{
    return Encode(
        kSjisEncoder, chars, start, end, bytes, byteStart, byteLimit, outBytePos, outBad, flags);
}

int32_t mvEucCn_unicodeToNative(const char16_t* chars, int32_t start, int32_t end, uint8_t* bytes,
    int32_t byteStart, int32_t byteLimit, int32_t* outBytePos, int32_t* outBad, uint32_t flags)
{
    return Encode(
        kEucCnEncoder, chars, start, end, bytes, byteStart, byteLimit, outBytePos, outBad, flags);
}

int32_t mvAscii_unicodeToNative(const char16_t* chars, int32_t start, int32_t end, uint8_t* bytes,
    int32_t byteStart, int32_t byteLimit, int32_t* outBytePos, int32_t* outBad, uint32_t flags)
{
    return Encode(
        kAsciiEncoder, chars, start, end, bytes, byteStart, byteLimit, outBytePos, outBad, flags);
}

int32_t mvSjis_nativeToUnicode(const uint8_t* bytes, int32_t start, int32_t end, char16_t* chars,
    int32_t charStart, int32_t charLimit, int32_t* outCharPos, uint8_t* pending, int32_t* outBad,
    uint32_t flags)
{
    return Decode(kSjisDecoder, bytes, start, end, chars, charStart, charLimit, outCharPos, pending,
        outBad, flags);
}

int32_t mvEucCn_nativeToUnicode(const uint8_t* bytes, int32_t start, int32_t end, char16_t* chars,
    int32_t charStart, int32_t charLimit, int32_t* outCharPos, uint8_t* pending, int32_t* outBad,
    uint32_t flags)
{
    return Decode(kEucCnDecoder, bytes, start, end, chars, charStart, charLimit, outCharPos,
        pending, outBad, flags);
}
