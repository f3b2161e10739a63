#include "Canvas.h"

#include "platform/gdi/Fonts.h"
#include "platform/gdi/Objects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace gditest;

namespace {

constexpr WORD kWhite = 0xFFFF, kBlack = 0x0000, kRed = 0xF800, kBlue = 0x001F, kGreen = 0x07E0;
constexpr WORD kYellow = 0xFFE0;

constexpr int DibStride24() { return (16 * 3 + 3) & ~3; }

// A 16 x 8 bottom-up 24-bit DIB: red rises to the right, green down the rows, blue 0x80.
std::vector<BYTE> GradientDib(BITMAPINFO& info)
{
    info = {};
    info.bmiHeader = { sizeof(BITMAPINFOHEADER), 16, 8, 1, 24, BI_RGB, 0, 0, 0, 0, 0 };
    std::vector<BYTE> bits(std::size_t(DibStride24()) * 8);
    for (int row = 0; row < 8; ++row) { // memory row 0 is the bottom one
        int y = 7 - row;
        for (int x = 0; x < 16; ++x) {
            BYTE* p = bits.data() + row * DibStride24() + x * 3;
            p[0] = 0x80;
            p[1] = BYTE(y * 32);
            p[2] = BYTE(x * 16);
        }
    }
    return bits;
}

} // namespace

// Everything the scene draws, in one picture compared pixel for pixel with the reference.
static void DrawScene(HDC dc)
{
    RECT red { 2, 2, 20, 14 };
    HBRUSH redBrush = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &red, redBrush);
    DeleteObject(redBrush);

    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ oldBrush = SelectObject(dc, blue);
    Rectangle(dc, 24, 2, 46, 14);
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 24, 16, 34, 22); // without a pen: one pixel smaller
    SelectObject(dc, oldBrush);
    DeleteObject(blue);

    HPEN dashed = CreatePen(PS_DASH, 1, RGB(0, 255, 0));
    SelectObject(dc, dashed);
    SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, 2, 26, nullptr);
    LineTo(dc, 90, 26);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 0));
    MoveToEx(dc, 2, 28, nullptr);
    LineTo(dc, 90, 28);
    HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
    SelectObject(dc, wide);
    DeleteObject(dashed);
    const POINT zigzag[] = { { 40, 18 }, { 46, 22 }, { 52, 18 } };
    Polyline(dc, zigzag, 3);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(wide);

    BITMAPINFO info;
    std::vector<BYTE> gradient = GradientDib(info);
    SetDIBitsToDevice(dc, 50, 2, 16, 8, 0, 0, 0, 8, gradient.data(), &info, DIB_RGB_COLORS);
    StretchDIBits(dc, 68, 2, 32, 16, 0, 0, 16, 8, gradient.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    // Blits within the same bitmap: a copy, a mirrored stretch down to half.
    BitBlt(dc, 50, 12, 16, 8, dc, 50, 2, SRCCOPY);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 72, 20, -8, 4, dc, 50, 2, 16, 8, SRCCOPY);

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutW(dc, 2, 32, u"GDI: Ag!", 8);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 128));
    SetTextColor(dc, RGB(255, 255, 255));
    LOGFONTW bold {};
    bold.lfHeight = -10;
    bold.lfWeight = FW_BOLD;
    bold.lfUnderline = TRUE;
    HFONT font = CreateFontIndirectW(&bold);
    HGDIOBJ oldFont = SelectObject(dc, font);
    TextOutW(dc, 2, 48, u"bold", 4);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SetPixel(dc, 94, 62, RGB(255, 0, 0));
}

TEST(DrawingScene, MatchesTheReferenceImage)
{
    platform::gdi::SetFontBackendForTests(platform::gdi::FontBackend::Bitmap);
    Canvas canvas(96, 64);
    DrawScene(canvas.dc());

    // Values worked out by hand.
    EXPECT_EQ(canvas.At(2, 2), kRed);
    EXPECT_EQ(canvas.At(19, 13), kRed);
    EXPECT_EQ(canvas.At(20, 13), kWhite); // right and bottom edges are left out
    EXPECT_EQ(canvas.At(24, 2), kBlack); // outline
    EXPECT_EQ(canvas.At(45, 13), kBlack);
    EXPECT_EQ(canvas.At(46, 13), kWhite);
    EXPECT_EQ(canvas.At(25, 3), kBlue); // fill
    EXPECT_EQ(canvas.At(32, 20), kBlue);
    EXPECT_EQ(canvas.At(33, 20), kWhite); // null pen: a pixel smaller
    EXPECT_EQ(canvas.At(2, 26), kGreen); // dash: 18 on, 6 off
    EXPECT_EQ(canvas.At(19, 26), kGreen);
    EXPECT_EQ(canvas.At(20, 26), kWhite); // a transparent gap
    EXPECT_EQ(canvas.At(20, 28), kYellow); // an opaque gap
    EXPECT_EQ(canvas.At(26, 28), kGreen);
    EXPECT_EQ(canvas.At(73, 28), kYellow); // the third gap ends
    EXPECT_EQ(canvas.At(74, 28), kGreen);
    EXPECT_EQ(canvas.At(90, 28), kWhite); // the last point is left out
    // The gradient: (x, y) is red x * 16, green y * 32, blue 0x80, truncated.
    auto grad
        = [](int x, int y) { return WORD((x * 16 >> 3) << 11 | (y * 32 >> 2) << 5 | (0x80 >> 3)); };
    EXPECT_EQ(canvas.At(50, 2), grad(0, 0));
    EXPECT_EQ(canvas.At(65, 9), grad(15, 7));
    EXPECT_EQ(canvas.At(50 + 5, 12 + 3), grad(5, 3)); // the copy
    EXPECT_EQ(canvas.At(68 + 2 * 7 + 1, 2 + 2 * 5), grad(7, 5)); // doubled
    EXPECT_EQ(canvas.At(71, 20), grad(0, 1)); // mirrored half: column 0 at the right
    EXPECT_EQ(canvas.At(64, 23), grad(14, 7));
    EXPECT_EQ(canvas.At(94, 62), kRed);

    const std::string out = OutputPath("png");
    ASSERT_TRUE(platform::gdi::SaveBitmapPng(canvas.bitmap(), out));
    const std::string referencePath = SourceDir() + "/data/scene.png";
    if (std::getenv("MIVREL_GDI_WRITE_REFERENCE")) {
        ASSERT_TRUE(platform::gdi::SaveBitmapPng(canvas.bitmap(), referencePath));
    }
    Rgb reference = ReadPng(referencePath);
    ASSERT_EQ(reference.width, 96) << referencePath;
    ASSERT_EQ(reference.height, 64);
    int differing = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 96; ++x) {
            const BYTE* p = &reference.pixels[std::size_t(y * 96 + x) * 3];
            COLORREF drawn
                = platform::gdi::DecodeColor(platform::gdi::PixelFormat::Rgb565, canvas.At(x, y));
            if (RGB(p[0], p[1], p[2]) != drawn && differing++ < 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << " differs (see " << out << ")";
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(DibCopies, SetDIBitsToDeviceDrawsTheScanLinesItIsGiven)
{
    // A 4 x 4 RGB565 image whose pixel (x, y) (y from the top) is x << 11 | y.
    auto value = [](int x, int y) { return WORD(x << 11 | y); };
    std::vector<BYTE> infoStorage;
    struct Case {
        const char* name;
        bool topDown;
        UINT startScan, lines;
        int srcY, height;
        int firstRow,
            rows; // image rows (from the top) expected at y = 2 + (row - first source row)
    };
    const Case cases[] = {
        { "top-down whole", true, 0, 4, 0, 4, 0, 4 },
        { "bottom-up whole", false, 0, 4, 0, 4, 0, 4 },
        { "bottom-up band of scans 1-2", false, 1, 2, 0, 4, 1, 2 },
        { "top-down band of scans 1-2", true, 1, 2, 0, 4, 1, 2 },
        { "bottom-up, lower half only", false, 0, 4, 0, 2, 2, 2 }, // srcY counts from the bottom
        { "top-down, upper half only", true, 0, 4, 0, 2, 0, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BITMAPINFO* info = Rgb565Info(4, c.topDown ? -4 : 4, infoStorage);
        std::vector<WORD> bits; // the given scans, in the DIB's own order
        for (UINT scan = c.startScan; scan < c.startScan + c.lines; ++scan) {
            const int row = c.topDown ? int(scan) : 3 - int(scan);
            for (int x = 0; x < 4; ++x)
                bits.push_back(value(x, row));
        }
        Canvas canvas(8, 8, RGB(0, 0, 0));
        int drawn = SetDIBitsToDevice(canvas.dc(), 1, 2, 4, DWORD(c.height), 0, c.srcY, c.startScan,
            c.lines, bits.data(), info, DIB_RGB_COLORS);
        EXPECT_EQ(drawn, c.rows);
        const int srcTop = c.topDown ? c.srcY : 4 - c.srcY - c.height;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const int row = srcTop + (y - 2);
                const bool inside
                    = x >= 1 && x < 5 && row >= c.firstRow && row < c.firstRow + c.rows;
                ASSERT_EQ(canvas.At(x, y), inside ? value(x - 1, row) : 0) << x << "," << y;
            }
        }
    }
}

TEST(DibCopies, ScreenCopyFormsAgreeForTheWholeScreen)
{
    // The window copy of the virtual screen: the whole-buffer form and the rectangle form.
    const int w = 12, h = 10;
    std::vector<WORD> pixels(std::size_t(w * h));
    for (int i = 0; i < w * h; ++i)
        pixels[std::size_t(i)] = WORD(i * 523);
    std::vector<BYTE> storage;
    const BITMAPINFO* info = Rgb565Info(w, -h, storage);
    Canvas whole(w, h), rect(w, h);
    EXPECT_EQ(
        SetDIBitsToDevice(whole.dc(), 0, 0, w, h, 0, 0, 0, h, pixels.data(), info, DIB_RGB_COLORS),
        h);
    EXPECT_GT(SetDIBitsToDevice(
                  rect.dc(), 0, 0, w, h, 0, h - h, h - h, h, pixels.data(), info, DIB_RGB_COLORS),
        0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(whole.At(x, y), pixels[std::size_t(y * w + x)]);
            ASSERT_EQ(rect.At(x, y), whole.At(x, y));
        }
    EXPECT_EQ(
        SetDIBitsToDevice(whole.dc(), 0, 0, w, h, 0, 0, 0, h, nullptr, info, DIB_RGB_COLORS), 0);
}

TEST(ImageLists, ImagesAreCopiedAndDrawnWhereAsked)
{
    Canvas source(8, 4);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT right { 4, 0, 8, 4 };
    FillRect(source.dc(), &right, red); // image 0 white, image 1 red
    HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR16, 0, 16);
    ASSERT_TRUE(list);
    HBITMAP bitmap = CreateCompatibleBitmap(source.dc(), 8, 4);
    HDC copy = CreateCompatibleDC(source.dc());
    HGDIOBJ old = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, 8, 4, source.dc(), 0, 0, SRCCOPY);
    SelectObject(copy, old);
    EXPECT_EQ(ImageList_Add(list, bitmap, nullptr), 0); // a bitmap twice as wide holds two
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    // The list keeps its own copy: painting the bitmap afterwards changes no image.
    old = SelectObject(copy, bitmap);
    RECT fill { 0, 0, 8, 4 };
    FillRect(copy, &fill, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SelectObject(copy, old);
    DeleteObject(bitmap);

    Canvas target(10, 10, RGB(0, 0, 0));
    ASSERT_TRUE(ImageList_Draw(list, 1, target.dc(), 3, 3, ILD_NORMAL));
    EXPECT_EQ(target.At(3, 3), 0xF800);
    EXPECT_EQ(target.At(6, 6), 0xF800);
    EXPECT_EQ(target.At(7, 7), 0x0000);
    ASSERT_TRUE(ImageList_Draw(list, 0, target.dc(), 0, 0, ILD_NORMAL));
    EXPECT_EQ(target.At(0, 0), 0xFFFF);
    EXPECT_FALSE(ImageList_Draw(list, 2, target.dc(), 0, 0, ILD_NORMAL));
    EXPECT_TRUE(ImageList_Remove(list, 1));
    EXPECT_EQ(ImageList_GetImageCount(list), 1);
    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_FALSE(ImageList_Destroy(list));
    DeleteDC(copy);
    DeleteObject(red);
}
