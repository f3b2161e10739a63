// The port layer over the imaging factory. The buffers an image decodes into were sized from
// its GetImageInfo size; the bitmap must report that same size before a pixel is written.
#include "graphics/KjavaImage.h"

#include "platform/com/Imaging.h"
#include "vmservices/mvLog.h"

#include <cstring>

// Turns encoded image bytes into RGB565 pixels, with an optional separate alpha plane, through COM
// imaging objects. Creating yields a record that holds one IImage reference; the size, alpha and
// decode calls query it through Info, and release ends it. Callers ask for the extent first and
// size their buffers from it. Create and decode each make a factory of their own and drop it
// before returning.
struct KjavaImage {
    IImage* image;
};

namespace {

// The caller owns the returned reference and must release it on each way out. CoCreateInstance
// needs COM initialised on the calling thread, which is not done here.
IImagingFactory* CreateFactory()
{
    IImagingFactory* factory = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_ALL, IID_IImagingFactory,
        reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) {
        mvLog_error("pImgFactory.CoCreateInstance(CLSID_ImagingFactory) failed, hr=0x%08X\n",
            static_cast<unsigned>(hr));
        return nullptr;
    }
    return factory;
}

// Read info only after true; on false it may hold nothing usable.
bool Info(KjavaImage* image, ImageInfo& info)
{
    if (!image)
        return false;
    HRESULT hr = image->image->GetImageInfo(&info);
    if (FAILED(hr)) {
        mvLog_error("pImage->GetImageInfo() failed, hr=0x%08X\n", static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

} // namespace

// Returns 0 with a record the caller must release, or 1 with *image null. BufferDisposalFlagNone
// leaves the memory behind data in the caller's ownership.
int32_t kjava_gfx_imageCreate(const uint8_t* data, int32_t length, KjavaImage** image)
{
    *image = nullptr;
    if (!data || length <= 0)
        return 1;
    IImagingFactory* factory = CreateFactory();
    if (!factory)
        return 1;
    IImage* created = nullptr;
    HRESULT hr
        = factory->CreateImageFromBuffer(data, UINT(length), BufferDisposalFlagNone, &created);
    factory->Release();
    if (FAILED(hr)) {
        mvLog_error(
            "pImgFactory->CreateImageFromBuffer(BufferDisposalFlagNone) failed, hr=0x%08X\n",
            static_cast<unsigned>(hr));
        return 1;
    }
    *image = new KjavaImage { created };
    return 0;
}

void kjava_gfx_imageGetExtent(KjavaImage* image, int32_t* width, int32_t* height)
{
    *width = *height = 0;
    ImageInfo info;
    // Sizes past 2^31 - 1 are no picture the port can hold
    if (Info(image, info) && info.Width <= INT32_MAX && info.Height <= INT32_MAX) {
        *width = int32_t(info.Width);
        *height = int32_t(info.Height);
    }
}

// 0 also stands for a null image or a failed query.
int32_t kjava_gfx_imageHasAlpha(KjavaImage* image)
{
    ImageInfo info;
    return Info(image, info) && (info.PixelFormat & PixelFormatAlpha) ? 1 : 0;
}

// Returns 0 when done, 1 when the image cannot be read or the bitmap's size differs, 2 for a null
// image or pixels, 3 when the lock fails. The buffers are written only on 0; a null alphaPlane
// asks for colour alone.
int32_t kjava_gfx_imageDecode_ARGB_8565(KjavaImage* image, uint16_t* pixels, uint8_t* alphaPlane)
{
    ImageInfo info;
    if (!image || !pixels)
        return 2;
    if (!Info(image, info))
        return 1;
    IImagingFactory* factory = CreateFactory();
    if (!factory)
        return 1;
    IBitmapImage* bitmap = nullptr;
    HRESULT hr = factory->CreateBitmapFromImage(
        image->image, 0, 0, PixelFormatDontCare, InterpolationHintDefault, &bitmap);
    if (FAILED(hr)) {
        mvLog_error("pImgFactory->CreateBitmapFromImage(PixelFormatDontCare) failed, hr=0x%08X\n",
            static_cast<unsigned>(hr));
        factory->Release();
        return 1;
    }
    SIZE size {};
    int32_t rc = 0;
    // Negative sizes are refused before the casts, as -1 would become 0xFFFFFFFF.
    if (FAILED(bitmap->GetSize(&size)) || size.cx < 0 || size.cy < 0 || UINT(size.cx) != info.Width
        || UINT(size.cy) != info.Height) {
        rc = 1;
    } else {
        PixelFormat format = alphaPlane ? PixelFormat32bppARGB : PixelFormat16bppRGB565;
        BitmapData lock {};
        RECT all { 0, 0, size.cx, size.cy };
        hr = bitmap->LockBits(&all, ImageLockModeRead, format, &lock);
        if (FAILED(hr) || lock.Width != info.Width || lock.Height != info.Height) {
            mvLog_error("pBitmapImage->LockBits(ImageLockModeRead, PixelFormat32bppARGB) failed, "
                        "hr=0x%08X\n",
                static_cast<unsigned>(hr));
            rc = 3;
            // A lock that succeeded with another size still has to be undone before the bitmap is
            // released.
            if (SUCCEEDED(hr))
                bitmap->UnlockBits(&lock);
        } else {
            size_t w = info.Width;
            for (size_t y = 0; y < info.Height; ++y) {
                // Stride may exceed the row's bytes or be negative, so each row is addressed
                // separately with signed arithmetic.
                const auto* row
                    = static_cast<const uint8_t*>(lock.Scan0) + ptrdiff_t(y) * lock.Stride;
                if (!alphaPlane) {
                    std::memcpy(pixels + y * w, row, w * 2);
                    continue;
                }
                for (size_t x = 0; x < w; ++x) {
                    const uint8_t* p = row + x * 4; // blue, green, red, alpha
                    // Red 0xFF, green 0x80, blue 0x10 give 0xF800 | 0x0400 | 0x0002 = 0xFC02.
                    pixels[y * w + x]
                        = uint16_t((p[2] & 0xF8) << 8 | (p[1] & 0xFC) << 3 | p[0] >> 3);
                    alphaPlane[y * w + x] = p[3];
                }
            }
            hr = bitmap->UnlockBits(&lock);
            if (FAILED(hr))
                mvLog_error(
                    "pBitmapImage->UnlockBits() failed, hr=0x%08X\n", static_cast<unsigned>(hr));
        }
    }
    bitmap->Release();
    factory->Release();
    return rc;
}

void kjava_gfx_imageRelease(KjavaImage* image)
{
    if (!image)
        return;
    image->image->Release();
    delete image;
}
