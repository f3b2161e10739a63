// The Shift_JIS, GB2312 and ASCII converters (see mvCharConv.h). Each range converter is one
// loop over the encoding's rules (which bytes lead, which trail, how a character counts), made
// for each encoding at compile time, so the three encoders and the two decoders share their
// handling of the flags, the destination's limit and the pending lead byte, and the common
// characters go straight through with the tables read inline.
#include "vmservices/mvCharConv.h"

#include "vmservices/mvCodeTables.h"
#include "vmservices/mvUtf.h"

namespace {

// Converts UTF-16 to and from byte encodings through two loop templates, Encode and Decode, which
// take their byte classes, table lookups and size estimates from a rules struct. The public
// functions at the end only pick the struct. The flags choose one of three modes: a count that
// looks up no table, a dry run that converts without storing, or a real write. In the last two, a
// short path takes mapped characters, and the rest falls to a longer path that applies the flags
// and checks the limit.
constexpr char16_t kReplacement = 0xFFFD;

// Count alone asks for the quick estimate; count with dry asks for an exact pass without output.
// The dry flag without count changes nothing, and the call writes as usual.
bool CountOnly(uint32_t flags) { return (flags & kMvUtfCount) && !(flags & kMvUtfDry); }
bool DryRun(uint32_t flags) { return (flags & kMvUtfCount) && (flags & kMvUtfDry); }

// Makes the result pointers optional: a null one is skipped.
void Store(int32_t* out, int32_t value)
{
    if (out)
        *out = value;
}

// ---- The encodings' rules --------------------------------------------------------------------

struct SjisRules {
    // Bytes 0xA1..0xDF lie between the two lead ranges, which lets Single take them as one-byte
    // characters.
    static bool IsLead(uint32_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
    static bool IsTrail(uint32_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
    // A byte that is no lead: its character, or 0 (unmapped, unless the byte is 0).
    static char16_t Single(uint32_t b)
    {
        // 0xB1 gives 0xFF61 + 0x10 = U+FF71. The bytes 0x80, 0xA0 and 0xFD..0xFF are neither lead
        // nor single and give 0.
        return b < 0x80              ? static_cast<char16_t>(b)
            : b >= 0xA1 && b <= 0xDF ? static_cast<char16_t>(0xFF61 + b - 0xA1)
                                     : 0;
    }
    static char16_t Double(uint32_t lead, uint32_t trail)
    {
        return charconv::SjisDoubleByte(lead, trail);
    }
    static uint16_t Code(char16_t c) { return charconv::SjisCode(c); }
    static int32_t CountBytes(char16_t c)
    {
        const bool single
            = c <= 0x80 || c == 0xA0 || c == 0xA5 || c == 0x203E || (c >= 0xFF61 && c <= 0xFF9E);
        // Whatever is not listed counts as 2, with or without a code in the table, so the count
        // can exceed the bytes written: an unmapped character counts 2 but may become a single
        // '?'.
        return single ? 1 : 2;
    }
    static constexpr bool kNegativeWhenFull = false;
};

struct EucCnRules {
    static bool IsLead(uint32_t b) { return b >= 0xA1 && b <= 0xFE; }
    // A byte 0x40..0x7E after a lead is taken as a trail too; no code of the table has one.
    static bool IsTrail(uint32_t b) { return (b >= 0xA1 && b <= 0xFE) || (b >= 0x40 && b <= 0x7E); }
    // 0x80..0xA0 and 0xFF are no leads either, so they end up unmapped.
    static char16_t Single(uint32_t b) { return b < 0x80 ? static_cast<char16_t>(b) : 0; }
    static char16_t Double(uint32_t lead, uint32_t trail)
    {
        return charconv::EucCnDoubleByte(lead, trail);
    }
    static uint16_t Code(char16_t c) { return charconv::EucCnCode(c); }
    static int32_t CountBytes(char16_t c) { return c <= 0x7F ? 1 : 2; }
    static constexpr bool kNegativeWhenFull = false;
};

// Has the members Encode and EncodeOne use and no byte classes, so Decode cannot be instantiated
// with it.
struct AsciiRules {
    static uint16_t Code(char16_t) { return 0; } // beyond U+007F nothing has a code
    static int32_t CountBytes(char16_t) { return 1; }
    // The ASCII encoder tells how far it came when a character does not fit.
    static constexpr bool kNegativeWhenFull = true;
};

// ---- Encoding --------------------------------------------------------------------------------

// The bytes an unmapped character becomes under the flags: the replacement, its two UTF-16
// bytes, or nothing.
int32_t Unmapped(char16_t c, uint32_t flags, uint8_t bytes[2])
{
    // Replace is tested before pass, so it wins when both flags are set. With neither, the result
    // is 0 bytes and the character is dropped, though Encode still counts it as bad.
    if (flags & kMvUtfReplace) {
        if (flags < 0x10000) {
            bytes[0] = '?';
            return 1;
        }
        // The upper half of the flags carries the caller's own replacement. An upper half of
        // 0x003F gives the one byte 0x3F; 0x8145 gives 0x81 then 0x45.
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

// The code of c in 1 or 2 bytes, 0 when it has none.
template <class Rules> int32_t EncodeOne(char16_t c, uint8_t bytes[2])
{
    // Taken before the table so that U+0000 encodes as one zero byte; after this point a code of 0
    // can only mean that there is none.
    if (c < 0x80) {
        bytes[0] = static_cast<uint8_t>(c);
        return 1;
    }
    const uint16_t code = Rules::Code(c);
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

template <class Rules>
int32_t Encode(const char16_t* chars, int32_t start, int32_t end, uint8_t* bytes, int32_t byteStart,
    int32_t byteLimit, int32_t* outBytePos, int32_t* outBad, uint32_t flags)
{
    // These refusals leave the result pointers untouched. An empty range is accepted and returns
    // 0. The limits are checked in count mode too, so a caller without a buffer passes equal ones,
    // such as 0 and 0.
    if (!chars || end < start || byteLimit < byteStart)
        return -1;
    if (CountOnly(flags)) {
        int32_t count = 0;
        for (int32_t i = start; i < end; ++i)
            count += Rules::CountBytes(chars[i]);
        Store(outBytePos, count);
        return end - start;
    }
    const bool write = !DryRun(flags);
    if (write && !bytes)
        return -1;
    // Without a write the position starts at 0, so what comes out is a byte count and not an index
    // into the destination.
    int32_t at = write ? byteStart : 0;
    int32_t bad = 0;
    int32_t result = end - start;
    for (int32_t i = start; i < end; ++i) {
        const char16_t c = chars[i];
        uint8_t code[2];
        int32_t n = EncodeOne<Rules>(c, code);
        // A one-byte code with exactly one byte left fails this test and goes on to the exact
        // check below, where it still fits.
        if (write && n && byteLimit - at >= 2) { // room for any code: straight in
            bytes[at] = code[0];
            if (n == 2)
                bytes[at + 1] = code[1];
            at += n;
            continue;
        }
        if (!n) {
            ++bad;
            n = Unmapped(c, flags, code);
        }
        // A dry run has no limit: it adds up the full size even when that exceeds byteLimit -
        // byteStart.
        if (!write) {
            at += n;
            continue;
        }
        // Checked before the first byte is stored, so a two-byte code is never split at the limit.
        // A dropped character has n = 0 and passes even when the destination is full. For ASCII, a
        // stop at index 7 of a range from 3 returns -4.
        if (n > byteLimit - at) {
            result = Rules::kNegativeWhenFull ? -(i - start) : -1;
            break;
        }
        for (int32_t k = 0; k < n; ++k)
            bytes[at++] = code[k];
    }
    Store(outBytePos, at);
    Store(outBad, bad);
    return result;
}

// ---- Decoding --------------------------------------------------------------------------------

template <class Rules>
int32_t Decode(const uint8_t* bytes, int32_t start, int32_t end, char16_t* chars, int32_t charStart,
    int32_t charLimit, int32_t* outCharPos, uint8_t* pending, int32_t* outBad, uint32_t flags)
{
    // As in Encode, a refusal here stores no results.
    if (!bytes || end < start || charLimit < charStart)
        return -1;
    if (CountOnly(flags)) {
        int32_t count = 0;
        // Only lead bytes are examined: a lead steps over the next byte whatever it is, and
        // *pending is not consulted. A lead in last place moves i beyond end, but the loop test
        // stops before that position is read.
        for (int32_t i = start; i < end; ++count)
            i += Rules::IsLead(bytes[i]) ? 2 : 1;
        Store(outCharPos, count);
        return end - start;
    }
    const bool write = !DryRun(flags);
    if (write && !chars)
        return -1;
    // The decoder takes the upper half of the flags as one UTF-16 unit, where the encoder splits
    // it into bytes.
    const char16_t replacement
        = flags < 0x10000 ? kReplacement : static_cast<char16_t>(flags >> 16);
    int32_t at = write ? charStart : 0;
    int32_t bad = 0;
    // 0 can stand for "none pending" because it is not a lead byte in either encoding.
    uint32_t lead = pending ? *pending : 0;
    int32_t i = start;
    while (i < end) {
        const uint32_t b = bytes[i];
        // A pending lead must skip this path, as b is then a trail and not the start of a
        // character.
        if (write && !lead && at < charLimit) { // a well-formed character: straight in
            if (b < 0x80) {
                chars[at++] = static_cast<char16_t>(b);
                ++i;
                continue;
            }
            char16_t c = 0;
            int32_t length = 1;
            if (!Rules::IsLead(b)) {
                c = Rules::Single(b);
            } else if (i + 1 < end && Rules::IsTrail(bytes[i + 1])) {
                c = Rules::Double(b, bytes[i + 1]);
                length = 2;
            }
            // A zero here means unmapped, since byte 0 was taken above. Neither i nor at has
            // moved, so the general path starts again from the same byte.
            if (c) {
                chars[at++] = c;
                i += length;
                continue;
            }
        }
        uint32_t code = 0;
        int32_t length = 0; // bytes of the range this sequence takes
        // Only the local copy is cleared. With 0x82 pending and 0xA0 first, the code is 0x82A0 but
        // length is 1, because the lead belongs to an earlier range. The caller has to zero
        // *pending before the next range unless a new lead was stored, or the old one would be
        // joined again.
        if (lead) {
            code = lead << 8 | b;
            length = 1;
            lead = 0;
        } else if (!Rules::IsLead(b)) {
            code = b;
            length = 1;
        } else if (i + 1 < end) {
            code = b << 8 | bytes[i + 1];
            // i stays on the lead, so the function returns end - start - 1; that shortfall tells
            // the caller a byte was held back.
            length = 2;
        } else if (pending) { // the trail comes with the next range
            *pending = static_cast<uint8_t>(b);
            break;
        } else {
            // With nowhere to keep it, the lone lead is consumed as one unmapped byte.
            code = b;
            length = 1;
        }
        char16_t c = 0;
        bool mapped = false;
        if (code > 0xFF) {
            c = Rules::IsTrail(code & 0xFF) ? Rules::Double(code >> 8, code & 0xFF) : 0;
            mapped = c != 0;
        } else if (!Rules::IsLead(code)) {
            c = Rules::Single(code);
            mapped = c != 0 || code == 0;
        }
        bool emit = true;
        if (!mapped) {
            // A pair counts 2 even when its lead came from *pending, so bad can exceed the bytes
            // consumed.
            bad += code > 0xFF ? 2 : 1;
            if (flags & kMvUtfReplace)
                c = replacement;
            else if (flags & kMvUtfPass)
                c = static_cast<char16_t>(code);
            else
                emit = false;
        }
        if (emit && write) {
            // The positions are stored before leaving, but the bytes consumed so far are not
            // reported. A dropped sequence needs no room and does not end up here.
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

// The character of a code (a byte, or lead << 8 | trail) alone.
template <class Rules> bool DecodeOne(uint32_t code, char16_t* out)
{
    char16_t c = 0;
    // A code above 0xFFFF is refused as well: its upper part exceeds 0xFF, and no lead does.
    if (code > 0xFF)
        c = Rules::IsLead(code >> 8) && Rules::IsTrail(code & 0xFF)
            ? Rules::Double(code >> 8, code & 0xFF)
            : 0;
    else if (!Rules::IsLead(code))
        c = Rules::Single(code);
    const bool mapped = c || code == 0;
    *out = mapped ? c : kReplacement;
    return mapped;
}

} // namespace

bool mvSjis_decodeChar(uint32_t code, char16_t* out) { return DecodeOne<SjisRules>(code, out); }

bool mvEucCn_decodeChar(uint32_t code, char16_t* out) { return DecodeOne<EucCnRules>(code, out); }

int32_t mvSjis_encodeChar(char16_t c, uint8_t bytes[2]) { return EncodeOne<SjisRules>(c, bytes); }

int32_t mvEucCn_encodeChar(char16_t c, uint8_t bytes[2]) { return EncodeOne<EucCnRules>(c, bytes); }

int32_t mvAscii_encodeChar(char16_t c, uint8_t bytes[2]) { return EncodeOne<AsciiRules>(c, bytes); }

int32_t mvSjis_unicodeToNative(const char16_t* chars, int32_t start, int32_t end, uint8_t* bytes,
    int32_t byteStart, int32_t byteLimit, int32_t* outBytePos, int32_t* outBad, uint32_t flags)
{
    return Encode<SjisRules>(
        chars, start, end, bytes, byteStart, byteLimit, outBytePos, outBad, flags);
}

int32_t mvEucCn_unicodeToNative(const char16_t* chars, int32_t start, int32_t end, uint8_t* bytes,
    int32_t byteStart, int32_t byteLimit, int32_t* outBytePos, int32_t* outBad, uint32_t flags)
{
    return Encode<EucCnRules>(
        chars, start, end, bytes, byteStart, byteLimit, outBytePos, outBad, flags);
}

int32_t mvAscii_unicodeToNative(const char16_t* chars, int32_t start, int32_t end, uint8_t* bytes,
    int32_t byteStart, int32_t byteLimit, int32_t* outBytePos, int32_t* outBad, uint32_t flags)
{
    return Encode<AsciiRules>(
        chars, start, end, bytes, byteStart, byteLimit, outBytePos, outBad, flags);
}

int32_t mvSjis_nativeToUnicode(const uint8_t* bytes, int32_t start, int32_t end, char16_t* chars,
    int32_t charStart, int32_t charLimit, int32_t* outCharPos, uint8_t* pending, int32_t* outBad,
    uint32_t flags)
{
    return Decode<SjisRules>(
        bytes, start, end, chars, charStart, charLimit, outCharPos, pending, outBad, flags);
}

// The bytes 0xA1 0x41 are taken together as a pair; the table has no such code, so they yield one
// unmapped sequence and add 2 to *outBad.
int32_t mvEucCn_nativeToUnicode(const uint8_t* bytes, int32_t start, int32_t end, char16_t* chars,
    int32_t charStart, int32_t charLimit, int32_t* outCharPos, uint8_t* pending, int32_t* outBad,
    uint32_t flags)
{
    return Decode<EucCnRules>(
        bytes, start, end, chars, charStart, charLimit, outCharPos, pending, outBad, flags);
}
