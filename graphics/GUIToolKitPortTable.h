// The table of 42 platform functions the toolkit receives at its start: memory and handles, the
// error hook, fonts, graphics contexts, surfaces and images, soft keys, the screen and drawing.
// Every object that the toolkit keeps in a 32-bit field travels here as a 32-bit handle: a font
// is the small handle the Font natives give Java (its table index + 1), contexts, surfaces and
// images are the handles of GfxHandles.h, surface 0 is the virtual screen and -1 none. VM run
// thread only.
#pragma once

#include "graphics/QmOffScreen.h"

#include <cstdint>

struct GUIToolKitPortTable {
    void (*error)(int32_t number); // 0: does not return
    void* (*allocPointer)(int32_t size); // 1: zeroed, or null
    void (*freePointer)(void* pointer); // 2
    intptr_t (*allocHandle)(int32_t size); // 3: -1 when none
    void (*freeHandle)(intptr_t handle); // 4
    void* (*lockHandle)(intptr_t handle); // 5: null when it cannot lock; locks nest
    void (*unlockHandle)(intptr_t handle); // 6
    int32_t (*defaultFont)(int32_t selector); // 7: -1 on failure
    int32_t (*fontHeight)(int32_t font); // 8
    int32_t (*charsWidth)(int32_t font, const char16_t* characters, int32_t count); // 9
    int32_t (*countCharsInWidth)(
        int32_t font, const char16_t* characters, int32_t count, int32_t width); // 10
    int32_t (*createContext)(int32_t surface); // 11: -1 on failure
    void (*destroyContext)(int32_t context); // 12
    int32_t (*getFont)(int32_t context); // 13
    void (*setFont)(int32_t context, int32_t font); // 14
    uint32_t (*getColor)(int32_t context); // 15: 0x00RRGGBB
    void (*setColor)(int32_t context, uint32_t colour); // 16
    int32_t (*getStrokeStyle)(int32_t context); // 17
    void (*setStrokeStyle)(int32_t context, int32_t style); // 18
    void (*getClip)(int32_t context, QmRect* out); // 19
    void (*setClip)(int32_t context, const QmRect* clip); // 20
    int32_t (*imageWidth)(int32_t image); // 21
    int32_t (*imageHeight)(int32_t image); // 22
    int32_t (*surfaceWidth)(int32_t surface); // 23
    int32_t (*surfaceHeight)(int32_t surface); // 24
    void (*setSoftkeyLabel)(const char16_t* characters, int32_t length, int32_t position); // 25
    void (*clearSoftkeyLabels)(); // 26
    void (*setSoftkeyScrollState)(int32_t state); // 27
    int32_t (*reportScrolledView)(const QmRect* view, int32_t width, int32_t height); // 28
    void (*setSoftkeyFocusState)(int32_t state); // 29
    void (*paintSoftkeys)(); // 30
    void (*screenDescription)(int32_t out[9]); // 31
    void (*videoLock)(); // 32
    void (*videoUnlock)(int32_t flush); // 33
    int32_t (*drawLine)(int32_t context, int32_t x1, int32_t y1, int32_t x2, int32_t y2); // 34
    int32_t (*drawRect)(int32_t context, const QmRect* rect); // 35
    int32_t (*fillRect)(int32_t context, const QmRect* rect); // 36
    int32_t (*drawChars)(
        int32_t context, const char16_t* characters, int32_t count, int32_t x, int32_t y); // 37
    int32_t (*drawImage)(
        int32_t context, int32_t image, int32_t x, int32_t y, int32_t transform); // 38
    int32_t (*drawSurface)(
        int32_t context, int32_t surface, int32_t x, int32_t y, int32_t transform); // 39
    int32_t (*drawARGB)(int32_t context, const uint32_t* pixels, int32_t length, int32_t scanLength,
        int32_t x, int32_t y, int32_t processAlpha); // 40
    int32_t (*paintConfirmBox)(int32_t context, int32_t ignored, int32_t event,
        const char16_t* title, int32_t titleLength, const char16_t* message,
        int32_t messageLength); // 41
};
static_assert(sizeof(GUIToolKitPortTable) == 42 * sizeof(void*));

// The nine words of slot 31.
enum QginScreenWord : int32_t {
    kScreenSurface = 0,
    kScreenIsColor,
    kScreenColors,
    kScreenAlphaLevels,
    kScreenRepeatEvents,
    kScreenPointerEvents,
    kScreenPointerMotion,
    kScreenExtraFlag,
    kScreenLayoutMode,
};

// The port's table: the services layer's memory and its one fatal exit, the fonts, contexts,
// soft keys and drawing of this port.
const GUIToolKitPortTable* QmGetGUIToolKitPortTable();
