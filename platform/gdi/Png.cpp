// Screenshots of GDI surfaces: any DC's or bitmap's pixels as an 8-bit RGB PNG (libpng's
// simplified writer), each channel widened as DecodeColor widens it.
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Gdi.h"

#include <png.h>

namespace platform::gdi {
namespace {

bool WriteSurfacePng(const Surface& surface, const std::string& path)
{
    std::vector<BYTE> rgb(std::size_t(surface.width) * std::size_t(surface.height) * 3);
    BYTE* out = rgb.data();
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            COLORREF c = DecodeColor(surface.format, ReadPixel(surface, x, y));
            *out++ = GetRValue(c);
            *out++ = GetGValue(c);
            *out++ = GetBValue(c);
        }
    }
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(surface.width);
    image.height = png_uint_32(surface.height);
    image.format = PNG_FORMAT_RGB;
    bool written
        = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), surface.width * 3, nullptr);
    png_image_free(&image);
    if (!written) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    return true;
}

} // namespace

bool SaveDcPng(HDC hdc, const std::string& path)
{
    std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
    if (!dc)
        return false;
    DrawTarget target(*dc); // a window or screen DC reads the framebuffer under its lock
    return target.Ok() && WriteSurfacePng(target.surface(), path);
}

bool SaveBitmapPng(HBITMAP bitmap, const std::string& path)
{
    std::shared_ptr<BitmapObject> object
        = LookupObjectAs<BitmapObject>(reinterpret_cast<HGDIOBJ>(bitmap), ObjectKind::Bitmap);
    return object && WriteSurfacePng(object->surface, path);
}

} // namespace platform::gdi
