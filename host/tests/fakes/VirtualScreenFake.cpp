// The graphics port's screen output.
#include "graphics/VirtualScreen.h"

#include "host/tests/fakes/WindowStubs.h"
#include "platform/user/Metrics.h"

using window_stubs::Hex;

namespace {

void Record(const std::string& line) { window_stubs::Recorder().Record(line); }

// As the screen keeps it: set by a flush or an erase, cleared by a paint
int g_repaintPending = 0;

} // namespace

int wm_gfx_Create(HWND vmWindow)
{
    // The handle is part of the line, so a test can check which window the screen was created for.
    Record("wm_gfx_Create " + Hex(reinterpret_cast<std::uintptr_t>(vmWindow)));
    return 1;
}
int wm_gfx_Destroy()
{
    Record("wm_gfx_Destroy");
    return 1;
}
int wm_gfx_Suspend()
{
    Record("wm_gfx_Suspend");
    return 1;
}
int wm_gfx_Resume()
{
    Record("wm_gfx_Resume");
    return 1;
}
// Neither keeps nor records the link.
void wm_gfx_SetWindowLink(const VideoWindowLink&) { }
void ResetFullScreenRequest(const SuiteRecord*) { Record("ResetFullScreenRequest"); }
void wm_gfx_Paint(HDC, int mode)
{
    Record("wm_gfx_Paint " + std::to_string(mode));
    // Painting settles the pending repaint, so wm_gfx_IsRepaintPending answers 0 until the flag is
    // set again.
    g_repaintPending = 0;
}

int wm_gfx_BlitRect(
    HDC, int mode, const uint16_t*, int width, int height, int x, int y, int w, int h)
{
    // The order is mode, source size, position, then blitted size, as in "wm_gfx_BlitRect 1
    // 240x320 0,26 240x268". The pixels are never read, so a null buffer does no harm here.
    Record("wm_gfx_BlitRect " + std::to_string(mode) + " " + std::to_string(width) + "x"
        + std::to_string(height) + " " + std::to_string(x) + "," + std::to_string(y) + " "
        + std::to_string(w) + "x" + std::to_string(h));
    return 1;
}

void wm_gfx_SetRepaintPending(int pending)
{
    Record("wm_gfx_SetRepaintPending " + std::to_string(pending));
    // The value is kept as given, and wm_gfx_IsRepaintPending hands back the same number.
    g_repaintPending = pending;
}
int wm_gfx_IsRepaintPending() { return g_repaintPending; }
// Only logged: the pending flag keeps its value.
void wm_gfx_CleanVirtualScreen() { Record("wm_gfx_CleanVirtualScreen"); }
int wm_gfx_OpenInput()
{
    Record("wm_gfx_OpenInput");
    return 1;
}
int wm_gfx_CloseInput()
{
    Record("wm_gfx_CloseInput");
    return 1;
}

// The normal layout over the work area, as the port lays it out.
ScreenLayout LayoutFor(bool)
{
    // Zeroed first, so fields not set below read as 0. The argument is ignored: both values give
    // the same layout.
    ScreenLayout layout {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &layout.window, 0);
    // The display takes its top from the work area but starts at 0 on the left. A work area from
    // 0,26 to 240,294 gives 0, 26, 240 and 268, the last two being width and height.
    layout.display = QmRect { 0, layout.window.top, layout.window.right - layout.window.left,
        layout.window.bottom - layout.window.top };
    layout.screenMode = 2;
    return layout;
}
