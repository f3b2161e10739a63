// The "DOIView" text view: its line breaking over a fixed-width measure, and real views on the
// device's screen for the font size, the scroll range and steps, the bottom-anchored last page
// and right-to-left lines, whose pixels are checked against the same text drawn by the GDI.
#include "graphics/TextWrapBox.h"

#include "platform/gdi/Gdi.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Controls.h"
#include "platform/user/Keys.h"
#include "platform/user/User.h"
#include "platform/win/Utf.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform::testsupport::TestDeviceRoot;

// Spells a result as {start,length} pairs, such as {0,6}{6,2}, so that a failed case shows where
// the text was cut.
std::string Describe(const std::vector<TextWrapLine>& lines)
{
    std::string out;
    for (const TextWrapLine& line : lines)
        out += "{" + std::to_string(line.start) + "," + std::to_string(line.length) + "}";
    return out;
}

// One text and the lines it must give. A line is a start and a length in UTF-16 units. The length
// counts trailing blanks but not the CR or LF that ended the line, so a, CR LF, CR LF, b gives
// {0,1}, {3,0} and {5,1}.
struct WrapCase {
    const char* name;
    std::u16string text;
    int width; // every character is 10 pixels wide
    std::vector<TextWrapLine> lines;
};

TEST(TextWrapBoxWrap, BreaksAfterBreakCharactersAndNeverSplitsAWord)
{
    const WrapCase cases[] = {
        { "CR LF CR LF gives an empty line between", u"a\r\n\r\nb", 100,
            { { 0, 1 }, { 3, 0 }, { 5, 1 } } },
        { "a closing line break gives no empty line", u"a\r\n", 100, { { 0, 1 } } },
        { "a lone CR and a lone LF end paragraphs", u"a\rb\nc", 100,
            { { 0, 1 }, { 2, 1 }, { 4, 1 } } },
        { "a trailing blank stays on its line", u"aa bb cc", 50, { { 0, 6 }, { 6, 2 } } },
        { "an over-wide word is alone with its blanks", u"aa bbbbbbbbbb   cc", 50,
            { { 0, 3 }, { 3, 13 }, { 16, 2 } } },
        { "a paragraph of one over-wide word is one line", u"bbbbbbbbbb", 50, { { 0, 10 } } },
        // Every CJK character is a break; the unmeasured last one falls in the right margin.
        { "Japanese breaks after any character", u"日本語のテキスト", 35, { { 0, 4 }, { 4, 4 } } },
        { "Korean breaks after any syllable", u"한국어텍스트", 35, { { 0, 4 }, { 4, 2 } } },
        { "letters above 126 outside the ranges are no breaks", u"éééééé x", 35,
            { { 0, 7 }, { 7, 1 } } },
        { "an empty text has no lines", u"", 50, {} },
    };
    // The first argument is ignored because the width depends on the count alone. At width 50 "aa
    // bb" measures exactly 50 and fits, and the blank after it may hang over the edge, which gives
    // {0,6}.
    const auto measure = [](int, int count) { return count * 10; };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = TextWrapBox::WrapText(c.text, c.width, measure);
        EXPECT_EQ(lines, c.lines) << Describe(lines);
    }
}

// Gives each test its own device root and a visible frame, the parent of the views. The view class
// is registered before the frame, so MakeView can rely on it.
class TextWrapBoxView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(TextWrapBox::RegisterClass(nullptr), 0);
        WNDCLASSW frame {};
        frame.lpfnWndProc = DefWindowProcW;
        frame.lpszClassName = u"TextWrapBoxTestFrame";
        RegisterClassW(&frame);
        m_frame = CreateWindowExW(0, u"TextWrapBoxTestFrame", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240,
            320, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_frame, nullptr);
    }

    // A view of `height` pixels holding `text`, wrapped and painted.
    HWND MakeView(const std::u16string& text, int height)
    {
        HWND view = CreateWindowExW(0, kTextWrapBoxClass, u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL,
            0, 0, 200, height, m_frame, nullptr, nullptr, nullptr);
        if (!view)
            return nullptr;
        SetWindowTextW(view, text.c_str());
        Settle(view);
        return view;
    }

    void Settle(HWND view)
    {
        // The wrap runs on the WM_SIZE the new text posts.
        MSG msg;
        // PM_NOREMOVE only looks, so the pump still delivers what was found, and the wait ends
        // with an empty queue. UpdateWindow then paints at once instead of waiting for a later
        // message.
        usertest::PumpUntil([&] { return !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); });
        UpdateWindow(view);
    }

    TestDeviceRoot m_root;
    HWND m_frame = nullptr;
};

TEST_F(TextWrapBoxView, FontHeightComesFromTheFontSizeSetting)
{
    // A missing setting and 0 both give the default height. The heights are negative because a
    // negative lfHeight asks for a character height, not a cell height.
    struct {
        std::optional<DWORD> setting;
        LONG height;
    } const cases[] = { { std::nullopt, -16 }, { 0, -16 }, { 16, -21 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // The cases share one device root, so the one without a value has to run first, before a
        // value is written that it would then find.
        if (c.setting)
            RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"AMS_Font_Size", *c.setting, 1);
        HWND view = MakeView(u"x", 100);
        ASSERT_NE(view, nullptr);
        LOGFONTW font {};
        ASSERT_NE(GetObjectW(TextWrapBox::Find(view)->Font(), sizeof font, &font), 0);
        EXPECT_EQ(font.lfHeight, c.height);
        DestroyWindow(view);
        EXPECT_EQ(TextWrapBox::Find(view), nullptr);
    }
}

TEST_F(TextWrapBoxView, TenLinesWithRoomForFourAndAHalfScrollToSix)
{
    HWND probe = MakeView(u"x", 100);
    const int lineHeight = TextWrapBox::Find(probe)->LineHeight();
    DestroyWindow(probe);
    HWND view = MakeView(u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10", lineHeight * 9 / 2);
    const TextWrapBox& box = *TextWrapBox::Find(view);
    ASSERT_EQ(box.Lines().size(), 10u);
    // Only whole lines count as fitting: with a line height of 20 the view is 90 pixels high and
    // holds 4 lines, so 10 - 4 = 6 is the last position.
    EXPECT_EQ(box.MaxPosition(), 6);
    SCROLLINFO info {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(view, SB_VERT, &info));
    EXPECT_EQ(info.nMax, 6);
    EXPECT_EQ(info.nPos, 0);

    // The steps run in order on one view and each starts where the last one ended: 0, 4, 6, 5, 5,
    // 1, 2. Bit 30 of a key message's lParam tells that the key was already down, which marks a
    // repeat.
    struct Step {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int position;
    } const steps[] = {
        { WM_VSCROLL, SB_LINEUP, 0, 0 }, // nothing above the top
        { WM_VSCROLL, SB_PAGEDOWN, 0, 4 }, // a page is the whole lines that fit
        { WM_VSCROLL, MAKELPARAM(SB_THUMBPOSITION, 9), 0, 6 }, // held at the maximum
        { WM_KEYUP, VK_UP, 0, 5 }, // a release moves a line
        { WM_KEYDOWN, VK_UP, 1, 5 }, // a first press does nothing
        { WM_KEYDOWN, VK_UP, 1 | (1 << 30), 1 }, // a repeat moves a page
        { WM_KEYUP, VK_DOWN, 0, 2 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.position);
        SendMessageW(view, step.message, step.wParam, step.lParam);
        EXPECT_EQ(TextWrapBox::Find(view)->Position(), step.position);
    }
    ASSERT_TRUE(GetScrollInfo(view, SB_VERT, &info));
    EXPECT_EQ(info.nPos, 2);
}

TEST_F(TextWrapBoxView, ATextShorterThanTheViewDoesNotScroll)
{
    HWND view = MakeView(u"one\ntwo", 200);
    // Both lines fit, so the last position is 0 and the messages below are held there.
    EXPECT_EQ(TextWrapBox::Find(view)->MaxPosition(), 0);
    SendMessageW(view, WM_VSCROLL, SB_PAGEDOWN, 0);
    SendMessageW(view, WM_KEYUP, VK_DOWN, 0);
    EXPECT_EQ(TextWrapBox::Find(view)->Position(), 0);
}

// The view's client pixels against the same lines drawn by ExtTextOutW into a memory bitmap.
struct Drawn {
    // The top of the line in client pixels; negative for a line cut off at the top edge.
    int y;
    std::u16string text;
    UINT options;
};

void ExpectPixels(HWND view, const std::vector<Drawn>& lines)
{
    RECT client {};
    GetClientRect(view, &client);
    HDC screen = GetDC(view);
    HDC memory = CreateCompatibleDC(screen);
    // Made from the window's context, because a new memory context holds a monochrome bitmap and a
    // bitmap compatible with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    SelectObject(memory, bitmap);
    FillRect(memory, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SelectObject(memory, TextWrapBox::Find(view)->Font());
    for (const Drawn& line : lines)
        ExtTextOutW(memory, 0, line.y, line.options | ETO_CLIPPED, &client, line.text.c_str(),
            UINT(line.text.size()), nullptr);
    // Counting ink keeps two blank pictures from passing as equal.
    int differing = 0, inked = 0;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x) {
            const COLORREF expected = GetPixel(memory, x, y);
            differing += GetPixel(screen, x, y) != expected;
            inked += expected != RGB(255, 255, 255);
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 0);
    // The context goes first, since a bitmap still selected into one cannot be deleted. The font
    // belongs to the view and is left alone.
    DeleteDC(memory);
    DeleteObject(bitmap);
    ReleaseDC(view, screen);
}

TEST_F(TextWrapBoxView, AtTheEndTheLastLineSitsOnTheBottomEdge)
{
    HWND probe = MakeView(u"x", 100);
    const int h = TextWrapBox::Find(probe)->LineHeight();
    DestroyWindow(probe);
    HWND view = MakeView(u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10", h * 9 / 2);
    SendMessageW(view, WM_VSCROLL, MAKELPARAM(SB_THUMBPOSITION, 6), 0);
    Settle(view);
    RECT client {};
    GetClientRect(view, &client);
    std::vector<Drawn> lines;
    for (int i = 5; i < 10; ++i)
        lines.push_back(
            { client.bottom - (10 - i) * h, platform::win::FromUtf8(std::to_string(i + 1)), 0 });
    ExpectPixels(view, lines);
}

TEST_F(TextWrapBoxView, ARightToLeftLineReadsRightToLeftAndSoDoLinesAfterIt)
{
    // One Hebrew letter is enough to turn the whole line, though it begins with Latin letters. The
    // lines stay at x 0, as only the reading order changes.
    HWND view = MakeView(u"ab \u05D0\ncd", 200);
    const int h = TextWrapBox::Find(view)->LineHeight();
    // The right-to-left reading stays set on the context for the second line of the paint.
    ExpectPixels(view, { { 0, u"ab \u05D0", ETO_RTLREADING }, { h, u"cd", ETO_RTLREADING } });
}

} // namespace
