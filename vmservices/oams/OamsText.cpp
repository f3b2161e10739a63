// Text helpers of the descriptor library: normalising a JAD or manifest in place, trimming,
// numbers, versions and comma-separated lists.
#include "vmservices/oams/OamsInternal.h"

#include <cstring>

namespace {

// Turns descriptor bytes into zero-terminated lines inside the caller's own buffer, and picks
// values out of text without copying it. Normalising checks control characters and multi-byte
// sequences while it compacts. The other functions take a pointer and a length, so they need no
// terminator; versions are parsed with the byte search and the integer parser, list items are
// found with the byte search and then trimmed.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

// Length of the line end at i (CR LF counts as one), 0 when there is none.
int32_t LineEndLength(const uint8_t* text, int32_t i, int32_t length)
{
    if (text[i] == '\n')
        return 1;
    if (text[i] != '\r')
        return 0;
    return i + 1 < length && text[i + 1] == '\n' ? 2 : 1;
}

} // namespace

int32_t oams_normalizeText(uint8_t* text, int32_t length, int32_t mode, int32_t* outLength)
{
    bool manifest = mode == kOamsManifestMode;
    int32_t i = 0;
    // The write index never passes the read index, as no step writes more bytes than it has read,
    // so unread input is not overwritten.
    int32_t o = 0;
    // Zero bytes in the input are refused below, so a 0 in the output can only be a line's
    // terminator.
    auto atLineStart = [&] { return o == 0 || text[o - 1] == 0; };
    while (i < length) {
        uint8_t c = text[i];
        if (IsLineEnd(c)) {
            int32_t end = LineEndLength(text, i, length);
            if (!manifest && end == 1 && c == '\r' && i + 1 < length)
                return OAMS_ERR_SYNTAX; // a lone CR inside a JAD
            bool emptyLine = atLineStart();
            i += end;
            // "ab", CR LF, " cd" becomes "abcd": the line end and one space vanish. After an empty
            // line there is nothing to continue, and the space stays as text.
            if (manifest && !emptyLine && i < length && text[i] == ' ') {
                ++i; // a continuation line
                continue;
            }
            // Empty lines write no terminator, so a run of line ends leaves a single 0.
            if (!emptyLine)
                text[o++] = 0;
            continue;
        }
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return OAMS_ERR_SYNTAX;
        if (c < 0x80) {
            text[o++] = c;
            ++i;
            continue;
        }
        // Only two-byte and three-byte sequences pass; a stray continuation byte or a four-byte
        // lead gets -1.
        int follow = (c >= 0xC0 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : -1;
        if (follow < 0)
            return OAMS_ERR_SYNTAX;
        text[o++] = c;
        ++i;
        for (int k = 0; k < follow; ++k) {
            // A manifest line may be wrapped inside a character.
            if (manifest && i < length && IsLineEnd(text[i])) {
                i += LineEndLength(text, i, length);
                if (i >= length || text[i] != ' ')
                    return OAMS_ERR_SYNTAX;
                ++i;
            }
            if (i >= length || (text[i] & 0xC0) != 0x80)
                return OAMS_ERR_SYNTAX;
            text[o++] = text[i++];
        }
    }
    // The final terminator is not part of the length: "a", LF, "b", LF gives 3.
    if (o > 0 && text[o - 1] == 0)
        --o;
    // Output that fills the whole buffer has no room for a 0, so the caller must go by outLength.
    if (o < length)
        text[o] = 0;
    *outLength = o;
    return OAMS_OK;
}

const char* oams_trim(const char* text, int32_t length, int32_t* trimmedLength, int32_t* error)
{
    if (!text || length < 0 || !trimmedLength) {
        oams_setError(error, OAMS_ERR_ARGUMENT);
        return nullptr;
    }
    while (length > 0 && IsBlank(*text)) {
        ++text;
        --length;
    }
    while (length > 0 && IsBlank(text[length - 1]))
        --length;
    *trimmedLength = length;
    oams_setError(error, OAMS_OK);
    // Points into the caller's text; blanks alone give length 0 and a non-null pointer, unlike an
    // error.
    return text;
}

int32_t oams_findBytes(
    const char* text, int32_t from, int32_t to, const char* pattern, int32_t patternLength)
{
    if (!text || !pattern || from < 0 || to < from || patternLength <= 0)
        return OAMS_ERR_ARGUMENT;
    for (int32_t i = from; i + patternLength <= to; ++i)
        if (std::memcmp(text + i, pattern, static_cast<size_t>(patternLength)) == 0)
            return i;
    // A match is an index from the start of text, not from `from`; callers recognise failure by
    // the negative sign.
    return OAMS_ERR_NOT_FOUND;
}

int32_t OamsParseInt(const char* text, int32_t length, int32_t* error)
{
    // Also a valid number, so only the error code tells failure from success.
    constexpr int32_t kBad = 0x7FFFFFFF;
    if (!text || length <= 0) {
        oams_setError(error, OAMS_ERR_ARGUMENT);
        return kBad;
    }
    bool negative = text[0] == '-';
    int32_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == length) {
        oams_setError(error, OAMS_ERR_SYNTAX);
        return kBad;
    }
    int64_t value = 0;
    bool outOfRange = false;
    for (; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            oams_setError(error, OAMS_ERR_SYNTAX);
            return kBad;
        }
        // Adding stops once the value passes 2^31, so 64 bits suffice for any number of digits;
        // the loop still runs on to catch a later non-digit.
        if (!outOfRange) {
            value = value * 10 + (text[i] - '0');
            outOfRange = value > int64_t { 0x80000000 };
        }
    }
    // 2147483648 gets through the loop because it is valid after a minus sign; without one it is
    // refused here.
    if (outOfRange || (!negative && value > 0x7FFFFFFF)) {
        oams_setError(error, OAMS_ERR_RANGE);
        return negative ? static_cast<int32_t>(0x80000000u) : kBad;
    }
    oams_setError(error, OAMS_OK);
    return static_cast<int32_t>(negative ? -value : value);
}

int32_t oams_parseVersion(
    const char* text, int32_t length, int32_t* major, int32_t* minor, int32_t* micro)
{
    if (!text || length <= 0 || !major || !minor || !micro)
        return OAMS_ERR_ARGUMENT;
    int32_t firstDot = oams_findBytes(text, 0, length, ".", 1);
    if (firstDot < 0)
        return firstDot;
    int32_t secondDot = oams_findBytes(text, firstDot + 1, length, ".", 1);
    // "1.2" has no second dot, so minor runs to the end and micro is 0. In "1..2" minor has length
    // 0, which the integer parser refuses.
    int32_t minorEnd = secondDot < 0 ? length : secondDot;
    int32_t error = OAMS_OK;
    *major = OamsParseInt(text, firstDot, &error);
    if (error)
        return error;
    *minor = OamsParseInt(text + firstDot + 1, minorEnd - firstDot - 1, &error);
    if (error)
        return error;
    *micro = 0;
    if (secondDot >= 0)
        *micro = OamsParseInt(text + secondDot + 1, length - secondDot - 1, &error);
    return error;
}

const char* OamsListGetItem(
    const char* value, int32_t length, int32_t n, int32_t* itemLength, int32_t* error)
{
    if (!value || length < 0 || n < 0 || !itemLength) {
        oams_setError(error, OAMS_ERR_ARGUMENT);
        return nullptr;
    }
    int32_t start = 0;
    for (int32_t field = 0; field < n; ++field) {
        // For "a, b" and n = 1 the comma at 1 moves start to 2, and trimming gives "b".
        int32_t comma = length > start ? oams_findBytes(value, start, length, ",", 1) : -1;
        if (comma < 0) {
            oams_setError(error, OAMS_ERR_NOT_FOUND);
            return nullptr;
        }
        start = comma + 1;
    }
    // After a trailing comma start equals length: an empty last item, not an error.
    int32_t end = length > start ? oams_findBytes(value, start, length, ",", 1) : -1;
    if (end < 0)
        end = length;
    return oams_trim(value + start, end - start, itemLength, error);
}

int32_t OamsListGetCount(const char* value, int32_t length)
{
    if (!value || length < 0)
        return OAMS_ERR_ARGUMENT;
    // Matches the item lookup: an empty value is one empty item, "a,,b" is three.
    int32_t count = 1;
    for (int32_t i = 0; i < length; ++i)
        count += value[i] == ',';
    return count;
}
