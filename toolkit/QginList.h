// The list part shared by every multi-item component (the list-box family and the pop-up list):
// an ordered array of list items, the selection (single, or multiple with the lowest selected
// index), the wrap policy and a title; and the list item (kind 14), a component of its own that
// shows an optional check or radio mark, number prefix and picture beside a wrapping or one-line
// text. A component becomes a list when its creator calls QginListInit. Module rows 14 (items)
// and 15 (list). VM run thread only.
#pragma once

#include "graphics/QmOffScreen.h"
#include "toolkit/QginComponent.h"

#include <cstddef>
#include <cstdint>

struct QGIN_RECORD QginListPart {
    uint32_t tag; // LIST
    QginComEvtHandler subclassHandler;
    int32_t itemType; // 0 plain, 1 check mark, 2 radio mark, 3 numbered
    int32_t multiple;
    int32_t selected; // -1, or the (lowest) selected index
    int32_t items; // QginArray of item handles
    int32_t wrapPolicy; // 0 default, 1 on, 2 off
    int32_t title; // QginString, -1 for none
};

struct QginList {
    QginComponent common;
    QginListPart list;
};

constexpr int32_t kQginListTagOffset = offsetof(QginList, list);
constexpr int32_t kQginListPartEnd = sizeof(QginList);

struct QginListItem {
    QginComponent common;
    uint32_t tag; // LTIM
    int32_t index;
    int32_t selected;
    int32_t text; // QginString, -1 for none
    int32_t layout; // QginTextLayout
    uint8_t itemType;
    uint8_t wrapPolicy;
    uint8_t alignment; // 1 left, 2 right, else by direction
    uint8_t pictureKind; // 0 image, 1 offscreen
    int32_t picture; // -1 for none
    // The last answer to the preferred height for a width.
    int32_t cacheValid;
    int32_t cacheWidth;
    int32_t cacheHeight;
};

constexpr int32_t kQginListItemKind = 14;

// List events (class events of a list component).
enum : int32_t {
    QG_LIST_EVT_INSERTED = 29,
    QG_LIST_EVT_REMOVING = 30,
    QG_LIST_EVT_TEXT = 31,
    QG_LIST_EVT_IMAGE = 32,
    QG_LIST_EVT_OFFSCREEN = 33,
    QG_LIST_EVT_FONT = 34,
    QG_LIST_EVT_SELECTED = 35,
    QG_LIST_EVT_WRAP_POLICY = 36,
    QG_LIST_EVT_REMOVED = 37,
    QG_LIST_EVT_TITLE = 38,
};

// List-item events.
enum : int32_t {
    QG_LTIM_EVT_CREATED = 29,
    QG_LTIM_EVT_DELETING = 30,
    QG_LTIM_EVT_INDEX = 31,
    QG_LTIM_EVT_TEXT = 32,
    QG_LTIM_EVT_IMAGE = 33,
    QG_LTIM_EVT_OFFSCREEN = 34,
    QG_LTIM_EVT_SELECTED = 35,
    QG_LTIM_EVT_WRAP_POLICY = 36,
    QG_LTIM_EVT_ROW_HEIGHT = 37,
};

constexpr int32_t kQginListItemHandlers = 38;

// Module rows 14 and 15.
int32_t QginListItemInitialize(int32_t styleCount, const char* const* styles);
int32_t QginListItemFinalize();
int32_t QginListInitialize(int32_t styleCount, const char* const* styles);
int32_t QginListFinalize();

// For Java.
int32_t QginListInsertItem(int32_t list, int32_t index);
void QginListRemoveItem(int32_t list, int32_t index);
int32_t QginListGetSize(int32_t list);
int32_t QginListSetText(int32_t list, int32_t index, const char16_t* characters, int32_t length);
void QginListSetFont(int32_t list, int32_t index, int32_t font);
void QginListSetImage(int32_t list, int32_t index, int32_t image);
void QginListSetOffScreen(int32_t list, int32_t index, int32_t offscreen);
void QginListSetSelected(int32_t list, int32_t index, int32_t selected);
int32_t QginListIsSelected(int32_t list, int32_t index);
int32_t QginListGetSelectedIndex(int32_t list);
void QginListSetWrapPolicy(int32_t list, int32_t policy);
int32_t QginListGetWrapPolicy(int32_t list);
int32_t QginListGetPrefImageWidth();
int32_t QginListGetPrefImageHeight();
int32_t QginListSetTitle(int32_t list, const char16_t* characters, int32_t length);
int32_t QginListGetTitle(int32_t list);

// For the list classes. QginListInit: 1, or 0 when the array cannot be made (the common part
// released again).
int32_t QginListInit(int32_t handle, QginList* object, QginComEvtHandler subclassHandler,
    QginKeyEvtHandler keyHandler, QginKeyEvtHandler activeKeyHandler,
    QginPointerEvtHandler pointerHandler, int32_t appType, int32_t kind, int32_t multiple,
    int32_t itemType);
// Deletes the title, the items and the array; the object must not be locked by the caller.
void QginListRelease(int32_t handle);
int32_t QginListComEvtDispatcher(QginComEvent* event);
int32_t QginListDefaultComEvtHandler(QginComEvent* event);
int32_t QginListGetItem(int32_t list, int32_t index);
int32_t QginListIsMultiple(int32_t list);
void QginListStoreSelected(int32_t list, int32_t index, int32_t value, int32_t notify);
int32_t QginListStoreWrapPolicy(int32_t list, int32_t policy, int32_t notify);
void QginListMirror(int32_t target, int32_t source);
void QginListLayoutItems(int32_t list, const QmRect* rect);
void QginListScrollItems(int32_t list, const QmRect* rect, int32_t index);
void QginListPaintItems(int32_t list, int32_t context, const QmRect* rect);
void QginListGetPreferredSize(int32_t list, int32_t* width, int32_t* height);
void QginListGetMinimumSize(int32_t list, int32_t* width, int32_t* height);
int32_t QginListGetPreferredHeightForWidth(int32_t list, int32_t width, int32_t cap);
// An item's bounds.
QmRect QginListItemBounds(int32_t item);

// List items.
int32_t QginListItemCreate(int32_t appType, int32_t itemType);
void QginListItemDelete(int32_t item);
int32_t QginListItemSetText(int32_t item, const char16_t* characters, int32_t length);
void QginListItemSetImage(int32_t item, int32_t image);
void QginListItemSetOffScreen(int32_t item, int32_t offscreen);
void QginListItemSetIndex(int32_t item, int32_t index);
void QginListItemSetSelected(int32_t item, int32_t selected);
void QginListItemStoreSelected(int32_t item, int32_t selected);
int32_t QginListItemIsSelected(int32_t item);
void QginListItemSetWrapPolicy(int32_t item, int32_t policy);
void QginListItemStoreWrapPolicy(int32_t item, int32_t policy);
int32_t QginListItemGetIndex(int32_t item);
int32_t QginListItemGetText(int32_t item);
int32_t QginListItemComEvtDispatcher(QginComEvent* event);
int32_t QginListItemDefaultComEvtHandler(QginComEvent* event);
// Replaces the class record's handler of an event 0..37 (error 3 otherwise): the previous one.
QginComEvtHandler QginListItemSetEventHandler(int32_t number, QginComEvtHandler handler);
// Prefix, picture and text of the item in the rectangle moved by (dx, dy), in the colour.
void QginListItemPaintContent(
    int32_t item, int32_t context, const QmRect* rect, int32_t dx, int32_t dy, uint32_t colour);
// The widest "00." .. "99." in the font.
int32_t QginListItemGetNumberWidth(int32_t font);
