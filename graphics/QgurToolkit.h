// What the port's native controls reach of the toolkit above them: the class handlers they
// replace, the defaults they pass events on to, and the components' values they read and store.
// The toolkit hands the table over at its start, before QgurInitialize; until then every call
// answers as with no toolkit (nothing is installed, values are -1). The records mirror the
// toolkit's own event records word for word. VM run thread, like the toolkit.
//
// Also the port's limited GUI event poster: at most 48 port-posted events wait for Java's answer
// at a time, so that the Java GUI event queue never overflows (which would end the run).
#pragma once

#include <cstdint>
#include <string>

struct QgurComEvent {
    int32_t component;
    int32_t number;
    int32_t param1;
    int32_t param2;
    int32_t param3;
    int32_t param4;
};

struct QgurKeyEvent {
    int32_t component;
    int32_t type; // 3 click, 2 repeat
    int32_t keyIndex; // 16-19 directions, 20 select, 21-23 soft keys
    char16_t character;
};

struct QgurGuiEvent {
    int32_t first;
    int32_t component;
    int32_t id;
    int32_t param1;
    int32_t param2;
    int32_t param3;
    int32_t param4;
};

using QgurComHandler = int32_t (*)(QgurComEvent* event);
using QgurKeyHandler = int32_t (*)(QgurKeyEvent* event);

// The classes whose handlers the port replaces.
enum : int32_t { kQgurScrollBarClass = 0, kQgurTextBoxClass = 1, kQgurDateFieldClass = 2 };

// Values of a component read through one call (-1 for a bad component where the toolkit
// answers so).
enum QgurValue : int32_t {
    kQgurType,
    kQgurAppType,
    kQgurX,
    kQgurY,
    kQgurWidth,
    kQgurHeight,
    kQgurFont, // the toolkit font handle (the port font table index + 1)
    kQgurState,
    kQgurFocusPolicy,
    kQgurParent,
    kQgurNativePeer,
    kQgurPreferredHeight,
    kQgurScrollValue,
    kQgurMaxSize, // text input
    kQgurConstraints,
    kQgurPassword,
    kQgurEditable,
    kQgurCapitalMode,
    kQgurTextObject,
    kQgurDateValid, // date field
    kQgurYear,
    kQgurMonth,
    kQgurDay,
    kQgurHour,
    kQgurMinute,
    kQgurDateFocus,
};

struct QgurToolkitLink {
    // The port's handler of an event number of a class, or null for the class's own again.
    void (*setComHandler)(int32_t klass, int32_t number, QgurComHandler handler);
    void (*setKeyHandler)(int32_t klass, QgurKeyHandler handler);
    int32_t (*defaultCom)(int32_t klass, QgurComEvent* event);
    int32_t (*defaultKey)(int32_t klass, QgurKeyEvent* event);
    // Posts with the response that runs QgurOnGuiEventDone when Java has answered.
    int32_t (*postGuiEvent)(const QgurGuiEvent* event);
    int32_t (*setTextBoxProperty)(int32_t property, int32_t value);
    int32_t (*setCommandMenuText)(int32_t kind, const char16_t* text, int32_t length);
    int32_t (*get)(int32_t component, QgurValue what);
    void (*setNativePeer)(int32_t component, int32_t peer);
    void (*storeState)(int32_t component, int32_t state);
    void (*storeScrollValue)(int32_t scrollBar, int32_t value);
    std::u16string (*text)(int32_t input);
    std::u16string (*inputModeText)(int32_t input);
    void (*replaceText)(int32_t input, const char16_t* characters, int32_t length);
    void (*setCaret)(int32_t input, int32_t index);
    void (*reportPlatformError)(int32_t code);
    void (*setEditing)(int32_t dateField, int32_t editing);
    void (*setTimeR2)(
        int32_t dateField, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute);
    void (*setStringBuffer)(int32_t buffer, const char16_t* characters, int32_t count);
};

void QgurSetToolkitLink(const QgurToolkitLink& link);
// The table handed over (all null before).
const QgurToolkitLink& QgurToolkit();
// The link's `get`, -1 while no toolkit is linked.
int32_t QgurGet(int32_t component, QgurValue what);

// 0 and nothing posted while 49 or more port-posted events wait for their answer; else 1 (the
// event went to the toolkit). Any thread may answer.
int32_t QgurPostGuiEvent(const QgurGuiEvent& event);
void QgurOnGuiEventDone();
bool QgurIsGuiEventQueueFull();
