// The common part of every toolkit component, QginComponent, and its behaviour: a change of a
// common property is stored and announced to the component's class as a numbered component
// event; size questions are query events; show, hide and paint are events too. Every class
// passes what it does not handle to QginComponentDefaultComEvtHandler. Also the toolkit-wide
// core record (module row 10: default font, direction, colours, the list of all components).
// VM run thread only; handlers may call back into the toolkit on the same component (setters
// and senders unlock before the call, show and hide keep it locked, locks nest).
#pragma once

#include "graphics/QmOffScreen.h"
#include "toolkit/QginEvent.h"

#include <cstddef>
#include <cstdint>

// Objects live in the port's movable memory, whose blocks are 4-byte aligned on this port; the
// handler words are therefore read as packed members of a 4-aligned record.
#define QGIN_RECORD __attribute__((packed, aligned(4)))

struct QGIN_RECORD QginComponent {
    uint32_t tag; // COMP
    int32_t previous; // the list of all components, -1 at the ends
    int32_t next;
    int32_t appType; // 257..278
    QginComEvtHandler classHandler;
    QginKeyEvtHandler keyHandler; // states 0-2
    QginKeyEvtHandler activeKeyHandler; // states 3 and up
    QginPointerEvtHandler pointerHandler;
    QginGUIEventSink eventHook; // null when none
    uint8_t kind;
    uint8_t focusPolicy; // 0 or 1
    uint8_t directionMode; // 0 follow the toolkit, 1 left to right, 2 right to left
    uint8_t alignX; // 0 centre, 1 left, 2 right
    uint8_t alignY; // 0 centre, 1 top, 2 bottom
    uint8_t direction; // 1 right to left
    uint8_t overflowAlignY; // 0 top, 1 bottom, 2 centre
    uint8_t reserved;
    int32_t shown;
    int32_t parent;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    uint32_t foreground;
    uint32_t background;
    uint16_t insetTop;
    uint16_t insetLeft;
    uint16_t insetRight;
    uint16_t insetBottom;
    int32_t enabled;
    int32_t state; // 1 normal, 2 focused, 3 active
    int32_t font;
    int32_t preferredWidth;
    int32_t preferredHeight;
    int32_t minimumWidth;
    int32_t minimumHeight;
    int32_t nativePeer;
    int32_t screenRequested;
    int32_t truncateMode;
};

static_assert(sizeof(QginComponent) == 144 && alignof(QginComponent) == 4);

// Where the part of a class derived straight from the common part begins (its tag first).
constexpr int32_t kQginClassPartOffset = sizeof(QginComponent);

// Component event numbers; class events start at 29.
enum : int32_t {
    QG_COM_EVT_LOCATION = 0,
    QG_COM_EVT_SIZE = 1,
    QG_COM_EVT_FOREGROUND = 2,
    QG_COM_EVT_BACKGROUND = 3,
    QG_COM_EVT_STATE = 5,
    QG_COM_EVT_FONT = 6,
    QG_COM_EVT_ALIGNMENT_X = 7,
    QG_COM_EVT_DIRECTION = 9,
    QG_COM_EVT_PREFERRED_SIZE = 11,
    QG_COM_EVT_MINIMUM_SIZE = 12,
    QG_COM_EVT_SHOW = 13,
    QG_COM_EVT_PAINT = 14,
    QG_COM_EVT_HIDE = 15,
    QG_COM_EVT_FOCUS_POLICY = 16,
    QG_COM_EVT_GET_PREF_WIDTH_WITH_RESPECT_TO_HEIGHT = 17,
    QG_COM_EVT_GET_PREF_HEIGHT_WITH_RESPECT_TO_WIDTH = 18,
    QG_COM_EVT_PAINT_HIDDEN = 19,
    QG_COM_EVT_GET_PREF_WIDTH = 20,
    QG_COM_EVT_GET_PREF_HEIGHT = 21,
    QG_COM_EVT_GET_MIN_WIDTH = 22,
    QG_COM_EVT_GET_MIN_HEIGHT = 23,
    QG_COM_EVT_TRUNCATE_MODE = 24,
    QG_COM_EVT_RELAYOUT = 25,
    QG_COM_EVT_RELAYOUT_SECOND = 26,
    QG_COM_EVT_DIRECTION_MODE = 27,
    QG_COM_EVT_CLASS_FIRST = 29,
};

// Module row 10: -1 when the record cannot be made or the port has no default font.
int32_t QginComponentCoreInitialize();
int32_t QginComponentCoreFinalize();

// Locks the handle as a component: the common part, or error 4 (null).
QginComponent* QginComponentLock(int32_t component);
void QginComponentUnlock(int32_t component);

// Creation and release, by each class's creator and deleter.
int32_t QginComponentInit(int32_t handle, QginComponent* object, QginComEvtHandler classHandler,
    QginKeyEvtHandler keyHandler, QginKeyEvtHandler activeKeyHandler,
    QginPointerEvtHandler pointerHandler, int32_t appType, int32_t kind);
int32_t QginComponentInitDefault(int32_t handle, QginComponent* object,
    QginComEvtHandler classHandler, QginKeyEvtHandler activeKeyHandler,
    QginPointerEvtHandler pointerHandler, int32_t appType, int32_t kind);
void QginComponentRelease(QginComponent* object);
void QginComponentDetach(int32_t handle, QginComponent* object);

// Entry `number` of a class record's handler table (`handlers` null without a class record)
// becomes `handler`; error 3 and null for no record, a number outside 0..count-1 or no handler,
// else the previous entry.
QginComEvtHandler QginReplaceClassHandler(
    QginComEvtHandler* handlers, int32_t count, int32_t number, QginComEvtHandler handler);
// A class record's key handler (`slot` null without a record) becomes `handler`; error 3 and
// null for no record or no handler, else the previous one.
QginKeyEvtHandler QginReplaceKeyHandler(QginKeyEvtHandler* slot, QginKeyEvtHandler handler);
int32_t QginClassNotify(QginComEvtHandler handler, int32_t component, int32_t event);
int32_t QginClassSendEvent(QginComEvtHandler handler, int32_t component, int32_t event, int32_t p1);
int32_t QginClassSendEvent2(
    QginComEvtHandler handler, int32_t component, int32_t event, int32_t p1, int32_t p2);
int32_t QginClassSendEvent3(QginComEvtHandler handler, int32_t component, int32_t event, int32_t p1,
    int32_t p2, int32_t p3);

// The default reaction to every component event.
int32_t QginComponentDefaultComEvtHandler(QginComEvent* event);
// The state-change rules (focus policy 0 grabs and releases the input, 1 activates at once),
// then a repaint request.
void QginComponentStateChanged(int32_t component, int32_t newState, int32_t oldState);
// Posts 0x10000 for the component when it is shown; 0.
int32_t QginComponentRequestRepaint(int32_t component);

// Reading the common part.
int32_t QginComponentGetAppType(int32_t component);
int32_t QginComponentGetType(int32_t component);
int32_t QginComponentGetFocusPolicy(int32_t component);
int32_t QginComponentGetDirectionMode(int32_t component);
int32_t QginComponentIsShown(int32_t component);
int32_t QginComponentGetParent(int32_t component);
QginGUIEventSink QginComponentGetEventHook(int32_t component);
int32_t QginComponentGetX(int32_t component);
int32_t QginComponentGetY(int32_t component);
int32_t QginComponentGetWidth(int32_t component);
int32_t QginComponentGetHeight(int32_t component);
uint32_t QginComponentGetForegroundColor(int32_t component);
uint32_t QginComponentGetBackgroundColor(int32_t component);
int32_t QginComponentGetInsetTop(int32_t component);
int32_t QginComponentGetInsetLeft(int32_t component);
int32_t QginComponentGetInsetRight(int32_t component);
int32_t QginComponentGetInsetBottom(int32_t component);
int32_t QginComponentGetState(int32_t component);
int32_t QginComponentGetFont(int32_t component);
int32_t QginComponentGetNativePeer(int32_t component);
int32_t QginComponentIsScreenRequested(int32_t component);
int32_t QginComponentGetAlignmentX(int32_t component);
int32_t QginComponentGetDirection(int32_t component);
int32_t QginComponentGetTruncateMode(int32_t component);

// Storing without an event.
void QginComponentStoreLocation(int32_t component, int32_t x, int32_t y);
void QginComponentStoreSize(int32_t component, int32_t width, int32_t height);
void QginComponentStorePreferredSize(int32_t component, int32_t width, int32_t height);
void QginComponentStoreMinimumSize(int32_t component, int32_t width, int32_t height);
void QginComponentSetInsets(
    int32_t component, int32_t top, int32_t left, int32_t right, int32_t bottom);
void QginComponentStoreFocusPolicy(int32_t component, int32_t policy);
void QginComponentStoreState(int32_t component, int32_t state);
void QginComponentSetNativePeer(int32_t component, int32_t peer);
void QginComponentSetEventHook(int32_t component, QginGUIEventSink hook);
void QginComponentSetScreenRequested(int32_t component, int32_t requested);
void QginComponentSetParent(int32_t component, int32_t parent);

// Setting with an event: nothing when the value is unchanged, else check, store and send the
// event with the new and old values; the class's answer (0 when unchanged).
int32_t QginComponentSetLocation(int32_t component, int32_t x, int32_t y);
int32_t QginComponentSetSize(int32_t component, int32_t width, int32_t height);
int32_t QginComponentSetForegroundColor(int32_t component, uint32_t colour);
int32_t QginComponentSetBackgroundColor(int32_t component, uint32_t colour);
int32_t QginComponentSetState(int32_t component, int32_t state);
int32_t QginComponentSetFont(int32_t component, int32_t font);
int32_t QginComponentSetAlignmentX(int32_t component, int32_t alignment);
int32_t QginComponentSetDirection(int32_t component, int32_t direction);
int32_t QginComponentSetFocusPolicy(int32_t component, int32_t policy);
int32_t QginComponentSetTruncateMode(int32_t component, int32_t mode);
int32_t QginComponentSetDirectionMode(int32_t component, int32_t mode);
void QginComponentUpdatePreferredSize(int32_t component, int32_t width, int32_t height);
void QginComponentUpdateMinimumSize(int32_t component, int32_t width, int32_t height);

// Asking the class.
int32_t QginComponentGetPreferredWidth(int32_t component);
int32_t QginComponentGetPreferredHeight(int32_t component);
int32_t QginComponentGetMinimumWidth(int32_t component);
int32_t QginComponentGetMinimumHeight(int32_t component);
int32_t QginComponentGetPreferredWidthWithRespectToHeight(int32_t component, int32_t height);
int32_t QginComponentGetPreferredHeightWithRespectToWidth(int32_t component, int32_t width);
int32_t QginComponentQuery(int32_t component, int32_t event);
int32_t QginComponentSendEvent(int32_t component, int32_t event, int32_t p1);
int32_t QginComponentSendEvent2(int32_t component, int32_t event, int32_t p1, int32_t p2);
int32_t QginComponentSendEvent4(
    int32_t component, int32_t event, int32_t p1, int32_t p2, int32_t p3, int32_t p4);

// Showing and painting.
void QginComponentShow(int32_t component, int32_t context);
void QginComponentHide(int32_t component);
void QginComponentPaint(int32_t component, int32_t context);
void QginComponentRelayoutAll();

// Toolkit-wide settings.
void QginSetGlobalLanguageDirection(int32_t direction);
int32_t QginGetGlobalLanguageDirection();
uint32_t QginGetPrefGlobalColor(int32_t index);
int32_t QginGetDefaultFont();
int32_t QginIsRightToLeft(int32_t directionMode);
// The ends of the list of all components (-1 when empty).
int32_t QginComponentGetFirst();
int32_t QginComponentGetLast();
int32_t QginComponentGetNext(int32_t component);
