// The display's run state as the natives of other groups use it: the effect stop table, the
// full-screen flag, the soft-key codes, the null-displayable classes, the screen property record
// and the first clearing of the screen. VM run thread; reset at every start.
#pragma once

#include "wbx/src/kjava/QmDevice.h"

#include <cstdint>

// The effect stop table: [suspend, stop] x [backlight flash, vibration].
enum : int32_t {
    kMvStopOnSuspendBacklight = 0,
    kMvStopOnSuspendVibration = 1,
    kMvStopOnStopBacklight = 2,
    kMvStopOnStopVibration = 3,
};
// 1 when the effect ends at that change; 0 for an index outside the table.
int32_t mvDevice_getStopFlag(int32_t index);

void mvDisplay_setFullScreen(int32_t on);
int32_t mvDisplay_isFullScreen();

// The codes answered for the selectors 100..106, filled on first use in a run.
const QmSoftKeyCodes* mvDisplay_getSoftKeyCodes();

// Adds a class (slash form) whose instances are no normal displayables: 0, or -1 when the list
// is full.
int32_t mvDisplay_registerNullDisplayableClass(const char* className);

// The nine words of the screen property record (surface, is-colour, colours, alpha levels,
// repeat events, pointer events, pointer motion events, further flag, layout mode), read once
// per run.
const intptr_t* mvVideo_getProperties();

// Clears the virtual screen to white; a screen that cannot be drawn on ends the run.
void mvGraphics_initScreen();

// The body of `MIDlet.nativeGetAppProperty (Ljava/lang/String;)Ljava/lang/String;`: the running
// suite's attribute of that name, or null; the other classes' attribute natives share it.
void mvMidlet_getAppProperty();
