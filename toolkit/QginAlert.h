// The alert (kind 20): the container behind the LCDUI Alert screen. A ticker and a title
// (children found by kind) stack at the top; below them a view port scrolls, 12 px a key, over
// the centred image, the word-wrapped message and the activity indicator (a gauge), with a
// vertical scroll bar while the content is taller than the view port. The alert type is only
// stored for Java. Its children's repaint requests become the alert's own through their event
// hook, so they never reach Java. Module row 31. VM run thread only.
#pragma once

#include "toolkit/QginContainer.h"

#include <cstdint>

struct QginAlert {
    QginContainer base;
    uint32_t tag; // ALRT
    int32_t alertType; // 0..5
    int32_t clientWidth; // the content's width (the view port's)
    int32_t clientHeight; // image + message lines + indicator
    int32_t viewPortWidth; // the area below ticker and title
    int32_t viewPortHeight;
    int32_t viewX; // always 0
    int32_t viewY; // 0..max(client height - view-port height, 0)
    int32_t imageKind; // 0 image, 1 off-screen image
    int32_t image; // -1 for none
    int32_t imageX;
    int32_t imageY;
    int32_t message; // QginString, -1 for none
    int32_t textX;
    int32_t textY;
    int32_t textHeight; // lines x font height
    int32_t layout; // QginTextLayout of the message
    int32_t scrollBar;
    int32_t scrollBarVisible;
    int32_t scrollBarMode; // 1 only when needed
    int32_t scrollBarSide; // 1 the trailing side
};

constexpr int32_t kQginAlertTagOffset = kQginContainerPartEnd;
constexpr int32_t kQginAlertKind = 20;
constexpr int32_t kQginAlertAppType = 277; // the application type whose bar scrolls an alert

enum : int32_t {
    QG_ALRT_EVT_CREATED = 33,
    QG_ALRT_EVT_DELETING = 34,
    QG_ALRT_EVT_TYPE = 35, // new, old: a non-zero answer refuses
    QG_ALRT_EVT_MESSAGE = 36,
    QG_ALRT_EVT_TITLE = 37,
    QG_ALRT_EVT_IMAGE = 38,
    QG_ALRT_EVT_OFFSCREEN = 39,
    QG_ALRT_EVT_INDICATOR = 40,
    QG_ALRT_EVT_TICKER = 41,
    QG_ALRT_EVT_VIEWPORT_WIDTH = 42,
    QG_ALRT_EVT_VIEWPORT_HEIGHT = 43,
    QG_ALRT_EVT_CLIENT_WIDTH = 44,
    QG_ALRT_EVT_CLIENT_HEIGHT = 45,
    QG_ALRT_EVT_VIEW_X = 46,
    QG_ALRT_EVT_VIEW_Y = 47,
};

constexpr int32_t kQginAlertHandlers = 48;

int32_t QginAlertInitialize(int32_t styleCount, const char* const* styles);
int32_t QginAlertFinalize();

int32_t QginAlertCreate(int32_t appType);
// The title is the alert's and is deleted; the ticker and indicator are Java's: removed, with
// their hooks cleared, so they can serve elsewhere.
void QginAlertDelete(int32_t alert);
int32_t QginAlertSetAlertType(int32_t alert, int32_t type);
int32_t QginAlertGetAlertType(int32_t alert);
int32_t QginAlertSetMessage(int32_t alert, const char16_t* characters, int32_t length);
int32_t QginAlertSetTitle(int32_t alert, const char16_t* characters, int32_t length);
void QginAlertSetTicker(int32_t alert, int32_t ticker);
void QginAlertSetIndicator(int32_t alert, int32_t gauge);
void QginAlertSetImage(int32_t alert, int32_t image);
void QginAlertSetOffScreen(int32_t alert, int32_t offscreen);
int32_t QginAlertGetViewPortWidth(int32_t alert);
int32_t QginAlertGetViewPortHeight(int32_t alert);
int32_t QginAlertGetClientWidth(int32_t alert);
int32_t QginAlertGetClientHeight(int32_t alert);
int32_t QginAlertGetViewX(int32_t alert);
int32_t QginAlertGetViewY(int32_t alert);
// From the scroll bar: the content moves to the clamped offset, without a repaint.
void QginAlertScrollTo(int32_t alert, int32_t y);
int32_t QginAlertGetScrollBar(int32_t alert);
int32_t QginAlertIsScrollBarVisible(int32_t alert);

int32_t QginAlertDefaultComEvtHandler(QginComEvent* event);
// Replaces the class record's handler of an event 0..47 (error 3 otherwise): the previous one.
QginComEvtHandler QginAlertSetEventHandler(int32_t number, QginComEvtHandler handler);
int32_t QginAlertDefaultKeyEvtHandler(QginKeyEvent* event);
// The hook of the alert's children.
int32_t QginAlertChildEventHook(int32_t response, const QginGUIEvent* event);
