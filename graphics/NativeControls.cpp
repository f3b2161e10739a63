// The VM window's link for the native controls, and their focus frame.
#include "graphics/NativeControls.h"

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/Window.h"
#include "platform/win/ModuleState.h"

namespace {

// Holds the host's callbacks in one module-wide link and draws the controls' focus frame. The link
// starts with null pointers, so a callback must be tested before the call, as
// NativeControlsVmWindow does.
struct NativeControlsModule {
    NativeControlsHostLink link {};
};

NativeControlsModule& Controls() { return platform::win::Module<NativeControlsModule>(); }

} // namespace

void NativeControlsSetHostLink(const NativeControlsHostLink& link) { Controls().link = link; }

const NativeControlsHostLink& NativeControlsHost() { return Controls().link; }

HWND NativeControlsVmWindow()
{
    return Controls().link.vmWindow ? Controls().link.vmWindow() : nullptr;
}

void DrawFocusFrame(HWND window, bool on)
{
    HDC dc = GetDC(window);
    if (!dc)
        return;
    RECT client {};
    GetClientRect(window, &client);
    HPEN pen = CreatePen(on ? PS_SOLID : PS_DASH, 1, on ? RGB(0, 0, 0) : RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The null brush keeps Rectangle from filling the client area over the control's own drawing.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, client.left, client.top, client.right, client.bottom);
    // The old objects go back first: a pen still selected into a device context must not be
    // deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    ReleaseDC(window, dc);
}
