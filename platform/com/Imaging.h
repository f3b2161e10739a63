// The handset's imaging factory: a COM-style server that decodes encoded images held in memory
// through a registry of codecs (BMP, GIF, JPEG when built with it, and any a program registers) and
// hands them out as bitmaps whose pixels are locked in the format the caller asks for.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <vector>

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_ALL = 0x17;

extern const CLSID CLSID_ImagingFactory;
extern const IID IID_IImagingFactory;
extern const IID IID_IImage;
extern const IID IID_IBitmapImage;

// Creates an object of a class the handset knows; S_OK with a reference in *object,
// REGDB_E_CLASSNOTREG, E_NOINTERFACE or E_OUTOFMEMORY.
HRESULT CoCreateInstance(
    REFCLSID rclsid, IUnknown* outer, DWORD context, REFIID riid, void** object);

using PixelFormat = std::uint32_t;
constexpr PixelFormat PixelFormatDontCare = 0;
constexpr PixelFormat PixelFormatAlpha = 0x00040000;
constexpr PixelFormat PixelFormat16bppRGB565 = 0x00021006;
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;

enum BufferDisposalFlag { BufferDisposalFlagNone = 0 };
enum InterpolationHint { InterpolationHintDefault = 0 };
constexpr UINT ImageLockModeRead = 0x1;

struct ImageInfo {
    GUID RawDataFormat;
    ::PixelFormat PixelFormat;
    UINT Width;
    UINT Height;
    UINT TileWidth;
    UINT TileHeight;
    double Xdpi;
    double Ydpi;
    UINT Flags;
};

struct BitmapData {
    UINT Width;
    UINT Height;
    LONG Stride;
    ::PixelFormat PixelFormat;
    void* Scan0;
    UINT_PTR Reserved;
};

struct IImage : IUnknown {
    virtual HRESULT GetImageInfo(ImageInfo* info) = 0;

protected:
    ~IImage() = default;
};

struct IBitmapImage : IUnknown {
    virtual HRESULT GetSize(SIZE* size) = 0;
    virtual HRESULT GetPixelFormatID(::PixelFormat* format) = 0;
    // rect null: the whole bitmap. Formats 32bppARGB and 16bppRGB565 (rows padded to 4 bytes).
    virtual HRESULT LockBits(const RECT* rect, UINT flags, PixelFormat format, BitmapData* data)
        = 0;
    virtual HRESULT UnlockBits(const BitmapData* data) = 0;

protected:
    ~IBitmapImage() = default;
};

struct IImagingFactory : IUnknown {
    // The data must outlive the image (BufferDisposalFlagNone: the caller keeps it).
    virtual HRESULT CreateImageFromBuffer(
        const void* buffer, UINT size, BufferDisposalFlag disposal, IImage** image)
        = 0;
    // width and height 0: the image's own size.
    virtual HRESULT CreateBitmapFromImage(IImage* image, UINT width, UINT height,
        PixelFormat format, InterpolationHint hint, IBitmapImage** bitmap)
        = 0;

protected:
    ~IImagingFactory() = default;
};

namespace platform::com {

// A decoded picture as a codec hands it over.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool alpha = false; // the pixel format carries PixelFormatAlpha
    std::vector<std::uint32_t> argb; // width x height 0xAARRGGBB, rows top to bottom
    // What the bitmaps made from it do: a lock result, and the size they report when it is
    // not the image's (codecs that scale on the way)
    HRESULT lockResult = S_OK;
    std::uint32_t bitmapWidth = 0;
    std::uint32_t bitmapHeight = 0;
};

struct ImagingCodec {
    const char* name;
    bool (*matches)(const std::uint8_t* data, std::size_t size);
    HRESULT (*decode)(const std::uint8_t* data, std::size_t size, DecodedImage& out);
};

// Codecs are asked after the built-in ones, in registration order; the first whose `matches`
// takes the data decodes it. Cleared by the test reset.
void RegisterImagingCodec(const ImagingCodec& codec);

// The built-in codecs, exposed for their tests.
HRESULT DecodeBmp(const std::uint8_t* data, std::size_t size, DecodedImage& out);
bool IsBmp(const std::uint8_t* data, std::size_t size);
HRESULT DecodeGif(const std::uint8_t* data, std::size_t size, DecodedImage& out);
bool IsGif(const std::uint8_t* data, std::size_t size);

} // namespace platform::com
