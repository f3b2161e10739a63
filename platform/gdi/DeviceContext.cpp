// The DC table and DrawTarget: where a drawing call's pixels go and how they are clipped.
#include "platform/gdi/DeviceContext.h"

#include "platform/display/Screen.h"
#include "platform/win/Errors.h"

namespace platform::gdi {

// Keeps DCs in the module's table and works out, for one drawing call, which pixels it may touch.
// MakeDc builds a DC, InsertDc gives it a handle, and later calls turn that handle back into the
// shared object. A DrawTarget then picks the surface, locks the framebuffer if that is what it
// draws on, and narrows the clip rectangles. Callers test Ok() before drawing and call MarkDrawn,
// directly or through a helper, so that the destructor announces the change after unlocking.
HDC InsertDc(std::shared_ptr<DeviceContext> dc)
{
    // Taken before the move, which leaves dc null; the table's pointer keeps the object alive for
    // the handle to be written into it.
    DeviceContext& raw = *dc;
    std::uint32_t handle = Module().dcs.Insert(std::move(dc));
    if (handle == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    raw.handle = handle;
    return ToHandle<HDC>(handle);
}

// The caller gets a share of the DC, so it stays alive for the length of a call even if RemoveDc
// takes it out of the table meanwhile.
std::shared_ptr<DeviceContext> LookupDc(HDC hdc)
{
    std::shared_ptr<DeviceContext> dc = Module().dcs.Lookup(FromHandle(hdc));
    if (!dc)
        SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

std::shared_ptr<DeviceContext> RemoveDc(HDC hdc)
{
    std::shared_ptr<DeviceContext> dc = Module().dcs.Remove(FromHandle(hdc));
    if (!dc)
        SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

// The new DC has handle 0 and is in no table until InsertDc takes it.
std::shared_ptr<DeviceContext> MakeDc(DcKind kind)
{
    GdiModule& module = Module();
    auto dc = std::make_shared<DeviceContext>();
    dc->kind = kind;
    dc->state.pen = StockAs<PenObject>(BLACK_PEN);
    dc->state.brush = StockAs<BrushObject>(WHITE_BRUSH);
    dc->state.font = StockAs<FontObject>(SYSTEM_FONT);
    // DrawTarget dereferences a memory DC's bitmap without a test, so one must be selected from
    // the start.
    if (kind == DcKind::Memory)
        dc->state.bitmap = module.defaultBitmap;
    return dc;
}

// Appends to `out` without clearing it. Full-width strips above and below the cut come first, then
// the pieces left and right of it, so the results do not overlap. Area {0,0,10,10} with hole
// {4,4,6,6} gives {0,0,10,4}, {0,6,10,10}, {0,4,4,6} and {6,4,10,6}.
void SubtractRect(const PixelRect& area, const PixelRect& hole, std::vector<PixelRect>& out)
{
    PixelRect cut = area.Intersect(hole);
    if (cut.Empty()) {
        if (!area.Empty())
            out.push_back(area);
        return;
    }
    auto add = [&](PixelRect r) {
        if (!r.Empty())
            out.push_back(r);
    };
    add({ area.left, area.top, area.right, cut.top });
    add({ area.left, cut.bottom, area.right, area.bottom });
    add({ area.left, cut.top, cut.left, cut.bottom });
    add({ cut.right, cut.top, area.right, cut.bottom });
}

// The DC is held by reference and must outlive the target. Each early return leaves m_ok false.
DrawTarget::DrawTarget(DeviceContext& dc)
    : m_dc(dc)
{
    int originX = 0, originY = 0;
    if (dc.kind == DcKind::Memory) {
        m_surface = dc.state.bitmap->surface;
        m_clips.push_back(m_surface.Bounds());
    } else {
        display::Screen* screen = dc.screen.get();
        if (!screen) {
            SetLastError(ERROR_INVALID_HANDLE);
            return;
        }
        m_surface = { reinterpret_cast<BYTE*>(screen->Row(0)), screen->StrideBytes(),
            screen->Width(), screen->Height(), PixelFormat::Rgb565 };
        if (dc.kind == DcKind::Screen) {
            m_clips.push_back(m_surface.Bounds());
        } else {
            PixelRect client;
            std::vector<PixelRect> visible;
            if (!WindowGeometry(dc, client, visible)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return;
            }
            originX = client.left;
            originY = client.top;
            for (const PixelRect& r : visible) {
                // A window may hang over the screen's edge; its outside part has no framebuffer
                // memory behind it.
                PixelRect on = r.Intersect(m_surface.Bounds());
                if (!on.Empty())
                    m_clips.push_back(on);
            }
        }
        display::LockResult locked = screen->Lock();
        if (locked == display::LockResult::TimedOut || locked == display::LockResult::Failed) {
            SetLastError(ERROR_BUSY);
            return;
        }
        m_locked = true;
    }
    // Both limits are in device coordinates, so they move with the window's origin but not with
    // viewportOrg: with the client area at (100,50), a clip {0,0,10,10} becomes {100,50,110,60}.
    // If nothing is left the target is still Ok, with an empty clip list.
    for (const std::optional<PixelRect>& limit : { dc.paintClip, dc.state.clip }) {
        if (!limit)
            continue;
        PixelRect onSurface = limit->Offset(originX, originY);
        std::vector<PixelRect> kept;
        for (const PixelRect& r : m_clips) {
            PixelRect cut = r.Intersect(onSurface);
            if (!cut.Empty())
                kept.push_back(cut);
        }
        m_clips = std::move(kept);
    }
    m_offsetX = originX + dc.state.viewportOrg.x;
    m_offsetY = originY + dc.state.viewportOrg.y;
    m_ok = true;
}

// Memory DCs took no lock and leave at once. The lock is given back before the change is
// announced.
DrawTarget::~DrawTarget()
{
    if (!m_locked)
        return;
    m_dc.screen->Unlock();
    if (m_drawn)
        m_dc.screen->NotifyChanged();
}

// The corners may come in either order: left 8 and right 3 are swapped before the offsets are
// added.
PixelRect DrawTarget::ToSurface(int left, int top, int right, int bottom) const
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    return { left + m_offsetX, top + m_offsetY, right + m_offsetX, bottom + m_offsetY };
}

// The box can take in pixels between the rectangles that are not in the clip, so InClip or clips()
// must still decide about single pixels.
PixelRect DrawTarget::ClipBounds() const
{
    if (m_clips.empty())
        return {};
    PixelRect box = m_clips.front();
    for (const PixelRect& r : m_clips) {
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    return box;
}

bool DrawTarget::InClip(int x, int y) const
{
    for (const PixelRect& r : m_clips) {
        if (r.Contains(x, y))
            return true;
    }
    return false;
}

} // namespace platform::gdi
