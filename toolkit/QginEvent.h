// The toolkit's event records and GUI events. Inward, Java hands key and pointer events to a
// component, routed by its state to its key, active key or pointer handler. Outward, components
// post GUI events (ids from 0x10000) to their own hook or else to the toolkit's sink, with a
// response token that Java hands back when it has acted: a row of the toolkit's closed table of
// responses, never an address. VM run thread only.
#pragma once

#include "vmservices/AmUiNotify.h"

#include <cstdint>

struct QginComEvent {
    int32_t component;
    int32_t number;
    int32_t param1;
    int32_t param2;
    int32_t param3;
    int32_t param4;
};

struct QginKeyEvent {
    int32_t component;
    int32_t type; // 3 click: select and the soft keys act on it; 2 repeat: only directions
    int32_t keyIndex; // the key-code table's index: 16-19 directions, 20 select, 21-23 soft keys
    char16_t character;
};

struct QginPointerEvent {
    int32_t component;
    int32_t type;
    int32_t value;
    int32_t x; // relative to the component's top-left corner
    int32_t y;
};

// Seven words as posted: first word (0), component (-1 for none), event id, param1..param4.
struct QginGUIEvent {
    int32_t first;
    int32_t component;
    int32_t id;
    int32_t param1;
    int32_t param2;
    int32_t param3;
    int32_t param4;
};
static_assert(sizeof(QginGUIEvent) == 28);

using QginComEvtHandler = int32_t (*)(QginComEvent* event);
using QginKeyEvtHandler = int32_t (*)(QginKeyEvent* event);
using QginPointerEvtHandler = int32_t (*)(QginPointerEvent* event);
// A sink or a component's hook: (response token, event) -> result; a hook answers 0 to let the
// event go on to the sink.
using QginGUIEventSink = int32_t (*)(int32_t response, const QginGUIEvent* event);

// The services layer's UI notifications own the ids it shares with the toolkit: repaint screen
// (0x10002), release screen (0x10005) and release input (0x10007).
constexpr int32_t QG_GUI_EVT_REPAINT_COMPONENT = 0x10000;
constexpr int32_t QG_GUI_EVT_REQUEST_SCREEN = 0x10004;
constexpr int32_t QG_GUI_EVT_GRAB_INPUT_EVENT = 0x10006;
constexpr int32_t QG_GUI_EVT_VALUE_CHANGED = 0x10009;
constexpr int32_t QG_GUI_EVT_COMMAND_OK = 0x1000A;
constexpr int32_t QG_GUI_EVT_COMMAND_CANCEL = 0x1000B;

// Response tokens: rows of the toolkit's closed table. 0 is none.
constexpr int32_t kQginResponseNone = 0;
constexpr int32_t kQginResponseEmpty = 1; // does nothing
constexpr int32_t kQginResponseTextInput = 2; // the native text editor may open
constexpr int32_t kQginResponseDateField = 3; // the native date editor may open
constexpr int32_t kQginResponsePopUpListOpen = 4; // QginPopUpListOpen
// The port's own events: counted down whether or not the component is still there.
constexpr int32_t kQginResponsePortDone = 5;

constexpr int32_t kQginKeySelect = 20;

// Input.
int32_t QginComponentProcessKeyEvent(QginKeyEvent* event);
int32_t QginComponentProcessPointerEvent(QginPointerEvent* event);
int32_t QginComponentDefaultKeyEvtHandler(QginKeyEvent* event);
int32_t QginComponentDefaultActiveKeyEvtHandler(QginKeyEvent* event);
// A pen tap (type 2, value 0) inside a component in state 2 makes it state 3; everything else is
// ignored. Always 0. The text box's pointer rule, shared by the pop-up list.
int32_t QginComponentTapActivatePointerEvtHandler(QginPointerEvent* event);

// The sink: error 3 for null. Module row 3 installs the default sink, which reports error 5.
QginGUIEventSink QginGUIEventSetHandler(QginGUIEventSink sink);
QginGUIEventSink QginGUIEventGetHandler();
int32_t QginGUIEventInitialize();

// Error 5 for no response; the component's hook first (a non-zero answer is the result), then
// the sink.
int32_t QginGUIEventPostEvent(int32_t response, const QginGUIEvent* event);
// 0x10004 for the component (error 5 without a response).
int32_t QginGUIEventPostRequest(int32_t response, int32_t component);
int32_t QginGUIEventPostId(int32_t component, int32_t id);
int32_t QginGUIEventPostId1(int32_t component, int32_t id, int32_t param1);
int32_t QginGUIEventPostId2(int32_t component, int32_t id, int32_t param1, int32_t param2);
int32_t QginGUIEventPostId3(
    int32_t component, int32_t id, int32_t param1, int32_t param2, int32_t param3);

// Java's answer to a posted event: runs the token's row with the record, whose second word is
// the component. An unknown token, or a component that is gone (deleted, or no longer of the
// row's class), is ignored without an error: answers come late, and may come twice. 1 when a
// response ran, else 0.
int32_t QginGUIEventRespond(int32_t response, const QginGUIEvent* record);
