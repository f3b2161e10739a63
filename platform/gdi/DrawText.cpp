// DrawTextW: lines from line breaks and, with DT_WORDBREAK, from blanks where a line would pass
// the rectangle's width (a word wider than the rectangle stands alone on its line, or with
// DT_EDITCONTROL breaks where it reaches the width, as an edit control's text does); each line
// aligned in the rectangle and clipped to it unless DT_NOCLIP.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/TextRun.h"
#include "platform/win/Edge.h"

using namespace platform::gdi;

namespace {

// Lays out and draws a block of text in a rectangle, or measures it. DrawTextW first lets Prepared
// settle prefixes and tabs, then SplitLines cuts the result into lines, handing paragraphs to
// WrapParagraph when wrapping is asked for. EndWithEllipsis may shorten those lines before they
// are measured or drawn. Width and the drawing loop both go through LayOut with the same face, so
// wrapping, measuring and alignment agree on a line's width.
std::u16string Prepared(const char16_t* text, int count, UINT format)
{
    std::u16string out;
    for (int i = 0; i < count; ++i) {
        char16_t c = text[i];
        if (c == u'&' && !(format & DT_NOPREFIX)) {
            // A doubled ampersand leaves one in the text and a single one is dropped: "a&&b&c"
            // becomes "a&bc".
            if (i + 1 < count && text[i + 1] == u'&')
                out += text[++i];
            continue;
        }
        if (c == u'\t' && (format & DT_EXPANDTABS)) {
            // Pads to the next multiple of 8 characters: after 3 characters a tab adds 5 blanks,
            // after 8 it adds 8.
            out.append(8 - out.size() % 8, u' ');
            continue;
        }
        out += c;
    }
    return out;
}

int Width(FontFace& face, std::u16string_view text)
{
    return LayOut(face, text.data(), int(text.size())).width;
}

// Breaks a paragraph into lines no wider than `width`, after blanks (and inside a word wider
// than a line when `breakWords`).
void WrapParagraph(FontFace& face, std::u16string_view paragraph, int width, bool breakWords,
    std::vector<std::u16string>& lines)
{
    // Each pass emits one line and removes at least one character, so the loop ends even when the
    // width is zero or negative.
    while (!paragraph.empty()) {
        std::size_t end = 0, lastFit = 0;
        while (end < paragraph.size()) {
            std::size_t blank = paragraph.find(u' ', end);
            std::size_t wordEnd = blank == std::u16string_view::npos ? paragraph.size() : blank;
            // The first word is accepted without measuring, as lastFit is still 0; a word that is
            // too wide thus gets its own line. At 10 pixels a character and width 50, "aaa bbb"
            // stops here at the second word, since 70 passes 50, and "aaa" becomes the line.
            if (lastFit > 0 && Width(face, paragraph.substr(0, wordEnd)) > width)
                break;
            lastFit = wordEnd;
            end = wordEnd;
            while (end < paragraph.size() && paragraph[end] == u' ')
                ++end;
        }
        // When the whole rest was accepted, its trailing blanks stay in the line; otherwise the
        // line ends at the last word that fitted.
        std::size_t take = std::max(end == paragraph.size() ? end : lastFit, std::size_t(1));
        // Cuts back one character at a time but keeps at least one, however narrow the rectangle.
        while (breakWords && take > 1 && Width(face, paragraph.substr(0, take)) > width)
            --take;
        // Blanks at the break belong to neither line, so the next one starts with a word.
        std::size_t next = take;
        while (next < paragraph.size() && paragraph[next] == u' ')
            ++next;
        lines.emplace_back(paragraph.substr(0, take));
        paragraph.remove_prefix(next);
    }
}

std::vector<std::u16string> SplitLines(
    FontFace& face, const std::u16string& text, UINT format, int width)
{
    std::vector<std::u16string> lines;
    // Line breaks stay in the text as characters here, and DT_WORDBREAK has no effect.
    if (format & DT_SINGLELINE) {
        lines.push_back(text);
        return lines;
    }
    std::size_t start = 0;
    // The test includes start == size so that empty text still gives one empty line.
    while (start <= text.size()) {
        std::size_t brk = text.find_first_of(u"\r\n", start);
        std::size_t end = brk == std::u16string::npos ? text.size() : brk;
        std::u16string_view paragraph(text.data() + start, end - start);
        if ((format & DT_WORDBREAK) && !paragraph.empty())
            WrapParagraph(face, paragraph, width, (format & DT_EDITCONTROL) != 0, lines);
        else
            lines.emplace_back(paragraph);
        if (brk == std::u16string::npos)
            break;
        // A CR LF pair counts as one break; a lone CR or LF also ends a line.
        start
            = brk + (text[brk] == u'\r' && brk + 1 < text.size() && text[brk + 1] == u'\n' ? 2 : 1);
        if (start == text.size())
            break; // a break at the very end makes no empty line
    }
    return lines;
}

// Applied to each line by itself. At 10 pixels a character, dots included, and width 60,
// "abcdefgh" becomes "abc...". If even the dots are too wide they are kept alone.
void EndWithEllipsis(FontFace& face, std::u16string& line, int width)
{
    if (Width(face, line) <= width)
        return;
    while (!line.empty() && Width(face, line + u"...") > width)
        line.pop_back();
    line += u"...";
}

} // namespace

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format)
{
    return platform::win::Guarded(0, [&]() -> int {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return 0;
        // Null text is accepted with a count of 0, which lays out one empty line; a negative count
        // needs text to measure.
        if (!rect || (!text && count != 0)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (count < 0)
            count = int(std::u16string_view(text).size());
        std::shared_ptr<FontFace> face = SelectedFace(*dc);
        const int lineHeight = face->Metrics().tmHeight;
        const int boxWidth = rect->right - rect->left;
        std::vector<std::u16string> lines
            = SplitLines(*face, Prepared(text, count, format), format, boxWidth);
        if (format & DT_END_ELLIPSIS)
            for (std::u16string& line : lines)
                EndWithEllipsis(*face, line, boxWidth);
        const int height = lineHeight * int(lines.size());

        // Changes just the right and bottom edges and draws nothing. Wrapping has already used the
        // rectangle's incoming width.
        if (format & DT_CALCRECT) {
            int widest = 0;
            for (const std::u16string& line : lines)
                widest = std::max(widest, Width(*face, line));
            rect->right = rect->left + widest;
            rect->bottom = rect->top + height;
            return height;
        }

        int y = rect->top;
        // Vertical alignment applies to single-line text alone. A 16-pixel line in a 40-pixel
        // rectangle starts 12 pixels down with DT_VCENTER.
        if (format & DT_SINGLELINE) {
            if (format & DT_VCENTER)
                y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
            else if (format & DT_BOTTOM)
                y = rect->bottom - lineHeight;
        }
        const UINT rtl = (format & DT_RTLREADING) ? ETO_RTLREADING : 0;
        const UINT clip = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
        for (const std::u16string& line : lines) {
            TextRun run = LayOut(*face, line.data(), int(line.size()));
            int x = rect->left;
            if (format & DT_CENTER)
                x = rect->left + (boxWidth - run.width) / 2;
            else if (format & DT_RIGHT)
                x = rect->right - run.width;
            // x and y already hold the alignment, so the run is placed by its top left corner
            // instead of by the DC's textAlign.
            RunPlacement where { x, y, TA_LEFT | TA_TOP, clip | rtl, rect };
            if (!DrawRun(*dc, *face, run, where))
                return 0;
            y += lineHeight;
        }
        return height;
    });
}
