// Icons and bitmaps of resource modules as GDI objects. An icon group (RT_GROUP_ICON) lists
// its images (RT_ICON), each a 32-bit DIB twice as high as the icon (colour rows, then the 1-bit
// mask: set where the screen shows through); the chosen image becomes a colour bitmap (black
// where transparent) and a mask (white there) for CreateIconIndirect. A bitmap (RT_BITMAP) is a
// DIB without its file header, drawn into a bitmap of the screen's format.
#include "platform/ui/Resources.h"

#include "platform/gdi/Gdi.h"
#include "platform/ui/ResourceFormat.h"
#include "platform/user/Metrics.h"
#include "platform/win/Bytes.h"
#include "platform/win/Edge.h"

#include <cstdlib>
#include <cstring>

using namespace platform::user;
using namespace platform::user::resfmt;

namespace {

// The bytes of one image entry in a group: two size bytes, ten that PickIconImage skips, and the
// two of the image's id.
constexpr std::size_t kGroupEntryBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;

// Gives a pointer into the module's own image, not a copy: it isn't freed and holds only while the
// module stays loaded. `size` is written only when the resource is found. On failure the last
// error of the lookup is left for the caller.
const std::uint8_t* Resource(HMODULE module, LPCWSTR name, LPCWSTR type, DWORD& size)
{
    HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return nullptr;
    size = SizeofResource(module, found);
    return static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
}

// Sets the error and gives a null handle in one expression; T must be a type that nullptr converts
// to.
template <typename T> T FailWith(DWORD error)
{
    SetLastError(error);
    return nullptr;
}

// The icon image of the group nearest the wanted size (0 x 0: the first).
bool PickIconImage(const std::uint8_t* group, DWORD size, int cx, int cy, WORD& id)
{
    platform::win::ByteReader in(group, size);
    in.Skip(2); // reserved
    const std::uint16_t type = in.U16();
    const std::size_t count = in.U16();
    if (in.Failed() || type != 1)
        return false;
    // Checked once for the whole list, so the loop below can read its entries without testing the
    // reader each time.
    if (count == 0 || in.Remaining() < count * kGroupEntryBytes)
        return false;
    int best = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t sizeX = in.U8(), sizeY = in.U8();
        in.Skip(10); // colours, reserved, planes, bits a pixel, bytes
        const WORD entryId = in.U16();
        // The size bytes can't hold 256, so icon groups write it as 0.
        int width = sizeX ? sizeX : 256;
        int height = sizeY ? sizeY : 256;
        // With no wanted size the index serves as the distance, so the first entry wins. Otherwise
        // it is the sum of both differences: for 16 x 16, an entry of 32 x 32 scores 32 and one of
        // 16 x 16 scores 0. Only a smaller distance replaces the best, so of two equal ones the
        // earlier stays.
        int distance = (cx == 0 && cy == 0) ? static_cast<int>(i)
                                            : std::abs(width - cx) + std::abs(height - cy);
        if (best < 0 || distance < best) {
            best = distance;
            id = entryId;
        }
    }
    return true;
}

// A view of a DIB that ReadDib has checked. `pixels` points into the resource's bytes and owns
// nothing; for an icon, the mask rows follow directly after the colour rows.
struct Dib {
    int width = 0;
    int height = 0; // of the picture (an icon's header says twice this)
    bool topDown = false;
    const std::uint8_t* pixels = nullptr; // 32-bit rows
};

// A 32-bit BI_RGB DIB whose rows fit in `size`.
bool ReadDib(const std::uint8_t* data, DWORD size, bool icon, Dib& dib)
{
    platform::win::ByteReader in(data, size);
    const std::size_t headerBytes = in.U32();
    const std::int32_t width = in.S32(), height = in.S32();
    in.Skip(2); // planes
    const std::uint16_t bitCount = in.U16();
    const std::uint32_t compression = in.U32();
    if (size < kInfoHeaderBytes || headerBytes < kInfoHeaderBytes)
        return false;
    // The limits come before any arithmetic: they keep std::abs away from the one value it can't
    // negate, and the sizes below at 4096 * 8192 * 4 bytes for the colours at most, which fits 32
    // bits.
    if (bitCount != 32 || compression != 0 || width <= 0 || width > 4096 || height == 0
        || height > 8192 || height < -8192)
        return false;
    dib.topDown = height < 0;
    dib.width = width;
    dib.height = std::abs(height) / (icon ? 2 : 1);
    std::size_t colourBytes
        = static_cast<std::size_t>(dib.width) * static_cast<std::size_t>(dib.height) * 4;
    // Mask rows hold one bit a pixel, padded to 4 bytes: a width of 20 takes 4 bytes, 33 takes 8.
    // An icon of 32 x 32 has a header height of 64 and needs 4096 colour bytes and 128 mask bytes.
    std::size_t maskBytes = icon ? ((static_cast<std::size_t>(dib.width) + 31) / 32) * 4
            * static_cast<std::size_t>(dib.height)
                                 : 0;
    // An icon header height of 1 halves to 0 and is refused here. `headerBytes` is compared with
    // `size` first, so that the subtraction can't wrap around.
    if (dib.height == 0 || headerBytes > size || size - headerBytes < colourBytes + maskBytes)
        return false;
    dib.pixels = data + headerBytes;
    return true;
}

BITMAPINFO TopDownInfo(int width, int height)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes row 0 the top one, so MakeIcon can write its rows from the top down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Splits the DIB into two 32-bit sections of the same size, colours and mask. The mask is widened
// from one bit to a full black or white pixel, so both have the same row length.
HICON MakeIcon(const Dib& dib)
{
    BITMAPINFO info = TopDownInfo(dib.width, dib.height);
    void* colourBits = nullptr;
    void* maskBits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &colourBits, nullptr, 0);
    HBITMAP mask = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &maskBits, nullptr, 0);
    HICON icon = nullptr;
    if (colour && mask) {
        const std::size_t rowBytes = static_cast<std::size_t>(dib.width) * 4;
        const std::size_t maskStride = ((static_cast<std::size_t>(dib.width) + 31) / 32) * 4;
        const std::uint8_t* maskRows = dib.pixels + rowBytes * static_cast<std::size_t>(dib.height);
        for (int y = 0; y < dib.height; ++y) {
            // DIB rows are normally stored bottom row first: at a height of 32, output row 0 comes
            // from stored row 31. The mask rows follow the same order as the colours.
            std::size_t source = static_cast<std::size_t>(dib.topDown ? y : dib.height - 1 - y);
            const std::uint8_t* colourRow = dib.pixels + source * rowBytes;
            const std::uint8_t* maskRow = maskRows + source * maskStride;
            auto* outColour
                = static_cast<std::uint8_t*>(colourBits) + static_cast<std::size_t>(y) * rowBytes;
            auto* outMask
                = static_cast<std::uint8_t*>(maskBits) + static_cast<std::size_t>(y) * rowBytes;
            for (int x = 0; x < dib.width; ++x) {
                // The leftmost pixel is the highest bit of a byte: pixel 10 is in byte 1 under
                // 0x80 >> 2 = 0x20.
                bool clear = maskRow[x / 8] & (0x80 >> (x % 8));
                std::uint8_t* c = outColour + static_cast<std::size_t>(x) * 4;
                if (clear)
                    std::memset(c, 0, 4);
                else
                    std::memcpy(c, colourRow + static_cast<std::size_t>(x) * 4, 4);
                std::memset(outMask + static_cast<std::size_t>(x) * 4, clear ? 0xFF : 0x00, 4);
            }
        }
        ICONINFO iconInfo { TRUE, 0, 0, mask, colour };
        icon = CreateIconIndirect(&iconInfo);
    }
    // CreateIconIndirect makes its own copies, so both sections go here whether or not the icon
    // was made. Each is tested alone, since one may exist without the other.
    if (colour)
        DeleteObject(colour);
    if (mask)
        DeleteObject(mask);
    return icon;
}

HBITMAP MakeBitmap(const std::uint8_t* data, const Dib& dib)
{
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return nullptr;
    HBITMAP bitmap = CreateCompatibleBitmap(dc, dib.width, dib.height);
    if (bitmap) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        // The original header is handed over along with the pixels, so GDI itself sorts out the
        // row order and no flipping is needed here. The result is the number of rows set; 0 means
        // failure.
        int drawn = SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(dib.width),
            static_cast<DWORD>(dib.height), 0, 0, 0, static_cast<UINT>(dib.height), dib.pixels,
            reinterpret_cast<const BITMAPINFO*>(data), DIB_RGB_COLORS);
        // The bitmap has to leave the DC before it is deleted or given to the caller, who then
        // owns it.
        SelectObject(dc, old);
        if (drawn <= 0) {
            DeleteObject(bitmap);
            bitmap = nullptr;
        }
    }
    DeleteDC(dc);
    return bitmap;
}

} // namespace

namespace platform::user {

// Two lookups: the group tells which image id fits the size best, and that id names the RT_ICON
// resource with the pixels. `size` first holds the group's length and is then overwritten with the
// image's. Missing resources keep the lookup's error, malformed ones give ERROR_INVALID_DATA.
HICON LoadModuleIcon(HMODULE module, LPCWSTR name, int cx, int cy)
{
    DWORD size = 0;
    const std::uint8_t* group = Resource(module, name, RT_GROUP_ICON, size);
    if (!group)
        return nullptr;
    WORD id = 0;
    if (!PickIconImage(group, size, cx, cy, id))
        return FailWith<HICON>(ERROR_INVALID_DATA);
    const std::uint8_t* image = Resource(module, MAKEINTRESOURCEW(id), RT_ICON, size);
    if (!image)
        return nullptr;
    Dib dib;
    if (!ReadDib(image, size, true, dib))
        return FailWith<HICON>(ERROR_INVALID_DATA);
    return MakeIcon(dib);
}

} // namespace platform::user

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags)
{
    return platform::win::Guarded(HANDLE(nullptr), [&]() -> HANDLE {
        if (flags & LR_LOADFROMFILE)
            return FailWith<HANDLE>(ERROR_NOT_SUPPORTED);
        switch (type) {
        case IMAGE_ICON:
            if (!instance)
                return LoadIconW(nullptr, name);
            // Only a size of 0 x 0 together with LR_DEFAULTSIZE becomes the system's icon size; 0
            // x 0 without the flag reaches PickIconImage as it is and takes the group's first
            // image.
            if (cx == 0 && cy == 0 && (flags & LR_DEFAULTSIZE)) {
                cx = GetSystemMetrics(SM_CXICON);
                cy = GetSystemMetrics(SM_CYICON);
            }
            return LoadModuleIcon(instance, name, cx, cy);
        case IMAGE_CURSOR:
            return LoadCursorW(instance, name);
        case IMAGE_BITMAP:
            // As with cursors, the wanted size plays no part here; the bitmap keeps the size it
            // has in the resource.
            return LoadBitmapW(instance, name);
        default:
            return FailWith<HANDLE>(ERROR_INVALID_PARAMETER);
        }
    });
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR bitmapName)
{
    return platform::win::Guarded(HBITMAP(nullptr), [&]() -> HBITMAP {
        DWORD size = 0;
        const std::uint8_t* data = Resource(instance, bitmapName, RT_BITMAP, size);
        if (!data)
            return nullptr;
        Dib dib;
        // Only 32-bit uncompressed bitmaps get through; other depths end as ERROR_INVALID_DATA.
        if (!ReadDib(data, size, false, dib))
            return FailWith<HBITMAP>(ERROR_INVALID_DATA);
        HBITMAP bitmap = MakeBitmap(data, dib);
        return bitmap ? bitmap : FailWith<HBITMAP>(ERROR_INVALID_DATA);
    });
}
