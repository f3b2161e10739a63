// Image creation and read-back. Every size from a header, the imaging factory or Java is taken
// in 64 bits and checked against the image memory before anything is allocated, so a crafted
// resource cannot wrap a buffer size.
#include "graphics/DevCodecPng.h"
#include "graphics/GfxHandles.h"
#include "graphics/ImageMem.h"
#include "graphics/KjavaImage.h"
#include "graphics/QmImage.h"

#include "vmservices/mvLog.h"
#include "vmservices/mvMemory.h"

#include <algorithm>
#include <cstring>

namespace {

// The pixels and, when asked, the alpha plane of a width x height image, zeroed; the record
// comes from native memory. Null (nothing kept) when any of it fails.
QmImage* NewImage(int32_t width, int32_t height, bool withPlane, const char* name)
{
    // Two negative sides would multiply to a positive count, so the sides are tested on their own
    // as well. The limit is held against the pixels alone, two bytes for each.
    int64_t count = int64_t(width) * height;
    if (width <= 0 || height <= 0 || count * 2 > kImageMemLimitBytes) {
        mvLog_error("%s buffer Fail (OutOfMemory)\n", name);
        return nullptr;
    }
    auto* record = static_cast<QmImage*>(AmMemAllocPointer(sizeof(QmImage)));
    if (!record) {
        mvLog_error("%s structure Fail (OutOfMemory)\n", name);
        return nullptr;
    }
    auto* pixels = static_cast<uint16_t*>(ImageMemAlloc(count * 2));
    // The plane is asked for once the pixels are held. A null plane in the next test is a failure
    // only when one was wanted, and the pixels and the record are then given back together.
    uint8_t* plane = pixels && withPlane ? static_cast<uint8_t*>(ImageMemAlloc(count)) : nullptr;
    if (!pixels || (withPlane && !plane)) {
        ImageMemFree(pixels);
        AmMemFreePointer(record);
        mvLog_error("%s buffer Fail (OutOfMemory)\n", name);
        return nullptr;
    }
    std::memset(pixels, 0, size_t(count) * 2);
    if (plane)
        std::memset(plane, 0, size_t(count));
    *record
        = QmImage { pixels, width, height, plane ? 1 : 0, 0, plane ? plane : QM_NO_ALPHA_PLANE };
    return record;
}

// A missing plane has two spellings, null and QM_NO_ALPHA_PLANE. The second is a marker, not a
// block from ImageMemAlloc, so it must not be read through or freed.
bool HasPlane(const QmImage* image) { return image->alpha && image->alpha != QM_NO_ALPHA_PLANE; }

// The record goes last because both buffers are reached through it.
void FreeImage(QmImage* image)
{
    if (HasPlane(image))
        ImageMemFree(image->alpha);
    ImageMemFree(image->pixels);
    AmMemFreePointer(image);
}

// Takes over the image: on success the handle table holds it, on failure it is freed here, so the
// caller must not use the pointer afterwards.
int32_t Publish(QmImage* image, int32_t* result, const char* name)
{
    int32_t handle = gfxHandleInsert(GfxHandleType::Image, image);
    if (handle == 0) {
        FreeImage(image);
        mvLog_error("%s structure Fail (OutOfMemory)\n", name);
        *result = -1;
        return -1;
    }
    *result = 0;
    return handle;
}

// The returned -1 stands in place of a handle, and the reason travels in result: -2 for data of a
// wrong format, -3 from QmImageCreateUnsupported, -1 for the other failures.
int32_t Fail(int32_t* result, int32_t value)
{
    *result = value;
    return -1;
}

} // namespace

// Finds the simplest alpha rule that fits the plane. Bytes FF FF give 0 (opaque), FF 00 give 1
// (shown or not), FF 00 10 give 2 (levels). A zero byte cannot end the scan, since a level further
// on still raises the kind to 2; an empty plane gives 0.
int32_t gfxAlphaKindOfPlane(const uint8_t* plane, int64_t bytes)
{
    int32_t kind = 0;
    for (int64_t i = 0; i < bytes; ++i) {
        if (plane[i] >= 1 && plane[i] <= 0x7F)
            return 2;
        if (plane[i] == 0)
            kind = 1;
    }
    return kind;
}

// Falls back to the offscreen surfaces, so the size and read-back calls below take a handle of
// either type.
QmImage* gfxImageFromHandle(int32_t image)
{
    if (auto* record = static_cast<QmImage*>(gfxHandleLookup(GfxHandleType::Image, image)))
        return record;
    return gfxSurfaceFromHandle(image);
}

// Data that PNG_analyze does not accept goes to the platform's decoder. That decoder's image is
// held across the size check and the allocation, so each way out in between has to release it.
int32_t QmImageCreate(const uint8_t* data, int32_t length, int32_t* result)
{
    int32_t width = 0, height = 0;
    bool png = PNG_analyze(data, length, &width, &height) == 0;
    KjavaImage* platformImage = nullptr;
    if (!png) {
        if (kjava_gfx_imageCreate(data, length, &platformImage) != 0)
            return Fail(result, -2);
        kjava_gfx_imageGetExtent(platformImage, &width, &height);
    }
    if (width <= 0 || height <= 0) {
        kjava_gfx_imageRelease(platformImage);
        mvLog_error("QM_IMAGE_WRONG_FORMAT\n");
        return Fail(result, -2);
    }
    // A PNG gets a plane before it is known whether it needs one: its alpha kind is worked out
    // from the decoded bytes.
    bool withPlane = png || kjava_gfx_imageHasAlpha(platformImage);
    QmImage* image = NewImage(width, height, withPlane, "QmImageCreate");
    if (!image) {
        kjava_gfx_imageRelease(platformImage);
        return Fail(result, -1);
    }
    int32_t rc;
    if (png) {
        rc = PNG_decode(data, length, image);
        if (rc == 0) {
            image->alphaKind = gfxAlphaKindOfPlane(image->alpha, int64_t(width) * height);
            // An opaque image gives its plane back. The marker must replace the pointer, or
            // FreeImage would free the same block again.
            if (image->alphaKind == 0) {
                ImageMemFree(image->alpha);
                image->alpha = QM_NO_ALPHA_PLANE;
            }
        }
    } else {
        // The kind stays as NewImage set it: 1 with a plane, so a non-zero alpha byte shows the
        // pixel, and 0 without one.
        rc = kjava_gfx_imageDecode_ARGB_8565(
            platformImage, image->pixels, HasPlane(image) ? image->alpha : nullptr);
        kjava_gfx_imageRelease(platformImage);
    }
    if (rc != 0) {
        FreeImage(image);
        if (rc == 3) {
            mvLog_error("error, QM_IMAGE_NO_ENOUGH_MEMORY\n");
            return Fail(result, -1);
        }
        mvLog_error("error, QM_IMAGE_WRONG_FORMAT\n");
        return Fail(result, -2);
    }
    return Publish(image, result, "QmImageCreate");
}

// The array must hold width * height values in rows without gaps. Without processAlpha the plane
// is kept but filled with 0xFF, and the kind is 0.
int32_t QmImageCreateFromARGB(
    const uint32_t* argb, int32_t width, int32_t height, int32_t processAlpha, int32_t* result)
{
    if (!argb)
        return Fail(result, -1);
    QmImage* image = NewImage(width, height, true, "QmImageCreateFromARGB");
    if (!image)
        return Fail(result, -1);
    image->alphaKind = processAlpha ? 2 : 0;
    // gfxWriteARGB refuses a surface that is not writable, so the flag is raised for this one
    // write and lowered before the handle is given out.
    image->writable = 1;
    gfxWriteARGB(image, nullptr, 0, 0, argb, width, height, processAlpha);
    image->writable = 0;
    return Publish(image, result, "QmImageCreateFromARGB");
}

int32_t QmImageCreateUnsupported(int32_t* result) { return Fail(result, -3); }

// Looks among the image handles alone, although gfxImageFromHandle also accepts surfaces; those
// are ended by QmOffScreenDestroy.
void QmImageDestroy(int32_t image)
{
    if (auto* record = static_cast<QmImage*>(gfxHandleRemove(GfxHandleType::Image, image)))
        FreeImage(record);
}

int32_t QmImageGetWidth(int32_t image)
{
    QmImage* s = gfxImageFromHandle(image);
    return s ? s->width : -1;
}

int32_t QmImageGetHeight(int32_t image)
{
    QmImage* s = gfxImageFromHandle(image);
    return s ? s->height : -1;
}

int32_t QmImageGetARGB(int32_t image, uint32_t* out, int32_t before, int32_t length,
    int32_t scanLength, const QmRect* region)
{
    return gfxGetRegionARGB(
        gfxImageFromHandle(image), true, out, before, length, scanLength, region);
}
