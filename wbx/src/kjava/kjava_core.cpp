// The field packer and the text helpers of kjava_core: request records, suite-store records,
// descriptor attributes, URLs and Base64. They write only inside the lengths they are given.
#include "wbx/src/kjava/kjava_core.h"

#include "platform/win/Utf.h"

#include <cstring>
#include <string_view>

namespace {

// Bytes of a field of `kind`, or -1 for a negative n of kind 4.
int FieldWidth(int kind, int n)
{
    switch (kind) {
    case KJAVA_FIELD_BOOL:
    case KJAVA_FIELD_BYTE:
        return 1;
    case KJAVA_FIELD_SHORT:
        return 2;
    case KJAVA_FIELD_INT:
        return 4;
    // Only kind 4 gets here, because both packer functions turn other unknown kinds away with -2
    // first. The fixed-width kinds ignore n, even a negative one.
    default:
        return n < 0 ? -1 : n;
    }
}

// The field's width when it lies inside the buffer, else -1.
int CheckField(int length, int position, int kind, int n)
{
    int width = FieldWidth(kind, n);
    if (width < 0 || position < 0 || length < 0)
        return -1;
    // The sum is made in 64 bits because a position near INT_MAX plus the width would overflow an
    // int and could pass the test. A field may end exactly at the length: in 200 bytes a 16-bit
    // field fits at 198 (200 > 200 is false) but not at 199.
    if (static_cast<long long>(position) + width > length)
        return -1;
    return width;
}

// NUL counts as a line end, so an embedded NUL closes a comment or an attribute value just as a
// newline does.
bool IsLineEnd(char c) { return c == '\n' || c == '\r' || c == '\0'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

// The returned position is the start of the next field, so calls can be chained through a record.
// On -1 or -2 nothing has been copied, and the caller's variable keeps its old value.
int kjava_core_getField(
    const uint8_t* buffer, int length, int position, int kind, void* destination, int n)
{
    if (kind < KJAVA_FIELD_BOOL || kind > KJAVA_FIELD_BYTES)
        return -2;
    int width = CheckField(length, position, kind, n);
    // A null destination is accepted only for a zero-byte field, which copies nothing and returns
    // the position unchanged.
    if (width < 0 || !buffer || (!destination && width > 0))
        return -1;
    if (kind == KJAVA_FIELD_BOOL) {
        // A boolean fills a whole 32-bit variable, unlike the narrower kinds. Only a stored 1
        // reads as true; a byte of 2 or 255 gives 0.
        int32_t value = buffer[position] == 1 ? 1 : 0;
        std::memcpy(destination, &value, sizeof value);
    } else if (width > 0) {
        std::memcpy(destination, buffer + position, width);
    }
    return position + width;
}

int kjava_core_putField(
    uint8_t* buffer, int length, int position, int kind, const void* source, int n)
{
    if (kind < KJAVA_FIELD_BOOL || kind > KJAVA_FIELD_BYTES)
        return -2;
    int width = CheckField(length, position, kind, n);
    if (width < 0 || !buffer || (!source && width > 0))
        return -1;
    if (kind == KJAVA_FIELD_BOOL) {
        // The source of a boolean must be a full 32-bit variable, since four bytes are read from
        // it. Any value except 1, such as 2 or -1, is stored as 0.
        int32_t value = 0;
        std::memcpy(&value, source, sizeof value);
        buffer[position] = value == 1 ? 1 : 0;
    } else if (width > 0) {
        std::memcpy(buffer + position, source, width);
    }
    return position + width;
}

const char* kjava_core_findKey(const char* text, const char* key, int lengthBytes)
{
    if (!text || !key || lengthBytes <= 0)
        return nullptr;
    int keyLength = static_cast<int>(std::strlen(key));
    if (keyLength == 0)
        return nullptr;
    // The bound keeps the whole key inside the given length, so the comparison below never reads
    // past it and the text needs no terminating NUL.
    for (int position = 0; position + keyLength <= lengthBytes; ++position) {
        if (text[position] == '#') {
            // A '#' opens a comment wherever it stands in a line, so a key after it on that line
            // is passed over. The skip also stops once the key no longer fits, hence the second
            // bound test before comparing.
            while (position + keyLength <= lengthBytes && !IsLineEnd(text[position]))
                ++position;
            if (position + keyLength > lengthBytes)
                break;
        }
        if (std::memcmp(text + position, key, keyLength) == 0)
            return text + position;
    }
    return nullptr;
}

// Unlike kjava_core_findKey, an attribute is taken only where its name opens a line and is
// followed by ':'; otherwise "MIDlet-1" would read "MIDlet-10", and a value quoting
// "MIDlet-Data-Size: ..." could stand in for the real attribute.
int kjava_core_getAttribute(const char* text, int lengthBytes, const char* key, char* destination,
    int destinationBytes, int trim)
{
    if (!text || lengthBytes <= 0 || !key || !destination || destinationBytes <= 0)
        return -1;
    int keyLength = static_cast<int>(std::strlen(key));
    if (keyLength == 0)
        return -1;
    // The caller may pass the name with or without its colon. With it, the comparison has already
    // matched the separator, so blanks between name and colon are accepted only for a key passed
    // without one.
    bool keyHasColon = key[keyLength - 1] == ':';
    for (int lineStart = 0; lineStart < lengthBytes;) {
        int position = lineStart;
        if (lineStart + keyLength <= lengthBytes
            && std::memcmp(text + lineStart, key, keyLength) == 0) {
            position += keyLength;
            while (!keyHasColon && position < lengthBytes && IsBlank(text[position]))
                ++position;
            if (keyHasColon || (position < lengthBytes && text[position] == ':')) {
                // Leading colons and blanks are dropped whatever trim says; trim governs only the
                // end of the value.
                while (position < lengthBytes && (text[position] == ':' || IsBlank(text[position])))
                    ++position;
                int valueEnd = position;
                while (valueEnd < lengthBytes && !IsLineEnd(text[valueEnd]))
                    ++valueEnd;
                while (trim == 1 && valueEnd > position && IsBlank(text[valueEnd - 1]))
                    --valueEnd;
                int valueLength = valueEnd - position;
                // One byte is kept for the NUL, so a value of 10 bytes needs a destination of 11.
                // The first matching line decides: a value that is too long ends the search and
                // leaves the destination untouched.
                if (valueLength >= destinationBytes)
                    return -1;
                std::memcpy(destination, text + position, valueLength);
                destination[valueLength] = '\0';
                return 0;
            }
        }
        while (position < lengthBytes && !IsLineEnd(text[position]))
            ++position;
        // After "\r\n" the next pass starts on the '\n' and sees an empty line, which cannot match
        // an ordinary attribute name.
        lineStart = position + 1;
    }
    return -1;
}

char* kjava_core_utf16ToUtf8(
    const char16_t* source, int lengthChars, char* destination, int destinationBytes)
{
    if (!source || lengthChars <= 0 || !destination || destinationBytes <= 0)
        return nullptr;
    std::memset(destination, 0, destinationBytes);
    int room = destinationBytes - 1; // the NUL
    int written = 0;
    for (int i = 0; i < lengthChars; ++i) {
        char bytes[platform::win::kMaxUtf8Encoded];
        auto count = static_cast<int>(
            platform::win::EncodeUtf8(source[i], platform::win::Utf8Encoding::Modified, bytes));
        // A character is written whole or not at all. With 6 bytes of destination the room is 5,
        // so of two 3-byte characters only the first is stored (3 + 3 > 5). The shortened text
        // still counts as success.
        if (written + count > room)
            break;
        std::memcpy(destination + written, bytes, count);
        written += count;
    }
    destination[written] = '\0';
    return destination;
}

// The results are pointer and length pairs without NULs, valid only as long as the parsed text. On
// -1 the parts found before the failure may already be set, so the return value must be checked
// first.
int kjava_core_parseUrl(const char* text, int lengthBytes, KJavaUrl* url)
{
    if (!url)
        return -1;
    std::memset(url, 0, sizeof *url);
    if (!text || lengthBytes <= 0)
        return -1;
    int position = 0;
    while (position < lengthBytes && text[position] == ' ')
        ++position;
    if (position == lengthBytes)
        return -1;

    int schemeStart = position;
    while (position < lengthBytes && text[position] != ':')
        ++position;
    url->scheme = text + schemeStart;
    url->schemeLength = position - schemeStart;
    // The length test comes first so that the three-byte comparison stays inside the text.
    if (position + 3 > lengthBytes || std::memcmp(text + position, "://", 3) != 0)
        return -1;
    position += 3;

    int hostStart = position;
    while (position < lengthBytes && std::strchr(":/?#", text[position]) == nullptr)
        ++position;
    // strchr also finds the terminating NUL: a NUL in the text ends the host too.
    url->host = text + hostStart;
    url->hostLength = position - hostStart;

    if (position < lengthBytes && text[position] == ':') {
        ++position;
        int port = 0;
        while (position < lengthBytes && text[position] != '/') {
            char c = text[position];
            if (c < '0' || c > '9')
                return -1;
            // Checking the limit after each digit keeps the number small: the largest value
            // reached is 65535 * 10 + 9, well within an int.
            port = port * 10 + (c - '0');
            if (port > 65535)
                return -1;
            ++position;
        }
        if (port < 1)
            return -1;
        url->port = port;
    } else {
        // The comparison is exact, so only lower-case scheme names receive a default port.
        std::string_view scheme(url->scheme, url->schemeLength);
        url->port = scheme == "http" ? 80 : scheme == "https" ? 443 : 0;
    }

    if (position < lengthBytes) {
        url->path = text + position;
        url->pathLength = lengthBytes - position;
    }
    return 0;
}

// The destination's size is not passed in, so the caller must provide 4 * ((lengthBytes + 2) / 3)
// bytes, plus one if it wants to add a NUL.
int kjava_core_base64Encode(const uint8_t* data, int lengthBytes, char* destination)
{
    static constexpr char kAlphabet[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!data || !destination || lengthBytes <= 0)
        return 0;
    int written = 0;
    for (int i = 0; i < lengthBytes; i += 3) {
        int left = lengthBytes - i;
        // Up to three bytes are packed into 24 bits and cut into four 6-bit indexes, missing bytes
        // counting as zero. The single byte 0x4D gives indexes 19 and 16, then two pads: "TQ==".
        uint32_t group = static_cast<uint32_t>(data[i]) << 16;
        if (left > 1)
            group |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (left > 2)
            group |= data[i + 2];
        destination[written++] = kAlphabet[(group >> 18) & 0x3F];
        destination[written++] = kAlphabet[(group >> 12) & 0x3F];
        destination[written++] = left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        destination[written++] = left > 2 ? kAlphabet[group & 0x3F] : '=';
    }
    return written;
}
