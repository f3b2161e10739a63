// The progress bar "msctls_progress32": a range (0 .. 100 at first), a position kept inside it
// and a step (10), drawn as a filled part from the left (from the bottom with PBS_VERTICAL): one
// smooth bar with PBS_SMOOTH, else blocks.
#include "platform/ui/ControlBase.h"

#include <algorithm>

namespace platform::ui {

namespace {

// OnMessage decodes the messages into calls or field changes; the position is assigned nowhere but
// in SetPosition, so its clamp holds for each path that moves the bar. Paint works out the drawing
// afresh from the fields.
class ProgressControl : public Control {
public:
    explicit ProgressControl(HWND hwnd)
        : Control(hwnd, ControlKind::Progress)
    {
    }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Snapshot(ControlSnapshot& snapshot) const override;

private:
    int SetPosition(int position);
    LRESULT SetRange(int low, int high);
    void Paint();

    // The limits are stored as the caller gave them, so m_low may exceed m_high; SetPosition and
    // Paint each cope with that.
    int m_low = 0;
    int m_high = 100;
    int m_position = 0;
    int m_step = 10;
    COLORREF m_barColor = CLR_DEFAULT;
    COLORREF m_backColor = CLR_DEFAULT;
};

int ProgressControl::SetPosition(int position)
{
    const int previous = m_position;
    // std::clamp requires its lower bound not to exceed the upper one, so a reversed range is
    // sorted here first: with 100 .. 0 a position of 50 stays 50.
    m_position = std::clamp(position, std::min(m_low, m_high), std::max(m_low, m_high));
    if (m_position != previous)
        Redraw();
    return previous;
}

LRESULT ProgressControl::SetRange(int low, int high)
{
    // The old limits are packed into 16 bits each, so a larger one comes back cut: 70000 returns
    // as 4464.
    const LRESULT previous = MAKELRESULT(static_cast<WORD>(m_low), static_cast<WORD>(m_high));
    m_low = low;
    m_high = high;
    // The new limits must be stored before this call, which pulls the position into them. The
    // Redraw below is still needed, as an unchanged position fills a different share: 50 is half
    // of 0 .. 100 but a quarter of 0 .. 200.
    SetPosition(m_position);
    Redraw();
    return previous;
}

void ProgressControl::Paint()
{
    PaintScope paint(m_hwnd, Font());
    HDC dc = paint.Dc();
    if (!dc)
        return;
    const RECT& client = paint.Client();
    auto fill = [&](const RECT& rect, COLORREF color, int sysColor) {
        if (color == CLR_DEFAULT) {
            FillWithColor(dc, rect, sysColor);
            return;
        }
        // The brush lives for this one fill; without the DeleteObject each paint would leak a GDI
        // object.
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
    };
    fill(client, m_backColor, COLOR_BTNFACE);
    const bool vertical = (Style() & PBS_VERTICAL) != 0;
    const int length = vertical ? client.bottom : client.right;
    // Taken in 64 bits, because the distance between two int limits may not fit an int.
    const long long span = static_cast<long long>(m_high) - m_low;
    // A length of 200 with range 0 .. 100 and position 25 gives 50 pixels. An empty or reversed
    // range draws no bar, which also avoids dividing by zero.
    const int done = span > 0
        ? static_cast<int>(length * (static_cast<long long>(m_position) - m_low) / span)
        : 0;
    if (Style() & PBS_SMOOTH) {
        RECT bar = vertical ? RECT { 0, client.bottom - done, client.right, client.bottom }
                            : RECT { 0, 0, done, client.bottom };
        fill(bar, m_barColor, COLOR_HIGHLIGHT);
        return;
    }
    const int thickness = vertical ? client.right : client.bottom;
    // A thickness of 18 gives blocks of 12 with gaps of 2; with 50 pixels done they cover 0-12,
    // 14-26, 28-40 and a last one cut at 42-50.
    const int block = std::max(2, thickness * 2 / 3);
    for (int at = 0; at < done; at += block + 2) {
        const int end = std::min(at + block, done);
        RECT piece = vertical
            ? RECT { 1, client.bottom - end, client.right - 1, client.bottom - at }
            : RECT { at, 1, end, client.bottom - 1 };
        fill(piece, m_barColor, COLOR_HIGHLIGHT);
    }
}

LRESULT ProgressControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case PBM_SETRANGE:
        // Both limits arrive as unsigned 16-bit words, so negative or larger ones need
        // PBM_SETRANGE32.
        return SetRange(LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam)));
    case PBM_SETRANGE32:
        return SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE:
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam))
            *range = { m_low, m_high };
        return wParam ? m_low : m_high;
    case PBM_SETPOS:
        return SetPosition(static_cast<int>(wParam));
    case PBM_GETPOS:
        return m_position;
    case PBM_DELTAPOS:
        // A delta past the end stops at the limit, unlike PBM_STEPIT: from 95, +10 gives 100 here.
        return SetPosition(m_position + static_cast<int>(wParam));
    case PBM_SETSTEP: {
        const int previous = m_step;
        m_step = static_cast<int>(wParam);
        return previous;
    }
    case PBM_STEPIT: {
        const int previous = m_position;
        long long next = static_cast<long long>(m_position) + m_step;
        const long long span = static_cast<long long>(m_high) - m_low;
        // From 95 a step of 10 makes 105 and wraps to 5, while 90 lands on 100 and stays there. A
        // negative step does not wrap; SetPosition stops it at the low end.
        if (span > 0 && next > m_high)
            next = m_low + (next - m_low) % span; // starts again from the bottom
        SetPosition(static_cast<int>(next));
        return previous;
    }
    case PBM_SETBARCOLOR: {
        const COLORREF previous = m_barColor;
        m_barColor = static_cast<COLORREF>(lParam);
        Redraw();
        return previous;
    }
    case PBM_SETBKCOLOR: {
        const COLORREF previous = m_backColor;
        m_backColor = static_cast<COLORREF>(lParam);
        Redraw();
        return previous;
    }
    default:
        return Control::OnMessage(message, wParam, lParam);
    }
}

void ProgressControl::Snapshot(ControlSnapshot& snapshot) const
{
    Control::Snapshot(snapshot);
    snapshot.minimum = m_low;
    snapshot.maximum = m_high;
    snapshot.position = m_position;
    snapshot.step = m_step;
}

} // namespace

void RegisterProgressClass()
{
    RegisterControlClass(PROGRESS_CLASS, ControlProc<ProgressControl>, 0, COLOR_BTNFACE);
}

} // namespace platform::ui
