// Bitmaps: DIB sections, compatible and plain bitmaps. Their pixels are ours, zeroed at birth,
// and live with the object.
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Icons.h"
#include "platform/win/Edge.h"

#include <cstring>

using namespace platform::gdi;

namespace {

// Builds bitmap objects that own their pixel memory and hands them out as GDI handles. A creation
// call checks its arguments, turns the requested depth or DIB header into a PixelFormat, has
// MakeStorage allocate the pixels, and registers the object with InsertObject. ReadDibLayout and
// DibRowsSurface also serve the calls that draw a caller's DIB bits, so both uses accept the same
// headers. Row order is settled once, in a Surface whose stride is negative for bottom-up images,
// so later code can count rows from the top.
constexpr int kMaxSide = 16384;

std::shared_ptr<BitmapObject> MakeStorage(int width, int height, PixelFormat format, bool topDown)
{
    // The limit also bounds the allocation: 16384 x 16384 at 32 bits is exactly 1 GiB, so the byte
    // counts below cannot overflow.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_shared<BitmapObject>();
    const std::ptrdiff_t stride = DibStrideBytes(width, BitsPerPixel(format));
    bitmap->storage.assign(std::size_t(stride) * std::size_t(height), 0);
    BYTE* data = bitmap->storage.data();
    // Row 0 of the surface is the top image row in both cases. A bottom-up 4 x 3 bitmap at 16 bits
    // has 8-byte rows, so row 0 starts at byte 16 and the stride of -8 leads to row 2 at byte 0.
    if (topDown)
        bitmap->surface = { data, stride, width, height, format };
    else
        bitmap->surface = { data + (height - 1) * stride, -stride, width, height, format };
    return bitmap;
}

} // namespace

namespace platform::gdi {

// Accepts exactly the headers that map onto a PixelFormat; palettes, compression and unusual masks
// end in nullopt with ERROR_INVALID_PARAMETER. Larger header versions pass, since biSize is only
// checked as a minimum.
std::optional<DibLayout> ReadDibLayout(const BITMAPINFO* info)
{
    if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    DibLayout layout;
    layout.width = h.biWidth;
    layout.topDown = h.biHeight < 0;
    // Negated in 64 bits because the smallest LONG has no positive 32-bit counterpart; it becomes
    // 2147483648 here and fails the limit below.
    const std::int64_t rows = h.biHeight < 0 ? -std::int64_t(h.biHeight) : h.biHeight;
    if (layout.width <= 0 || layout.width > kMaxSide || rows <= 0 || rows > kMaxSide
        || h.biPlanes != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    // The masks of BI_BITFIELDS follow the 40-byte header (and sit there in larger headers too).
    DWORD masks[3] {};
    if (h.biCompression == BI_BITFIELDS)
        std::memcpy(
            masks, reinterpret_cast<const BYTE*>(info) + sizeof(BITMAPINFOHEADER), sizeof masks);
    // Masks must match a supported layout exactly. They stay zero for BI_RGB, where the bit count
    // alone decides.
    auto is = [&](DWORD r, DWORD g, DWORD b) {
        return masks[0] == r && masks[1] == g && masks[2] == b;
    };
    bool ok = true;
    // Uncompressed 16-bit DIBs are 5-5-5; 5-6-5 has to be asked for through BI_BITFIELDS.
    if (h.biBitCount == 16 && h.biCompression == BI_RGB) {
        layout.format = PixelFormat::Rgb555;
    } else if (h.biBitCount == 16 && h.biCompression == BI_BITFIELDS
        && is(0xF800, 0x07E0, 0x001F)) {
        layout.format = PixelFormat::Rgb565;
    } else if (h.biBitCount == 16 && h.biCompression == BI_BITFIELDS
        && is(0x7C00, 0x03E0, 0x001F)) {
        layout.format = PixelFormat::Rgb555;
    } else if (h.biBitCount == 24 && h.biCompression == BI_RGB) {
        layout.format = PixelFormat::Bgr24;
    } else if (h.biBitCount == 32
        && (h.biCompression == BI_RGB
            || (h.biCompression == BI_BITFIELDS && is(0xFF0000, 0xFF00, 0xFF)))) {
        layout.format = PixelFormat::Bgrx32;
    } else {
        ok = false;
    }
    if (!ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    layout.height = int(rows);
    std::memcpy(layout.masks, masks, sizeof masks);
    layout.strideBytes = DibStrideBytes(layout.width, h.biBitCount);
    return layout;
}

// Wraps the caller's memory without copying, so the bits must outlive the surface. The const_cast
// is there because Surface holds a writable pointer; use the result only as a source. `rows` must
// be at least 1 and may be less than the image height when the bits hold just a band.
Surface DibRowsSurface(const DibLayout& layout, const void* bits, int rows)
{
    BYTE* data = const_cast<BYTE*>(static_cast<const BYTE*>(bits));
    if (layout.topDown)
        return { data, layout.strideBytes, layout.width, rows, layout.format };
    return { data + (rows - 1) * layout.strideBytes, -layout.strideBytes, layout.width, rows,
        layout.format };
}

std::shared_ptr<BitmapObject> MakeBitmap(int width, int height, PixelFormat format)
{
    return MakeStorage(width, height, format, true);
}

} // namespace platform::gdi

HBITMAP CreateDIBSection(
    HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset)
{
    return platform::win::Guarded(HBITMAP(nullptr), [&]() -> HBITMAP {
        // Cleared first, so a caller sees null after any failure below.
        if (bits)
            *bits = nullptr;
        if (hdc && !LookupDc(hdc))
            return nullptr;
        // The usage value is checked but has no further effect, because no accepted format has a
        // colour table.
        if (section || offset || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::optional<DibLayout> layout = ReadDibLayout(info);
        if (!layout)
            return nullptr;
        std::shared_ptr<BitmapObject> bitmap
            = MakeStorage(layout->width, layout->height, layout->format, layout->topDown);
        if (!bitmap)
            return nullptr;
        bitmap->dibSection = true;
        bitmap->header = info->bmiHeader;
        std::memcpy(bitmap->masks, layout->masks, sizeof bitmap->masks);
        // Taken before the move, which leaves `bitmap` null. The address stays good because the
        // object itself does not move, only its ownership.
        void* data = bitmap->storage.data();
        HBITMAP handle = reinterpret_cast<HBITMAP>(InsertObject(std::move(bitmap)));
        if (handle && bits)
            *bits = data;
        return handle;
    });
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height)
{
    return platform::win::Guarded(HBITMAP(nullptr), [&]() -> HBITMAP {
        if (!LookupDc(hdc))
            return nullptr;
        // A zero side gives a 1 x 1 bitmap rather than an error; negative sides still fail in
        // MakeStorage.
        if (width == 0 || height == 0)
            width = height = 1;
        std::shared_ptr<BitmapObject> bitmap
            = MakeStorage(width, height, PixelFormat::Rgb565, true);
        return bitmap ? reinterpret_cast<HBITMAP>(InsertObject(std::move(bitmap))) : nullptr;
    });
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    return platform::win::Guarded(HBITMAP(nullptr), [&]() -> HBITMAP {
        PixelFormat format;
        switch (bitsPerPixel) {
        case 16:
            // Plain 16-bit bitmaps are 5-6-5, like compatible ones and unlike a BI_RGB DIB.
            format = PixelFormat::Rgb565;
            break;
        case 24:
            format = PixelFormat::Bgr24;
            break;
        case 32:
            format = PixelFormat::Bgrx32;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (planes != 1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::shared_ptr<BitmapObject> bitmap = MakeStorage(width, height, format, true);
        if (!bitmap)
            return nullptr;
        if (bits) {
            // Rows of a device bitmap's bits are padded to whole 16-bit words.
            const std::size_t rowBytes = std::size_t(width) * BytesPerPixel(format);
            // Three 24-bit pixels take 9 bytes, so source rows are 10 bytes apart while the
            // DIB-style storage uses 12. The differing strides are why rows are copied one by one.
            const std::size_t srcStride = (rowBytes + 1) & ~std::size_t(1);
            for (int y = 0; y < height; ++y)
                std::memcpy(bitmap->surface.Row(y), static_cast<const BYTE*>(bits) + y * srcStride,
                    rowBytes);
        }
        return reinterpret_cast<HBITMAP>(InsertObject(std::move(bitmap)));
    });
}
