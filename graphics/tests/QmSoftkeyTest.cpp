// Soft-key labels on the VM window's real shell menu bar (bar 203 of the test program's
// resources), and the confirmation box: its event sequences and its painted layout in the
// bitmap font, against a reference image.
#include "graphics/GfxHandles.h"
#include "graphics/QmFont.h"
#include "graphics/QmOffScreen.h"
#include "graphics/SoftKeyBar.h"

#include "host/HostLinks.h"
#include "host/MenuBar.h"
#include "host/VmWindow.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/Gdi.h"
#include "platform/shell/MenuBar.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Resources.h"
#include "platform/user/User.h"
#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks soft-key labels by reading the button texts back from a real menu bar, and the
// confirmation box by its return values and its painted pixels. QmSoftkey builds a window with its
// bar and registers the host links that carry labels there. QmConfirm starts a core, sets up the
// fonts and paints through a context on a 176 x 120 offscreen surface, which At and Ink then
// probe. The box remembers its focus from one paint to the next, and event -1 starts it afresh, so
// the order of the Paint calls matters. The PNG helpers save a painted box and load the reference
// it is compared with.
std::u16string ButtonText(HWND bar, UINT command)
{
    char16_t text[32] = {};
    TBBUTTONINFO info {};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_TEXT;
    info.pszText = text;
    info.cchText = 32;
    // The message returns a negative value when the bar has no button with this command. The
    // marker text keeps that case apart from a button whose label is blank.
    if (SendMessageW(bar, TB_GETBUTTONINFO, command, reinterpret_cast<LPARAM>(&info)) < 0)
        return u"(none)";
    return text;
}

LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class QmSoftkey : public ::testing::Test {
protected:
    // Order matters: the old bar state is dropped first, the resource instance is set before the
    // bar is created from those resources, and the owner window must exist before the bar can be
    // attached to it.
    void SetUp() override
    {
        MenuBar_ResetForTests();
        VmWnd_SetResourceInstance(GetModuleHandleW(nullptr));
        WNDCLASSW wc {};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = u"SoftkeyTestVmWindow";
        RegisterClassW(&wc);
        m_owner = CreateWindowExW(0, u"SoftkeyTestVmWindow", u"", WS_VISIBLE, 0, 26, 240, 268,
            nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_owner, nullptr);
        m_bar = MenuBar_EnsureCreated(m_owner);
        ASSERT_NE(m_bar, nullptr);
        RegisterHostLinks(); // the labels reach the bar through the host's link, as in a run
    }
    void TearDown() override
    {
        VmWnd_SetResourceInstance(nullptr);
        MenuBar_ResetForTests();
    }

    platform::testsupport::TestDeviceRoot m_root;
    HWND m_owner = nullptr;
    HWND m_bar = nullptr;
};

// Setting a label only stores it; the bar is expected to show it after QmSoftkeyPaint, which is
// why each check of a button text follows a paint.
TEST_F(QmSoftkey, LabelsReachTheMenuBarCutToTenAndClearedToBlanks)
{
    // Ten characters end inside the second word: seven for "Options", the blank, then "an".
    QmSoftkeySetLabel(u"Options and more", 14, 1); // 14 characters, the first 10 kept
    QmSoftkeySetLabel(u"Back", 4, 2);
    QmSoftkeySetLabel(u"Exit", 4, 3);
    // Refused: slot 0 and 4, no characters, a count of 0
    QmSoftkeySetLabel(u"Zero", 4, 0);
    // These calls aim at slots that already hold labels or lie outside the range, so one wrongly
    // accepted would replace "Options an" or "Back" and fail the checks below.
    QmSoftkeySetLabel(u"Four", 4, 4);
    QmSoftkeySetLabel(nullptr, 4, 1);
    QmSoftkeySetLabel(u"None", 0, 2);
    const char16_t* third = nullptr;
    ASSERT_EQ(QmSoftkeyGetLabel(3, &third), 4);
    // The count is passed along, so the check does not rely on a terminator after the stored
    // label.
    EXPECT_EQ(std::u16string(third, 4), u"Exit");

    // Slots 1 and 2 appear on the buttons with commands 401 and 402. The third label is checked
    // through QmSoftkeyGetLabel alone.
    EXPECT_EQ(QmSoftkeyPaint(), 402);
    EXPECT_EQ(ButtonText(m_bar, 401), u"Options an");
    EXPECT_EQ(ButtonText(m_bar, 402), u"Back");
    EXPECT_EQ(SoftKey_GetState(401), 401);

    // Locked soft keys (a native editor owns them) keep their labels
    SoftKey_SetLock(1);
    QmSoftkeySetLabel(u"Select", 6, 2);
    QmSoftkeyPaint();
    EXPECT_EQ(ButtonText(m_bar, 402), u"Back");
    SoftKey_SetLock(0);

    // Cleared after the lock is released, since a locked bar would go on showing the old texts.
    EXPECT_EQ(QmSoftkeyClearLabels(), 0);
    QmSoftkeyPaint();
    EXPECT_EQ(ButtonText(m_bar, 401), u" "); // an empty label shows a blank
    EXPECT_EQ(ButtonText(m_bar, 402), u" ");
    // The state record keeps the label empty; the blank exists on the button only.
    EXPECT_EQ(SoftKey_GetStateRecord().label401, u"");

    EXPECT_EQ(QmSoftkeySetScrollState(7), 7);
    EXPECT_EQ(QmSoftkeySetFocusState(-2), -2);
    // Hidden first, so that the visibility checked below can only come from ShowSoftKeyBar.
    MenuBar_Show(0);
    ShowSoftKeyBar(0); // whatever the flag
    EXPECT_TRUE(IsWindowVisible(m_bar));
}

// ---- Confirmation box

struct Rgb {
    // A width and height of 0 mark a picture that could not be read.
    int width = 0;
    int height = 0;
    std::vector<png_byte> pixels;
};

Rgb ReadPng(const std::string& path)
{
    Rgb out;
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return out;
    // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from it: three bytes a
    // pixel for this format.
    image.format = PNG_FORMAT_RGB;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        return Rgb {};
    out.width = int(image.width);
    out.height = int(image.height);
    return out;
}

// Copies the surface into a 16-bit DIB section, because the platform's PNG writer takes a bitmap
// handle. Returns false if the bitmap cannot be made or saved.
bool SavePng(const QmOffScreen& surface, const std::string& path)
{
    // BITMAPINFO itself has room for one colour entry, but BI_BITFIELDS needs three masks after
    // the header, so the storage is sized by hand.
    std::vector<BYTE> storage(sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD));
    auto* info = reinterpret_cast<BITMAPINFO*>(storage.data());
    // The negative height makes the bitmap top-down, matching the row order of the surface.
    info->bmiHeader = BITMAPINFOHEADER { sizeof(BITMAPINFOHEADER), surface.width, -surface.height,
        1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0 };
    const DWORD masks[3] = { 0xF800, 0x07E0, 0x001F };
    std::memcpy(info->bmiColors, masks, sizeof masks);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return false;
    // DIB rows are padded to four bytes, two pixels here: a width of 175 gives a stride of 176,
    // while 176 stays as it is. The surface has no padding, so rows are copied one by one.
    const int stride = (surface.width + 1) & ~1;
    for (int y = 0; y < surface.height; ++y)
        std::memcpy(static_cast<uint16_t*>(bits) + y * stride,
            surface.pixels + size_t(y) * surface.width, size_t(surface.width) * 2);
    const bool saved = platform::gdi::SaveBitmapPng(bitmap, path);
    DeleteObject(bitmap);
    return saved;
}

class QmConfirm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Chosen before the fonts are initialised, because the reference image holds the glyphs of
        // the bitmap font.
        platform::gdi::SetFontBackendForTests(platform::gdi::FontBackend::Bitmap);
        ASSERT_TRUE(m_core.Started());
        KJFimplFont_Init(176, 120);
        KJFimplAlphaBlend_Init(176, 120);
        initialize_qm_font();
        m_surface = QmOffScreenCreate(176, 120);
        ASSERT_NE(m_surface, -1);
        m_context = QmGraphicsCreateContext(m_surface);
        ASSERT_NE(m_context, -1);
        // The layout checks are expressed in this height and in measured text widths rather than
        // in fixed pixel numbers.
        m_fh = QmFontGetHeight(gfxContextFromHandle(m_context)->font);
        ASSERT_GT(m_fh, 0);
    }
    void TearDown() override
    {
        // Releases in the reverse order of SetUp, so the context goes before the surface it draws
        // on and both go before the fonts.
        QmGraphicsDestroyContext(m_context);
        QmOffScreenDestroy(m_surface);
        finalize_qm_font();
        KJFimplAlphaBlend_Fin();
        KJFimplFont_Fin();
        platform::gdi::SetFontBackendForTests(std::nullopt);
        console_recorder::Take();
    }
    int32_t Paint(int32_t event, const std::u16string& title, const std::u16string& message)
    {
        return QmConfirmDialogPaint(m_context, 0, event, title.data(), int32_t(title.size()),
            message.data(), int32_t(message.size()));
    }
    const QmOffScreen& Screen() const { return *gfxSurfaceFromHandle(m_surface); }
    // Does no range check; callers must stay within 176 x 120.
    uint16_t At(int32_t x, int32_t y) const { return Screen().pixels[y * Screen().width + x]; }
    // Whether any pixel of the rows [top, bottom) and columns [left, right) is black.
    bool Ink(int32_t left, int32_t top, int32_t right, int32_t bottom) const
    {
        // Only exact black counts, so the blue focus frame and the grey button faces are not ink.
        // An empty range gives false.
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x)
                if (At(x, y) == 0x0000)
                    return true;
        return false;
    }
    QmFont* Font() const { return gfxContextFromHandle(m_context)->font; }
    int32_t Width(const std::u16string& s) const
    {
        return QmFontCharsWidth(Font(), s.data(), int32_t(s.size()));
    }

    // Declared before the core, so it is constructed first and destroyed after the core has gone.
    platform::testsupport::TestDeviceRoot m_root;
    services_core::ServicesCore m_core { 0x40000, 8 << 20 };
    int32_t m_surface = -1;
    int32_t m_context = -1;
    int32_t m_fh = 0;
};

// The results show the rules: 20 returns 16 for the button focused at the start and 32 for the
// other, event 16 moves the focus on, 18 moves it back, and everything else returns 0.
TEST_F(QmConfirm, EventsMoveTheFocusAndSelectReportsTheFocusedButton)
{
    // The cases share one box state. The last one begins with the focus left by the case before
    // it, so its -1 has something to reset. The repeated 20 shows that selecting does not move the
    // focus.
    const struct {
        std::vector<int32_t> events;
        std::vector<int32_t> results;
    } cases[] = {
        { { -1, 16, 20 }, { 0, 0, 32 } }, { { -1, 20 }, { 0, 16 } },
        { { -1, 16, 18, 20 }, { 0, 0, 0, 16 } },
        { { -1, 16, 99, 20, 20 }, { 0, 0, 0, 32, 32 } }, // other events only repaint
        { { 16, -1, 20 }, { 0, 0, 16 } }, // a fresh box forgets the old focus
    };
    for (const auto& c : cases)
        for (size_t i = 0; i < c.events.size(); ++i)
            EXPECT_EQ(Paint(c.events[i], u"T", u"M"), c.results[i]) << "event " << i;
}

TEST_F(QmConfirm, PaintsTheLayoutOfTheReferenceImage)
{
    Paint(-1, u"Delete?", u"Remove the suite\nand its data now?");
    const int32_t yes = Width(u"YES");
    const int32_t y = Width(u"Y");
    // With a font height of 12, for example, the button frames would start at 120 - 24 - 2 = 94.
    const int32_t buttonY = 120 - 2 * m_fh - 2;
    // The frame is the text width plus 2 and stands one "Y" width from the right edge. With widths
    // of 18 and 6 it would start at 176 - 26 = 150 and end at 169.
    const int32_t yesX = 176 - (y + yes + 2);
    // Worked positions: the rule under the title, the button faces and frames, the focus
    EXPECT_EQ(At(0, m_fh), 0x0000);
    EXPECT_EQ(At(175, m_fh), 0x0000);
    EXPECT_EQ(At(0, m_fh + 1), 0xFFFF);
    EXPECT_EQ(At(y, buttonY), 0x0000); // "NO" frame corner
    EXPECT_EQ(At(y + 1, buttonY + 1), 0xBDF7);
    EXPECT_EQ(At(yesX - 2, buttonY - 2), 0x001F); // focus around "YES"
    EXPECT_EQ(At(yesX + yes + 3, buttonY + m_fh + 3), 0x001F);
    // One white pixel separates the button frame from the focus frame, which lies two pixels out.
    EXPECT_EQ(At(yesX - 1, buttonY - 1), 0xFFFF);
    EXPECT_NE(At(y - 2, buttonY - 2), 0x001F);
    // The title is centred
    const int32_t titleX = (176 - Width(u"Delete?")) / 2;
    // Ink inside the centred span and none on either side of it pins the title's position without
    // comparing glyphs.
    EXPECT_FALSE(Ink(0, 0, titleX, m_fh));
    EXPECT_TRUE(Ink(titleX, 0, titleX + Width(u"Delete?"), m_fh));
    EXPECT_FALSE(Ink(titleX + Width(u"Delete?"), 0, 176, m_fh));
    // Two message lines, broken at the line feed
    EXPECT_TRUE(Ink(0, m_fh + 2, 176, 2 * m_fh + 2));
    EXPECT_TRUE(Ink(0, 2 * m_fh + 2, Width(u"and its data now?"), 3 * m_fh + 2));
    EXPECT_FALSE(Ink(Width(u"and its data now?"), 2 * m_fh + 2, 176, 3 * m_fh + 2));

    // Saved on every run, so the painted box is at hand when the comparison fails.
    const std::string out = ::testing::TempDir() + "confirm-box.png";
    ASSERT_TRUE(SavePng(Screen(), out));
    const std::string reference = std::string(MIVREL_GRAPHICS_TEST_DATA) + "/confirm-box.png";
    // Replaces the reference with the current picture. The comparison below then reads that same
    // picture back, so such a run proves nothing about the layout.
    if (std::getenv("MIVREL_GRAPHICS_WRITE_REFERENCE")) {
        ASSERT_TRUE(SavePng(Screen(), reference));
    }
    const Rgb expected = ReadPng(reference);
    // Stops here when the reference could not be read, before the loop indexes an empty vector.
    ASSERT_EQ(expected.width, 176) << reference;
    ASSERT_EQ(expected.height, 120);
    int differing = 0;
    for (int32_t py = 0; py < 120; ++py)
        for (int32_t px = 0; px < 176; ++px) {
            const png_byte* p = &expected.pixels[size_t(py * 176 + px) * 3];
            // Packs back to 5-6-5 before comparing, so the low bits added when the picture was
            // widened to eight bits drop out.
            const uint16_t packed = uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
            // The increment sits behind the mismatch test, so every differing pixel is counted but
            // only the first five are reported.
            if (packed != At(px, py) && differing++ < 5)
                ADD_FAILURE() << "pixel " << px << "," << py << " differs (see " << out << ")";
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(QmConfirm, LongTitlesEndInDotsAndLongWordsBreakBetweenCharacters)
{
    // Wider than the box: cut, "..." after the kept characters, nothing past the box
    const std::u16string title = u"Uninstall every suite of the handset?";
    Paint(-1, title, u"");
    // The last three fitting characters give way to the dots: if 20 fit, 17 are kept and the dots
    // start after them.
    const int32_t fit = QmFontCountCharsInWidth(Font(), title.data(), int32_t(title.size()), 176);
    const int32_t dotsX = Width(title.substr(0, size_t(fit - 3)));
    EXPECT_TRUE(Ink(dotsX, 0, dotsX + Width(u"..."), m_fh));
    EXPECT_FALSE(Ink(dotsX + Width(u"..."), 0, 176, m_fh));

    // One or two fitting characters: only "..." is drawn, at the left
    QmGraphicsSetClip(m_context, nullptr);
    // Room for two "W" and one spare pixel, too few characters to give up three for the dots.
    const QmRect narrow { 0, 0, Width(u"WW") + 1, 120 };
    QmGraphicsSetClip(m_context, &narrow);
    Paint(-1, u"WWWWWW", u"");
    std::vector<uint16_t> painted(Screen().pixels, Screen().pixels + 176 * m_fh);
    const QmRect whole { 0, 0, 176, 120 };
    // A white strip the size of the title row, on which the dots are drawn directly, gives the
    // expected pixels without going through the box.
    std::vector<uint16_t> dots(176 * m_fh, 0xFFFF);
    QmOffScreen row { dots.data(), 176, m_fh, 0, 1, QM_NO_ALPHA_PLANE };
    KJF_DrawString(&row, &narrow, Font(), u"...", 3, 0, 0, 0x0000);
    // Compares the clipped columns only; further right the surface still shows the previous title.
    for (int32_t py = 0; py < m_fh; ++py)
        for (int32_t px = 0; px < narrow.width; ++px)
            ASSERT_EQ(painted[py * 176 + px], dots[py * 176 + px]) << px << "," << py;

    // A word wider than the box breaks between characters, line after line
    QmGraphicsSetClip(m_context, &whole);
    std::u16string word(40, u'M');
    Paint(-1, u"T", word);
    const int32_t perLine = QmFontCountCharsInWidth(Font(), word.data(), 40, 176);
    // Without this the word might fit on one line and the check for a second line would mean
    // nothing.
    ASSERT_LT(perLine, 40);
    EXPECT_TRUE(Ink(0, m_fh + 2, 176, 2 * m_fh + 2));
    EXPECT_TRUE(Ink(0, 2 * m_fh + 2, 176, 3 * m_fh + 2));
    // Two characters split by a line feed: two lines, one character each
    Paint(-1, u"T", u"A\nB");
    EXPECT_TRUE(Ink(0, m_fh + 2, Width(u"A"), 2 * m_fh + 2));
    EXPECT_FALSE(Ink(Width(u"A"), m_fh + 2, 176, 2 * m_fh + 2));
    EXPECT_TRUE(Ink(0, 2 * m_fh + 2, Width(u"B"), 3 * m_fh + 2));
}

} // namespace

// A clip reaching to the largest int lays the box out in 64 bits (the sanitizer build stops at
// a wrapped int): a white box whose rule under the title reaches the surface's edge.
TEST_F(QmConfirm, AClipToTheLargestIntPaintsWithoutWrapping)
{
    // Adding origin and size reaches the limits in different ways: the first edge is INT32_MAX
    // itself, the second comes to exactly 0, and the third passes the 32-bit range by 100.
    for (const QmRect clip : { QmRect { 0, 0, INT32_MAX, INT32_MAX },
             QmRect { INT32_MIN + 1, INT32_MIN + 1, INT32_MAX, INT32_MAX },
             QmRect { 100, 50, INT32_MAX, 10 } }) {
        QmGraphicsSetClip(m_context, &clip);
        EXPECT_EQ(Paint(-1, u"T", u"m"), 0);
    }
    // Painted again from the origin, because the last clip of the loop leaves out the pixels
    // checked below.
    const QmRect whole { 0, 0, INT32_MAX, INT32_MAX };
    QmGraphicsSetClip(m_context, &whole);
    Paint(-1, u"T", u"m");
    EXPECT_EQ(At(0, m_fh), 0x0000);
    EXPECT_EQ(At(175, m_fh), 0x0000);
    EXPECT_EQ(At(175, 119), 0xFFFF);
}
