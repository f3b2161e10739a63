// The "DOIView" text view: wrapping on every WM_SIZE, scrolling by lines and pages, painting with
// the last line held at the bottom edge when the view is scrolled to its end.
#include "graphics/TextWrapBox.h"

#include "platform/gdi/Gdi.h"
#include "platform/ui/Controls.h"
#include "platform/user/Keys.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Metrics.h"
#include "platform/user/Painting.h"
#include "platform/user/Styles.h"
#include "platform/user/Window.h"
#include "platform/user/WindowClasses.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Text.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"
#include "utils/UiLanguage.h"

#include <cmath>
#include <map>
#include <memory>

namespace {

// Each live view is owned here under its window handle: WM_CREATE adds the entry and WM_DESTROY
// erases it.
struct TextWrapBoxes {
    ATOM atom = 0;
    std::map<HWND, std::unique_ptr<TextWrapBox>> views;
};

TextWrapBoxes& Boxes() { return platform::win::Module<TextWrapBoxes>(); }

void ResetTextWrapBoxes() { Boxes() = TextWrapBoxes {}; }
MIVREL_TEST_RESET(Graphics, ResetTextWrapBoxes);

bool InRange(char16_t c, char16_t first, char16_t last) { return c >= first && c <= last; }

// The width a run of the window's font covers, in the device context `dc`.
int Extent(HDC dc, const std::u16string& text, int start, int count)
{
    // A run of no characters measures 0, which FitLine meets whenever a line begins with a break
    // character. A failed measurement also gives 0 and so counts as fitting.
    SIZE size {};
    if (count <= 0
        || !GetTextExtentExPointW(dc, text.data() + start, count, 0, nullptr, nullptr, &size))
        return 0;
    return size.cx;
}

} // namespace

bool TextWrapBox::IsBreakChar(char16_t c)
{
    // In ASCII everything but letters and digits ends a word, so a line may also end after a
    // hyphen or an apostrophe. Characters from 127 up to 0x10FF, accented Latin letters among
    // them, never do.
    if (c <= 126)
        return !(InRange(c, u'0', u'9') || InRange(c, u'A', u'Z') || InRange(c, u'a', u'z'));
    // In these East Asian blocks every character is a break of its own, so text without spaces can
    // still wrap.
    return InRange(c, 0x1100, 0x11FF) || InRange(c, 0x3000, 0x9FFF) || InRange(c, 0xAC00, 0xD7AF)
        || InRange(c, 0xF900, 0xFAFF) || InRange(c, 0xFE30, 0xFE4F);
}

bool TextWrapBox::IsRtlChar(char16_t c)
{
    return InRange(c, 0x0590, 0x07FF) || InRange(c, 0xFB50, 0xFDFF) || InRange(c, 0xFE70, 0xFEFF);
}

ATOM TextWrapBox::RegisterClass(HINSTANCE instance)
{
    TextWrapBoxes& boxes = Boxes();
    // Registering the same class name twice would fail. After a failed registration the atom is
    // still 0, so the next call tries again.
    if (boxes.atom)
        return boxes.atom;
    WNDCLASSW wc {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &TextWrapBox::WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kTextWrapBoxClass;
    boxes.atom = RegisterClassW(&wc);
    return boxes.atom;
}

const TextWrapBox* TextWrapBox::Find(HWND window)
{
    auto& views = Boxes().views;
    auto found = views.find(window);
    return found == views.end() ? nullptr : found->second.get();
}

LRESULT TextWrapBox::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& views = Boxes().views;
    if (message == WM_CREATE) {
        auto view = std::make_unique<TextWrapBox>();
        view->m_window = window;
        TextWrapBox& made = *view;
        // The record goes into the map before OnCreate runs, because OnCreate sends WM_SETFONT to
        // this same window and the nested call has to find the view. The reference stays good, as
        // the move hands over the pointer and not the object.
        views[window] = std::move(view);
        made.OnCreate();
        return 0;
    }
    auto found = views.find(window);
    if (found == views.end()) {
        // The window layer's own creation and last messages, around the record's life.
        if (message == WM_NCCREATE || message == WM_NCDESTROY)
            return DefWindowProcW(window, message, wParam, lParam);
        TraceA(0, "TextWrapBox::WndProc", __LINE__, 0, 0,
            "TextWrapBox::WndProc cannot find pObj for hWnd\n");
        TraceA(0, "TextWrapBox::WndProc", __LINE__, 0, 0,
            "TextWrapBox::WndProc 0x%04X 0x%08X 0x%08X\n", message, unsigned(wParam),
            unsigned(lParam));
        return 0;
    }
    TextWrapBox& view = *found->second;
    switch (message) {
    case WM_SIZE:
        view.OnSize();
        return 0;
    case WM_VSCROLL:
        view.OnVScroll(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_PAINT:
        view.OnPaint();
        return 0;
    case WM_DESTROY:
        // OnDestroy comes first because it deletes the font, which no destructor does. The erase
        // then frees the view, so neither `view` nor `found` may be used after it.
        view.OnDestroy();
        views.erase(found);
        return 0;
    case WM_KEYDOWN:
        view.OnKeyDown(wParam, lParam);
        return 0;
    case WM_KEYUP:
        view.OnKeyUp(wParam);
        return 0;
    // The text is kept in the view's record alone; the message does not reach DefWindowProcW, so
    // the window's own caption is left as it was.
    case WM_SETTEXT:
        view.OnSetText(reinterpret_cast<const char16_t*>(lParam));
        return 1;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Turns the point size into pixels at the screen's density: 12 points at 96 dpi give 12 * 96 / 72
// = 16, at 192 dpi 32. Without a device context 96 dpi is assumed.
int TextWrapBox::FontPixels() const
{
    HDC dc = GetDC(m_window);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc)
        ReleaseDC(m_window, dc);
    return m_pointSize * dpi / 72;
}

void TextWrapBox::OnCreate()
{
    const DWORD setting = ReadSettingDword(u"AMS_Font_Size");
    m_pointSize = setting ? static_cast<int>(setting) : 12;
    LOGFONTW logFont {};
    GetObjectW(GetStockObject(SYSTEM_FONT), sizeof logFont, &logFont);
    logFont.lfWeight = FW_DONTCARE;
    // A negative height asks GDI for the height of the characters without the internal leading,
    // which is what a point size means.
    logFont.lfHeight = -FontPixels();
    m_font = CreateFontIndirectW(&logFont);
    SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), 0);
    HDC dc = GetDC(m_window);
    if (!dc)
        return;
    HGDIOBJ old = SelectObject(dc, m_font);
    TEXTMETRICW metrics {};
    if (GetTextMetricsW(dc, &metrics)) {
        // The lower bound of 1 matters because OnSize divides by the line height.
        m_lineHeight = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
        m_widestChar = std::max<int>(1, metrics.tmMaxCharWidth);
    }
    SelectObject(dc, old);
    ReleaseDC(m_window, dc);
}

void TextWrapBox::OnSetText(const char16_t* text)
{
    m_text = text ? std::u16string(text) : std::u16string();
    m_position = 0;
    // The WM_SIZE handler does the wrapping. It asks the window for its client area and ignores
    // the message's parameters, so the size of 0 sent here has no effect.
    PostMessageW(m_window, WM_SIZE, SIZE_RESTORED, 0);
}

// Finds the end of the paragraph at `from` and returns where the next one starts. "\r\n" counts as
// one break, and so does a lone "\r" or "\n": for "ab\r\ncd" from 0 the paragraph ends at 2 and
// the next starts at 4.
size_t TextWrapBox::NextParagraph(const std::u16string& text, size_t from, size_t& paragraphEnd)
{
    size_t end = from;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    paragraphEnd = end;
    if (end < text.size() && text[end] == u'\r')
        ++end;
    else if (end < text.size())
        return end + 1;
    if (end < text.size() && end > paragraphEnd && text[end] == u'\n')
        ++end;
    return end;
}

// Returns how many characters from `start` go on one line, adding a word at a time; `q` is the
// last place where the line may end. With one pixel per character and a width of 7, "one two
// three" passes at 3 and at 7, fails at 13 and returns 8, the space after "two" included. A break
// character is measured only together with the word after it, so it may hang over the width.
int TextWrapBox::FitLine(const std::u16string& text, int start, int end, int width,
    const std::function<int(int, int)>& measure)
{
    int q = start;
    for (;;) {
        int p = q;
        while (p < end && !IsBreakChar(text[size_t(p)]))
            ++p;
        if (measure(start, p - start) > width) {
            if (q > start)
                return q - start;
            // The first word does not fit: it stays whole, with the breaks that follow it.
            if (p >= end)
                return end - start;
            // At least one character is taken here, as on the other ways out, and WrapText's loop
            // needs that to end. "abcdefgh  ij" in a width of 5 gives a first line of 10, both
            // spaces included.
            int r = p + 1;
            while (r < end && IsBreakChar(text[size_t(r)]))
                ++r;
            return r - start;
        }
        if (p >= end)
            return end - start;
        q = p + 1;
    }
}

std::vector<TextWrapLine> TextWrapBox::WrapText(
    const std::u16string& text, int width, const std::function<int(int, int)>& measure)
{
    std::vector<TextWrapLine> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t paragraphEnd = 0;
        const size_t next = NextParagraph(text, at, paragraphEnd);
        // An empty paragraph still needs a row of its own, so it gets a line of length 0. A break
        // at the very end of the text adds no row: "a\n" is one line.
        if (paragraphEnd == at)
            lines.push_back({ int(at), 0 });
        for (int s = int(at); s < int(paragraphEnd);) {
            const int length = FitLine(text, s, int(paragraphEnd), width, measure);
            lines.push_back({ s, length });
            s += length;
        }
        at = next;
    }
    return lines;
}

void TextWrapBox::OnSize()
{
    m_lines.clear();
    RECT client {};
    GetClientRect(m_window, &client);
    // One font height is kept free, which leaves room for a break character that FitLine lets hang
    // over the width.
    const int width = int(client.right - client.left) - FontPixels();
    if (!m_text.empty()) {
        HDC dc = GetDC(m_window);
        if (dc) {
            HGDIOBJ old = SelectObject(dc, m_font);
            m_lines = WrapText(m_text, width,
                [&](int start, int count) { return Extent(dc, m_text, start, count); });
            SelectObject(dc, old);
            ReleaseDC(m_window, dc);
        }
    }
    // Kept as a fraction, because the part of a row left at the bottom decides how the end is
    // shown. A client height of 100 with lines of 16 gives 6.25 visible lines; 20 lines then give
    // a last position of ceil(13.75) = 14.
    m_visible = double(client.bottom - client.top) / m_lineHeight;
    m_partial = std::ceil(m_visible) - std::trunc(m_visible) > 0;
    m_maxPosition = std::max(0, int(std::ceil(double(m_lines.size()) - m_visible)));
    SCROLLINFO info {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    info.nMin = 0;
    info.nMax = m_maxPosition;
    info.nPage = UINT(m_maxPosition / 10);
    info.nPos = m_position;
    SetScrollInfo(m_window, SB_VERT, &info, TRUE);
    InvalidateRect(m_window, nullptr, TRUE);
}

void TextWrapBox::OnVScroll(WORD code, WORD thumb)
{
    // A page is the number of whole lines in view, for example 6 when 6.25 fit.
    const int page = int(std::trunc(m_visible));
    int position = m_position;
    switch (code) {
    case SB_LINEUP:
        position -= 1;
        break;
    case SB_LINEDOWN:
        position += 1;
        break;
    case SB_PAGEUP:
        position -= page;
        break;
    case SB_PAGEDOWN:
        position += page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        position = thumb;
        break;
    default:
        break;
    }
    // The last position is never below 0, so the result lies in 0..m_maxPosition. Codes not
    // handled above leave the position unchanged and end at the test below, without a repaint.
    position = std::min(std::max(position, 0), m_maxPosition);
    if (position == m_position)
        return;
    m_position = position;
    SCROLLINFO info {};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    info.nPos = m_position;
    SetScrollInfo(m_window, SB_VERT, &info, TRUE);
    InvalidateRect(m_window, nullptr, TRUE);
}

void TextWrapBox::OnKeyDown(WPARAM key, LPARAM lParam)
{
    // Only an auto-repeated key pages; a single press acts on its release.
    const bool repeated = LOWORD(lParam) != 0 && (lParam & (1 << 30)) != 0;
    // Bit 30 of lParam tells that the key was already down before this message.
    if (!repeated)
        return;
    if (key == VK_UP)
        OnVScroll(SB_PAGEUP, 0);
    else if (key == VK_DOWN)
        OnVScroll(SB_PAGEDOWN, 0);
}

// No record of paging is kept, so the release that ends a held key moves one line more.
void TextWrapBox::OnKeyUp(WPARAM key)
{
    if (key == VK_UP)
        OnVScroll(SB_LINEUP, 0);
    else if (key == VK_DOWN)
        OnVScroll(SB_LINEDOWN, 0);
}

void TextWrapBox::OnPaint()
{
    PAINTSTRUCT paint {};
    HDC dc = BeginPaint(m_window, &paint);
    if (!dc)
        return;
    RECT client {};
    GetClientRect(m_window, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HGDIOBJ old = SelectObject(dc, m_font);
    int i = m_position;
    int y = client.top;
    if (m_position > 0 && m_position == m_maxPosition && m_partial) {
        i = m_position - 1;
        y = client.bottom - int(std::ceil(m_visible)) * m_lineHeight - client.top;
    }
    const bool rtlUi = IsRtlLanguage(GetUserDefaultUILanguage());
    for (; i >= 0 && i < int(m_lines.size()) && y <= client.bottom; ++i, y += m_lineHeight) {
        const TextWrapLine& line = m_lines[size_t(i)];
        // The loop's own step still moves y, so an empty paragraph shows as a blank row.
        if (line.length == 0)
            continue;
        const char16_t* text = m_text.data() + line.start;
        UINT options = ETO_CLIPPED;
        for (int k = 0; k < line.length; ++k) {
            if (IsRtlChar(text[k])) {
                options |= ETO_RTLREADING;
                // Kept for the lines that follow in this paint, as the handset does.
                SetTextAlign(dc, GetTextAlign(dc) | TA_RTLREADING);
                break;
            }
        }
        int x = client.left;
        // The side a line is set to follows the user's interface language, while its reading order
        // follows the characters found in it.
        if (rtlUi)
            x = client.right - Extent(dc, m_text, line.start, line.length);
        ExtTextOutW(dc, x, y, options, &client, text, UINT(line.length), nullptr);
    }
    SelectObject(dc, old);
    EndPaint(m_window, &paint);
}

void TextWrapBox::OnDestroy()
{
    m_lines.clear();
    m_lineHeight = 1;
    m_visible = 0;
    if (m_font)
        DeleteObject(m_font);
    m_font = nullptr;
    m_position = 0;
    m_maxPosition = 0;
    m_text.clear();
}
