// The "EDIT" control: single-line and multi-line text with a caret and a selection, edited by
// WM_CHAR (printable characters, backspace, Enter in a multi-line edit) and moved by WM_KEYDOWN
// (left, right, up, down, home, end, delete; shift extends the selection), by the pen, and by
// EM_ messages. Notifications go to the parent: EN_SETFOCUS, EN_KILLFOCUS, EN_UPDATE and
// EN_CHANGE after each change (WM_SETTEXT too), EN_MAXTEXT when typed or replaced text did not
// fit the limit or, without ES_AUTOHSCROLL / ES_AUTOVSCROLL, the control.
//
// A multi-line edit's text keeps its line breaks as typed ("\r\n" for Enter); without
// ES_AUTOHSCROLL its lines also wrap at words to the client width, as EM_GETLINECOUNT and
// EM_LINEINDEX count them. The limit counts UTF-16 units; WM_SETTEXT is not held to it.
// ES_PASSWORD paints every character as the password character ('*'); WM_GETTEXT gives the real
// text. ES_UPPERCASE, ES_LOWERCASE, ES_NUMBER and ES_READONLY are read at each character, so
// that a style set later with SetWindowLongW counts.
#include "platform/ui/ControlBase.h"

#include "platform/ui/Dialogs.h"
#include "platform/win/Text.h"

#include <algorithm>

namespace platform::ui {

namespace {

// Keeps one UTF-16 string with an anchor and a caret index into it, and derives lines, pixel
// positions and scroll offsets from them. Typing, deleting and EM_REPLACESEL meet in
// ReplaceSelection, which applies the limits, stores the text, moves the caret, scrolls and then
// notifies; WM_SETTEXT goes through SetText instead. Caret keys and the pen end in MoveCaret.
// Lines caches the result of LayOut, so code that changes the text, the font or the tab stops must
// raise m_textVersion. Painting, hit testing and scrolling all measure with CharacterEdges, so
// that they agree on where a character lies.
constexpr int kMarginX = 2;
constexpr int kMarginY = 1;
constexpr char16_t kDefaultPasswordChar = u'*';

// One displayed line. In "ab\r\ncd" the lines are {0, 2} and {4, 2}: the break lies between them
// and belongs to neither. At a word wrap nothing lies between, and the spaces at the wrap count in
// the upper line's length.
struct Line {
    std::size_t start; // index of its first character
    std::size_t length; // without the line break
};

class EditControl : public Control {
public:
    explicit EditControl(HWND hwnd)
        : Control(hwnd, ControlKind::Edit)
    {
    }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Snapshot(ControlSnapshot& snapshot) const override;

private:
    bool Multiline() const { return (Style() & ES_MULTILINE) != 0; }
    bool ReadOnly() const { return (Style() & ES_READONLY) != 0; }
    // The anchor stays where the selection began while the caret moves, so either may be the
    // smaller.
    std::size_t SelectionStart() const { return std::min(m_anchor, m_caret); }
    std::size_t SelectionEnd() const { return std::max(m_anchor, m_caret); }
    std::u16string Shown() const;
    // Lines end at line breaks and, in a multi-line edit without ES_AUTOHSCROLL, where the
    // next word would pass the client width.
    std::vector<Line> LayOut(const std::u16string& text) const;
    const std::vector<Line>& Lines() const;
    std::size_t LineOf(std::size_t index) const;
    int LineHeight() const;
    int VisibleLines() const;
    std::vector<int> TabStopPixels() const;

    void OnCreate(const CREATESTRUCTW* create);
    void OnChar(char16_t character);
    bool OnKeyDown(UINT key);
    void OnPen(POINT point, bool extend);
    // Replaces the selection as the user would: held to the limit and the control's room.
    void ReplaceSelection(std::u16string text, bool user);
    void SetText(const std::u16string& text);
    void DeleteSelectionOrOne(bool forward);
    void MoveCaret(std::size_t to, bool extend);
    void Changed();
    bool Fits(const std::u16string& text) const;
    void ScrollToCaret();
    void UpdateScrollBar();
    std::size_t IndexAtPoint(POINT point) const;
    void Paint();
    void PaintLine(
        HDC dc, const std::u16string& shown, const Line& line, int y, const RECT& client);
    LRESULT GetSel(WPARAM wParam, LPARAM lParam) const;
    void SetSel(LONG_PTR start, LONG_PTR end);
    LRESULT DialogCode(LPARAM lParam) const;

    std::u16string m_text;
    // Anchor and caret are indexes into m_text, from 0 to its size; equal values mean that nothing
    // is selected.
    std::size_t m_anchor = 0;
    std::size_t m_caret = 0;
    UINT m_limit = kEditDefaultLimit;
    std::vector<int> m_tabStops; // dialog template units
    LPARAM m_inputMode = 0;
    // Tells a mode of 0 that was set from no mode set at all.
    bool m_inputModeSet = false;
    char16_t m_passwordChar = 0;
    bool m_modified = false;
    bool m_focused = false;
    bool m_penDown = false;
    // Counts displayed lines, wrapped ones included, not line breaks.
    std::size_t m_firstLine = 0;
    // Pixels by which the text is shifted left; ScrollToCaret puts it back to 0 without
    // ES_AUTOHSCROLL.
    int m_scrollX = 0;
    // the lines of the text, kept until the text, the width, the style or the font change
    struct LayoutKey {
        // Starts at 0 while m_textVersion starts at 1, so the first call of Lines lays the text
        // out.
        unsigned version = 0;
        LONG width = -1;
        DWORD style = 0;
        bool operator==(const LayoutKey&) const = default;
    };
    unsigned m_textVersion = 1;
    // Mutable, so that const methods such as LineOf can refresh the cache through Lines.
    mutable LayoutKey m_linesKey;
    mutable std::vector<Line> m_lines;
};

std::u16string EditControl::Shown() const
{
    // Has as many characters as m_text, so line starts, caret and selection index both strings
    // alike. A multi-line edit shows its real text even with a password character set.
    if (m_passwordChar && !Multiline())
        return std::u16string(m_text.size(), m_passwordChar);
    return m_text;
}

// Gives at least one line, even for empty text; LineOf and IndexAtPoint rely on that when they
// take size() - 1.
std::vector<Line> EditControl::LayOut(const std::u16string& text) const
{
    std::vector<Line> lines;
    if (!Multiline()) {
        lines.push_back({ 0, text.size() });
        return lines;
    }
    const bool wrap = !(Style() & ES_AUTOHSCROLL);
    RECT client {};
    GetClientRect(m_hwnd, &client);
    const int width = std::max<int>(1, client.right - 2 * kMarginX);
    MeasureScope measure(Font());
    const std::vector<int> tabs = TabStopPixels();
    auto addLine = [&](std::size_t start, std::size_t length) {
        // Nothing to wrap, or no device context to measure with: the stretch stays one line.
        if (!wrap || length == 0 || !measure.Dc()) {
            lines.push_back({ start, length });
            return;
        }
        const std::u16string part = text.substr(start, length);
        // One entry more than part has characters, so edges[b] - edges[a] is the width of the
        // characters from a up to, not including, b.
        const std::vector<int> edges = CharacterEdges(measure.Dc(), part, tabs);
        std::size_t from = 0;
        // With 10-pixel characters and a width of 50, "ab cdefg" first fits up to to = 5; 'e' is
        // no space, so the break goes after the space at 2, giving {0, 3} and then {3, 5}. In
        // "hello world" the space at 5 hangs over the edge, giving {0, 6} and {6, 5}.
        while (from < length) {
            std::size_t to = from;
            while (to < length && edges[to + 1] - edges[from] <= width)
                ++to;
            if (to >= length) {
                lines.push_back({ start + from, length - from });
                return;
            }
            // after the last space that fits; spaces at the edge hang on; a word too long for
            // a line of its own breaks where it must
            std::size_t next = to;
            while (next < length && part[next] == u' ')
                ++next;
            if (next == to) {
                const std::size_t space
                    = to > from ? part.rfind(u' ', to - 1) : std::u16string::npos;
                // A space before from belongs to a line already made, and breaking there would go
                // backwards. from + 1 puts at least one character on the line; without it a
                // character wider than the control would keep the loop running for ever.
                next = space != std::u16string::npos && space >= from ? space + 1
                                                                      : std::max(to, from + 1);
            }
            lines.push_back({ start + from, next - from });
            from = next;
        }
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n')
            continue;
        // The '\r' of a "\r\n" is left out of the length; a '\n' alone ends a line too, a '\r'
        // alone does not.
        const std::size_t end = (i > start && text[i - 1] == u'\r') ? i - 1 : i;
        addLine(start, end - start);
        start = i + 1;
    }
    // Empty text and text ending in a break get an empty last line for the caret: "ab\r\n" gives
    // {0, 2} and {4, 0}.
    if (start == text.size())
        lines.push_back({ start, 0 });
    else
        addLine(start, text.size() - start);
    return lines;
}

const std::vector<Line>& EditControl::Lines() const
{
    RECT client {};
    GetClientRect(m_hwnd, &client);
    // The font and the tab stops are not in the key; their messages raise m_textVersion instead.
    const LayoutKey key { m_textVersion, client.right, Style() & (ES_MULTILINE | ES_AUTOHSCROLL) };
    if (!(key == m_linesKey) || m_lines.empty()) {
        m_lines = LayOut(m_text);
        m_linesKey = key;
    }
    return m_lines;
}

std::size_t EditControl::LineOf(std::size_t index) const
{
    std::vector<Line> lines = Lines();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (index < lines[i + 1].start)
            return i;
    return lines.size() - 1;
}

int EditControl::LineHeight() const
{
    TEXTMETRICW metrics = FontMetrics();
    // At least 1, since VisibleLines and IndexAtPoint divide by it.
    return std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
}

int EditControl::VisibleLines() const
{
    RECT client {};
    GetClientRect(m_hwnd, &client);
    // Counts whole lines, and at least one: 50 pixels with 15-pixel lines give (50 - 2) / 15 = 3.
    return std::max(1, static_cast<int>(client.bottom - client.top - 2 * kMarginY) / LineHeight());
}

std::vector<int> EditControl::TabStopPixels() const
{
    // dialog template units: a quarter of the average character width each
    TEXTMETRICW metrics = FontMetrics();
    // With an average width of 8, a stop at 16 units is 16 * 8 / 4 = 32 pixels; when no stops are
    // set, one at 32 units, or eight average characters, is used.
    const int average = std::max<int>(1, metrics.tmAveCharWidth);
    std::vector<int> pixels;
    for (int stop : m_tabStops)
        pixels.push_back(std::max(1, stop * average / 4));
    if (pixels.empty())
        pixels.push_back(32 * average / 4);
    return pixels;
}

void EditControl::OnCreate(const CREATESTRUCTW* create)
{
    // ES_PASSWORD is looked at here alone; afterwards EM_SETPASSWORDCHAR changes the character.
    if (Style() & ES_PASSWORD)
        m_passwordChar = kDefaultPasswordChar;
    // lpszName may hold a resource number in place of a pointer, which must not be read as a
    // string. The text is stored directly, so creation sends no EN_CHANGE and the limit does not
    // apply.
    if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName))
        m_text = create->lpszName;
    ++m_textVersion;
    UpdateScrollBar();
}

bool EditControl::Fits(const std::u16string& text) const
{
    RECT client {};
    GetClientRect(m_hwnd, &client);
    DWORD style = Style();
    MeasureScope measure(Font());
    if (!measure.Dc())
        return true;
    if (!Multiline()) {
        if (style & ES_AUTOHSCROLL)
            return true;
        // Measures what will be painted, since the password character can differ in width from the
        // real ones.
        std::u16string shown = m_passwordChar ? std::u16string(text.size(), m_passwordChar) : text;
        return CharacterEdges(measure.Dc(), shown, {}).back() <= client.right - 2 * kMarginX;
    }
    if (style & ES_AUTOVSCROLL)
        return true;
    // Lays out the text being tried, not m_text, so the cache behind Lines is left alone.
    return LayOut(text).size() <= static_cast<std::size_t>(VisibleLines());
}

void EditControl::Changed()
{
    // Set before both notifications, so a parent that asks EM_GETMODIFY in either handler gets
    // TRUE.
    m_modified = true;
    SendCommand(EN_UPDATE);
    Redraw();
    SendCommand(EN_CHANGE);
}

void EditControl::ReplaceSelection(std::u16string text, bool user)
{
    const std::size_t start = SelectionStart();
    const std::size_t end = SelectionEnd();
    // The length that stays without the selection: with 10 characters, 2 of them selected, and a
    // limit of 9, kept is 8 and "abc" is cut to "a".
    const std::size_t kept = m_text.size() - (end - start);
    bool cut = false;
    if (user && kept + text.size() > m_limit) {
        // WM_SETTEXT may have left more text than the limit allows; the unsigned m_limit - kept
        // would then wrap round, hence the test first.
        text.resize(kept >= m_limit ? 0 : m_limit - kept);
        cut = true;
    }
    std::u16string next = m_text;
    next.replace(start, end - start, text);
    if (user && !Fits(next)) {
        // the control has no room: nothing of the new text goes in
        text.clear();
        next = m_text;
        // The selected text is still removed, as if it had been replaced by nothing.
        next.erase(start, end - start);
        cut = true;
    }
    // Typing a character over the same one selected is no change: m_modified stays and no
    // EN_CHANGE goes out, but the selection is gone, so a redraw is needed all the same.
    const bool same = next == m_text;
    m_text = std::move(next);
    // The new version and the caret must be in place before ScrollToCaret, which would otherwise
    // look up an old position in the lines of the old text.
    ++m_textVersion;
    m_anchor = m_caret = start + text.size();
    ScrollToCaret();
    UpdateScrollBar();
    if (!same)
        Changed();
    else
        Redraw();
    if (cut)
        SendCommand(EN_MAXTEXT);
}

void EditControl::SetText(const std::u16string& text)
{
    m_text = text;
    ++m_textVersion;
    // The old positions may lie past the end of the new text, so caret, selection and scrolling go
    // back to the start.
    m_anchor = m_caret = 0;
    m_firstLine = 0;
    m_scrollX = 0;
    UpdateScrollBar();
    SendCommand(EN_UPDATE);
    Redraw();
    // Cleared before EN_CHANGE, so a parent that asks EM_GETMODIFY there gets FALSE for text set
    // by the program.
    m_modified = false;
    SendCommand(EN_CHANGE);
}

void EditControl::DeleteSelectionOrOne(bool forward)
{
    // Without a selection, the character to delete is selected first, and ReplaceSelection then
    // removes either in the same way. At the ends of the text there is nothing to take, and no
    // notification goes out.
    if (m_anchor == m_caret) {
        if (forward) {
            if (m_caret >= m_text.size())
                return;
            std::size_t end = m_caret + 1;
            if (m_text[m_caret] == u'\r' && end < m_text.size() && m_text[end] == u'\n')
                ++end; // a line break goes as one
            m_anchor = end;
        } else {
            if (m_caret == 0)
                return;
            std::size_t start = m_caret - 1;
            if (m_text[start] == u'\n' && start > 0 && m_text[start - 1] == u'\r')
                --start;
            m_anchor = start;
        }
    }
    ReplaceSelection(u"", true);
}

void EditControl::OnChar(char16_t character)
{
    // Stops backspace as well; Delete and WM_CLEAR make this test for themselves.
    if (ReadOnly())
        return;
    const DWORD style = Style();
    switch (character) {
    case u'\b':
        DeleteSelectionOrOne(false);
        return;
    case u'\r':
    case u'\n':
        if (Multiline())
            ReplaceSelection(u"\r\n", true);
        return;
    case u'\t':
        if (Multiline())
            ReplaceSelection(u"\t", true);
        return;
    default:
        break;
    }
    if (character < 0x20 || character == 0x7F)
        return; // control characters and the keypad's escape edit nothing
    // Backspace, Enter and tab were dealt with above, so ES_NUMBER does not stop them.
    if ((style & ES_NUMBER) && !(character >= u'0' && character <= u'9'))
        return;
    if (style & ES_UPPERCASE)
        character = platform::win::ToUpper(character);
    else if (style & ES_LOWERCASE)
        character = platform::win::ToLower(character);
    ReplaceSelection(std::u16string(1, character), true);
}

void EditControl::MoveCaret(std::size_t to, bool extend)
{
    to = std::min(to, m_text.size());
    m_caret = to;
    // An anchor left behind is what makes or extends the selection.
    if (!extend)
        m_anchor = to;
    ScrollToCaret();
    UpdateScrollBar();
    Redraw();
}

bool EditControl::OnKeyDown(UINT key)
{
    // True means that the key has been used up, so the caret must not move as well.
    if (ForwardKeyToUpDown(m_hwnd, key))
        return true;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const std::vector<Line> lines = Lines();
    const std::size_t line = LineOf(m_caret);
    // From 3 in "a\r\nb" this gives 1, and stepForward gives 3 from 1, so the arrow keys do not
    // stop between '\r' and '\n'.
    auto stepBack = [&](std::size_t at) {
        if (at == 0)
            return at;
        --at;
        if (at > 0 && m_text[at] == u'\n' && m_text[at - 1] == u'\r')
            --at;
        return at;
    };
    auto stepForward = [&](std::size_t at) {
        if (at >= m_text.size())
            return at;
        if (m_text[at] == u'\r' && at + 1 < m_text.size() && m_text[at + 1] == u'\n')
            return at + 2;
        return at + 1;
    };
    auto toLine = [&](std::size_t target) {
        // The column counts characters, not pixels, and is cut to the target line: from column 7
        // to a line of 3 characters the caret lands at its end.
        std::size_t column = std::min(m_caret - lines[line].start, lines[target].length);
        return lines[target].start + column;
    };
    switch (key) {
    case VK_LEFT:
        // With a selection and no shift, the arrow drops the selection and goes to its edge
        // instead of stepping on from the caret.
        MoveCaret(!shift && m_anchor != m_caret ? SelectionStart() : stepBack(m_caret), shift);
        return true;
    case VK_RIGHT:
        MoveCaret(!shift && m_anchor != m_caret ? SelectionEnd() : stepForward(m_caret), shift);
        return true;
    case VK_UP:
        if (!Multiline())
            return OnKeyDown(VK_LEFT);
        // On the first line the caret stays, but the call still drops the selection when shift is
        // up.
        MoveCaret(line == 0 ? m_caret : toLine(line - 1), shift);
        return true;
    case VK_DOWN:
        if (!Multiline())
            return OnKeyDown(VK_RIGHT);
        MoveCaret(line + 1 >= lines.size() ? m_caret : toLine(line + 1), shift);
        return true;
    case VK_HOME:
        MoveCaret(lines[line].start, shift);
        return true;
    case VK_END:
        MoveCaret(lines[line].start + lines[line].length, shift);
        return true;
    case VK_DELETE:
        if (!ReadOnly())
            DeleteSelectionOrOne(true);
        return true;
    default:
        return false;
    }
}

std::size_t EditControl::IndexAtPoint(POINT point) const
{
    std::vector<Line> lines = Lines();
    std::size_t line = 0;
    if (Multiline()) {
        int row = (point.y - kMarginY) / LineHeight();
        // A point above the text counts as the first visible row, one below the last line as the
        // last line.
        line = std::min<std::size_t>(
            m_firstLine + static_cast<std::size_t>(std::max(row, 0)), lines.size() - 1);
    }
    MeasureScope measure(Font());
    if (!measure.Dc())
        return lines[line].start;
    std::u16string shown = Shown().substr(lines[line].start, lines[line].length);
    std::vector<int> edges
        = CharacterEdges(measure.Dc(), shown, Multiline() ? TabStopPixels() : std::vector<int> {});
    // Undoes the margin and shift that PaintLine adds, as edges count from the start of the line.
    const int x = point.x - kMarginX + m_scrollX;
    std::size_t best = 0;
    // Takes the nearest edge, so a tap on the right half of a character puts the caret after it:
    // with edges 0, 10, 20 and x = 16, best is 2.
    for (std::size_t i = 0; i < edges.size(); ++i)
        if (std::abs(edges[i] - x) < std::abs(edges[best] - x))
            best = i;
    return lines[line].start + best;
}

void EditControl::OnPen(POINT point, bool extend) { MoveCaret(IndexAtPoint(point), extend); }

void EditControl::ScrollToCaret()
{
    std::vector<Line> lines = Lines();
    const std::size_t line = LineOf(m_caret);
    if (Multiline()) {
        const auto rows = static_cast<std::size_t>(VisibleLines());
        if (line < m_firstLine)
            m_firstLine = line;
        else if (line >= m_firstLine + rows)
            m_firstLine = line - rows + 1;
    }
    if (!(Style() & ES_AUTOHSCROLL)) {
        m_scrollX = 0;
        return;
    }
    RECT client {};
    GetClientRect(m_hwnd, &client);
    const int width = std::max<int>(1, client.right - client.left - 2 * kMarginX);
    MeasureScope measure(Font());
    if (!measure.Dc())
        return;
    std::u16string shown = Shown().substr(lines[line].start, lines[line].length);
    std::vector<int> edges
        = CharacterEdges(measure.Dc(), shown, Multiline() ? TabStopPixels() : std::vector<int> {});
    const int x = edges[m_caret - lines[line].start];
    // Past the right edge, the caret is put at that edge. Past the left one, a third of the width
    // is kept before it so that some text shows: with width 90, x = 40 and m_scrollX 60, the new
    // shift is 40 - 30 = 10.
    if (x - m_scrollX > width)
        m_scrollX = x - width;
    else if (x < m_scrollX)
        m_scrollX = std::max(0, x - width / 3);
}

void EditControl::UpdateScrollBar()
{
    if (!Multiline() || !(Style() & WS_VSCROLL))
        return;
    // The position is m_firstLine, so callers settle that first, then call this.
    SCROLLINFO info { sizeof(SCROLLINFO), SIF_ALL, 0, static_cast<int>(Lines().size()) - 1,
        static_cast<UINT>(VisibleLines()), static_cast<int>(m_firstLine), 0 };
    SetScrollInfo(m_hwnd, SB_VERT, &info, TRUE);
}

LRESULT EditControl::GetSel(WPARAM wParam, LPARAM lParam) const
{
    const auto start = static_cast<DWORD>(SelectionStart());
    const auto end = static_cast<DWORD>(SelectionEnd());
    if (auto* out = reinterpret_cast<DWORD*>(wParam))
        *out = start;
    if (auto* out = reinterpret_cast<DWORD*>(lParam))
        *out = end;
    // The 16-bit halves of the result cannot carry larger positions; the pointers, where given,
    // have received the full values.
    if (start > 0xFFFF || end > 0xFFFF)
        return -1;
    return static_cast<LRESULT>(MAKELONG(start, end));
}

void EditControl::SetSel(LONG_PTR start, LONG_PTR end)
{
    const auto length = static_cast<LONG_PTR>(m_text.size());
    if (start == -1) {
        m_anchor = m_caret; // no selection; the caret stays
    } else {
        // 0 and -1 select the whole text. end may be less than start, since SelectionStart and
        // SelectionEnd sort the two. Nothing scrolls here; EM_SCROLLCARET does that.
        if (end < 0 || end > length)
            end = length;
        start = std::clamp<LONG_PTR>(start, 0, length);
        m_anchor = static_cast<std::size_t>(start);
        m_caret = static_cast<std::size_t>(end);
    }
    Redraw();
}

LRESULT EditControl::DialogCode(LPARAM lParam) const
{
    LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    // Claims Enter when ES_WANTRETURN is set; without that the dialog manager uses it for the
    // default button. msg is null when the code is asked for without a message at hand.
    if (Multiline() && msg && msg->message == WM_KEYDOWN) {
        if (msg->wParam == VK_RETURN && (Style() & ES_WANTRETURN))
            code |= DLGC_WANTALLKEYS;
    }
    return code;
}

void EditControl::PaintLine(
    HDC dc, const std::u16string& shown, const Line& line, int y, const RECT& client)
{
    std::u16string text = shown.substr(line.start, line.length);
    std::vector<int> edges
        = CharacterEdges(dc, text, Multiline() ? TabStopPixels() : std::vector<int> {});
    int x = kMarginX - m_scrollX;
    // Alignment applies where the text does not scroll sideways. Centred, 40 pixels of text in a
    // width of 100 start at 2 + 30 = 32.
    if (!Multiline() && !(Style() & ES_AUTOHSCROLL)) {
        const int width = client.right - 2 * kMarginX;
        if (Style() & ES_CENTER)
            x = kMarginX + (width - edges.back()) / 2;
        else if (Style() & ES_RIGHT)
            x = kMarginX + width - edges.back();
    }
    RECT clip { client.left + kMarginX, y, client.right - kMarginX, y + LineHeight() };
    IntersectRect(&clip, &clip, &client);
    const COLORREF textColor
        = GetSysColor(IsWindowEnabled(m_hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    DrawEdges(dc, text, edges, x, y, clip, textColor);
    // the selection, shown while the control has the focus (or always with ES_NOHIDESEL)
    const std::size_t from
        = std::clamp(SelectionStart(), line.start, line.start + line.length) - line.start;
    // Cuts the selection to this line: for the line {10, 5} and a selection from 12 to 30, from is
    // 2 and to is 5. A line outside the selection gets from == to and no band.
    const std::size_t to
        = std::clamp(SelectionEnd(), line.start, line.start + line.length) - line.start;
    if ((m_focused || (Style() & ES_NOHIDESEL)) && from < to) {
        RECT band { x + edges[from], y, x + edges[to], y + LineHeight() };
        IntersectRect(&band, &band, &clip);
        FillWithColor(dc, band, COLOR_HIGHLIGHT);
        std::u16string selected = text.substr(from, to - from);
        // The selected characters need one edge more than their number, and the edges are then
        // shifted to start at 0, because the x passed to DrawEdges already includes edges[from].
        std::vector<int> part(edges.begin() + static_cast<std::ptrdiff_t>(from),
            edges.begin() + static_cast<std::ptrdiff_t>(to) + 1);
        for (int& edge : part)
            edge -= edges[from];
        DrawEdges(dc, selected, part, x + edges[from], y, band, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    if (m_focused && m_caret >= line.start && m_caret <= line.start + line.length) {
        const int caretX = x + edges[m_caret - line.start];
        RECT caret { caretX, y, caretX + 1, y + LineHeight() };
        // Cut to the client area, not to clip, so that a caret after a line that fills the width
        // still shows in the margin.
        IntersectRect(&caret, &caret, &client);
        FillWithColor(dc, caret, COLOR_WINDOWTEXT);
    }
}

void EditControl::Paint()
{
    PaintScope paint(m_hwnd, Font());
    HDC dc = paint.Dc();
    if (!dc)
        return;
    const RECT& client = paint.Client();
    FillWithColor(dc, client, COLOR_WINDOW);
    const std::u16string shown = Shown();
    const std::vector<Line> lines = Lines();
    int y = kMarginY;
    // Also paints a line that is partly cut off at the bottom, though VisibleLines does not count
    // it.
    for (std::size_t i = m_firstLine; i < lines.size() && y < client.bottom; ++i, y += LineHeight())
        PaintLine(dc, shown, lines[i], y, client);
}

LRESULT EditControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate(reinterpret_cast<const CREATESTRUCTW*>(lParam));
        return 0;
    case WM_NCDESTROY:
        ForgetWindowScrollBars(m_hwnd);
        return Default(message, wParam, lParam);
    case WM_SETTEXT:
        SetText(TextAt(lParam));
        return TRUE;
    case WM_GETTEXT:
        return CopyOut(m_text, reinterpret_cast<LPWSTR>(lParam), static_cast<std::size_t>(wParam));
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(m_text.size());
    case WM_CHAR:
        OnChar(static_cast<char16_t>(wParam));
        return 0;
    case WM_KEYDOWN:
        return OnKeyDown(static_cast<UINT>(wParam)) ? 0 : Default(message, wParam, lParam);
    case WM_LBUTTONDOWN:
        TakeFocusOnTap();
        SetCapture(m_hwnd);
        m_penDown = true;
        // With shift, the selection extends from the old anchor; without it, the tap sets the
        // anchor for the moves that follow.
        OnPen({ GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) }, (wParam & MK_SHIFT) != 0);
        return 0;
    case WM_MOUSEMOVE:
        if (m_penDown)
            OnPen({ GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) }, true);
        return 0;
    case WM_LBUTTONUP:
        if (m_penDown && GetCapture() == m_hwnd)
            ReleaseCapture();
        m_penDown = false;
        return 0;
    case WM_SETFOCUS:
        m_focused = true;
        Redraw();
        SendCommand(EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        m_focused = false;
        Redraw();
        SendCommand(EN_KILLFOCUS);
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_SETFONT:
        ++m_textVersion; // the lines break elsewhere
        return Control::OnMessage(message, wParam, lParam);
    case WM_SIZE:
        // A new width can wrap the lines elsewhere and a new height changes the rows, so both
        // scroll positions are worked out again.
        ScrollToCaret();
        UpdateScrollBar();
        return Default(message, wParam, lParam);
    case WM_GETDLGCODE:
        return DialogCode(lParam);
    case WM_CLEAR:
        // Without a selection nothing happens, whereas the Delete key takes the next character.
        if (!ReadOnly() && m_anchor != m_caret)
            ReplaceSelection(u"", true);
        return 0;
    case EM_GETSEL:
        return GetSel(wParam, lParam);
    case EM_SETSEL:
        SetSel(static_cast<LONG_PTR>(wParam), lParam);
        return 0;
    case EM_REPLACESEL:
        // ES_READONLY is not looked at: a program can replace text that the user cannot.
        ReplaceSelection(TextAt(lParam), true);
        return 0;
    case EM_LIMITTEXT:
        m_limit = wParam == 0 || wParam > kEditMaxLimit ? kEditMaxLimit : static_cast<UINT>(wParam);
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(m_limit);
    case EM_SCROLLCARET:
        ScrollToCaret();
        UpdateScrollBar();
        Redraw();
        return TRUE;
    case EM_SETTABSTOPS: {
        const auto* stops = reinterpret_cast<const int*>(lParam);
        if (wParam > 0 && !stops)
            return FALSE;
        // A count of 0 empties the list and brings back the default spacing of TabStopPixels.
        m_tabStops.assign(stops, stops + wParam);
        ++m_textVersion;
        Redraw();
        return TRUE;
    }
    case EM_SETINPUTMODE:
        m_inputMode = lParam;
        m_inputModeSet = true;
        return TRUE;
    case EM_GETINPUTMODE:
        return m_inputMode;
    case EM_SETREADONLY: {
        DWORD style = Style();
        // The style bit is the one record of this state; ReadOnly looks it up each time.
        SetWindowLongW(m_hwnd, GWL_STYLE,
            static_cast<LONG>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
        Redraw();
        return TRUE;
    }
    case EM_SETPASSWORDCHAR:
        m_passwordChar = static_cast<char16_t>(wParam);
        Redraw();
        return 0;
    case EM_GETPASSWORDCHAR:
        return m_passwordChar;
    case EM_GETMODIFY:
        return m_modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        m_modified = wParam != 0;
        return 0;
    case EM_CANUNDO:
        return FALSE;
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(Lines().size());
    case EM_LINEINDEX: {
        std::vector<Line> lines = Lines();
        const std::size_t line = static_cast<LONG_PTR>(wParam) < 0 ? LineOf(m_caret) : wParam;
        return line < lines.size() ? static_cast<LRESULT>(lines[line].start) : -1;
    }
    case EM_LINEFROMCHAR:
        return static_cast<LRESULT>(LineOf(static_cast<LONG_PTR>(wParam) < 0
                ? SelectionStart()
                : std::min<std::size_t>(wParam, m_text.size())));
    case EM_LINELENGTH: {
        std::vector<Line> lines = Lines();
        // wParam is a character index, not a line number; a negative one means the caret, and one
        // past the end is brought back to the end.
        const std::size_t index = static_cast<LONG_PTR>(wParam) < 0
            ? m_caret
            : std::min<std::size_t>(wParam, m_text.size());
        return static_cast<LRESULT>(lines[LineOf(index)].length);
    }
    case EM_GETLINE: {
        std::vector<Line> lines = Lines();
        auto* buffer = reinterpret_cast<char16_t*>(lParam);
        if (wParam >= lines.size() || !buffer)
            return 0;
        const std::size_t room = static_cast<WORD>(buffer[0]); // the first word holds the size
        const std::size_t n = std::min(room, lines[wParam].length);
        std::copy_n(m_text.begin() + static_cast<std::ptrdiff_t>(lines[wParam].start), n, buffer);
        return static_cast<LRESULT>(n); // not terminated, as on the handset
    }
    case EM_GETFIRSTVISIBLELINE:
        return static_cast<LRESULT>(m_firstLine);
    case EM_LINESCROLL: {
        if (!Multiline())
            return FALSE;
        const auto last = static_cast<LONG_PTR>(Lines().size()) - 1;
        m_firstLine = static_cast<std::size_t>(
            std::clamp<LONG_PTR>(static_cast<LONG_PTR>(m_firstLine) + lParam, 0, last));
        UpdateScrollBar();
        Redraw();
        return TRUE;
    }
    default:
        return Control::OnMessage(message, wParam, lParam);
    }
}

void EditControl::Snapshot(ControlSnapshot& snapshot) const
{
    Control::Snapshot(snapshot);
    snapshot.text = m_text;
    // Differs from text when a single-line edit has a password character.
    snapshot.shownText = Shown();
    snapshot.selectionStart = static_cast<DWORD>(SelectionStart());
    snapshot.selectionEnd = static_cast<DWORD>(SelectionEnd());
    snapshot.limit = m_limit;
    snapshot.readOnly = ReadOnly();
    snapshot.modified = m_modified;
    snapshot.lineCount = static_cast<int>(Lines().size());
    snapshot.firstVisibleLine = static_cast<int>(m_firstLine);
    snapshot.scrollColumn = m_scrollX;
    snapshot.tabStops = m_tabStops;
    snapshot.inputMode = m_inputMode;
    snapshot.inputModeSet = m_inputModeSet;
    snapshot.passwordChar = m_passwordChar;
}

} // namespace

void RegisterEditClass()
{
    RegisterControlClass(WC_EDIT, ControlProc<EditControl>, CS_DBLCLKS, COLOR_WINDOW);
}

} // namespace platform::ui
