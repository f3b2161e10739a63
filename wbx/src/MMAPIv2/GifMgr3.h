// The GIF frame manager and its RGB565 canvas: GifMgr3 owns a decoded GIF and its colour tables
// in RGB565 with a key colour no palette uses; MemoryDcWithColorKey is the off-screen canvas (a
// top-down RGB565 DIB section in a memory DC) on which the animation thread composites frames
// and which the control's window stretches onto its client area. Neither has a lock: the
// animation thread writes the canvas while the window thread may read it.
#pragma once

#include "wbx/src/MMAPIv2/GifDecoder.h"

#include "platform/gdi/GdiTypes.h"

#include <cstdint>
#include <vector>

struct RGB_565_Pixel {
    uint16_t value;
};

// 0xFFRRGGBB to RGB565.
constexpr uint16_t GifToRgb565(uint32_t argb)
{
    return static_cast<uint16_t>(
        ((argb >> 19) & 0x1F) << 11 | ((argb >> 10) & 0x3F) << 5 | ((argb >> 3) & 0x1F));
}

template <class Pixel> class GifMgr3;

template <> class GifMgr3<RGB_565_Pixel> {
public:
    struct FramePalette {
        FramePalette(const uint32_t* table, int entries, int32_t frame);
        std::vector<uint16_t> colors;
        int32_t frameIndex; // -1: the global palette
    };

    GifMgr3() = default;
    ~GifMgr3();
    GifMgr3(const GifMgr3&) = delete;
    GifMgr3& operator=(const GifMgr3&) = delete;

    // 0, or the decoder's code (-1 for an unknown signature or no context). A file cut short
    // is kept with the frames it completed.
    int32_t Open(const uint8_t* data, size_t length);

    const GifDecodedImage* Image() const { return m_image; }
    uint32_t FrameCount() const { return static_cast<uint32_t>(m_frames.size()); }
    const GifFrame* Frame(uint32_t n) const { return n < m_frames.size() ? m_frames[n] : nullptr; }
    // 256 colours: the frame's local palette, else the global one.
    const uint16_t* PaletteOf(uint32_t frame) const;
    uint16_t KeyColor() const { return m_keyColor; }
    const std::vector<FramePalette>& Palettes() const { return m_palettes; }

private:
    void BuildPalettes();

    GifDecodedImage* m_image = nullptr;
    std::vector<GifFrame*> m_frames;
    std::vector<FramePalette> m_palettes;
    std::vector<int32_t> m_paletteOfFrame; // index into m_palettes
    uint16_t m_keyColor = 0;
};

// The key colour for palettes whose entries are `sorted`: 0x0000 when unused, else 0xFFFF when
// unused, else one above the first entry followed by a gap, else 0xFFFF.
uint16_t GifKeyColor(const std::vector<uint16_t>& sorted);

template <class Pixel> class MmapiDibSectionSimpleBitmap;

template <> class MmapiDibSectionSimpleBitmap<RGB_565_Pixel> {
public:
    MmapiDibSectionSimpleBitmap() = default;
    ~MmapiDibSectionSimpleBitmap();
    MmapiDibSectionSimpleBitmap(const MmapiDibSectionSimpleBitmap&) = delete;
    MmapiDibSectionSimpleBitmap& operator=(const MmapiDibSectionSimpleBitmap&) = delete;

    // 0, or the Win32 error of the deletion or creation that failed.
    DWORD Create(HDC dc, int width, int height);
    HBITMAP Handle() const { return m_gdiBitmap; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int StrideBytes() const { return (m_width * 2 + 3) & ~3; }
    uint16_t* Row(int y) const
    {
        return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(m_bits) + y * StrideBytes());
    }

private:
    HBITMAP m_gdiBitmap = nullptr;
    void* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
};

class MemoryDcWithColorKey {
public:
    // Raises MmapiCppException when the bitmap cannot be made.
    MemoryDcWithColorKey(HDC compatible, int width, int height, uint16_t keyColor);
    ~MemoryDcWithColorKey();
    MemoryDcWithColorKey(const MemoryDcWithColorKey&) = delete;
    MemoryDcWithColorKey& operator=(const MemoryDcWithColorKey&) = delete;

    HDC Dc() const { return m_dc; }
    MmapiDibSectionSimpleBitmap<RGB_565_Pixel>& Bitmap() { return m_bmp; }
    uint16_t KeyColor() const { return m_keyColor; }

    void Fill(uint16_t color);
    // Frame d by its disposal rules: what frames before it left (the canvas, the key colour, or
    // frame d - 2 again for a predecessor of disposal 3), then its own visible pixels.
    void Composite(const GifMgr3<RGB_565_Pixel>& gif, uint32_t d);

private:
    void Draw(const GifMgr3<RGB_565_Pixel>& gif, uint32_t d);

    HDC m_dc = nullptr;
    MmapiDibSectionSimpleBitmap<RGB_565_Pixel> m_bmp;
    HGDIOBJ m_previous = nullptr;
    uint16_t m_keyColor;
};
