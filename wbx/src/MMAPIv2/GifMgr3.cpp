// The frame manager's palettes and key colour, and the canvas: its DIB section and the
// compositing of frames by their disposal rules, clipped to the canvas.
#include "wbx/src/MMAPIv2/GifMgr3.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/gdi/Gdi.h"
#include "platform/win/Errors.h"

#include <algorithm>
#include <string>

namespace {

// Frame pixels are bytes, so a palette filled up to this size makes each possible pixel value a
// valid index.
constexpr size_t kPaletteEntries = 256;

} // namespace

// Keeps just the colours it is given and does not pad them. BuildPalettes pads later, because the
// key colour search must see real entries alone. A null table yields a full ramp of 256 entries
// instead, whatever `entries` says.
GifMgr3<RGB_565_Pixel>::FramePalette::FramePalette(
    const uint32_t* table, int entries, int32_t frame)
    : frameIndex(frame)
{
    colors.reserve(kPaletteEntries);
    if (table) {
        for (int i = 0; i < entries; ++i)
            colors.push_back(GifToRgb565(table[i]));
        return;
    }
    MmapiLogRecord(kMmapiLogWarn, "GifMgr3<struct RGB_565_Pixel>::FramePalette::FramePalette",
        __LINE__, __FILE__)
        << "Both frame or global palette is not present. Assume it as Gray scale.";
    for (int i = 0; i < static_cast<int>(kPaletteEntries); ++i)
        colors.push_back(static_cast<uint16_t>((i & 0x1F) | (i & 0x3F) << 5 | (i & 0x1F) << 11));
}

GifMgr3<RGB_565_Pixel>::~GifMgr3() { gifDat_free(m_image); }

// Decodes into a new image first and replaces the held one after that succeeded, so a failed call
// leaves the previous image, frames and palettes in place.
int32_t GifMgr3<RGB_565_Pixel>::Open(const uint8_t* data, size_t length)
{
    const char* const where = "GifMgr3<struct RGB_565_Pixel>::Open";
    if (gifDec_readVersion(data, length) == -1) {
        MmapiLogRecord(kMmapiLogError, where, __LINE__, __FILE__) << "gifDec_readVersion() failed.";
        return -1;
    }
    GifDecoderContext* context = gifDec_createDecoder();
    if (!context) {
        MmapiLogRecord(kMmapiLogError, where, __LINE__, __FILE__)
            << "gifDec_createDecoder() failed.";
        return -1;
    }
    gifDec_setData(context, data, length);
    GifDecodedImage* image = gifDec_decodeAll(context);
    // The code lives in the context, so it is read before the context is freed. The decoded image
    // outlives the context and is owned by this object from here on.
    const int32_t error = gifDec_getError(context);
    gifDec_freeDecoder(context);
    if (!image) {
        MmapiLogRecord(kMmapiLogError, where, __LINE__, __FILE__) << "gifDec_decodeAll() failed, "
                                                                  << "err"
                                                                  << "=" << error;
        return error;
    }
    if (image->truncated)
        MmapiLogRecord(kMmapiLogWarn, where, __LINE__, __FILE__)
            << "data ends early, frames kept=" << image->frameCount;
    gifDat_free(m_image);
    m_image = image;
    // The list holds bare pointers into the image, so it must be rebuilt whenever the image
    // changes.
    m_frames.clear();
    for (GifFrame* f = image->firstFrame; f; f = f->next)
        m_frames.push_back(f);
    BuildPalettes();
    return 0;
}

// Slot 0 is the global palette, or the gray ramp when the GIF has none. Each local table is
// appended after it. With local tables on frames 1 and 3 of four, m_paletteOfFrame becomes 0, 1,
// 0, 2.
void GifMgr3<RGB_565_Pixel>::BuildPalettes()
{
    m_palettes.clear();
    m_paletteOfFrame.assign(m_frames.size(), 0);
    m_palettes.emplace_back(m_image->globalColorTable,
        m_image->globalColorTable ? 1 << m_image->globalTableBits : 0, -1);
    for (size_t n = 0; n < m_frames.size(); ++n) {
        const GifFrame* f = m_frames[n];
        if (!f->localColorTable)
            continue;
        m_paletteOfFrame[n] = static_cast<int32_t>(m_palettes.size());
        m_palettes.emplace_back(
            f->localColorTable, 1 << f->localTableBits, static_cast<int32_t>(n));
    }
    // One key colour serves the whole GIF, so the colours of all palettes are searched together.
    std::vector<uint16_t> all;
    for (const FramePalette& p : m_palettes)
        all.insert(all.end(), p.colors.begin(), p.colors.end());
    std::sort(all.begin(), all.end());
    m_keyColor = GifKeyColor(all);
    // Padding waits until the key is chosen, otherwise the filler would count 0x0000 as used. A
    // pixel index beyond its table's end reads this filler.
    for (FramePalette& p : m_palettes)
        p.colors.resize(kPaletteEntries, 0x0000);
}

const uint16_t* GifMgr3<RGB_565_Pixel>::PaletteOf(uint32_t frame) const
{
    // An unknown frame number falls back to slot 0. That slot exists once Open has succeeded, so
    // call this only after that.
    const size_t at = frame < m_paletteOfFrame.size() ? m_paletteOfFrame[frame] : 0;
    return m_palettes[at].colors.data();
}

// The input must be in ascending order, since the first two tests look at the ends alone.
// Duplicates do no harm.
uint16_t GifKeyColor(const std::vector<uint16_t>& sorted)
{
    if (sorted.empty() || sorted.front() != 0x0000)
        return 0x0000;
    if (sorted.back() != 0xFFFF)
        return 0xFFFF;
    // For 0x0000, 0x0001, 0x0005, 0xFFFF the gap after 0x0001 gives 0x0002. The sum is computed as
    // int, so it cannot wrap at 0xFFFF.
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        if (sorted[i + 1] > sorted[i] + 1)
            return static_cast<uint16_t>(sorted[i] + 1);
    }
    // Reached when the entries run from 0x0000 to 0xFFFF without a gap, so no unused value is
    // left.
    return 0xFFFF;
}

MmapiDibSectionSimpleBitmap<RGB_565_Pixel>::~MmapiDibSectionSimpleBitmap()
{
    if (m_gdiBitmap)
        DeleteObject(m_gdiBitmap);
}

DWORD MmapiDibSectionSimpleBitmap<RGB_565_Pixel>::Create(HDC dc, int width, int height)
{
    const char* const where = "MmapiDibSectionSimpleBitmap<struct RGB_565_Pixel>::Create";
    // If the old bitmap cannot be deleted it stays in place with its size and bits, and nothing
    // new is made.
    if (m_gdiBitmap && !DeleteObject(m_gdiBitmap)) {
        const DWORD error = GetLastError();
        MmapiLogRecord(kMmapiLogError, where, __LINE__, __FILE__)
            << "m_gdiBitmap.DeleteObject() failed, "
            << "err"
            << "=" << error;
        return error;
    }
    m_gdiBitmap = nullptr;
    m_bits = nullptr;
    // With BI_BITFIELDS, GDI reads three colour masks straight after the header, so the struct
    // keeps them adjacent.
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // A negative height asks for a top-down bitmap, which makes Row(0) the top line.
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    // The masks must match the bit layout GifToRgb565 produces: five bits red, six green, five
    // blue.
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(
        dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        DWORD error = GetLastError();
        // Zero means success to the caller, so a failure without an error code gets one here.
        if (error == 0)
            error = ERROR_NOT_ENOUGH_MEMORY;
        MmapiLogRecord(kMmapiLogError, where, __LINE__, __FILE__) << "CreateDIBSection() failed, "
                                                                  << "err"
                                                                  << "=" << error;
        return error;
    }
    m_gdiBitmap = bitmap;
    m_bits = bits;
    m_width = width;
    m_height = height;
    return 0;
}

MemoryDcWithColorKey::MemoryDcWithColorKey(HDC compatible, int width, int height, uint16_t keyColor)
    : m_keyColor(keyColor)
{
    m_dc = CreateCompatibleDC(compatible);
    if (!m_dc)
        throw Win32Exception(u"CreateCompatibleDC() failed", GetLastError());
    if (const DWORD error = m_bmp.Create(m_dc, width, height)) {
        MmapiLogRecord record(
            kMmapiLogError, "MemoryDcWithColorKey::MemoryDcWithColorKey", __LINE__, __FILE__);
        record << "m_bmp.Create() failed, "
               << "err"
               << "=" << error;
        // The destructor does not run when a constructor throws, so the DC is released by hand.
        // m_bmp is already constructed and cleans up after itself.
        DeleteDC(m_dc);
        throw MmapiCppException("m_bmp.Create() failed, err=" + std::to_string(error));
    }
    // The DC's original bitmap is remembered because the destructor must select it again before
    // the section can be deleted.
    m_previous = SelectObject(m_dc, m_bmp.Handle());
    SetViewportOrgEx(m_dc, 0, 0, nullptr);
}

MemoryDcWithColorKey::~MemoryDcWithColorKey()
{
    SelectObject(m_dc, m_previous);
    // The section goes with m_bmp once it is no longer selected.
    DeleteDC(m_dc);
}

// Writes the pixels directly into the section, row by row, because rows may end in padding bytes.
void MemoryDcWithColorKey::Fill(uint16_t color)
{
    for (int y = 0; y < m_bmp.Height(); ++y)
        std::fill_n(m_bmp.Row(y), m_bmp.Width(), color);
}

void MemoryDcWithColorKey::Composite(const GifMgr3<RGB_565_Pixel>& gif, uint32_t d)
{
    // A predecessor of disposal 3 brings frame d - 2 back by these same rules: walk back along
    // such a chain, settle what lies under its first frame, then draw forward. A loop, not a
    // recursion: a long chain must not cost the animation thread's small stack.
    std::vector<uint32_t> chain { d };
    uint32_t k = d;
    // For d = 4 with disposal 3 on frames 3 and 1, k goes 4, 2, 0 and the chain is 4, 2, 0. It is
    // drawn in reverse: 0, 2, 4.
    while (k >= 2 && gif.Frame(k - 1) && gif.Frame(k - 1)->disposal == 3) {
        k -= 2;
        chain.push_back(k);
    }
    // Otherwise the canvas is kept as it stands, so with the remaining disposals the caller must
    // have composited the earlier frames in order.
    if (k == 0) {
        Fill(m_keyColor);
    } else if (const GifFrame* before = gif.Frame(k - 1)) {
        if (before->disposal == 2 || before->disposal == 3)
            Fill(m_keyColor); // 3 only for frame 1, which has no frame d - 2
    }
    for (auto at = chain.rbegin(); at != chain.rend(); ++at)
        Draw(gif, *at);
}

void MemoryDcWithColorKey::Draw(const GifMgr3<RGB_565_Pixel>& gif, uint32_t d)
{
    const GifFrame* f = gif.Frame(d);
    if (!f)
        return;
    const int canvasW = m_bmp.Width(), canvasH = m_bmp.Height();
    // A frame at left 90 and 30 wide on a canvas of 100 gets right = 100, so 10 pixels of each row
    // are drawn.
    const int right = std::min<int>(f->left + f->width, canvasW);
    const int bottom = std::min<int>(f->top + f->height, canvasH);
    if (f->left >= right || f->top >= bottom)
        return; // wholly outside the canvas
    // Tested after clipping, so a frame without pixels raises the exception only if part of it
    // would be visible.
    if (!f->pixels) {
        const std::string text = "IsBadReadPtr(" + std::to_string(reinterpret_cast<uintptr_t>(f))
            + ", " + std::to_string(size_t { f->width } * f->height) + ") ==true";
        throw MmapiCppException(text);
    }
    const uint16_t* palette = gif.PaletteOf(d);
    const int visibleW = right - f->left;
    for (int y = f->top; y < bottom; ++y) {
        // Source rows advance by the frame's full width even when clipping draws fewer pixels.
        const uint8_t* from = f->pixels + size_t { static_cast<uint32_t>(y - f->top) } * f->width;
        uint16_t* to = m_bmp.Row(y) + f->left;
        // Indexes of 256 and above mean that the frame has no transparent colour. Below that,
        // matching pixels are skipped and whatever lies beneath shows through.
        if (f->transparentIndex < 256) {
            const uint8_t clear = static_cast<uint8_t>(f->transparentIndex);
            for (int x = 0; x < visibleW; ++x) {
                if (from[x] != clear)
                    to[x] = palette[from[x]];
            }
        } else {
            for (int x = 0; x < visibleW; ++x)
                to[x] = palette[from[x]];
        }
    }
}
