// Texts the media operations write into buffers of the natives (MediaTables.h declares them).
#pragma once

#include "natives/MediaTables.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvNativeMethod.h"

// A text longer than this is refused rather than allocated.
constexpr std::int32_t kMediaTextLimit = 1 << 16;

template <class Call>
JavaRef mvMediaText_grow(std::int32_t capacity, std::int32_t minimum, Call call)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto* buffer = static_cast<char16_t*>(
            mvMemory_allocPointer(static_cast<std::int32_t>(capacity * sizeof(char16_t))));
        if (!buffer)
            return 0;
        const std::int32_t length = call(buffer, capacity);
        if (length >= minimum && length <= capacity) {
            const JavaRef text = mvNativeMethod_newString(buffer, length);
            mvMemory_freePointer(buffer);
            return text;
        }
        mvMemory_freePointer(buffer);
        if (length < minimum || length > kMediaTextLimit)
            return 0;
        capacity = length;
    }
    return 0;
}

// A text the operation hands out by reference (out text, answering the length).
template <class Call> JavaRef mvMediaText_out(std::int32_t minimum, Call call)
{
    const char16_t* text = nullptr;
    const std::int32_t length = call(&text);
    if (!text || length < minimum || length > kMediaTextLimit)
        return 0;
    return mvNativeMethod_newString(text, length);
}
