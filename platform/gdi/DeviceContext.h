// A device context: what is selected into it, its drawing state, and where its pixels are (a
// memory bitmap, or the display's framebuffer at a window's client area or the whole screen).
// A DC belongs to the thread that draws through it; the objects it holds are shared.
#pragma once

#include "platform/gdi/Objects.h"

#include <optional>

namespace platform::display {
class Screen;
}

namespace platform::gdi {

enum class DcKind {
    Memory, // CreateCompatibleDC: draws into the selected bitmap
    Window, // GetDC(hwnd), BeginPaint: the framebuffer at the window's client area
    Screen, // GetDC(NULL): the whole framebuffer
};

// What SaveDC keeps and RestoreDC brings back.
struct DcState {
    std::shared_ptr<BitmapObject> bitmap; // memory DCs
    std::shared_ptr<PenObject> pen;
    std::shared_ptr<BrushObject> brush;
    std::shared_ptr<FontObject> font;
    std::optional<PixelRect> clip; // the selected clip, in device coordinates
    POINT viewportOrg { 0, 0 };
    POINT position { 0, 0 };
    int bkMode = OPAQUE;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    UINT textAlign = TA_LEFT | TA_TOP;
    int stretchMode = BLACKONWHITE;
};

class DeviceContext {
public:
    DcKind kind = DcKind::Memory;
    std::uint32_t handle = 0;
    HWND window = nullptr;
    DcState state;
    std::vector<DcState> saved;
    int dashPhase = 0; // pixels of the pen's dash pattern used so far on the current path
    std::optional<PixelRect> paintClip; // BeginPaint's update rectangle, device coordinates
    std::shared_ptr<display::Screen> screen; // window and screen DCs

    // A window DC's place on the screen, as last worked out (WindowGeometry).
    struct Geometry {
        bool known = false;
        std::uint32_t windowsSeen = 0; // the window layer's change count then
        PixelRect client;
        std::vector<PixelRect> visible;
    } geometry;
};

// Enters a DC; null with ERROR_NOT_ENOUGH_MEMORY when the table is full.
HDC InsertDc(std::shared_ptr<DeviceContext> dc);
// Null with ERROR_INVALID_HANDLE for a handle that is no live DC.
std::shared_ptr<DeviceContext> LookupDc(HDC hdc);
std::shared_ptr<DeviceContext> RemoveDc(HDC hdc);
// A DC with the stock pen, brush and font selected.
std::shared_ptr<DeviceContext> MakeDc(DcKind kind);

// Where one drawing call draws: the surface, the offset from logical to surface coordinates,
// and the clip as rectangles on the surface that do not overlap. A window or screen DC holds the
// framebuffer's lock for the call's length and announces a change at the end when it drew.
class DrawTarget {
public:
    explicit DrawTarget(DeviceContext& dc);
    ~DrawTarget();
    DrawTarget(const DrawTarget&) = delete;
    DrawTarget& operator=(const DrawTarget&) = delete;

    // False (last error set) when there is nowhere to draw: the window is gone, the screen
    // cannot be opened or its lock taken.
    bool Ok() const { return m_ok; }
    const Surface& surface() const { return m_surface; }
    const std::vector<PixelRect>& clips() const { return m_clips; }
    int offsetX() const { return m_offsetX; }
    int offsetY() const { return m_offsetY; }

    // A logical rectangle (normalised) on the surface, not yet clipped.
    PixelRect ToSurface(int left, int top, int right, int bottom) const;
    // The bounding box of the clip, in surface coordinates.
    PixelRect ClipBounds() const;
    bool InClip(int x, int y) const;
    void MarkDrawn() { m_drawn = true; }

private:
    DeviceContext& m_dc;
    Surface m_surface;
    std::vector<PixelRect> m_clips;
    int m_offsetX = 0;
    int m_offsetY = 0;
    bool m_ok = false;
    bool m_locked = false;
    bool m_drawn = false;
};

// A window DC's client area on the screen, and the parts of it that its parents show and no
// window above covers (screen coordinates), worked out again when any window of the device
// changed. False when the window is no window any more.
bool WindowGeometry(DeviceContext& dc, PixelRect& client, std::vector<PixelRect>& visible);

// Rectangles of `area` that `hole` does not cover (at most four).
void SubtractRect(const PixelRect& area, const PixelRect& hole, std::vector<PixelRect>& out);

} // namespace platform::gdi
