// The word-wrapping text view, window class "DOIView": a read-only text of any length wrapped at
// word ends to the window's width in the point size of "AMS_Font_Size", scrolled by its own
// vertical scroll bar, by the stylus or by the up and down keys, right-to-left lines read
// right to left. The message box's body, and the manager's progress screen. The view and its
// records belong to the thread that owns its window.
#pragma once

#include "platform/gdi/FontTypes.h"
#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <functional>
#include <string>
#include <vector>

inline LPCWSTR const kTextWrapBoxClass = u"DOIView";

struct TextWrapLine {
    int start; // in the text, UTF-16 units
    int length; // 0 for an empty paragraph
    bool operator==(const TextWrapLine&) const = default;
};

class TextWrapBox {
public:
    // Registers "DOIView" once per process; later calls return the first atom.
    static ATOM RegisterClass(HINSTANCE instance);
    static LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The view's record, null for a window that is not a live view.
    static const TextWrapBox* Find(HWND window);

    // Whether a line may end after `c`, and whether `c` reads right to left.
    static bool IsBreakChar(char16_t c);
    static bool IsRtlChar(char16_t c);
    // The lines of `text` in `width` pixels, `measure` giving the width of a run (start, count).
    static std::vector<TextWrapLine> WrapText(
        const std::u16string& text, int width, const std::function<int(int, int)>& measure);

    const std::vector<TextWrapLine>& Lines() const { return m_lines; }
    int LineHeight() const { return m_lineHeight; }
    double VisibleLines() const { return m_visible; }
    int MaxPosition() const { return m_maxPosition; }
    int Position() const { return m_position; }
    bool Partial() const { return m_partial; }
    HFONT Font() const { return m_font; }
    const std::u16string& Text() const { return m_text; }

private:
    static size_t NextParagraph(const std::u16string& text, size_t from, size_t& paragraphEnd);
    static int FitLine(const std::u16string& text, int start, int end, int width,
        const std::function<int(int, int)>& measure);

    void OnCreate();
    void OnSetText(const char16_t* text);
    void OnSize();
    void OnVScroll(WORD code, WORD thumb);
    void OnKeyDown(WPARAM key, LPARAM lParam);
    void OnKeyUp(WPARAM key);
    void OnPaint();
    void OnDestroy();
    int FontPixels() const;

    std::vector<TextWrapLine> m_lines;
    int m_lineHeight = 1;
    int m_widestChar = 1;
    double m_visible = 0;
    int m_maxPosition = 0;
    bool m_partial = false;
    int m_position = 0;
    HFONT m_font = nullptr;
    int m_pointSize = 12;
    std::u16string m_text;
    HWND m_window = nullptr;
};
