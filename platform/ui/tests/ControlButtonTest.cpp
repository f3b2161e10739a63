#include "ControlFixture.h"

#include "platform/gdi/Gdi.h"
#include "platform/ui/Dialogs.h"

using controltest::ControlTest;

namespace {

using ButtonTest = ControlTest;
using StaticTest = ControlTest;

void Tap(HWND hwnd, POINT down, POINT up)
{
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
    SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(up.x, up.y));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
}

WPARAM CheckOf(HWND button) { return static_cast<WPARAM>(SendMessageW(button, BM_GETCHECK, 0, 0)); }

} // namespace

TEST_F(ButtonTest, APushButtonClicksOnATapSpaceEnterAndBmClick)
{
    HWND button = Make(WC_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, { 10, 10, 90, 35 }, IDOK, u"OK");
    ASSERT_TRUE(button);
    Tap(button, { 5, 5 }, { 6, 6 });
    Tap(button, { 5, 5 }, { 200, 6 }); // released away from it: no click
    Press(button, VK_SPACE);
    Press(button, VK_RETURN);
    SendMessageW(button, BM_CLICK, 0, 0);
    std::vector<controltest::Notice> clicks = NoticesOf(WM_COMMAND, BN_CLICKED);
    ASSERT_EQ(clicks.size(), 4u);
    EXPECT_EQ(clicks[0].id, IDOK);
    EXPECT_EQ(clicks[0].from, button);
    EXPECT_EQ(GetFocus(), button);
    EXPECT_EQ(SendMessageW(button, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
    SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_EQ(SendMessageW(button, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    EXPECT_EQ(Read(button).text, u"OK");
}

TEST_F(ButtonTest, CheckBoxesToggleAndRadioButtonsClearTheirGroup)
{
    HWND automatic = Make(WC_BUTTON, BS_AUTOCHECKBOX, { 10, 10, 150, 30 }, 1, u"Auto");
    HWND manual = Make(WC_BUTTON, BS_CHECKBOX, { 10, 40, 150, 60 }, 2, u"Manual");
    Tap(automatic, { 3, 3 }, { 3, 3 });
    EXPECT_EQ(CheckOf(automatic), BST_CHECKED);
    Press(automatic, VK_SPACE);
    EXPECT_EQ(CheckOf(automatic), BST_UNCHECKED);
    Tap(manual, { 3, 3 }, { 3, 3 }); // told, but its owner checks it
    EXPECT_EQ(CheckOf(manual), BST_UNCHECKED);
    SendMessageW(manual, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(Read(manual).check, BST_CHECKED);
    EXPECT_EQ(CountOf(WM_COMMAND, BN_CLICKED), 3);

    // two groups of automatic radio buttons, a group being the siblings in Z order from one with
    // WS_GROUP to the next: a click changes only its own group. (New windows go on top: made
    // last to first, they lie first to last.)
    HWND first[3], second[2];
    for (int i = 1; i >= 0; --i)
        second[i] = Make(WC_BUTTON, BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0),
            { 10, 140 + 20 * i, 150, 158 + 20 * i }, 20 + i);
    for (int i = 2; i >= 0; --i)
        first[i] = Make(WC_BUTTON, BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0),
            { 10, 70 + 20 * i, 150, 88 + 20 * i }, 10 + i);
    ASSERT_EQ(GetWindow(first[2], GW_HWNDNEXT), second[0]);
    SendMessageW(first[0], BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(second[0], BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(first[2], BM_CLICK, 0, 0);
    EXPECT_EQ(CheckOf(first[0]), BST_UNCHECKED);
    EXPECT_EQ(CheckOf(first[1]), BST_UNCHECKED);
    EXPECT_EQ(CheckOf(first[2]), BST_CHECKED);
    EXPECT_EQ(CheckOf(second[0]), BST_CHECKED);
    EXPECT_EQ(SendMessageW(first[1], WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_RADIOBUTTON);
}

TEST_F(StaticTest, ABitmapIsCentredOnItsCornerColour)
{
    // the splash window's image: a 10 x 10 red bitmap whose top-left pixel is blue
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP image = CreateCompatibleBitmap(screen, 10, 10);
    HGDIOBJ old = SelectObject(memory, image);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all { 0, 0, 10, 10 };
    FillRect(memory, &all, red);
    SetPixel(memory, 0, 0, RGB(0, 0, 255));
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(red);
    ReleaseDC(nullptr, screen);

    HWND picture = Make(WC_STATIC, SS_BITMAP | SS_CENTERIMAGE, { 20, 20, 60, 60 }, 1, u"splash");
    EXPECT_EQ(
        SendMessageW(picture, STM_SETIMAGE, 0 /* IMAGE_BITMAP */, reinterpret_cast<LPARAM>(image)),
        0);
    EXPECT_EQ(SendMessageW(picture, STM_GETIMAGE, 0, 0), reinterpret_cast<LRESULT>(image));
    std::vector<WORD> pixels = PixelsOf({ 20, 20, 60, 60 });
    EXPECT_EQ(pixels[0], 0x001F); // the corner colour fills around the image
    EXPECT_EQ(pixels[20 * 40 + 20], 0xF800); // the image's middle
    EXPECT_EQ(pixels[15 * 40 + 15], 0x001F); // its own top-left pixel
    EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, 0, 0), reinterpret_cast<LRESULT>(image));
    DeleteObject(image);
}

TEST_F(StaticTest, TextIsAlignedAsItsStyleSays)
{
    struct Case {
        DWORD style;
        int firstInkAtLeast;
        int firstInkBelow;
    };
    // "Now loading" in a 200-pixel wide static: left starts at once, centre near the middle,
    // right near the end
    for (const Case& c :
        { Case { SS_LEFT, 0, 5 }, Case { SS_CENTER, 30, 90 }, Case { SS_RIGHT, 80, 200 } }) {
        SCOPED_TRACE(c.style);
        HWND label = Make(WC_STATIC, c.style, { 20, 100, 220, 120 }, 1, u"Now loading");
        EXPECT_EQ(Read(label).text, u"Now loading");
        std::vector<WORD> pixels = PixelsOf({ 20, 100, 220, 120 });
        int first = 200;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 200; ++x)
                if (pixels[static_cast<std::size_t>(y * 200 + x)] != 0xFFFF)
                    first = std::min(first, x);
        EXPECT_GE(first, c.firstInkAtLeast);
        EXPECT_LT(first, c.firstInkBelow);
        DestroyWindow(label);
    }
}
