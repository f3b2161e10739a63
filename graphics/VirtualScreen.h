// The virtual screen and its output to the VM window: the one RGB565 buffer of the handset's
// screen size that every drawing without a target lands in, the screen property record that
// describes it, the layout of the VM window (normal or full screen), the drawing brackets, the
// immediate copy of flushGraphics, and the wm_gfx module that the VM window's handlers call.
#pragma once

#include "graphics/QmOffScreen.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <atomic>
#include <cstdint>

// The screen property record. Readers go through QmVideoGetProperty, which refreshes a copy.
struct QmVideoProperty {
    QmOffScreen* surface;
    int32_t x; // the display area of the MIDlet
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t isColor;
    int32_t numColors;
    int32_t alphaLevels;
    int32_t repeatEvents;
    int32_t pointerEvents;
    int32_t pointerMotionEvents;
    int32_t extraFlag;
    int32_t screenMode; // 0 full screen, 2 normal
};

// What the window output needs of the VM window; the window hands it over when it is created.
// A missing entry is skipped.
struct VideoWindowLink {
    // The window's screen copy in its current paint mode (calls wm_gfx_BlitRect).
    void (*paintScreen)(const uint16_t* pixels, int width, int height, int x, int y, int w, int h);
    std::atomic<int32_t>* frameCounter; // bumped on every paint tick
    std::atomic<int32_t>* deferredFlushCountdown;
    int (*isMidletPaused)();
    int (*isTestHarness)();
    void (*showSoftKeyBar)(int show);
    // The VM run thread, whose priority the drawing brackets set; the calling thread's without.
    HANDLE (*vmRunThread)();
    // How long a flush waits for its frame to be copied; 0: it does not wait.
    int32_t flushWaitMs;
};
void wm_gfx_SetWindowLink(const VideoWindowLink& link);

// ---- The screen's geometry: its one owner

// What the layout is made of: the screen's size, the work area, the caption height and the
// setting "Full_Screen_Mode".
struct ScreenMetrics {
    int32_t width;
    int32_t height;
    RECT workArea;
    int32_t captionHeight;
    int32_t fullScreenSetting;
};
// Where the MIDlet's screen is in one layout. The display area is the part of the virtual screen
// the MIDlet may use; its rows reach the window from the window's top, so in the normal layout
// it is as tall as the window. x and y are where the area lies on the handset's screen.
struct ScreenLayout {
    RECT window; // where the VM window goes
    QmRect display; // the property record's x, y, width, height
    int32_t screenMode; // 0 full screen, 2 normal
};
// The layout for a full-screen state: full screen only when the setting is above 0, else the
// work area. Pure, any thread.
ScreenLayout LayoutFor(const ScreenMetrics& metrics, bool fullScreen);
// The system's metrics now (the setting as read once per process).
ScreenMetrics CurrentScreenMetrics();
// LayoutFor over the metrics now.
ScreenLayout LayoutFor(bool fullScreen);
// "The full-screen size" the natives report: the display area full screen gives, whatever
// layout the display is in now, within the virtual screen; empty without one.
QmRect QmVideoFullScreenArea();

// ---- Port-layer life

// Creates the virtual screen and fills the property record; 1, or 0 without memory for the
// buffer (the out-of-memory notice is shown and nothing else is made: the run must not start).
int kjava_gfx_init();
void kjava_gfx_fin();
// Stores the display area of LayoutFor(fullScreen) and hands it to the window output.
void SetKjavaGfxInfo(int fullScreen);
// 1; the display area changes at once, the window at the next paint, both only when
// "Full_Screen_Mode" allows it.
int32_t QmVideoSetFullScreen(int32_t on);
// Forgets a full-screen request the last MIDlet left pending: the next run starts in the normal
// layout. Called at every start with the suite to run.
struct SuiteRecord;
void ResetFullScreenRequest(const SuiteRecord* suite);
// Nine words: surface, isColor, numColors, alphaLevels, repeatEvents, pointerEvents,
// pointerMotionEvents, extraFlag, screenMode. Words of a pointer's width, so that the surface
// fits whole.
void QmVideoGetProperty(intptr_t* out);
// A refreshed copy of the whole record.
QmVideoProperty QmVideoGetPropertyRecord();
QmOffScreen* kjava_gfx_getVirtualScreen();

// ---- Drawing brackets and immediate output, on the VM run thread

void QmVideoLock();
void QmVideoUnlock(int32_t flush);
// Copies the surface to the window at once, at most once per paint tick; a dropped copy asks
// Java for a repaint some ticks later. The context and rectangles are not used.
void QmVideoFlushScreen(
    int32_t context, const QmOffScreen* surface, const QmRect* rects, int32_t count);

// A flush after its drawing: asks for a paint and blocks the calling thread until a paint has
// copied the virtual screen as it is now, at most the link's flushWaitMs, not at all while the
// MIDlet is paused. 1 once shown, else 0 (the copy then comes at a later paint).
int32_t QmVideoAwaitShown();

// ---- The wm_gfx module, on the window thread (wm_gfx_BlitRect also on the VM thread)

int wm_gfx_Create(HWND vmWindow);
int wm_gfx_Destroy();
int wm_gfx_Suspend();
int wm_gfx_Resume();
void wm_gfx_SetScreenBuffer(const RECT* area, uint16_t* pixels, int width, int height);
// Applies a pending change between full screen and work area and, for mode 1 (whole screen) or
// 2 (changed rows), copies the virtual screen; clears the repaint-pending flag.
void wm_gfx_Paint(HDC dc, int mode);
int wm_gfx_BlitRect(
    HDC dc, int mode, const uint16_t* pixels, int width, int height, int x, int y, int w, int h);
void wm_gfx_SetRepaintPending(int pending);
int wm_gfx_IsRepaintPending();
void wm_gfx_CleanVirtualScreen();
// GAPI input on and off, counted 0 or 1: the result of GXOpenInput/GXCloseInput, or 0 when
// already open or not open.
int wm_gfx_OpenInput();
int wm_gfx_CloseInput();
