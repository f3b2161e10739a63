// The pop-up list and its pop-up: class records, creation and deletion, the list's dispatcher
// that opens, mirrors and closes the pop-up, the sink that serves repaints while it is open, the
// field's painting with its arrow, and the pop-up's choice by key and pen.
#include "toolkit/QginPopUpList.h"

#include "toolkit/Qgin.h"
#include "toolkit/QginArray.h"
#include "toolkit/QginGeometry.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginState.h"
#include "toolkit/QginText.h"

#include <algorithm>

// Runs a field that shows its selected item and opens a pop-up over the same items. One record per
// class holds the handlers and looks, reached through the run state. State 3 opens the pop-up:
// QginPopUpListComEvtDispatcher sets `open`, QginPopUpListOpen places the pop-up and puts
// QginPopUpListEventSink in front of the saved sink. When the pop-up leaves state 3, its
// dispatcher sets the owner to state 2, and the list's dispatcher ends in Close. QginListMirror
// follows each list event but PAINT's early exits aside, so both objects keep showing the same
// items.
struct QginPopUpListClass {
    QginComEvtHandler handlers[kQginPopUpListHandlers];
    QginKeyEvtHandler keyHandler; // focused state
    QginKeyEvtHandler activeKeyHandler; // active state while the pop-up is not active
    QginPointerEvtHandler pointerHandler; // while the pop-up is not active
    QginGUIEventSink savedSink; // while a pop-up is open
    QginLookEntry look[4]; // states 0 and 1: outer, inner; states 2 and 3: outer, inner
    const uint32_t* arrow; // ARGB pixels, null for the built-in arrow
    int32_t arrowWidth;
    int32_t arrowHeight; // also the least content height
    int32_t openList; // the list whose pop-up holds the sink, -1
};

// One record serves the pop-ups of the whole run. The handlers below read it again on each call,
// so a changed entry counts from the next event, without touching pop-ups that exist already.
struct QginPopUpClass {
    QginComEvtHandler handlers[kQginListBoxHandlers];
    QginKeyEvtHandler activeKeyHandler;
    QginPointerEvtHandler pointerHandler;
    int32_t unused;
    QginLookEntry look[kQginCommonLookEntries];
    QginListBoxSoftKeys softKeys;
};

namespace {

constexpr char16_t kCancel[] = u"Cancel";
// Soft key n has key index 20 + n, so 21 to 23 are soft keys 1 to 3. QginPopUpDefaultKeyEvtHandler
// builds on the same sum.
constexpr int32_t kKeySoft1 = 21;
constexpr int32_t kKeySoft3 = 23;
constexpr uint32_t kDisabledText = 0xFFDFDFDF;

// The built-in arrow: 1 black, 2 white, 3 light grey.
constexpr uint8_t kArrow[81] = {
    3, 3, 3, 3, 3, 3, 3, 3, 1, //
    3, 2, 2, 2, 2, 2, 2, 2, 1, //
    3, 2, 2, 2, 2, 2, 2, 2, 1, //
    3, 2, 1, 1, 1, 1, 1, 2, 1, //
    3, 2, 2, 1, 1, 1, 2, 2, 1, //
    3, 2, 2, 2, 1, 2, 2, 2, 1, //
    3, 2, 2, 2, 2, 2, 2, 2, 1, //
    3, 2, 2, 2, 2, 2, 2, 2, 1, //
    1, 1, 1, 1, 1, 1, 1, 1, 1, //
};

// Null before QginPopUpListInitialize and after QginPopUpListFinalize. ListKey, ListPen, SetInsets
// and the painting use the result without a check, so they need the class to be set up.
QginPopUpListClass* ListClass() { return QginRunState().popUpListClass; }
QginPopUpClass* PopUpClass() { return QginRunState().popUpClass; }

using LockedList = QginLocked<QginPopUpList>;
LockedList LockList(int32_t list)
{
    return LockedList(list, kQginPopUpListTagOffset, kQginTagPopupList);
}

// Returns a copy, so the block is unlocked again before the caller sends events. The copy does not
// follow later changes: code that needs `open` or `popUp` after an event must read again. When the
// lock fails the result is a default record, while PopUpOf answers -1 in that case.
QginPopUpList ReadList(int32_t list)
{
    const LockedList object = LockList(list);
    return object ? *object.Get() : QginPopUpList {};
}

void SetListField(int32_t list, int32_t QginPopUpList::*field, int32_t value)
{
    LockedList object = LockList(list);
    if (object)
        object.Get()->*field = value;
}

int32_t PopUpOf(int32_t list)
{
    const LockedList object = LockList(list);
    return object ? object->popUp : kQginNone;
}

// A failed tag check gives 0 here, not -1, because QginObjectGetWord answers 0 then.
int32_t OwnerOf(int32_t popUp)
{
    return QginObjectGetWord(
        popUp, kQginPopUpTagOffset, kQginTagPopupWindow, offsetof(QginPopUp, owner));
}

bool RightToLeft() { return QginGetGlobalLanguageDirection() == 1; }
int32_t SoftKeyCount() { return QginGetScreenLayoutMode(); }

void SetInsets(int32_t list)
{
    // The arrow's side is wider by the arrow, so the item's text stops before it. With the
    // built-in width of 10 that side gets 13 and the others 3. Right to left the arrow stands on
    // the left, as in PaintArrow.
    const int32_t side = ListClass()->arrowWidth + 3;
    if (RightToLeft())
        QginComponentSetInsets(list, 3, side, 3, 3);
    else
        QginComponentSetInsets(list, 3, 3, side, 3);
}

// The widest and tallest item by the two questions, the insets and the arrow's least height.
void FieldSize(int32_t list, bool preferred, int32_t* width, int32_t* height)
{
    // The insets are part of the result, so SetInsets must have run before. With no items and the
    // built-in arrow the size is 3 + 13 = 16 wide and 12 + 3 + 3 = 18 high.
    const int32_t count = QginListGetSize(list);
    int32_t w = 0, h = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t item = QginListGetItem(list, i);
        w = std::max(w,
            preferred ? QginComponentGetPreferredWidth(item) : QginComponentGetMinimumWidth(item));
        h = std::max(h,
            preferred ? QginComponentGetPreferredHeight(item)
                      : QginComponentGetMinimumHeight(item));
    }
    *width = w + QginComponentGetInsetLeft(list) + QginComponentGetInsetRight(list);
    *height = std::max(h, ListClass()->arrowHeight) + QginComponentGetInsetTop(list)
        + QginComponentGetInsetBottom(list);
}

QmRect Screen() { return QmRect { 0, 0, QginGetScreenWidth(), QginGetScreenHeight() }; }

// The pop-up's client area less its scroll bar while the bar is shown.
QmRect ItemArea(int32_t popUp)
{
    QmRect area {};
    const QginComponent* c = QginComponentLock(popUp);
    if (!c)
        return area;
    QginComponentGetClientRect(c, &area);
    QginComponentUnlock(popUp);
    if (QginListBoxIsScrollBarShown(popUp)) {
        const int32_t bar = QginComponentGetWidth(QginListBoxGetScrollBar(popUp));
        // The bar stands on the left in right-to-left layout, so there the area also moves right
        // by its width. A client area 100 wide at x 5 with a bar of 8 gives width 92, at x 13.
        area.width = std::max(0, area.width - bar);
        if (RightToLeft())
            area.x += bar;
    }
    return area;
}

// Paints the pop-up over the whole screen under the video lock.
void PaintToScreen(int32_t popUp)
{
    const int32_t g = QginGetGraphics();
    const QmRect screen = Screen();
    QginVideoLock();
    QginGraphicsSetClip(g, &screen);
    QginComponentPaint(popUp, g);
    QginVideoUnlock();
}

// Moves the pop-up's focus: the old item goes back to state 1, the new one to state 2 and is
// scrolled into view. An index outside the list only takes the focus away. The items come from the
// list, since the pop-up shares them, and the index is stored in both objects, which must agree.
void FocusItem(int32_t list, int32_t index)
{
    const QginPopUpList l = ReadList(list);
    const int32_t popUp = l.popUp;
    const int32_t count = QginListGetSize(list);
    if (l.popUpFocus >= 0 && l.popUpFocus < count)
        QginComponentSetState(QginListGetItem(list, l.popUpFocus), 1);
    if (index >= 0 && index < count) {
        QginComponentSetState(QginListGetItem(list, index), 2);
        const QmRect area = ItemArea(popUp);
        QginListScrollItems(popUp, &area, index);
    }
    SetListField(list, &QginPopUpList::popUpFocus, index);
    QginListBoxSetFocusedIndex(popUp, index);
    QginComponentRequestRepaint(popUp);
}

// Gives the sink back when this list's pop-up holds it.
void RestoreSink(int32_t list)
{
    QginPopUpListClass* cls = ListClass();
    if (cls->openList != list)
        return;
    cls->openList = kQginNone;
    // The saved sink goes back only if ours is still the current one, so a sink set by someone
    // else in the meantime is not overwritten.
    if (QginGUIEventGetHandler() == QginPopUpListEventSink)
        QginGUIEventSetHandler(cls->savedSink);
    cls->savedSink = nullptr;
}

void Close(QginComEvent* event)
{
    const int32_t list = event->component;
    const QginPopUpList l = ReadList(list);
    // Cleared before the pop-up's state changes. Leaving state 3 makes the pop-up's dispatcher set
    // the list's state again, and a list event arriving that way must find `open` 0, or Close
    // would run twice.
    SetListField(list, &QginPopUpList::open, 0);
    QginComponentHide(l.popUp);
    QginComponentSetState(l.popUp, 1);
    RestoreSink(list);
    const int32_t count = QginListGetSize(list);
    if (l.popUpFocus >= 0 && l.popUpFocus < count)
        QginComponentSetState(QginListGetItem(list, l.popUpFocus), 1);
    // Uses the copy in `l` for the old focus above, then resets the index in both the list and the
    // pop-up, so the next opening starts with no focused item.
    SetListField(list, &QginPopUpList::popUpFocus, -1);
    QginListBoxSetFocusedIndex(l.popUp, -1);
    QginComponentRequestRepaint(list);
    QginGUIEventPostId(list, QG_GUI_EVT_RELEASE_SCREEN);
    // The default STATE case skips a change that crosses between 2 and 3, so the list's default
    // handling of the closing event happens here.
    QginListDefaultComEvtHandler(event);
    QginGUIEventPostId(list, QG_GUI_EVT_REPAINT_SCREEN);
}

// Closes an open pop-up by taking the list back to the focused state.
void CloseFirst(int32_t list)
{
    if (ReadList(list).open)
        QginComponentSetState(list, 2);
}

int32_t ListClassHandler(QginComEvent* event)
{
    const QginPopUpListClass* cls = ListClass();
    const int32_t n = event->number;
    // An event number outside the table, or one that arrives with no class record, goes to the
    // default handler instead of reading past the array.
    return cls && n >= 0 && n < kQginPopUpListHandlers ? cls->handlers[n](event)
                                                       : QginPopUpListDefaultComEvtHandler(event);
}

int32_t ListKey(QginKeyEvent* event) { return ListClass()->keyHandler(event); }

int32_t ListActiveKey(QginKeyEvent* event)
{
    // While the pop-up is active the list passes keys on: a copy of the event with the component
    // replaced goes to the pop-up, and the caller's event stays unchanged. Otherwise the class's
    // own active handler answers.
    const int32_t popUp = PopUpOf(event->component);
    if (popUp != kQginNone && QginComponentGetState(popUp) == 3) {
        QginKeyEvent forwarded = *event;
        forwarded.component = popUp;
        return QginComponentProcessKeyEvent(&forwarded);
    }
    return ListClass()->activeKeyHandler(event);
}

int32_t ListPen(QginPointerEvent* event)
{
    const int32_t list = event->component;
    const int32_t popUp = PopUpOf(list);
    if (popUp != kQginNone && QginComponentGetState(popUp) == 3) {
        // The list's coordinates become the pop-up's, by the two positions on the screen
        QginPointerEvent forwarded = *event;
        forwarded.component = popUp;
        // With the list at y 50 and the pop-up moved up to y 20, a point at y 5 in the list
        // becomes 5 + 50 - 20 = 35 in the pop-up.
        forwarded.x += QginComponentGetX(list) - QginComponentGetX(popUp);
        forwarded.y += QginComponentGetY(list) - QginComponentGetY(popUp);
        return QginComponentProcessPointerEvent(&forwarded);
    }
    return ListClass()->pointerHandler(event);
}

int32_t AnswerNothing(QginKeyEvent*) { return 0; }

void PaintArrow(int32_t context, const QmRect& area)
{
    const QginPopUpListClass* cls = ListClass();
    // An area narrower than the arrow would give a negative shift. It is held at 0, so the arrow
    // starts at the left edge and PaintList's clip cuts the rest.
    const int32_t x = RightToLeft() ? area.x : area.x + std::max(0, area.width - cls->arrowWidth);
    if (cls->arrow)
        QginGraphicsDrawARGB(
            context, cls->arrow, cls->arrowWidth * cls->arrowHeight, cls->arrowWidth, x, area.y, 1);
    else
        QginGraphicsDrawPattern9x9(context, kArrow, x + 1, area.y + 1);
}

void PaintList(int32_t list, int32_t context)
{
    const QginPopUpList l = ReadList(list);
    const QginComponent& c = l.base.common;
    // An open list paints nothing itself. Its dispatcher paints the pop-up after this handler
    // returns.
    if (!c.shown || l.open || c.width < 1 || c.height < 1)
        return;
    // States 0 and 1 use the first pair of looks, states 2 and above the second pair.
    const QginLookEntry* look = ListClass()->look + (c.state >= 2 ? 2 : 0);
    const int32_t x = c.x, y = c.y, w = c.width, h = c.height;
    QginGraphicsSetStrokeStyle(context, 0);
    if (QginLookApply(context, &look[0], &c)) {
        const QmRect r { x, y, w - 1, h - 1 };
        QginGraphicsDrawRect(context, &r);
    }
    // Each layer lies one pixel further in, and its size test keeps the rectangle at least 1 wide
    // and high. For w = 20 the two outlines get widths 19 and 17, the fill 16 and the arrow's area
    // 14.
    if (w > 3 && h > 3 && QginLookApply(context, &look[1], &c)) {
        const QmRect r { x + 1, y + 1, w - 3, h - 3 };
        QginGraphicsDrawRect(context, &r);
    }
    // A background whose top byte is 0 is not filled, so whatever was there stays visible.
    if (w > 4 && h > 4 && (c.background >> 24) != 0) {
        QginGraphicsSetColor(context, c.background & 0xFFFFFF);
        const QmRect r { x + 2, y + 2, w - 4, h - 4 };
        QginGraphicsFillRect(context, &r);
    }
    if (w > 6 && h > 6) {
        // The clip is narrowed only for the arrow and then put back, so an arrow larger than the
        // area cannot paint over the frame.
        QmRect saved {};
        QginGraphicsGetClip(context, &saved);
        const QmRect area { x + 3, y + 3, w - 6, h - 6 };
        QginGraphicsClipRect(context, &area);
        PaintArrow(context, area);
        QginGraphicsSetClip(context, &saved);
    }
    if (l.base.list.selected != -1) {
        QmRect client {};
        QginComponentGetClientRect(&c, &client);
        QginListItemPaintContent(QginListGetItem(list, l.base.list.selected), context, &client, 0,
            0, c.state == 0 ? kDisabledText : c.foreground);
    }
}

void UpdatePopUpSize(int32_t list, int32_t popUp)
{
    // The pop-up is as wide as its list and as high as its items need at that width, up to the
    // screen's height. QginPopUpListOpen reads this preferred size back, so it must be current
    // before opening.
    const int32_t width = QginComponentGetWidth(list);
    const int32_t height = std::min(
        QginGetScreenHeight(), QginComponentGetPreferredHeightWithRespectToWidth(popUp, width));
    QginComponentUpdatePreferredSize(popUp, width, height);
}

int32_t PopUpClassHandler(QginComEvent* event)
{
    const QginPopUpClass* cls = PopUpClass();
    const int32_t n = event->number;
    return cls && n >= 0 && n < kQginListBoxHandlers ? cls->handlers[n](event)
                                                     : QginPopUpDefaultComEvtHandler(event);
}

int32_t PopUpActiveKey(QginKeyEvent* event) { return PopUpClass()->activeKeyHandler(event); }
int32_t PopUpPen(QginPointerEvent* event) { return PopUpClass()->pointerHandler(event); }

// The choice of the pop-up's focused item, reported for the pop-up list; the pop-up then leaves
// the active state, which closes it.
void Choose(int32_t popUp)
{
    const int32_t index = QginListBoxGetFocusedIndex(popUp);
    const int32_t list = OwnerOf(popUp);
    if (index == -1 || list == kQginNone)
        return;
    // Read before the selection changes, because the posted event carries both the new value 1 and
    // the old one. Choosing the item that is already selected still posts the event, with old
    // value 1.
    const int32_t was = QginListIsSelected(list, index);
    if (!was)
        QginListSetSelected(list, index, 1);
    QginGUIEventPostId3(list, QG_GUI_EVT_VALUE_CHANGED, index, 1, was);
    // Must come last: it starts the closing, and Close resets the focused index that this choice
    // was read from.
    QginComponentSetState(popUp, 1);
}

void PaintPopUp(int32_t popUp, int32_t context)
{
    const QginPopUpClass* cls = PopUpClass();
    QginListBoxPaint(popUp, context, cls->look, &cls->softKeys);
    const int32_t focused = QginListBoxGetFocusedIndex(popUp);
    const int32_t count = QginListGetSize(popUp);
    // Bit 1 means there is an item before the focus, bit 2 one after it. With 3 items, focus 0
    // gives 2, focus 1 gives 3 and focus 2 gives 1; a single item or no focus gives 0.
    const int32_t bits = focused == -1 ? 0 : (focused > 0 ? 1 : 0) + (focused < count - 1 ? 2 : 0);
    const GUIToolKitPortTable* port = QginPort();
    port->setSoftkeyFocusState(bits);
    port->setSoftkeyScrollState(0);
    if (SoftKeyCount() > 0) {
        // The labels are cleared first, so only soft key 1 carries a text while the pop-up is
        // shown.
        port->clearSoftkeyLabels();
        const QginSoftKeyLabel& label = cls->softKeys.labels[0];
        port->setSoftkeyLabel(label.text, label.length, 1);
    }
    port->paintSoftkeys();
}

} // namespace

int32_t QginPopUpListInitialize(int32_t, const char* const*)
{
    auto* cls = static_cast<QginPopUpListClass*>(QginPlatformAlloc(sizeof(QginPopUpListClass)));
    if (!cls)
        return -1;
    // Every slot needs a handler, as ListClassHandler calls the entry without a null check.
    for (QginComEvtHandler& handler : cls->handlers)
        handler = QginPopUpListDefaultComEvtHandler;
    cls->keyHandler = QginComponentDefaultKeyEvtHandler;
    cls->activeKeyHandler = AnswerNothing;
    cls->pointerHandler = QginComponentTapActivatePointerEvtHandler;
    if (QginIsStyleDoja()) {
        cls->look[0] = { 1, 0xFF000000 };
        cls->look[1] = { 3, 0 };
    } else {
        cls->look[0] = { 1, 0 };
        cls->look[1] = { 1, 0xFF000000 };
    }
    cls->look[2] = { 1, 0xFF000000 };
    cls->look[3] = { 1, 0xFF808080 };
    cls->arrow = nullptr;
    // The built-in 9 by 9 pattern is drawn one pixel in, so it takes up 1 + 9 = 10 across.
    // SetInsets and FieldSize work from these two values even when no pixels are set.
    cls->arrowWidth = 10;
    cls->arrowHeight = 12;
    cls->openList = kQginNone;
    // Published only when the record is complete, since other code takes a non-null pointer as
    // ready for use.
    QginRunState().popUpListClass = cls;
    return 0;
}

int32_t QginPopUpListFinalize()
{
    if (QginPopUpListClass* cls = ListClass()) {
        // The slot is emptied before the memory is freed, so ListClass never returns a freed
        // record and a second call does nothing.
        QginRunState().popUpListClass = nullptr;
        QginPlatformFree(cls);
    }
    return 0;
}

int32_t QginPopUpInitialize(int32_t, const char* const*)
{
    auto* cls = static_cast<QginPopUpClass*>(QginPlatformAlloc(sizeof(QginPopUpClass)));
    if (!cls)
        return -1;
    for (QginComEvtHandler& handler : cls->handlers)
        handler = QginPopUpDefaultComEvtHandler;
    cls->activeKeyHandler = QginPopUpDefaultKeyEvtHandler;
    cls->pointerHandler = QginPopUpDefaultPointerEvtHandler;
    QginLookCopy(cls->look, kQginCommonLookEntries);
    cls->softKeys = QginListBoxSoftKeys {};
    cls->softKeys.endingKey = 1;
    // The length is given apart from the text and must match it: 6 characters for kCancel.
    cls->softKeys.labels[0] = { kCancel, 6 };
    QginRunState().popUpClass = cls;
    return 0;
}

int32_t QginPopUpFinalize()
{
    if (QginPopUpClass* cls = PopUpClass()) {
        QginRunState().popUpClass = nullptr;
        QginPlatformFree(cls);
    }
    return 0;
}

int32_t QginPopUpListCreate(int32_t appType)
{
    // Both classes are needed, because a list is never returned without its pop-up.
    if (!ListClass() || !PopUpClass()) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    const int32_t list = QginHandleAlloc(sizeof(QginPopUpList));
    if (list == -1)
        return -1;
    {
        LockedList object(list);
        QginPopUpList* l = object.Get();
        if (!QginListInit(list, &l->base, QginPopUpListComEvtDispatcher, ListKey, ListActiveKey,
                ListPen, appType, kQginPopUpListKind, 0, 0)) {
            // The guard must let go before the block is freed, or its end of scope would unlock a
            // handle that no longer exists.
            object.Unlock();
            QginHandleFree(list);
            return -1;
        }
        l->tag = kQginTagPopupList;
        l->popUp = kQginNone;
        l->popUpFocus = -1;
        l->open = 0;
    }
    // Comes before FieldSize, which adds the insets to the size.
    SetInsets(list);
    int32_t w = 0, h = 0;
    FieldSize(list, false, &w, &h);
    QginComponentStoreMinimumSize(list, w, h);
    QginComponentStorePreferredSize(list, w, h);
    // The pop-up field is still -1, so the dispatcher returns right after the class handler and
    // does not mirror or resize anything. The sizes are already stored when the handler runs.
    QginClassSendEvent(QginPopUpListComEvtDispatcher, list, QG_PULS_EVT_CREATED, appType);
    QginComponentUpdateMinimumSize(list, w, h);
    QginComponentUpdatePreferredSize(list, w, h);
    const int32_t popUp = QginPopUpCreate(appType, list);
    if (popUp == -1) {
        // Without a pop-up the half-made list is released and its handle freed, so a failure
        // leaves the caller nothing to clean up.
        QginListRelease(list);
        QginHandleFree(list);
        return -1;
    }
    // The pop-up shows the list's own items: its empty array goes, the list's takes its place
    const int32_t own = QginObjectGetWord(popUp, kQginListTagOffset, kQginTagList,
        kQginListTagOffset + offsetof(QginListPart, items));
    // The handle is read before QginListMirror replaces it; afterwards nothing would refer to the
    // pop-up's own array and it could not be deleted.
    QginArrayDelete(own);
    QginListMirror(popUp, list);
    SetListField(list, &QginPopUpList::popUp, popUp);
    return list;
}

void QginPopUpListDelete(int32_t list)
{
    if (!QginHandleHasTag(list, kQginPopUpListTagOffset, kQginTagPopupList)) {
        QginThrowError(kQginErrorHandle);
        return;
    }
    // An open pop-up gives the sink back first, so nothing serves a list that is gone
    RestoreSink(list);
    const QginPopUpList l = ReadList(list);
    // Taken out of the list before the pop-up is deleted, so events sent to the list from here on
    // find no pop-up and the dispatcher stops after the class handler.
    SetListField(list, &QginPopUpList::popUp, kQginNone);
    if (l.popUp != kQginNone)
        QginPopUpDelete(l.popUp);
    QginClassNotify(QginPopUpListComEvtDispatcher, list, QG_PULS_EVT_DELETING);
    // Read while the tags are still valid. The string is deleted after the block is unlocked.
    const int32_t title = QginListGetTitle(list);
    {
        LockedList object = LockList(list);
        QginComponentDetach(list, &object->base.common);
        // The list only drops its handle to the items here, as the pop-up held the same array
        // through the mirror. The title belongs to the list alone and is deleted below.
        object->base.list.items = kQginNone;
        object->base.list.title = kQginNone;
        // With both tags cleared, typed access to this block fails from here on.
        object->tag = 0;
        object->base.list.tag = 0;
        QginComponentRelease(&object->base.common);
    }
    if (title != kQginNone)
        QginStringDelete(title);
    QginHandleFree(list);
}

int32_t QginPopUpListGetPopUp(int32_t list) { return ReadList(list).popUp; }
// Turns 1 as soon as the list enters state 3, before QginPopUpListOpen has put the pop-up on the
// screen.
int32_t QginPopUpListIsOpen(int32_t list) { return ReadList(list).open; }

int32_t QginPopUpCreate(int32_t appType, int32_t owner)
{
    if (!PopUpClass()) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    const int32_t popUp = QginHandleAlloc(sizeof(QginPopUp));
    if (popUp == -1)
        return -1;
    int32_t bar;
    {
        QginLocked<QginPopUp> object(popUp);
        if (!QginListBoxInit(popUp, &object->base, QginPopUpComEvtDispatcher,
                QginComponentDefaultKeyEvtHandler, PopUpActiveKey, PopUpPen, appType,
                kQginPopUpKind, 0, 0, 1)) {
            object.Unlock();
            QginHandleFree(popUp);
            return -1;
        }
        object->tag = kQginTagPopupWindow;
        // Set before CREATED is sent, because the pop-up's dispatcher finds its list through this
        // field.
        object->owner = owner;
        bar = object->base.box.scrollBar;
    }
    QginComponentStoreFocusPolicy(popUp, 1);
    QginClassSendEvent(QginPopUpComEvtDispatcher, popUp, QG_LTBX_EVT_CREATED, appType);
    QginComponentSetParent(bar, popUp);
    return popUp;
}

void QginPopUpDelete(int32_t popUp)
{
    QginListBoxDeleteTyped(
        popUp, kQginPopUpTagOffset, kQginTagPopupWindow, QginPopUpComEvtDispatcher);
}

void QginPopUpListOpen(const QginGUIEvent* record)
{
    const int32_t list = record->component;
    const QginPopUpList l = ReadList(list);
    QginPopUpListClass* cls = ListClass();
    // The list may have closed again before this call, in which case there is nothing to open.
    if (!l.open || l.popUp == kQginNone || !cls)
        return;
    const QginGUIEventSink current = QginGUIEventGetHandler();
    // Only one pop-up holds the sink at a time. Saving our own sink as the previous one would also
    // make QginPopUpListEventSink call itself without end.
    if (current == QginPopUpListEventSink)
        return;
    cls->savedSink = current;
    cls->openList = list;
    QginGUIEventSetHandler(QginPopUpListEventSink);
    if (SoftKeyCount() > 0)
        QginPort()->clearSoftkeyLabels();
    const int32_t popUp = l.popUp;
    const int32_t width = QginComponentGetPreferredWidth(popUp);
    const int32_t height = QginComponentGetPreferredHeight(popUp);
    int32_t x = std::max(0, QginComponentGetX(list));
    int32_t y = std::max(0, QginComponentGetY(list));
    // The pop-up opens at the list's position and moves back if it would pass the edge: on a
    // screen 240 wide, x 100 with width 150 becomes 90. The sum is taken in 64 bits so that large
    // values cannot overflow.
    if (int64_t(x) + width > QginGetScreenWidth())
        x = QginGetScreenWidth() - width;
    if (int64_t(y) + height > QginGetScreenHeight())
        y = QginGetScreenHeight() - height;
    QginComponentSetSize(popUp, width, height);
    QginComponentSetLocation(popUp, x, y);
    {
        LockedList object = LockList(list);
        object->popUpX = x;
        object->popUpY = y;
        object->popUpWidth = width;
        object->popUpHeight = height;
    }
    const int32_t selected = QginListGetSelectedIndex(list);
    // The focus starts on the selected item, else on the first; an empty list gives -1.
    const int32_t index = selected != -1 ? selected : (QginListGetSize(list) > 0 ? 0 : -1);
    // The area depends on the size set above, and the items must be laid out before the first
    // paint.
    const QmRect area = ItemArea(popUp);
    QginListLayoutItems(popUp, &area);
    const int32_t g = QginGetGraphics();
    const QmRect screen = Screen();
    QginVideoLock();
    QginGraphicsSetClip(g, &screen);
    QginComponentShow(popUp, g);
    QginComponentPaint(popUp, g);
    QginVideoUnlock();
    FocusItem(list, index);
}

int32_t QginPopUpListEventSink(int32_t response, const QginGUIEvent* event)
{
    const QginPopUpListClass* cls = ListClass();
    // Only component repaints are handled here; other events go to the sink that was active
    // before, or get 0 if there was none.
    if (event->id != QG_GUI_EVT_REPAINT_COMPONENT)
        return cls && cls->savedSink ? cls->savedSink(response, event) : 0;
    const int32_t list = cls ? cls->openList : kQginNone;
    const int32_t popUp = list != kQginNone ? PopUpOf(list) : kQginNone;
    // Repaints of other components are answered but not painted, so they cannot draw over the open
    // pop-up. A repaint of the list or the pop-up paints the whole pop-up.
    if (popUp != kQginNone && (event->component == list || event->component == popUp)
        && QginComponentGetState(popUp) == 3)
        PaintToScreen(popUp);
    QginGUIEventRespond(response, event);
    return 1;
}

// Works in three steps: opening and title changes come before the class handler, then the handler
// runs, then the pop-up is brought up to date. In a STATE event param1 is the new state and param2
// the old one.
int32_t QginPopUpListComEvtDispatcher(QginComEvent* event)
{
    const int32_t list = event->component;
    const int32_t n = event->number;
    const QginPopUpList l = ReadList(list);
    if (n == QG_COM_EVT_STATE && event->param2 <= 2 && event->param1 > 2 && !l.open
        && l.popUp != kQginNone) {
        // Set first, so a further state event during the steps below does not open the pop-up a
        // second time. The default handling runs here because the default STATE case skips this
        // change.
        SetListField(list, &QginPopUpList::open, 1);
        QginListDefaultComEvtHandler(event);
        QginGUIEventPostRequest(kQginResponsePopUpListOpen, list);
        QginComponentSetState(l.popUp, 3);
    } else if (n == QG_LIST_EVT_TITLE && l.popUp != kQginNone) {
        const int32_t title = event->param1;
        if (title == kQginNone) {
            QginListSetTitle(l.popUp, nullptr, 0);
        } else {
            const char16_t* chars = QginStringLockChars(title);
            QginListSetTitle(l.popUp, chars, QginStringGetLength(title));
            QginStringUnlockChars(title);
        }
    }
    const int32_t result = ListClassHandler(event);
    // Read again, since the class handler may have changed the list. `l` still holds the values
    // from before it.
    const int32_t popUp = PopUpOf(list);
    if (popUp == kQginNone)
        return result;
    if (n == QG_COM_EVT_PAINT && ReadList(list).open) {
        // The pop-up can reach beyond the list's bounds, so the clip is widened to the screen.
        const QmRect screen = Screen();
        QginGraphicsSetClip(event->param1, &screen);
        QginComponentPaint(popUp, event->param1);
    }
    // After the handler, so the pop-up takes over the changed list. The events forwarded below
    // then meet matching items.
    QginListMirror(popUp, list);
    if (n == QG_COM_EVT_STATE) {
        if (event->param2 > 2 && event->param1 <= 2 && ReadList(list).open)
            Close(event);
    } else if ((n >= QG_LIST_EVT_INSERTED && n <= QG_LIST_EVT_FONT)
        || n == QG_LIST_EVT_WRAP_POLICY) {
        QginComponentSendEvent4(popUp, n, event->param1, event->param2, event->param3, 0);
    }
    if (n != QG_COM_EVT_PAINT)
        UpdatePopUpSize(list, popUp);
    return result;
}

int32_t QginPopUpListDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t list = event->component;
    switch (event->number) {
    case QG_COM_EVT_FOREGROUND:
    case QG_COM_EVT_BACKGROUND: {
        const int32_t popUp = PopUpOf(list);
        const uint32_t colour = static_cast<uint32_t>(event->param1);
        // The pop-up gets the same colour, so field and pop-up look alike. During creation there
        // is no pop-up yet and only the list changes.
        if (popUp != kQginNone) {
            if (event->number == QG_COM_EVT_FOREGROUND)
                QginComponentSetForegroundColor(popUp, colour);
            else
                QginComponentSetBackgroundColor(popUp, colour);
        }
        return QginListDefaultComEvtHandler(event);
    }
    case QG_COM_EVT_STATE:
        // A change across the line between 2 and 3, such as 1 to 3 or 3 to 2, has its default
        // handling in the dispatcher or in Close. Doing it here too would run it twice. A change
        // from 1 to 2 goes on to the list's default.
        if ((event->param2 <= 2) != (event->param1 <= 2))
            return 0;
        return QginListDefaultComEvtHandler(event);
    case QG_COM_EVT_PAINT:
        PaintList(list, event->param1);
        return 0;
    case QG_COM_EVT_GET_PREF_HEIGHT_WITH_RESPECT_TO_WIDTH: {
        // Items are measured at the width left between the insets: with the built-in arrow, a
        // width of 100 leaves 100 - 16 = 84.
        const int32_t inner
            = event->param1 - QginComponentGetInsetLeft(list) - QginComponentGetInsetRight(list);
        int32_t h = ListClass()->arrowHeight;
        for (int32_t i = 0; i < QginListGetSize(list); ++i)
            h = std::max(h,
                QginComponentGetPreferredHeightWithRespectToWidth(QginListGetItem(list, i), inner));
        return h + QginComponentGetInsetTop(list) + QginComponentGetInsetBottom(list);
    }
    case QG_COM_EVT_RELAYOUT:
        // The reading direction may have changed, which moves the wide inset to the other side.
        SetInsets(list);
        QginComponentDefaultComEvtHandler(event);
        return 1;
    case QG_LIST_EVT_INSERTED:
    case QG_LIST_EVT_REMOVING:
        CloseFirst(list);
        return QginListDefaultComEvtHandler(event);
    case QG_LIST_EVT_TEXT:
    case QG_LIST_EVT_IMAGE:
    case QG_LIST_EVT_OFFSCREEN:
    case QG_LIST_EVT_FONT:
    case QG_LIST_EVT_WRAP_POLICY: {
        CloseFirst(list);
        int32_t w = 0, h = 0;
        // Measures all the items anew, as one changed text or image can make the field larger or
        // smaller.
        FieldSize(list, true, &w, &h);
        QginComponentUpdatePreferredSize(list, w, h);
        return QginComponentRequestRepaint(list);
    }
    case QG_PULS_EVT_CREATED:
    case QG_PULS_EVT_DELETING:
        return 0;
    default:
        return QginListDefaultComEvtHandler(event);
    }
}

int32_t QginPopUpComEvtDispatcher(QginComEvent* event)
{
    // The owner goes to state 2 before the pop-up's own handler runs, so the list does its closing
    // first. This is the way both a choice and the Cancel key close the pop-up.
    if (event->number == QG_COM_EVT_STATE && event->param2 == 3 && event->param1 <= 2) {
        const int32_t owner = OwnerOf(event->component);
        if (owner != kQginNone)
            QginComponentSetState(owner, 2);
    }
    return PopUpClassHandler(event);
}

int32_t QginPopUpDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t popUp = event->component;
    switch (event->number) {
    case QG_COM_EVT_STATE:
        return QginComponentRequestRepaint(popUp);
    case QG_COM_EVT_PAINT:
        PaintPopUp(popUp, event->param1);
        return 0;
    case QG_LIST_EVT_INSERTED:
    case QG_LIST_EVT_REMOVED:
        if (QginComponentGetState(popUp) == 3)
            QginComponentSendEvent2(popUp, QG_COM_EVT_STATE, 1, 3);
        return 0;
    case QG_LTBX_EVT_CREATED:
    case QG_LTBX_EVT_DELETING:
        return 0;
    default:
        return QginListBoxDefaultComEvtHandler(event);
    }
}

int32_t QginPopUpDefaultKeyEvtHandler(QginKeyEvent* event)
{
    const int32_t popUp = event->component;
    const int32_t key = event->keyIndex;
    if (event->type == 3 && key == kQginKeySelect) {
        Choose(popUp);
        return QginComponentDefaultActiveKeyEvtHandler(event);
    }
    if (event->type == 3 && key >= kKeySoft1 && key <= kKeySoft3 && SoftKeyCount() > 0) {
        // With endingKey 1 this is key 21, which closes the pop-up and leaves the selection as it
        // was. The other soft keys are swallowed with 0. Where the screen has no soft keys, they
        // reach the list box's handler.
        if (key == 20 + PopUpClass()->softKeys.endingKey)
            QginComponentSetState(popUp, 1);
        return 0;
    }
    return QginListBoxDefaultKeyEvtHandler(event, &PopUpClass()->softKeys);
}

int32_t QginPopUpDefaultPointerEvtHandler(QginPointerEvent* event)
{
    const int32_t popUp = event->component;
    if (event->type == 2 && event->value == 0 && QginComponentGetState(popUp) == 3) {
        const int32_t hit = QginListBoxHitTest(popUp, event->x, event->y);
        // Only the item that already has the focus is chosen. A hit on another item, or on none,
        // goes to the list box's handler.
        if (hit != -1 && hit == QginListBoxGetFocusedIndex(popUp)) {
            Choose(popUp);
            return 0;
        }
    }
    return QginListBoxDefaultPointerEvtHandler(event);
}
