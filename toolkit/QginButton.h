// The button (kind 1): a text, an image or an offscreen in a raised frame, pressed and released
// by the select key or the pen, each press and release posted as a value-changed GUI event
// (new, old). Module row 11. VM run thread only.
#pragma once

#include "toolkit/QginComponent.h"

#include <cstdint>

struct QginButton {
    QginComponent common;
    uint32_t tag; // BTN$
    int32_t contentKind; // 0 text, 1 image, 2 offscreen
    int32_t content; // the owned text, or the referenced image or offscreen; -1 for none
    int32_t pressed;
    int32_t layout; // owned QginTextLayout
    int32_t penHeld; // 1 while a pen that went down on the button is still down
};

enum : int32_t {
    QG_BTN_CONTENT_TEXT = 0,
    QG_BTN_CONTENT_IMAGE = 1,
    QG_BTN_CONTENT_OFFSCREEN = 2,
};

enum : int32_t {
    QG_BTN_EVT_CREATED = 29,
    QG_BTN_EVT_DELETING = 30,
    QG_BTN_EVT_TEXT = 31,
    QG_BTN_EVT_IMAGE = 32,
    QG_BTN_EVT_OFFSCREEN = 33,
    QG_BTN_EVT_PRESSED = 34,
};

int32_t QginButtonInitialize(int32_t styleCount, const char* const* styles);
int32_t QginButtonFinalize();

int32_t QginButtonCreate(int32_t appType);
void QginButtonDelete(int32_t button);
// Length 0 is no text; -1 when the string cannot be made, else 0.
int32_t QginButtonSetText(int32_t button, const char16_t* characters, int32_t length);
void QginButtonSetImage(int32_t button, int32_t image);
void QginButtonSetOffScreen(int32_t button, int32_t offscreen);
void QginButtonSetPressed(int32_t button, int32_t pressed);
int32_t QginButtonIsPressed(int32_t button);
int32_t QginButtonGetText(int32_t button);
int32_t QginButtonGetLayout(int32_t button);

int32_t QginButtonComEvtDispatcher(QginComEvent* event);
// Replaces the class record's handler of an event (0..34, error 3 otherwise), as a derived
// class does: the previous one, which the new one may call.
QginComEvtHandler QginButtonSetEventHandler(int32_t number, QginComEvtHandler handler);
int32_t QginButtonDefaultComEvtHandler(QginComEvent* event);
int32_t QginButtonDefaultKeyEvtHandler(QginKeyEvent* event);
int32_t QginButtonDefaultPointerEvtHandler(QginPointerEvent* event);
