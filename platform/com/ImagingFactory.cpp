// The imaging factory: images decode when they are created from a buffer, bitmaps share the
// decoded pixels and convert them when locked. Objects count their references like COM ones.
#include "platform/com/Imaging.h"
#include "platform/com/PocketOutlook.h"

#include "platform/win/ModuleState.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

// The handset's own class and interface identifiers
const CLSID CLSID_ImagingFactory
    = { 0x4D564931, 0x0001, 0x4D56, { 0x49, 0x4D, 0x47, 0, 0, 0, 0, 1 } };
const IID IID_IImagingFactory = { 0x4D564931, 0x0002, 0x4D56, { 0x49, 0x4D, 0x47, 0, 0, 0, 0, 2 } };
const IID IID_IImage = { 0x4D564931, 0x0003, 0x4D56, { 0x49, 0x4D, 0x47, 0, 0, 0, 0, 3 } };
const IID IID_IBitmapImage = { 0x4D564931, 0x0004, 0x4D56, { 0x49, 0x4D, 0x47, 0, 0, 0, 0, 4 } };

namespace platform::com {
// Declared here because the header exposes only the BMP and GIF codecs. The definitions are
// compiled only with MIVREL_IMAGING_JPEG, so use them only under that macro, as AllCodecs does, or
// the link fails.
HRESULT DecodeJpeg(const std::uint8_t* data, std::size_t size, DecodedImage& out);
bool IsJpeg(const std::uint8_t* data, std::size_t size);
} // namespace platform::com

namespace {

using platform::com::DecodedImage;
using platform::com::ImagingCodec;

struct Codecs {
    std::vector<ImagingCodec> registered;
};

Codecs& Registry() { return platform::win::Module<Codecs>(); }
void ResetCodecs() { Registry().registered.clear(); }
MIVREL_TEST_RESET(Ui, ResetCodecs);

// Builds a fresh list by value on each call, so a codec registered during a decode cannot
// invalidate the loop in CreateImageFromBuffer. The built-in codecs come first, so a registered
// codec cannot take over data that a built-in one already matches.
std::vector<ImagingCodec> AllCodecs()
{
    std::vector<ImagingCodec> all = { { "BMP", platform::com::IsBmp, platform::com::DecodeBmp },
        { "GIF", platform::com::IsGif, platform::com::DecodeGif } };
#ifdef MIVREL_IMAGING_JPEG
    all.push_back({ "JPEG", platform::com::IsJpeg, platform::com::DecodeJpeg });
#endif
    all.insert(all.end(), Registry().registered.begin(), Registry().registered.end());
    return all;
}

// Reference counting and interface lookup shared by the image, bitmap and factory classes. The
// count starts at 1, which is the creator's reference, so an object fresh from new is handed out
// without an AddRef.
template <typename Interface> class Object : public Interface {
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The new count is kept in a local because m_refs no longer exists once the object has
        // deleted itself.
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Virtual so that the delete in Release runs the derived destructor, which drops its share of
    // the decoded pixels.
    virtual ~Object() = default;
    // Answers to the class's own interface and to IUnknown with the same pointer, adding a
    // reference for the caller. Any other id nulls *object and leaves the count alone.
    HRESULT Query(REFIID riid, const IID& own, void** object)
    {
        if (!object)
            return E_POINTER;
        if (riid == own || riid == IID_IUnknown) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

private:
    std::atomic<ULONG> m_refs { 1 };
};

class Image final : public Object<IImage> {
public:
    explicit Image(std::shared_ptr<const DecodedImage> decoded)
        : m_decoded(std::move(decoded))
    {
    }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return Query(riid, IID_IImage, object);
    }
    HRESULT GetImageInfo(ImageInfo* info) override
    {
        if (!info)
            return E_POINTER;
        *info = ImageInfo {};
        // Opaque pictures report 24bppRGB although their pixels are held as 32-bit values;
        // LockBits does not accept that format, so callers must ask it for 32bppARGB or
        // 16bppRGB565.
        info->PixelFormat = m_decoded->alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
        info->Width = m_decoded->width;
        info->Height = m_decoded->height;
        // A tile is one full row: a 320 x 240 picture reports tiles of 320 x 1.
        info->TileWidth = m_decoded->width;
        info->TileHeight = 1;
        info->Xdpi = info->Ydpi = 96;
        return S_OK;
    }
    const std::shared_ptr<const DecodedImage>& Decoded() const { return m_decoded; }

private:
    std::shared_ptr<const DecodedImage> m_decoded;
};

// Holds a share of the decoded pixels, so it stays valid after its image is released. The pixels
// are never changed; a lock hands out a converted copy in m_lock, and m_locked allows one lock at
// a time.
class Bitmap final : public Object<IBitmapImage> {
public:
    explicit Bitmap(std::shared_ptr<const DecodedImage> decoded)
        : m_decoded(std::move(decoded))
    {
    }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return Query(riid, IID_IBitmapImage, object);
    }
    HRESULT GetSize(SIZE* size) override
    {
        if (!size)
            return E_POINTER;
        // A codec may set another size to report: width 100 with bitmapWidth 50 gives 50, and with
        // bitmapWidth 0 gives 100. LockBits still measures its rectangle against the decoded width
        // and height.
        size->cx = LONG(m_decoded->bitmapWidth ? m_decoded->bitmapWidth : m_decoded->width);
        size->cy = LONG(m_decoded->bitmapHeight ? m_decoded->bitmapHeight : m_decoded->height);
        return S_OK;
    }
    HRESULT GetPixelFormatID(PixelFormat* format) override
    {
        if (!format)
            return E_POINTER;
        *format = m_decoded->alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
        return S_OK;
    }
    HRESULT LockBits(const RECT* rect, UINT flags, PixelFormat format, BitmapData* data) override
    {
        // A second lock is refused until UnlockBits, because refilling m_lock could move the
        // memory the first caller is still reading.
        if (!data || !(flags & ImageLockModeRead) || m_locked)
            return E_INVALIDARG;
        if (FAILED(m_decoded->lockResult))
            return m_decoded->lockResult;
        const DecodedImage& d = *m_decoded;
        RECT all { 0, 0, LONG(d.width), LONG(d.height) };
        const RECT& r = rect ? *rect : all;
        // Right and bottom are exclusive. Negative, oversized and empty rectangles stop here, so
        // the conversions to size_t below cannot wrap and w and h are at least 1.
        if (r.left < 0 || r.top < 0 || r.right > all.right || r.bottom > all.bottom
            || r.left >= r.right || r.top >= r.bottom)
            return E_INVALIDARG;
        size_t w = size_t(r.right - r.left), h = size_t(r.bottom - r.top);
        size_t stride;
        // RGB565 rows round up to a multiple of 4 bytes: 3 pixels take 6 bytes, and (6 + 3) & ~3
        // gives a stride of 8. ARGB rows are multiples of 4 already.
        if (format == PixelFormat32bppARGB)
            stride = w * 4;
        else if (format == PixelFormat16bppRGB565)
            stride = (w * 2 + 3) & ~size_t(3);
        else
            return E_INVALIDARG;
        try {
            m_lock.assign(stride * h, 0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        for (size_t y = 0; y < h; ++y) {
            // The source steps by the whole picture's width, not the rectangle's: in a picture 10
            // wide, a rectangle at left 2, top 3 starts at index 3 * 10 + 2 = 32.
            const std::uint32_t* src = d.argb.data() + (r.top + y) * d.width + r.left;
            std::uint8_t* row = m_lock.data() + y * stride;
            for (size_t x = 0; x < w; ++x) {
                std::uint32_t v = src[x];
                if (format == PixelFormat32bppARGB) {
                    std::memcpy(row + x * 4, &v, 4);
                } else {
                    // Keeps the top 5, 6 and 5 bits of red, green and blue and drops alpha:
                    // 0xFFFF8040 gives 0xF800 | 0x0400 | 0x0008 = 0xFC08.
                    auto p = static_cast<std::uint16_t>(
                        ((v >> 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 3) & 0x001F));
                    std::memcpy(row + x * 2, &p, 2);
                }
            }
        }
        *data = BitmapData { UINT(w), UINT(h), LONG(stride), format, m_lock.data(), 0 };
        // Set only after everything has succeeded, so a failed lock leaves the bitmap ready for
        // another try.
        m_locked = true;
        return S_OK;
    }
    HRESULT UnlockBits(const BitmapData* data) override
    {
        // Scan0 must be the pointer LockBits gave out; it identifies the lock being ended. After
        // this call the caller may no longer use it.
        if (!data || !m_locked || data->Scan0 != m_lock.data())
            return E_INVALIDARG;
        m_locked = false;
        m_lock.clear();
        return S_OK;
    }

private:
    std::shared_ptr<const DecodedImage> m_decoded;
    std::vector<std::uint8_t> m_lock;
    bool m_locked = false;
};

class Factory final : public Object<IImagingFactory> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return Query(riid, IID_IImagingFactory, object);
    }
    // The first codec that matches decides the outcome: if its decode fails, the error is returned
    // and no later codec is tried. The pixel count is compared in 64 bits, since 65536 x 65536
    // would wrap to 0 in 32. LockBits relies on that check when it indexes the pixels.
    HRESULT CreateImageFromBuffer(
        const void* buffer, UINT size, BufferDisposalFlag, IImage** image) override
    {
        if (!image)
            return E_POINTER;
        *image = nullptr;
        if (!buffer || size == 0)
            return E_INVALIDARG;
        const auto* data = static_cast<const std::uint8_t*>(buffer);
        for (const auto& codec : AllCodecs()) {
            if (!codec.matches(data, size))
                continue;
            auto decoded = std::make_shared<DecodedImage>();
            HRESULT hr = codec.decode(data, size, *decoded);
            if (FAILED(hr))
                return hr;
            // A codec's picture holds exactly its size's pixels
            if (!decoded->width || !decoded->height
                || decoded->argb.size() != uint64_t(decoded->width) * decoded->height)
                return E_FAIL;
            *image = new (std::nothrow) Image(std::move(decoded));
            return *image ? S_OK : E_OUTOFMEMORY;
        }
        return E_FAIL;
    }
    // The format and hint are ignored, because the caller chooses the format at LockBits. A width
    // or height of 0 accepts the image's own.
    HRESULT CreateBitmapFromImage(IImage* image, UINT width, UINT height, PixelFormat,
        InterpolationHint, IBitmapImage** bitmap) override
    {
        if (!bitmap)
            return E_POINTER;
        *bitmap = nullptr;
        // Only this file's Image gives access to the decoded pixels, so another implementation of
        // IImage is refused, as is a null image.
        auto* own = dynamic_cast<Image*>(image);
        if (!own)
            return E_INVALIDARG;
        // Scaling is not offered: only the image's own size
        if ((width && width != own->Decoded()->width)
            || (height && height != own->Decoded()->height))
            return E_INVALIDARG;
        *bitmap = new (std::nothrow) Bitmap(own->Decoded());
        return *bitmap ? S_OK : E_OUTOFMEMORY;
    }
};

} // namespace

HRESULT CoCreateInstance(
    REFCLSID rclsid, IUnknown* outer, DWORD context, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Aggregation is not offered, and the context must include the in-process bit; CLSCTX_ALL
    // (0x17) does.
    if (outer || !(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    if (rclsid == CLSID_Application)
        return platform::com::CreatePocketOutlookApp(riid, object);
    if (!(rclsid == CLSID_ImagingFactory))
        return REGDB_E_CLASSNOTREG;
    auto* factory = new (std::nothrow) Factory();
    if (!factory)
        return E_OUTOFMEMORY;
    // The query raises the factory's count from 1 to 2 and the Release brings it back to 1, the
    // caller's reference. If the query fails, the same Release deletes the factory.
    HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
}

void platform::com::RegisterImagingCodec(const ImagingCodec& codec)
{
    Registry().registered.push_back(codec);
}
