// Base64 decoding; see Base64.h.
#include "utils/Base64.h"

#include <cstring>

namespace {

// Turns Base64 text into bytes in one pass, collecting four 6-bit values and handing out three
// bytes for them. The same pass counts the bytes whether or not they are stored, which is how a
// size query works.
int SextetOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

int Base64Decode(const char* text, int length, std::uint8_t* output, int* size)
{
    if (!text || !size)
        return 0;
    if (length < 0)
        length = static_cast<int>(std::strlen(text));
    int capacity = output ? *size : 0;
    int count = 0;
    auto put = [&](std::uint8_t byte) {
        // Counting goes on past the capacity, so the caller learns the full size; the bytes that
        // fit are written even then.
        if (count < capacity)
            output[count] = byte;
        ++count;
    };
    std::uint32_t bits = 0;
    int sextets = 0;
    for (int i = 0; i < length; ++i) {
        int v = SextetOf(text[i]);
        if (v < 0)
            continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++sextets == 4) {
            put(static_cast<std::uint8_t>(bits >> 16));
            put(static_cast<std::uint8_t>(bits >> 8));
            put(static_cast<std::uint8_t>(bits));
            bits = 0;
            sextets = 0;
        }
    }
    // A short last group: 3 sextets give 2 bytes, 2 give 1, 1 gives none.
    if (sextets == 3) {
        // 18 bits are held and the lowest two are dropped: "TWE=" gives 19, 22, 4 and so the bytes
        // 77 and 97.
        put(static_cast<std::uint8_t>(bits >> 10));
        put(static_cast<std::uint8_t>(bits >> 2));
    } else if (sextets == 2) {
        put(static_cast<std::uint8_t>(bits >> 4));
    }
    *size = count;
    return output && count <= capacity ? 1 : 0;
}
