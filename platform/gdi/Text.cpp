// ExtTextOutW and the measuring calls. A run's glyphs are blended into the surface through the
// clip; the opaque background (ETO_OPAQUE's rectangle, and the text cell when the background
// mode is OPAQUE) is filled first, the underline last.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Raster.h"
#include "platform/gdi/TextRun.h"
#include "platform/win/Edge.h"

namespace platform::gdi {

// Keeps glyphs and advances indexed by UTF-16 unit, so `dx` and GetTextExtentExPointW's partial
// extents line up with the caller's text. The run stores pointers to the face's glyphs and owns
// none of them, so the face has to stay alive while the run is in use.
TextRun LayOut(FontFace& face, const char16_t* text, int count, const INT* dx)
{
    TextRun run;
    run.glyphs.reserve(std::size_t(count));
    run.advances.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        char32_t cp = text[i];
        // The check on i + 1 keeps a high surrogate at the end of the text from reading past it.
        // An unpaired half goes to GlyphOf as its own code.
        bool pair = cp >= 0xD800 && cp < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00
            && text[i + 1] < 0xE000;
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (pair)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
        const Glyph& glyph = face.GlyphOf(cp);
        run.glyphs.push_back(&glyph);
        run.advances.push_back(dx ? dx[i] : glyph.advance);
        // The low half takes a null entry to keep the indices in step. A caller's dx for it still
        // counts towards the width and moves the pen.
        if (pair) {
            run.glyphs.push_back(nullptr);
            run.advances.push_back(dx ? dx[i + 1] : 0);
            ++i;
        }
    }
    for (int a : run.advances)
        run.width += a;
    return run;
}

std::shared_ptr<FontFace> SelectedFace(DeviceContext& dc) { return FaceOf(*dc.state.font); }

namespace {

// Blends the glyph once for each clip rectangle it touches. The rectangles must not overlap, or
// the shared pixels would be blended twice and partly covered edges would come out too heavy.
void BlendThrough(const Surface& surface, const std::vector<PixelRect>& clips, const Glyph& glyph,
    int left, int top, COLORREF color)
{
    const PixelRect box { left, top, left + glyph.width, top + glyph.height };
    for (const PixelRect& clip : clips) {
        PixelRect r = box.Intersect(clip);
        if (r.Empty())
            continue;
        // Coverage is stored row by row, glyph.width entries to a row. If clipping removes 2 rows
        // and 3 columns of a glyph 8 wide, blending starts at entry 2 * 8 + 3 = 19.
        const BYTE* coverage
            = glyph.coverage.data() + (r.top - top) * glyph.width + (r.left - left);
        BlendCoverage(surface, r, coverage, glyph.width, color);
    }
}

// Intersect turns a clip that misses `rect` into an all-zero rectangle, so FillRect is also called
// with empty rectangles.
void FillThrough(
    const Surface& surface, const std::vector<PixelRect>& clips, const PixelRect& rect, DWORD pixel)
{
    for (const PixelRect& clip : clips)
        FillRect(surface, rect.Intersect(clip), pixel);
}

} // namespace

// Places the run by its alignment in logical coordinates, moves it to surface coordinates, then
// paints cell, glyphs and underline through the same clips. The caller passes the face that laid
// out the run, since the metrics and the glyphs must belong together.
bool DrawRun(DeviceContext& dc, FontFace& face, const TextRun& run, const RunPlacement& where)
{
    DrawTarget target(dc);
    if (!target.Ok())
        return false;
    const TEXTMETRICW& tm = face.Metrics();
    const Surface& surface = target.surface();
    const PixelFormat format = surface.format;

    std::vector<PixelRect> clips = target.clips();
    PixelRect box;
    if (where.rect)
        box = target.ToSurface(
            where.rect->left, where.rect->top, where.rect->right, where.rect->bottom);
    // This fill depends on ETO_OPAQUE alone, not on the background mode, and covers the whole
    // rectangle even where the text doesn't reach.
    if (where.rect && (where.options & ETO_OPAQUE))
        FillThrough(surface, clips, box, EncodeColor(format, dc.state.bkColor));
    // Narrowing the clips here confines the text cell, the glyphs and the underline alike. If
    // nothing remains, the list is empty, nothing more is painted and the call still succeeds.
    if (where.rect && (where.options & ETO_CLIPPED)) {
        std::vector<PixelRect> inside;
        for (const PixelRect& clip : clips)
            if (PixelRect r = clip.Intersect(box); !r.Empty())
                inside.push_back(r);
        clips = std::move(inside);
    }

    int left = where.x, top = where.y;
    // TA_CENTER (6) includes the bit of TA_RIGHT (2), so it serves as the mask for the horizontal
    // field; testing the TA_RIGHT bit alone would also match centred text. TA_LEFT is 0 and needs
    // no case.
    switch (where.align & TA_CENTER) {
    case TA_RIGHT:
        left -= run.width;
        break;
    case TA_CENTER:
        left -= run.width / 2;
        break;
    }
    // TA_BASELINE (24) likewise includes TA_BOTTOM (8) and masks the vertical field. `top` ends up
    // at the top of the text cell whichever alignment was asked for.
    switch (where.align & TA_BASELINE) {
    case TA_BASELINE:
        top -= tm.tmAscent;
        break;
    case TA_BOTTOM:
        top -= tm.tmHeight;
        break;
    }
    // From here on, positions are in surface pixels, as the clips already are.
    left += target.offsetX();
    top += target.offsetY();

    if (dc.state.bkMode == OPAQUE)
        FillThrough(surface, clips, { left, top, left + run.width, top + tm.tmHeight },
            EncodeColor(format, dc.state.bkColor));
    // Right-to-left reading: the first character's glyph at the right end of the run.
    const bool rtl = (where.options & ETO_RTLREADING) || (where.align & TA_RTLREADING);
    // Right to left, the pen steps back before each glyph; left to right, it steps forward after
    // it. With left 10 and advances 5 and 7, the glyphs start at 10 and 15, or in right-to-left
    // order at 17 and 10.
    int pen = rtl ? left + run.width : left;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        if (rtl)
            pen -= run.advances[i];
        // Low surrogates have no glyph and blanks may have no width; both skip the blending but
        // still move the pen.
        if (const Glyph* glyph = run.glyphs[i]; glyph && glyph->width > 0)
            BlendThrough(
                surface, clips, *glyph, pen + glyph->left, top + glyph->top, dc.state.textColor);
        if (!rtl)
            pen += run.advances[i];
    }
    // The line is one fill across the full advance width, so it also runs under spaces and gaps
    // made by `dx`.
    if (tm.tmUnderlined) {
        const int y = top + face.UnderlineTop();
        FillThrough(surface, clips, { left, y, left + run.width, y + face.UnderlineThickness() },
            EncodeColor(format, dc.state.textColor));
    }
    // Reached even if clipping left no pixel to change; only a target that isn't Ok skips it.
    target.MarkDrawn();
    return true;
}

} // namespace platform::gdi

using namespace platform::gdi;

namespace {

// A null text is accepted when the count is zero, so an empty run can still paint its opaque
// rectangle.
bool BadText(LPCWSTR text, int count)
{
    if (count < 0 || (count > 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return true;
    }
    return false;
}

} // namespace

// Lays out the run, draws it and, under TA_UPDATECP, moves the current position. A count above
// INT_MAX turns negative in the cast and is refused by BadText.
BOOL ExtTextOutW(
    HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc || BadText(text, int(count)))
            return FALSE;
        // This shared pointer keeps the face, and with it the glyphs the run points to, alive
        // until drawing is done.
        std::shared_ptr<FontFace> face = SelectedFace(*dc);
        TextRun run = LayOut(*face, text, int(count), dx);
        RunPlacement where { x, y, dc->state.textAlign, options, rect };
        // With TA_UPDATECP the text starts at the DC's current position, and the x and y arguments
        // are ignored.
        const bool updateCp = dc->state.textAlign & TA_UPDATECP;
        if (updateCp) {
            where.x = dc->state.position.x;
            where.y = dc->state.position.y;
        }
        if (!DrawRun(*dc, *face, run, where))
            return FALSE;
        // The position moves only after a successful draw. Right-aligned text ends at the
        // position, so the next run continues to its left: from x = 100, a run 30 wide leaves 70.
        if (updateCp)
            dc->state.position.x
                += (dc->state.textAlign & TA_CENTER) == TA_RIGHT ? -run.width : run.width;
        return TRUE;
    });
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (BadText(text, count))
            return FALSE;
        return ExtTextOutW(hdc, x, y, 0, nullptr, text, UINT(count), nullptr);
    });
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return FALSE;
        if (!metrics) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        *metrics = SelectedFace(*dc)->Metrics();
        return TRUE;
    });
}

// A null buffer asks for the size needed, terminator included; with a buffer, the result is the
// number of characters copied without the terminator.
int GetTextFaceW(HDC hdc, int count, LPWSTR faceName)
{
    return platform::win::Guarded(0, [&]() -> int {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return 0;
        const std::u16string_view name(dc->state.font->logFont.lfFaceName);
        if (!faceName)
            return int(name.size()) + 1;
        if (count <= 0)
            return 0;
        // One place is held back for the terminator: a count of 4 copies at most 3 characters, and
        // a count of 1 writes just the terminator.
        const int n = std::min(int(name.size()), count - 1);
        std::copy_n(name.data(), n, faceName);
        faceName[n] = 0;
        return n;
    });
}

// Measures with the face's own advances, summing them unit by unit. Each of `fit`,
// `partialExtents` and `size` may be null; `partialExtents` needs room for `count` entries, and
// the low half of a surrogate pair repeats the extent of the high half.
BOOL GetTextExtentExPointW(
    HDC hdc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT partialExtents, LPSIZE size)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc || BadText(text, count))
            return FALSE;
        std::shared_ptr<FontFace> face = SelectedFace(*dc);
        TextRun run = LayOut(*face, text, count);
        int extent = 0, fitting = 0;
        for (int i = 0; i < count; ++i) {
            extent += run.advances[std::size_t(i)];
            if (partialExtents)
                partialExtents[i] = extent;
            // Requiring fitting == i makes the count a prefix that ends at the first unit that
            // doesn't fit. Advances 5, 7, 4 with a limit of 12 give extents 5, 12, 16 and a fit of
            // 2.
            if (extent <= maxExtent && fitting == i)
                fitting = i + 1;
        }
        if (fit)
            *fit = fitting;
        // The size is that of the whole text, not of the part that fits.
        if (size)
            *size = { run.width, face->Metrics().tmHeight };
        return TRUE;
    });
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!size) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The limit of 0 has no effect on the size; it matters only to `fit`, which is null here.
        return GetTextExtentExPointW(hdc, text, count, 0, nullptr, nullptr, size);
    });
}

BOOL GetCharABCWidths(HDC hdc, UINT first, UINT last, LPABC widths)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return FALSE;
        // Capping `last` at the highest Unicode code point also makes the inclusive loop below
        // end, since c <= last would hold forever for the largest UINT. `widths` must have last -
        // first + 1 entries.
        if (!widths || last < first || last > 0x10FFFF) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::shared_ptr<FontFace> face = SelectedFace(*dc);
        for (UINT c = first; c <= last; ++c) {
            const Glyph& g = face->GlyphOf(c);
            // The three parts add up to the advance: left 1, width 5 and advance 7 leave 1 on the
            // right. The last part is negative when a glyph reaches past its advance.
            widths[c - first] = { g.left, UINT(g.width), g.advance - g.left - g.width };
        }
        return TRUE;
    });
}

BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT widths)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return FALSE;
        if (!widths || last < first || last > 0x10FFFF) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::shared_ptr<FontFace> face = SelectedFace(*dc);
        // Entry 0 belongs to `first`, not to character 0.
        for (UINT c = first; c <= last; ++c)
            widths[c - first] = face->GlyphOf(c).advance;
        return TRUE;
    });
}
