/*
 * Gives the drawing tests a bitmap they can paint through GDI and inspect as raw 16-bit pixels.
 * The constructor builds the bitmap from an RGB565 header, selects it into a memory DC and fills
 * it with the background; the destructor undoes this in reverse. PNG reading and the path helpers
 * serve comparisons with stored reference images.
 */
#include "Canvas.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>

namespace gditest {

// The result points into `storage`, so it is valid only until the vector is destroyed or passed in
// again.
BITMAPINFO* Rgb565Info(int width, int height, std::vector<BYTE>& storage)
{
    // BI_BITFIELDS expects three DWORD colour masks straight after the header, hence the extra
    // room.
    storage.assign(sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD), 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(storage.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height; // negative: top-down
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 16;
    info->bmiHeader.biCompression = BI_BITFIELDS;
    const DWORD masks[3] = { 0xF800, 0x07E0, 0x001F };
    std::memcpy(storage.data() + sizeof(BITMAPINFOHEADER), masks, sizeof masks);
    return info;
}

// The stride counts WORDs, not bytes: DIB rows are padded to 4 bytes, so a width of 5 takes 6
// WORDs. The negated height puts the top row first in memory, which At() relies on.
Canvas::Canvas(int width, int height, COLORREF background)
    : m_width(width)
    , m_height(height)
    , m_stride((width + 1) & ~1)
{
    std::vector<BYTE> storage;
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(
        nullptr, Rgb565Info(width, -height, storage), DIB_RGB_COLORS, &bits, nullptr, 0);
    m_bits = static_cast<WORD*>(bits);
    m_dc = CreateCompatibleDC(nullptr);
    m_old = SelectObject(m_dc, m_bitmap);
    EXPECT_TRUE(m_bitmap && m_dc && m_old);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all { 0, 0, width, height };
    FillRect(m_dc, &all, brush);
    DeleteObject(brush);
}

Canvas::~Canvas()
{
    // GDI doesn't delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    SelectObject(m_dc, m_old);
    DeleteDC(m_dc);
    DeleteObject(m_bitmap);
}

bool Canvas::InkBounds(WORD background, RECT& bounds) const
{
    // Starts inside out so that the first differing pixel sets all four sides; a lone pixel at (3,
    // 2) gives 3, 2, 4, 3. Without one, right stays at -1 and the result is false.
    bounds = { m_width, m_height, -1, -1 };
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            if (At(x, y) != background) {
                bounds.left = std::min<LONG>(bounds.left, x);
                bounds.top = std::min<LONG>(bounds.top, y);
                bounds.right = std::max<LONG>(bounds.right, x + 1);
                bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
            }
    return bounds.right > 0;
}

Rgb ReadPng(const std::string& path)
{
    Rgb out;
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return out;
    // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer size from it.
    image.format = PNG_FORMAT_RGB;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    out.width = int(image.width);
    out.height = int(image.height);
    return out;
}

std::string SourceDir()
{
    const char* root = std::getenv("MIVREL_SOURCE_DIR");
    return std::string(root ? root : "/work/main") + "/platform/gdi/tests";
}

std::string OutputPath(const std::string& name)
{
    // There is a current test only while one is running, so this can't be called from static
    // initialisers. The suite and test names keep the files of different tests apart.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return testing::TempDir() + test->test_suite_name() + "." + test->name() + "." + name;
}

} // namespace gditest
