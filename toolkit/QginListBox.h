// The list box: a list that takes the focus, frames itself, shows a vertical scroll bar while
// its items overflow (or scroll arrows in its bottom inset when it has none), moves a focused
// item with the keys and pen, toggles or picks items, and labels the soft keys while active.
// The base of the check-box and radio-button groups, the implicit list, the pop-up window and
// the command menu. States: 1 normal, 2 focused, 3 active (it owns the keys). Its module row
// (16, with the common look) registers it as the scroll-bar owner of its application types.
// VM run thread only.
#pragma once

#include "toolkit/QginList.h"
#include "toolkit/QginLook.h"

#include <cstddef>
#include <cstdint>

struct QGIN_RECORD QginListBoxPart {
    uint32_t tag; // LTBX
    QginComEvtHandler subclassHandler;
    int32_t focused; // -1 for none
    int32_t scrollBar; // -1 for none
    int32_t scrollBarShown;
    int32_t scrollBarMode; // 1 shown when needed
    int32_t scrollBarSide; // 1 trailing edge
    uint16_t marginTop; // how far the bar reaches into the insets
    uint16_t marginLeft;
    uint16_t marginRight;
    uint16_t marginBottom;
};

struct QginListBox {
    QginComponent common;
    QginListPart list;
    QginListBoxPart box;
};

constexpr int32_t kQginListBoxTagOffset = offsetof(QginListBox, box);
constexpr int32_t kQginListBoxPartEnd = sizeof(QginListBox);

struct QginSoftKeyLabel {
    const char16_t* text; // null for none
    int32_t length;
};

// A class's soft-key binding: the position 1..3 of the key that ends the active state, words of
// the class, the three labels.
struct QginListBoxSoftKeys {
    int32_t endingKey;
    int32_t classWords[5];
    QginSoftKeyLabel labels[3];
};

struct QginInsets {
    int32_t top;
    int32_t left;
    int32_t right;
    int32_t bottom;
};

enum : int32_t {
    QG_LTBX_EVT_FOCUS = 39,
    QG_LTBX_EVT_ROWS_HEIGHT = 40,
    QG_LTBX_EVT_CREATED = 42,
    QG_LTBX_EVT_DELETING = 43,
};

constexpr int32_t kQginListBoxHandlers = 44;

// Registers the list box as the scroll-bar owner of its application types.
int32_t QginListBoxInitialize();

// 1, or 0 when the list or the scroll bar cannot be made (nothing left behind).
int32_t QginListBoxInit(int32_t handle, QginListBox* object, QginComEvtHandler subclassHandler,
    QginKeyEvtHandler keyHandler, QginKeyEvtHandler activeKeyHandler,
    QginPointerEvtHandler pointerHandler, int32_t appType, int32_t kind, int32_t multiple,
    int32_t itemType, int32_t withScrollBar);
int32_t QginListBoxInitWithInsets(int32_t handle, QginListBox* object,
    QginComEvtHandler subclassHandler, QginKeyEvtHandler keyHandler,
    QginKeyEvtHandler activeKeyHandler, QginPointerEvtHandler pointerHandler, int32_t appType,
    int32_t kind, int32_t multiple, int32_t itemType, int32_t withScrollBar,
    const QginInsets* insets);
// Deletes the scroll bar, then the list part; the caller holds no lock on the object.
void QginListBoxRelease(int32_t listBox);
// Deletes a box of a class whose record is a list box followed by its 4-char tag at `tagOffset`:
// error 4 for another object, else the class's delete notice, the box taken out of its
// container, the tag cleared, the list box's parts released and the handle freed.
void QginListBoxDeleteTyped(
    int32_t box, int32_t tagOffset, uint32_t tag, QginComEvtHandler dispatcher);

void QginListBoxSetFocusedIndex(int32_t listBox, int32_t index);
int32_t QginListBoxGetFocusedIndex(int32_t listBox);
int32_t QginListBoxGetScrollBar(int32_t listBox);
int32_t QginListBoxIsScrollBarShown(int32_t listBox);
// The scroll bar's stored value moves the items to that position.
void QginListBoxScrollTo(int32_t listBox, int32_t position);
// `look` is three state groups of {outer, inner, arrows}.
void QginListBoxPaint(int32_t listBox, int32_t context, const QginLookEntry* look,
    const QginListBoxSoftKeys* softKeys);
void QginListBoxPaintChildren(int32_t listBox, int32_t context);
// x, y relative to the list box: the index under the point, or -1.
int32_t QginListBoxHitTest(int32_t listBox, int32_t x, int32_t y);
int32_t QginListBoxDefaultKeyEvtHandler(QginKeyEvent* event, const QginListBoxSoftKeys* softKeys);
int32_t QginListBoxDefaultPointerEvtHandler(QginPointerEvent* event);
int32_t QginListBoxDefaultComEvtHandler(QginComEvent* event);
int32_t QginListBoxComEvtDispatcher(QginComEvent* event);
