// The PNG decoder's entry for images: the decoded buffer comes from the VM's native memory and
// its pixels go into the image through the ARGB write with alpha processing. The decoder itself
// (dev_codec_png.cpp) needs nothing of the VM.
#include "graphics/DevCodecPng.h"

#include "vmservices/mvLog.h"
#include "vmservices/mvMemory.h"

// The decoder's traces are for a debug level above the system's own
#define PNG_DEBUG_TRACE(...)                                                                       \
    do {                                                                                           \
        if (mvLog_level() > kMvLogLevel)                                                           \
            mvLog_info(__VA_ARGS__);                                                               \
    } while (0)

int32_t PNG_analyze(const uint8_t* data, int32_t length, int32_t* width, int32_t* height)
{
    int32_t is = DevPngIsPngData(data, length);
    PNG_DEBUG_TRACE("DevPngIsPngData (%d)\n", is);
    if (!is)
        return 1;
    DevPngGetPngSize(data, length, width, height);
    PNG_DEBUG_TRACE("DevPngGetPngSize (width, height)=(%d, %d)\n", *width, *height);
    return 0;
}

int32_t PNG_decode(const uint8_t* data, int32_t length, QmOffScreen* image)
{
    if (!DevPngIsPngData(data, length))
        return 1;
    int32_t width, height;
    DevPngGetPngSize(data, length, &width, &height);
    if (width <= 0 || height <= 0)
        return 2;
    int64_t size = DevPngGetDecodedDataSize(width, height);
    PNG_DEBUG_TRACE("DevPngGetDecodedDataSize (%lld)\n", static_cast<long long>(size));
    if (size <= 0 || size > 0x7FFFFFFF || !image || image->width != width
        || image->height != height)
        return 2;
    auto* decoded = static_cast<DevPngDecoded*>(AmMemAllocPointer(static_cast<int32_t>(size)));
    if (!decoded)
        return 3;
    int64_t made = DevPngCreateImage(data, length, decoded);
    PNG_DEBUG_TRACE("DevPngCreateImage (%lld)\n", static_cast<long long>(made));
    if (made <= 0) {
        AmMemFreePointer(decoded);
        return 2;
    }
    image->writable = 1;
    gfxWriteARGB(image, nullptr, 0, 0, decoded->pixels, width, height, 1);
    image->writable = 0;
    AmMemFreePointer(decoded);
    return 0;
}
