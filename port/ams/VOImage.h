// The manager's pictures: the splash, the icons of its lists and their standard images. Encoded
// images are decoded by the handset's imaging factory into a bitmap on white.
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/user/UserTypes.h"

#include <cstdint>

// A size that is not given.
constexpr int kVOImageNoSize = static_cast<int>(0x80000000u);
// Pictures larger than this in either side do not decode: a downloaded icon may claim any size.
constexpr int kVOImageMaxSide = 2048;

class CVOImage {
public:
    CVOImage() = default;
    virtual ~CVOImage();
    CVOImage(const CVOImage&) = delete;
    CVOImage& operator=(const CVOImage&) = delete;

    // 1 when the picture decoded; a second load replaces the first picture.
    int LoadFromFile(HDC reference, const char16_t* fileName);
    int LoadFromBuffer(HDC reference, const void* data, int sizeBytes);
    bool IsLoaded() const { return m_bitmap != nullptr; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // At its own size when width and height are not given, else stretched.
    void Draw(HDC target, int x, int y, int width = kVOImageNoSize, int height = kVOImageNoSize);
    // A bitmap of cw x ch filled with `background` holding the picture (see the manager's
    // rules for sizes not given); owned by the caller, null when nothing is loaded.
    HBITMAP CreateBitmap(int w, int h, int cw, int ch, COLORREF background);

private:
    void Attach(HDC reference, HBITMAP bitmap);

    int m_height = 0;
    int m_width = 0;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
};

// Decodes through the imaging factory into a bitmap compatible with `reference`; null when the
// factory is missing or the data do not decode. `fileName` is read when `fromBuffer` is false.
HBITMAP CVOImage_Decode(
    HDC reference, bool fromBuffer, const char16_t* fileName, const void* data, int sizeBytes);

// A w x h bitmap on the colour RGB(255, 255, 254) with the icon scaled over it.
HBITMAP IconToBitmap(HICON icon, int width, int height);

// Registers the graphics port's PNG decoder with the imaging factory (once).
void Ams_RegisterImageCodecs();
