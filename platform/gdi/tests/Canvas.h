// A memory DC over a top-down RGB565 DIB section, for the tests to draw on and read back.
#pragma once

#include "platform/gdi/Gdi.h"

#include <string>
#include <vector>

namespace gditest {

BITMAPINFO* Rgb565Info(int width, int height, std::vector<BYTE>& storage);

class Canvas {
public:
    Canvas(int width, int height, COLORREF background = RGB(255, 255, 255));
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return m_dc; }
    HBITMAP bitmap() const { return m_bitmap; }
    WORD At(int x, int y) const
    {
        return m_bits[std::size_t(y) * std::size_t(m_stride) + std::size_t(x)];
    }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The bounding box of the pixels that differ from `background`; false when there are none.
    bool InkBounds(WORD background, RECT& bounds) const;

private:
    int m_width;
    int m_height;
    int m_stride;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    WORD* m_bits = nullptr;
};

inline bool SameRect(const RECT* a, const RECT* b)
{
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

struct Rgb {
    std::vector<BYTE> pixels; // r, g, b per pixel
    int width = 0;
    int height = 0;
};
// Reads a PNG with libpng as 8-bit RGB; empty when it cannot.
Rgb ReadPng(const std::string& path);
std::string SourceDir(); // the repo's platform/gdi/tests
std::string OutputPath(
    const std::string& name); // a file of this test under the tests' temporary directory

} // namespace gditest
