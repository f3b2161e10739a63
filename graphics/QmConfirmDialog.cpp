// The toolkit's two-button confirmation box: title, message broken into lines, "NO" on the left
// and "YES" on the right with a focus frame, painted into a graphics context's clip.
#include "graphics/QmFont.h"
#include "graphics/QmOffScreen.h"
#include "graphics/SoftKeyBar.h"

#include "graphics/GfxLoops.h"
#include "platform/win/ModuleState.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kGrey = 0xBDF7;
constexpr uint16_t kBlue = 0x001F;
constexpr uint16_t kBlack = 0x0000;

struct ConfirmState {
    int32_t focus = 0; // 0 "YES", 1 "NO"
};

ConfirmState& Confirm() { return platform::win::Module<ConfirmState>(); }

void ResetConfirm() { Confirm() = ConfirmState {}; }
MIVREL_TEST_RESET(Graphics, ResetConfirm);

// Drawing within the target and one clip rectangle.
// Places are worked out in 64 bits: a clip may reach to the largest int, and what lies beyond
// it is off every surface anyway.
struct Painter {
    QmOffScreen* target;
    QmRect clip;
    QmFont* font;

    void Fill(int64_t x, int64_t y, int64_t width, int64_t height, uint16_t colour) const
    {
        QmOffScreen* surface = target;
        GfxClip area {};
        if (gfxResolveTarget(surface, &clip, area) <= 0)
            return;
        const auto left = static_cast<int32_t>(std::clamp<int64_t>(x, area.left, area.right));
        const auto right = static_cast<int32_t>(std::clamp<int64_t>(x + width, left, area.right));
        const auto top = static_cast<int32_t>(std::clamp<int64_t>(y, area.top, area.bottom));
        const auto bottom = static_cast<int32_t>(std::clamp<int64_t>(y + height, top, area.bottom));
        for (int32_t row = top; row < bottom && left < right; ++row)
            gfxFillSpan16(
                surface->pixels + size_t(row) * surface->width + left, colour, right - left);
    }
    // The four one-pixel lines of the rectangle (x, y) .. (x + width - 1, y + height - 1)
    void Frame(int64_t x, int64_t y, int64_t width, int64_t height, uint16_t colour) const
    {
        Fill(x, y, width, 1, colour);
        Fill(x, y + height - 1, width, 1, colour);
        Fill(x, y, 1, height, colour);
        Fill(x + width - 1, y, 1, height, colour);
    }
    void Text(const char16_t* text, int32_t count, int64_t x, int64_t y) const
    {
        constexpr int64_t kLow = INT32_MIN, kHigh = INT32_MAX;
        if (x > kHigh || y > kHigh || y < kLow)
            return;
        KJF_DrawString(target, &clip, font, text, count, static_cast<int32_t>(std::max(x, kLow)),
            static_cast<int32_t>(y), kBlack);
    }
};

int32_t ClampToInt(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The leading characters of a line: up to a line feed, else as many as fit in `width`, and at
// least one.
int32_t LineLength(QmFont* font, const char16_t* text, int32_t count, int32_t width)
{
    int32_t end = 0;
    while (end < count && text[end] != u'\n')
        ++end;
    const int32_t fit = QmFontCountCharsInWidth(font, text, end, width);
    return std::max(std::min(fit, end), std::min(end, 1));
}

} // namespace

int32_t QmConfirmDialogPaint(int32_t context, int32_t, int32_t event, const char16_t* title,
    int32_t titleLength, const char16_t* message, int32_t messageLength)
{
    QmGraphicsContext* gc = gfxContextFromHandle(context);
    if (!gc)
        return 0;
    ConfirmState& state = Confirm();
    int32_t result = 0;
    switch (event) {
    case kQmConfirmFresh:
        state.focus = 0;
        break;
    case kQmConfirmLeft:
        state.focus = 1;
        break;
    case kQmConfirmRight:
        state.focus = 0;
        break;
    case kQmConfirmSelect:
        result = state.focus == 0 ? kQmConfirmYes : kQmConfirmNo;
        break;
    default:
        break;
    }

    QmFont* font = gc->font;
    const Painter paint { gc->target, gc->clip, font };
    const int64_t x = gc->clip.x;
    const int64_t y = gc->clip.y;
    const int64_t w = gc->clip.width;
    const int64_t h = gc->clip.height;
    const int64_t fh = QmFontGetHeight(font);
    paint.Fill(x, y, w, h, kWhite);

    // Title, centred, or cut with "..." when it is wider than the box
    paint.Fill(x, y, w, fh + 1, kWhite);
    if (title && titleLength > 0) {
        if (QmFontCharsWidth(font, title, titleLength) <= w) {
            paint.Text(
                title, titleLength, x + (w - QmFontCharsWidth(font, title, titleLength)) / 2, y);
        } else {
            const int32_t fit = LineLength(font, title, titleLength, ClampToInt(w));
            const int32_t shown = std::max(0, fit - 3);
            paint.Text(title, shown, x, y);
            paint.Text(u"...", 3, x + QmFontCharsWidth(font, title, shown), y);
        }
    }
    paint.Fill(0, fh, w + 1, 1, kBlack);

    // Buttons
    const int32_t yesWidth = QmFontCharsWidth(font, u"YES", 3);
    const int32_t noWidth = QmFontCharsWidth(font, u"NO", 2);
    const int32_t yWidth = QmFontCharWidth(font, u'Y');
    const int64_t buttonWidth = int64_t(yesWidth) + 2;
    const int64_t buttonHeight = fh + 2;
    const int64_t buttonY = h - 2 * fh - 2;
    const int64_t noX = yWidth;
    const int64_t yesX = w - (yWidth + buttonWidth);
    const struct {
        int64_t x;
        const char16_t* label;
        int32_t length;
        int32_t labelWidth;
        int32_t focus;
    } buttons[2] = { { noX, u"NO", 2, noWidth, 1 }, { yesX, u"YES", 3, yesWidth, 0 } };
    for (const auto& button : buttons) {
        paint.Fill(button.x, buttonY, buttonWidth, buttonHeight, kGrey);
        paint.Frame(button.x, buttonY, buttonWidth, buttonHeight, kBlack);
        paint.Text(button.label, button.length, button.x + (buttonWidth - button.labelWidth) / 2,
            buttonY + (buttonHeight - fh) / 2);
        if (state.focus == button.focus)
            paint.Frame(button.x - 2, buttonY - 2, int64_t(yesWidth) + 6, fh + 6, kBlue);
    }

    // Message, line by line between the title and the buttons
    if (message && messageLength > 0 && fh > 0) {
        Painter body = paint;
        body.clip = QmRect { gc->clip.x, ClampToInt(fh + 2), gc->clip.width,
            ClampToInt(h - (3 * fh + 2) - (fh + 1) - 1) };
        int64_t lineY = body.clip.y;
        int32_t at = 0;
        while (at < messageLength && lineY < int64_t(body.clip.y) + body.clip.height) {
            const int32_t length
                = LineLength(font, message + at, messageLength - at, ClampToInt(w));
            if (length > 0)
                body.Text(message + at, length, x, lineY);
            at += length;
            if (at < messageLength && message[at] == u'\n')
                ++at;
            lineY += fh;
        }
    }
    return result;
}
