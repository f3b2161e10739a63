// The virtual screen, its property record and layout, and the window output of the wm_gfx
// module. The VM thread draws into the buffer and the window thread copies it whenever a
// repaint is pending; nothing locks the pixels (a copy may show a frame being drawn), only the
// flag, the layout wish and the tick counters are shared words. The hand-over of the buffer
// itself is locked against the copies, so that the port-layer stop never frees it under one.
#include "graphics/VirtualScreen.h"

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/shell/AygShell.h"
#include "platform/shell/Gapi.h"
#include "platform/user/Metrics.h"
#include "platform/user/Window.h"
#include "platform/win/Handles.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Threads.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"
#include "vmservices/AmUiNotify.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

// The VM thread's priorities while it draws and between frames.
constexpr int kDrawingPriority = 2;
// On the Windows CE scale a smaller number is more urgent, so drawing at 2 runs above normal
// priority and the time between frames at 4 below it.
constexpr int kIdlePriority = 4;

// Marks that window output is possible while the VM window shows a MIDlet; does no work.
class GdiGfx {
public:
    virtual ~GdiGfx() = default;
    virtual int Init(HWND) { return 1; }
    virtual int Release() { return 1; }
    virtual int Suspend() { return 1; }
    virtual int Resume() { return 1; }
};

// Process state: the window output and the property copy outlive the VM runs.
struct Video {
    // Port layer
    QmOffScreen screen {};
    QmVideoProperty property {};
    std::atomic<int32_t> fullScreen { 0 };
    // "Full_Screen_Mode", read on first use by either thread (both read the same value)
    std::atomic<int> fullScreenSetting { -1 };
    // Window output
    std::unique_ptr<GdiGfx> gfx;
    HWND window = nullptr;
    std::mutex bufferLock; // the buffer and its size against the copies
    // Borrowed from `screen`, which owns the allocation; null means that there is nothing to copy.
    // It has to be cleared under the lock before the owner frees the memory.
    uint16_t* pixels = nullptr;
    RECT area {};
    int bufferWidth = 0;
    int bufferHeight = 0;
    std::atomic<int32_t> repaintPending { 0 };
    int32_t lastLayout = 0;
    int gxOpenCount = 0;
    int32_t lastFlushFrame = -1;
    VideoWindowLink link {};
    // Flushes asked for and the last of them a paint has copied, in order
    std::mutex shownLock;
    // The two counts below are guarded by shownLock, not by bufferLock, so a thread waiting for
    // its flush does not hold up the copy it waits for.
    std::condition_variable shownChanged;
    uint32_t flushesAsked = 0;
    uint32_t flushesShown = 0;
};

Video& State() { return platform::win::Module<Video>(); }

// The fields are reset one by one because the mutexes, the condition variable and the atomics make
// the record impossible to assign as a whole.
void ResetVideo()
{
    Video& video = State();
    delete[] video.screen.pixels;
    video.screen = QmOffScreen {};
    video.property = QmVideoProperty {};
    video.fullScreen = 0;
    video.fullScreenSetting = -1;
    video.gfx.reset();
    video.window = nullptr;
    video.pixels = nullptr;
    video.area = RECT {};
    video.bufferWidth = video.bufferHeight = 0;
    video.repaintPending = 0;
    video.lastLayout = 0;
    video.gxOpenCount = 0;
    video.lastFlushFrame = -1;
    video.link = VideoWindowLink {};
    std::lock_guard guard(video.shownLock);
    video.flushesAsked = video.flushesShown = 0;
}
MIVREL_TEST_RESET(Graphics, ResetVideo);

int FullScreenSetting()
{
    Video& video = State();
    int setting = video.fullScreenSetting.load(std::memory_order_relaxed);
    // -1 stands for "not read yet"; a setting of 0 or more is kept until the state is reset, so a
    // later change of the stored setting is not noticed.
    if (setting < 0) {
        setting = static_cast<int>(ReadSettingDword(u"Full_Screen_Mode"));
        video.fullScreenSetting.store(setting, std::memory_order_relaxed);
    }
    return setting;
}

void ShowSoftKeyBar(int show)
{
    if (State().link.showSoftKeyBar)
        State().link.showSoftKeyBar(show);
}

// RGB565 rows from the top, as the virtual screen keeps them: GDI takes them unconverted.
struct ScreenDib {
    // GDI expects the three colour masks directly behind the header when the compression is
    // BI_BITFIELDS, so the order of these two members is fixed.
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

ScreenDib MakeDib(int width, int height)
{
    ScreenDib dib {};
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = width;
    // A negative height tells GDI that the first row in memory is the top one; a positive one
    // would turn the picture upside down.
    dib.header.biHeight = -height;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 16;
    dib.header.biCompression = BI_BITFIELDS;
    // Five bits of red, six of green and five of blue, from the top bit down.
    dib.masks[0] = 0xF800;
    dib.masks[1] = 0x07E0;
    dib.masks[2] = 0x001F;
    return dib;
}

int CopyWhole(HDC dc, const uint16_t* pixels, int width, int height)
{
    ScreenDib dib = MakeDib(width, height);
    return SetDIBitsToDevice(dc, 0, 0, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), pixels,
               reinterpret_cast<const BITMAPINFO*>(&dib), DIB_RGB_COLORS)
        > 0;
}

// Moves the VM window to the layout wished for and hides or shows the shell's strips to match. The
// branch goes by the layout's screen mode and not by the wish, since LayoutFor turns down full
// screen when the setting is off.
void ApplyLayout(Video& video, int32_t fullScreen)
{
    HWND window = video.window;
    const ScreenLayout layout = LayoutFor(fullScreen != 0);
    if (layout.screenMode == 0) {
        if (!(video.link.isTestHarness && video.link.isTestHarness()))
            ShowSoftKeyBar(0);
        SHFullScreen(window, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON);
        // The input panel's button is a window of its own, so it is hidden directly as well as
        // through the shell call.
        if (HWND sip = FindWindowW(u"MS_SIPBUTTON", nullptr))
            ShowWindow(sip, SW_HIDE);
    } else {
        ShowSoftKeyBar(1);
        SHFullScreen(window, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON | SHFS_SHOWSTARTICON);
    }
    // The work area is read after the shell has given the strips back
    const RECT& to = layout.screenMode == 0 ? layout.window : LayoutFor(false).window;
    MoveWindow(window, to.left, to.top, to.right - to.left, to.bottom - to.top, TRUE);
}

} // namespace

// Works from the given metrics alone. With a 240 x 320 screen and a caption of 26, full screen
// gives a window of 240 x 346 and a display area of 240 x 320 in mode 0. A work area from 26 to
// 294 gives, without full screen, a display area at y = 26 that is 268 high, in mode 2.
ScreenLayout LayoutFor(const ScreenMetrics& m, bool fullScreen)
{
    ScreenLayout layout {};
    if (fullScreen && m.fullScreenSetting > 0) {
        layout.window = RECT { 0, 0, m.width, m.height + m.captionHeight };
        layout.display = QmRect { 0, 0, m.width, m.height };
        layout.screenMode = 0;
        return layout;
    }
    // The window covers the work area, and the display area is as tall as the window: the
    // work area already leaves out the task bar above and the menu bar below
    const RECT& work = m.workArea;
    layout.window = work;
    // The screen height is raised to at least 0 because clamp needs its upper bound not to lie
    // below the lower one.
    layout.display = QmRect { 0, work.top, m.width,
        std::clamp<int32_t>(work.bottom - work.top, 0, std::max<int32_t>(m.height, 0)) };
    layout.screenMode = 2;
    return layout;
}

ScreenMetrics CurrentScreenMetrics()
{
    ScreenMetrics m {};
    m.width = static_cast<int16_t>(GetSystemMetrics(SM_CXSCREEN));
    m.height = static_cast<int16_t>(GetSystemMetrics(SM_CYSCREEN));
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &m.workArea, 0);
    m.captionHeight = GetSystemMetrics(SM_CYCAPTION);
    m.fullScreenSetting = FullScreenSetting();
    return m;
}

ScreenLayout LayoutFor(bool fullScreen) { return LayoutFor(CurrentScreenMetrics(), fullScreen); }

// The area a full-screen display would have, whatever mode is on now, cut to the size of the
// buffer. With the full-screen setting off it is the work area's rectangle, and without a buffer
// it is empty.
QmRect QmVideoFullScreenArea()
{
    const QmOffScreen& screen = State().screen;
    if (!screen.pixels)
        return QmRect {};
    QmRect area = LayoutFor(true).display;
    area.width = std::min(area.width, screen.width);
    area.height = std::min(area.height, screen.height);
    return area;
}

// The record is copied, but the counters it points to stay with the caller and have to live as
// long as the link is in use.
void wm_gfx_SetWindowLink(const VideoWindowLink& link) { State().link = link; }

// ---- Port-layer life

int kjava_gfx_init()
{
    Video& video = State();
    const int width = static_cast<int16_t>(GetSystemMetrics(SM_CXSCREEN));
    const int height = static_cast<int16_t>(GetSystemMetrics(SM_CYSCREEN));
    // The window output lets go of the old buffer before it is freed. The call waits for
    // bufferLock, so a copy in progress ends first and a later one finds no pixels.
    wm_gfx_SetScreenBuffer(nullptr, nullptr, 0, 0);
    delete[] video.screen.pixels;
    video.screen = QmOffScreen {};
    // Allocation without exceptions, so that too little memory and a screen size of 0 both end in
    // the failure branch below, which leaves no surface behind and returns 0.
    uint16_t* pixels = width > 0 && height > 0 ? new (std::nothrow)
                           uint16_t[size_t(width) * size_t(height)]
                                               : nullptr;
    if (!pixels) {
        SHShowOutOfMemory(video.window, 0);
        TraceA(kTraceError, "kjava_gfx_init", __LINE__, 1, 1,
            "kjava_virtualScreenPixels malloc failed");
        gfxSetScreenSurface(nullptr);
        video.property.surface = nullptr;
        return 0;
    }
    // Bytes of 0xFF make pixels of 0xFFFF, which is white in RGB565.
    std::memset(pixels, 0xFF, size_t(width) * size_t(height) * 2);
    video.screen = QmOffScreen { pixels, width, height, 0, 1, QM_NO_ALPHA_PLANE };
    video.property.surface = &video.screen;
    gfxSetScreenSurface(&video.screen);
    video.fullScreen = 0;
    // Has to follow the assignment of `video.screen`, because it limits the area to that size and
    // hands those pixels to the window output.
    SetKjavaGfxInfo(0);
    ShowSoftKeyBar(1);
    video.property.isColor = 1;
    video.property.numColors = 65536;
    video.property.alphaLevels = 256;
    // The setting is a "disable" switch and the property an "enable" one, hence the reversal: any
    // value but 0 gives 0.
    video.property.repeatEvents = ReadSettingDword(u"DisableRepeatEvent") != 0 ? 0 : 1;
    video.property.pointerEvents = 1;
    video.property.pointerMotionEvents = 1;
    video.property.extraFlag = 1;
    return 1;
}

void kjava_gfx_fin()
{
    Video& video = State();
    RECT empty {};
    // Detaching comes before the delete: it waits for a running copy, and only then may the memory
    // go.
    wm_gfx_SetScreenBuffer(&empty, nullptr, 0, 0);
    gfxSetScreenSurface(nullptr);
    delete[] video.screen.pixels;
    video.screen = QmOffScreen {};
    video.property.surface = nullptr;
}

// Writes the display area and mode into the property record and gives the window output the
// matching part of the buffer. The window itself does not move here; wm_gfx_Paint does that when
// it sees a changed wish.
void SetKjavaGfxInfo(int fullScreen)
{
    Video& video = State();
    const ScreenLayout layout = LayoutFor(fullScreen != 0);
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "bIsFullScreen=%d\n", layout.screenMode == 0);
    QmVideoProperty& p = video.property;
    p.x = layout.display.x;
    p.y = layout.display.y;
    // Width and height are held to the buffer's size because CopyWhole reads that many pixels from
    // its start.
    p.width = std::min(layout.display.width, video.screen.width);
    p.height = std::min(layout.display.height, video.screen.height);
    p.screenMode = layout.screenMode;
    RECT area { p.x, p.y, p.x + p.width, p.y + p.height };
    wm_gfx_SetScreenBuffer(&area, video.screen.pixels, p.width, p.height);
}

// Only a change of the wish recalculates the record, and the result is 1 either way. The values
// are compared as they come, so going from 1 to 2 counts as a change.
int32_t QmVideoSetFullScreen(int32_t on)
{
    Video& video = State();
    if (on != video.fullScreen.load(std::memory_order_relaxed)) {
        video.fullScreen.store(on, std::memory_order_relaxed);
        SetKjavaGfxInfo(on);
    }
    return 1;
}

void ResetFullScreenRequest(const SuiteRecord*) { State().fullScreen.store(0); }

QmVideoProperty QmVideoGetPropertyRecord() { return State().property; }

// The caller's array needs room for nine entries, and their order is part of the interface. The
// position and size of the display area are not handed out; a null array is ignored.
void QmVideoGetProperty(intptr_t* out)
{
    if (!out)
        return;
    const QmVideoProperty copy = QmVideoGetPropertyRecord();
    out[0] = reinterpret_cast<intptr_t>(copy.surface);
    out[1] = copy.isColor;
    out[2] = copy.numColors;
    out[3] = copy.alphaLevels;
    out[4] = copy.repeatEvents;
    out[5] = copy.pointerEvents;
    out[6] = copy.pointerMotionEvents;
    out[7] = copy.extraFlag;
    out[8] = copy.screenMode;
}

QmOffScreen* kjava_gfx_getVirtualScreen() { return State().property.surface; }

// ---- Drawing brackets and immediate output

namespace {

// The VM run thread's priority, whichever thread brackets the drawing
void SetDrawingPriority(const VideoWindowLink& link, int priority)
{
    // Without a hook, or when it gives no thread, the priority of the calling thread is changed
    // instead.
    HANDLE thread = link.vmRunThread ? link.vmRunThread() : nullptr;
    SetThreadPriority(thread ? thread : GetCurrentThread(), priority);
}

} // namespace

void QmVideoLock()
{
    const VideoWindowLink& link = State().link;
    // While the MIDlet is paused the thread's priority is left alone, here and in QmVideoUnlock.
    if (!(link.isMidletPaused && link.isMidletPaused()))
        SetDrawingPriority(link, kDrawingPriority);
}

// A flush only sets the pending flag; the pixels reach the window in a later wm_gfx_Paint.
void QmVideoUnlock(int32_t flush)
{
    const VideoWindowLink& link = State().link;
    if (!(link.isMidletPaused && link.isMidletPaused()))
        SetDrawingPriority(link, kIdlePriority);
    if (flush)
        wm_gfx_SetRepaintPending(1);
}

// Paints at most once per frame count. The first flush of frame 7 goes straight to the window; a
// second one in frame 7 only starts the deferred countdown.
void QmVideoFlushScreen(int32_t, const QmOffScreen* surface, const QmRect*, int32_t)
{
    Video& video = State();
    const VideoWindowLink& link = video.link;
    if (!surface || !surface->pixels || !link.frameCounter || !link.deferredFlushCountdown)
        return;
    const int32_t frame = link.frameCounter->load(std::memory_order_relaxed);
    if (frame != video.lastFlushFrame) {
        video.lastFlushFrame = frame;
        // This flush takes the place of a deferred one that was still waiting, so its countdown is
        // stopped.
        link.deferredFlushCountdown->store(0, std::memory_order_relaxed);
        const int width = video.screen.width;
        // The surface may be shorter than the screen, but its width has to match exactly, or
        // nothing is painted.
        const int rows = std::min(video.screen.height, surface->height);
        if (link.paintScreen && width > 0 && rows > 0 && surface->width == width)
            link.paintScreen(surface->pixels, width, rows, 0, 0, width, rows);
        return;
    }
    int32_t idle = 0;
    // Only 0 is replaced by 1, so a countdown already under way is not started again.
    link.deferredFlushCountdown->compare_exchange_strong(idle, 1, std::memory_order_relaxed);
}

// Asks for a repaint and waits until a paint has copied a frame at least as new as this request.
// Returns 1 when that happened and 0 when the time ran out or no waiting was wanted.
int32_t QmVideoAwaitShown()
{
    Video& video = State();
    const VideoWindowLink& link = video.link;
    const bool wait = link.flushWaitMs > 0 && !(link.isMidletPaused && link.isMidletPaused());
    std::unique_lock guard(video.shownLock);
    // The number is this flush's ticket: it counts as shown once flushesShown has reached it.
    const uint32_t mine = ++video.flushesAsked;
    // Asked after the count: a paint that has not yet read it leaves this one pending
    video.repaintPending.store(1);
    if (!wait)
        return 0;
    // The wait gives up shownLock, which wm_gfx_Paint needs in order to report. The signed
    // difference keeps the order when the counts wrap: shown 1 against ticket 0xFFFFFFFF gives 2,
    // which is not below 0.
    return video.shownChanged.wait_for(guard, std::chrono::milliseconds(link.flushWaitMs),
               [&] { return int32_t(video.flushesShown - mine) >= 0; })
        ? 1
        : 0;
}

// ---- The wm_gfx module

int wm_gfx_Create(HWND vmWindow)
{
    Video& video = State();
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "[wm_gfx_Create] enter\n");
    video.window = vmWindow;
    // Painting and blitting test only that this object exists, so creating it opens the window
    // output and wm_gfx_Destroy closes it.
    video.gfx = std::make_unique<GdiGfx>();
    return video.gfx->Init(vmWindow);
}

int wm_gfx_Destroy()
{
    Video& video = State();
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "[wm_gfx_Destroy] enter\n");
    // With no output open this counts as success, whereas suspend and resume return 0 in the same
    // case.
    if (!video.gfx)
        return 1;
    int released = video.gfx->Release();
    video.gfx.reset();
    return released;
}

int wm_gfx_Suspend()
{
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "[wm_gfx_Suspend] enter\n");
    return State().gfx ? State().gfx->Suspend() : 0;
}

int wm_gfx_Resume()
{
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "[wm_gfx_Resume] enter\n");
    return State().gfx ? State().gfx->Resume() : 0;
}

void wm_gfx_SetScreenBuffer(const RECT* area, uint16_t* pixels, int width, int height)
{
    Video& video = State();
    // All four values change under one lock, so a copy cannot pair the pixels of one buffer with
    // the size of another.
    std::lock_guard guard(video.bufferLock);
    video.area = area ? *area : RECT {};
    video.pixels = pixels;
    video.bufferWidth = width;
    video.bufferHeight = height;
}

// Runs in a fixed order: test for work, adopt a new layout, clear the flag, note the flush count,
// copy, report. Modes other than 1 and 2 still clear the flag and may change the layout, but copy
// nothing and wake no waiter.
void wm_gfx_Paint(HDC dc, int mode)
{
    Video& video = State();
    {
        // Held for the test alone. The layout change below calls the shell and the window manager,
        // and a nested paint during it would lock this non-recursive mutex a second time.
        std::lock_guard guard(video.bufferLock);
        if (!video.gfx || !video.pixels || !video.repaintPending.load(std::memory_order_relaxed))
            return;
    }
    const int32_t wish = video.fullScreen.load(std::memory_order_relaxed);
    if (FullScreenSetting() > 0 && wish != video.lastLayout)
        ApplyLayout(video, wish);
    // Cleared before the copy: a flush asked for during it keeps the next paint pending
    video.repaintPending.store(0);
    if (mode == 1 || mode == 2) {
        uint32_t copying;
        {
            std::lock_guard guard(video.shownLock);
            // Read before the copy, so that only flushes asked for by now are reported. If 5 were
            // asked for and a sixth comes during the copy, 5 is reported and the sixth waits for
            // the next paint.
            copying = video.flushesAsked;
        }
        {
            std::lock_guard guard(video.bufferLock);
            // Tested again because the buffer may have been taken away since the first look. The
            // count is reported even then, which frees the waiting threads.
            if (video.pixels)
                CopyWhole(dc, video.pixels, video.bufferWidth, video.bufferHeight);
        }
        {
            std::lock_guard guard(video.shownLock);
            video.flushesShown = copying;
        }
        video.shownChanged.notify_all();
    }
    // Remembered so that the next paint moves the window only when the wish has changed again.
    video.lastLayout = wish;
}

int wm_gfx_BlitRect(
    HDC dc, int mode, const uint16_t* pixels, int width, int height, int x, int y, int w, int h)
{
    Video& video = State();
    // The pixels come from the caller; the screen buffer is tested only as a sign that output is
    // on. Without an open output or a buffer nothing is drawn and the result is 0.
    std::lock_guard guard(video.bufferLock);
    if (!video.gfx || !video.pixels || !pixels)
        return 0;
    // Mode 1 copies the whole picture to the window's origin and does not look at the rectangle.
    if (mode == 1)
        return CopyWhole(dc, pixels, width, height);
    if (mode != 2)
        return 0;
    ScreenDib dib = MakeDib(width, height);
    return SetDIBitsToDevice(dc, x, y, DWORD(w), DWORD(h), x, height - h, UINT(height - h), UINT(h),
               pixels, reinterpret_cast<const BITMAPINFO*>(&dib), DIB_RGB_COLORS)
        > 0;
}

void wm_gfx_SetRepaintPending(int pending)
{
    State().repaintPending.store(pending, std::memory_order_relaxed);
}

int wm_gfx_IsRepaintPending() { return State().repaintPending.load(std::memory_order_relaxed); }

void wm_gfx_CleanVirtualScreen()
{
    Video& video = State();
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "[wm_gfx_CleanVirtualScreen] enter\n");
    std::lock_guard guard(video.bufferLock);
    // The size is that of the whole allocation and not of the visible part, so rows outside the
    // present layout turn white too. The lock keeps the buffer from being freed meanwhile.
    if (video.pixels)
        std::memset(
            video.pixels, 0xFF, size_t(video.screen.width) * size_t(video.screen.height) * 2);
}

int wm_gfx_OpenInput()
{
    Video& video = State();
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "[wm_gfx_OpenInput] enter\n");
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "[wm_gfx_OpenInput]  m_nGxOpenCount=%d\n",
        video.gxOpenCount);
    // One open serves all callers: while the count is above 0, a further call returns 0 and does
    // not reach GXOpenInput, so the count does not pass 1.
    if (video.gxOpenCount > 0)
        return 0;
    int opened = GXOpenInput();
    ++video.gxOpenCount;
    return opened;
}

int wm_gfx_CloseInput()
{
    Video& video = State();
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "[wm_gfx_CloseInput] enter\n");
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "[wm_gfx_CloseInput]  m_nGxOpenCount=%d\n",
        video.gxOpenCount);
    // A close without an open before it returns 0 and leaves the count alone, which keeps it from
    // going below 0.
    if (video.gxOpenCount <= 0)
        return 0;
    int closed = GXCloseInput();
    --video.gxOpenCount;
    return closed;
}
