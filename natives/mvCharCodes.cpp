/*
 * Turns UTF-16 text into a newly allocated C string, retrying with a larger buffer when the
 * converter stops before the last character.
 */
#include "natives/mvCharCodes.h"

#include "vmservices/mvMemory.h"
#include "vmservices/mvUtf.h"

char* mvCharCodes_unicodeToUtf8Alloc(const char16_t* chars, int32_t length)
{
    if (length < 0 || (!chars && length > 0))
        return nullptr;
    for (int64_t perChar = 2; perChar <= 3; ++perChar) {
        const int64_t size = perChar * length + 1;
        if (size > INT32_MAX)
            return nullptr;
        auto* buffer = static_cast<char*>(mvMemory_allocPointer(static_cast<int32_t>(size)));
        if (!buffer)
            return nullptr;
        int32_t bytes = 0;
        // Length 0 skips the converter, so bytes stays 0 and the terminator lands at index 0.
        if (length == 0
            || vmUnicodeToUtf8(chars, length, buffer, static_cast<int32_t>(size) - 1, &bytes)
                == length) {
            buffer[bytes] = '\0';
            return buffer;
        }
        mvMemory_freePointer(buffer);
    }
    return nullptr;
}
