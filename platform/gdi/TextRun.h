// Laying out and drawing one run of text: shared by ExtTextOutW and DrawTextW.
#pragma once

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Fonts.h"

namespace platform::gdi {

// One entry per UTF-16 unit; the low half of a surrogate pair has no glyph and no advance.
struct TextRun {
    std::vector<const Glyph*> glyphs;
    std::vector<int> advances;
    int width = 0;
};
TextRun LayOut(FontFace& face, const char16_t* text, int count, const INT* dx = nullptr);

// The face of the DC's font.
std::shared_ptr<FontFace> SelectedFace(DeviceContext& dc);

struct RunPlacement {
    int x = 0; // logical, meaning as `align` says
    int y = 0;
    UINT align = TA_LEFT | TA_TOP;
    UINT options = 0; // ETO_*
    const RECT* rect = nullptr; // for ETO_OPAQUE and ETO_CLIPPED
};
// False (last error set) when the DC has nowhere to draw.
bool DrawRun(DeviceContext& dc, FontFace& face, const TextRun& run, const RunPlacement& where);

} // namespace platform::gdi
