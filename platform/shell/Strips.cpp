// Drawing the shell's strips with plain fills, and the soft keys' labels in the built-in bitmap
// font (its smallest size, whose advance the boxes are measured by), the same pixels on every
// machine.
#include "platform/shell/Strips.h"

#include "platform/gdi/BitmapFont.h"

#include "platform/user/Metrics.h"
#include "platform/user/Styles.h"
#include "platform/user/Window.h"

#include <algorithm>

namespace platform::shell {

namespace {

constexpr int kMargin = 4;
// SoftKeyRect sizes a box with this width while DrawLabel moves by the font's own advance; a label
// fills its box evenly only while the two agree.
constexpr int kCharWidth = 6;
constexpr int kSipButtonWidth = 24;

// An empty label counts as blank too, since all_of is true for an empty range.
bool IsBlank(std::u16string_view label)
{
    return std::all_of(label.begin(), label.end(), [](char16_t c) { return c == u' '; });
}

// A hidden strip that the full-screen window covers is that window's: the shell leaves its
// pixels alone there.
bool CoveredByFullScreenWindow(const ShellState& state, const RECT& strip)
{
    // All four edges must reach the strip's. A window down to 320 covers a menu bar strip from 294
    // to 320; one that ends at 294 does not, and the strip is then filled.
    HWND window = state.fullScreenWindow;
    RECT rect {};
    if (!window || !IsWindowVisible(window) || !GetWindowRect(window, &rect))
        return false;
    return rect.left <= strip.left && rect.top <= strip.top && rect.right >= strip.right
        && rect.bottom >= strip.bottom;
}

void DrawHiddenStrip(display::Screen& screen, const ShellState& state, const RECT& strip)
{
    if (!CoveredByFullScreenWindow(state, strip))
        screen.FillRect565(strip, kDesktopColor);
}

// A binary search, so the font's glyphs must be sorted by ascending code. lower_bound stops at the
// first code not below the wanted one, which may be a different character; hence the final
// comparison.
const gdi::BitmapGlyph* FindGlyph(const gdi::BitmapFontSize& font, unsigned code)
{
    const gdi::BitmapGlyph* end = font.glyphs + font.glyphCount;
    const gdi::BitmapGlyph* at = std::lower_bound(font.glyphs, end, code,
        [](const gdi::BitmapGlyph& glyph, unsigned c) { return glyph.code < c; });
    return at != end && at->code == code ? at : nullptr;
}

// The label inside its box, from the box's inner margin, cut at the box's right edge; a
// character the font lacks is a question mark.
void DrawLabel(display::Screen& screen, const RECT& box, std::u16string_view label, WORD color)
{
    const gdi::BitmapFontSize& font = gdi::kBitmapFontSizes[0];
    // Centres the text cell in the box: with a box 18 high and an ascent plus descent of 10, the
    // cell starts (18 - 10) / 2 = 4 rows down.
    const int cellTop = int(box.top) + (int(box.bottom - box.top) - font.ascent - font.descent) / 2;
    int pen = int(box.left) + kMargin;
    for (char16_t c : label) {
        const gdi::BitmapGlyph* glyph = FindGlyph(font, c);
        if (!glyph)
            glyph = FindGlyph(font, u'?');
        // A font that lacks the question mark too draws nothing here, but the pen still moves on,
        // so later characters keep their places.
        if (glyph) {
            // Each glyph row takes whole bytes: 5 pixels need one, 9 need two.
            const int rowBytes = (glyph->width + 7) / 8;
            for (int y = 0; y < glyph->height; ++y) {
                const int row = cellTop + glyph->top + y;
                if (row < box.top || row >= box.bottom)
                    continue;
                const BYTE* bits = font.bits + glyph->offset + std::size_t(y) * rowBytes;
                for (int x = 0; x < glyph->width; ++x) {
                    // The highest bit is the leftmost pixel: x = 10 reads byte 1 with mask 0x20.
                    // The column test stops the text two pixels short of the box's right edge, so
                    // a long label cannot run into what lies beside it.
                    const int column = pen + glyph->left + x;
                    if (column >= box.left && column < box.right - kMargin / 2
                        && (bits[x / 8] & (0x80 >> (x % 8))))
                        screen.Row(row)[column] = color;
                }
            }
        }
        pen += font.advance;
    }
    // The pixels went straight into the rows, so the change is announced here, once for the whole
    // label.
    screen.NotifyChanged();
}

void DrawTaskBar(display::Screen& screen, const ShellState& state)
{
    // A hidden task bar takes its start icon with it, whatever startIconShown says.
    if (!state.taskBarShown) {
        DrawHiddenStrip(screen, state, TaskBarRect(screen.Width()));
        return;
    }
    screen.FillRect565(TaskBarRect(screen.Width()), kTaskBarColor);
    if (state.startIconShown)
        screen.FillRect565(StartIconRect(), kStartIconColor);
}

void DrawMenuBar(display::Screen& screen, const ShellState& state)
{
    int width = screen.Width(), height = screen.Height();
    std::optional<MenuBarRecord> bar = StripMenuBar();
    if (!bar) {
        DrawHiddenStrip(screen, state, MenuBarRect(width, height));
        return;
    }
    screen.FillRect565(MenuBarRect(width, height), kMenuBarColor);
    // The strip has room for a left and a right key; further buttons stay in the record but are
    // not drawn.
    for (std::size_t i = 0; i < bar->buttons.size() && i < 2; ++i) {
        const SoftKeyRecord& button = bar->buttons[i];
        // This bit only picks the colours; a disabled key keeps its box and its label.
        const bool enabled = (button.state & 0x04) != 0;
        const RECT box = SoftKeyRect(width, height, int(i), button.label);
        screen.FillRect565(box, enabled ? kSoftKeyColor : kDisabledSoftKeyColor);
        if (box.right > box.left)
            DrawLabel(
                screen, box, button.label, enabled ? kSoftKeyTextColor : kDisabledSoftKeyTextColor);
    }
    HWND sipButton = FindWindowW(u"MS_SIPBUTTON", nullptr); // the running shell's
    // The device's flag, the bar's own wish and the button window must all agree. When no such
    // window is found, the first two decide alone.
    if (state.sipButtonShown && !bar->hidesSipButton && (!sipButton || IsWindowVisible(sipButton)))
        screen.FillRect565(SipButtonRect(width, height), kSipButtonColor);
}

} // namespace

RECT TaskBarRect(int width) { return { 0, 0, width, kTaskBarHeight }; }

RECT MenuBarRect(int width, int height) { return { 0, height - kMenuBarHeight, width, height }; }

RECT StartIconRect()
{
    return { kMargin, kMargin, kTaskBarHeight - kMargin, kTaskBarHeight - kMargin };
}

// On a 240 x 320 screen the button spans 108 to 132 across and 298 to 316 down.
RECT SipButtonRect(int width, int height)
{
    int left = (width - kSipButtonWidth) / 2;
    return { left, height - kMenuBarHeight + kMargin, left + kSipButtonWidth, height - kMargin };
}

RECT SoftKeyRect(int width, int height, int button, std::u16string_view label)
{
    if (IsBlank(label))
        return {};
    // The room is one side of the button less a margin at each end: (240 - 24) / 2 - 8 = 100 on a
    // screen 240 wide. "Menu" needs 4 * 6 + 8 = 32, so it gets 4 to 36 as the left key or 204 to
    // 236 as the right one. Twenty characters would need 128 and are held to 100, which leaves
    // four pixels before the button.
    int room = (width - kSipButtonWidth) / 2 - 2 * kMargin;
    int boxWidth = std::min(room, int(label.size()) * kCharWidth + 2 * kMargin);
    int top = height - kMenuBarHeight + kMargin, bottom = height - kMargin;
    if (button == 0)
        return { kMargin, top, kMargin + boxWidth, bottom };
    return { width - kMargin - boxWidth, top, width - kMargin, bottom };
}

std::optional<MenuBarRecord> StripMenuBar()
{
    std::vector<MenuBarRecord> bars = ListMenuBars();
    // Returns a pointer into `bars`, good only until this function ends; that is why the result is
    // returned as a copy.
    auto barOf = [&](HWND owner) -> const MenuBarRecord* {
        for (const MenuBarRecord& bar : bars)
            if (bar.owner == owner)
                return &bar;
        return nullptr;
    };
    // The first window up the owner chain that has a bar decides, shown or hidden: a program
    // that hid its bar has the strip for itself.
    const MenuBarRecord* bar = nullptr;
    // The window is not null inside the loop, so the shell's own bar, whose owner is null, cannot
    // match before the fallback below. The depth limit ends the walk even if the owner chain were
    // a loop.
    HWND window = GetForegroundWindow();
    for (int depth = 0; window && !bar && depth < 8; ++depth) {
        bar = barOf(window);
        window = GetWindow(window, GW_OWNER);
    }
    if (!bar)
        bar = barOf(nullptr);
    if (!bar || !IsWindowVisible(bar->bar))
        return std::nullopt;
    return *bar;
}

bool RedrawStrips()
{
    std::shared_ptr<display::Screen> screen = display::OpenScreen();
    if (!screen)
        return false;
    // One reading of the flags serves both strips, and one screen lock covers both drawings, so
    // another holder of the lock does not find one strip new and the other old. The menu bar
    // records are read later, by StripMenuBar, with the screen locked.
    ShellState state = ReadShellState();
    display::ScreenLock lock(*screen);
    DrawTaskBar(*screen, state);
    DrawMenuBar(*screen, state);
    return true;
}

} // namespace platform::shell
