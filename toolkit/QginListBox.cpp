// The list box: layout with and without its scroll bar, scrolling to the focused item, the
// focus and selection rules, painting with frames, arrows and soft keys, keys and pen.
#include "toolkit/QginListBox.h"

#include "toolkit/QginArray.h"
#include "toolkit/QginGeometry.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginScrollBar.h"
#include "toolkit/QginState.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kKeyUp = 17;
constexpr int32_t kKeyDown = 19;
// Soft key n has key index 20 + n, which is how the ending key is recognised in
// QginListBoxDefaultKeyEvtHandler.
constexpr int32_t kKeySoft1 = 21;
constexpr int32_t kKeySoft3 = 23;

// 255 is the context's colour.
constexpr uint8_t kArrowDown[15]
    = { 255, 255, 255, 255, 255, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0 };
constexpr uint8_t kArrowUp[15] = { 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255, 255, 255 };

using Locked = QginLocked<QginListBox>;
Locked Lock(int32_t box) { return Locked(box, kQginListBoxTagOffset, kQginTagListBox); }

// Copies the whole record so that the helpers can work without holding a lock. Code that changes
// the box and needs the result must read it again. A failed lock gives a zeroed record,
// recognisable by its tag of 0.
QginListBox Read(int32_t box)
{
    const Locked object = Lock(box);
    return object ? *object.Get() : QginListBox {};
}

int32_t Count(const QginListBox& b)
{
    return b.list.items > 0 ? QginArrayGetCount(b.list.items) : 0;
}
// Does no range check; callers must pass 0 to Count - 1.
int32_t ItemOf(const QginListBox& b, int32_t i) { return QginArrayGetAt(b.list.items, i); }

QmRect Client(const QginListBox& b)
{
    QmRect r {};
    QginComponentGetClientRect(&b.common, &r);
    return r;
}

bool RightToLeft() { return QginGetGlobalLanguageDirection() == 1; }

// The scroll bar's width and the item area beside it.
struct Areas {
    QmRect client;
    QmRect items;
    int32_t barX;
    int32_t barWidth;
};

// Works out where the bar and the items go, whether or not the bar is shown. With a client at x
// 10, 100 wide, margins of 1 and a bar of 12, the items take 10 to 98 and the bar starts at 99,
// reaching over the right margin to 111. Right to left, the bar starts at 9 and the items at 22.
Areas AreasOf(const QginListBox& b)
{
    Areas a {};
    a.client = Client(b);
    a.items = a.client;
    // Without a bar both areas are the whole client area and the bar width stays 0.
    if (b.box.scrollBar == kQginNone)
        return a;
    const int32_t margins = b.box.marginLeft + b.box.marginRight;
    // A very narrow box cuts the bar to the room there is, margins included.
    a.barWidth
        = std::min(QginComponentGetPreferredWidth(b.box.scrollBar), margins + a.client.width);
    a.items.width = std::max(0, a.client.width - a.barWidth);
    if (RightToLeft()) {
        a.barX = a.client.x - b.box.marginLeft;
        a.items.x = a.client.x + a.barWidth;
    } else {
        a.barX = a.client.x + a.client.width + b.box.marginRight - a.barWidth;
    }
    return a;
}

// The area the items show in: narrowed by the bar while it is shown.
QmRect ItemArea(const QginListBox& b)
{
    const Areas a = AreasOf(b);
    return b.box.scrollBarShown ? a.items : a.client;
}

// Measured from the bounds the items have now, so they must be laid out and there must be at least
// one. Scrolling moves first and last alike and does not change the result.
int32_t ContentHeight(const QginListBox& b)
{
    const int32_t count = Count(b);
    const QmRect first = QginListItemBounds(ItemOf(b, 0));
    const QmRect last = QginListItemBounds(ItemOf(b, count - 1));
    return last.y + last.height - first.y;
}

// Changes only the flag. The bar component itself is shown or hidden when UpdateVisibility next
// runs for a paint.
void SetShown(int32_t box, int32_t shown)
{
    Locked object = Lock(box);
    if (object)
        object->box.scrollBarShown = shown;
}

// Tries the full width first and gives up room for the bar only if the items do not fit. It leaves
// the items unscrolled, so callers follow it with ScrollToFocused.
void Layout(int32_t box)
{
    QginListBox b = Read(box);
    const Areas a = AreasOf(b);
    const int32_t bar = b.box.scrollBar;
    if (bar == kQginNone) {
        QginListLayoutItems(box, &a.client);
        SetShown(box, 0);
        return;
    }
    // With maximum and page both equal to the client height there is nothing to scroll, which is
    // the right answer if the items turn out to fit.
    QginScrollBarSetMaxValue(bar, a.client.height);
    QginScrollBarSetPageSize(bar, a.client.height);
    SetShown(box, 0);
    QginListLayoutItems(box, &a.client);
    b = Read(box);
    // A single item never needs the bar, because QginListLayoutItems cuts it to the height of the
    // area. Four items of 20 in a client height of 60 make 80 and do.
    if (Count(b) >= 2 && ContentHeight(b) > a.client.height) {
        // Narrower items may wrap onto more lines, so the content height is measured again after
        // this second layout before it goes to the bar.
        QginListLayoutItems(box, &a.items);
        QginScrollBarSetMaxValue(bar, ContentHeight(Read(box)));
        QginScrollBarSetPageSize(bar, a.items.height);
        SetShown(box, 1);
        // The bar is taller than the client area by the top and bottom margins, and so starts
        // above it by the top margin.
        QginComponentSetSize(
            bar, a.barWidth, b.box.marginTop + b.box.marginBottom + a.client.height);
        QginComponentSetLocation(bar, a.barX, a.client.y - b.box.marginTop);
    }
}

void ScrollToFocused(int32_t box)
{
    const QginListBox b = Read(box);
    const QmRect area = ItemArea(b);
    // A focus of -1 brings the first item back to the top.
    QginListScrollItems(box, &area, b.box.focused);
    if (b.box.scrollBarShown && Count(b) > 0) {
        const QmRect first = QginListItemBounds(ItemOf(b, 0));
        // The bar's value is how far the first item lies above the area: an area at 10 and a first
        // item at -30 give 40. QginListBoxScrollTo measures its offset the same way, so being
        // called with this value moves nothing.
        QginScrollBarSetValue(b.box.scrollBar, std::max(0, area.y - first.y));
    }
}

void UpdateSizes(int32_t box)
{
    const QginListBox b = Read(box);
    const QginComponent& c = b.common;
    // The list measures only its items, so the box adds its insets before reporting the sizes.
    const int32_t h = c.insetLeft + c.insetRight, v = c.insetTop + c.insetBottom;
    int32_t minW = 0, minH = 0, prefW = 0, prefH = 0;
    QginListGetMinimumSize(box, &minW, &minH);
    QginListGetPreferredSize(box, &prefW, &prefH);
    QginComponentUpdateMinimumSize(box, minW + h, minH + v);
    QginComponentUpdatePreferredSize(box, prefW + h, prefH + v);
}

// Hidden items stay hidden until they come into view, and the bar follows its flag.
void UpdateVisibility(int32_t box, int32_t context)
{
    const QginListBox b = Read(box);
    if (!b.common.shown)
        return;
    // An item counts as visible only if it touches the part of the client area that is on the
    // screen.
    QmRect visible = Client(b);
    const QmRect screen { 0, 0, QginGetScreenWidth(), QginGetScreenHeight() };
    QginRectIntersect(&visible, &screen);
    for (int32_t i = 0; i < Count(b); ++i) {
        const int32_t item = ItemOf(b, i);
        const QmRect r = QginListItemBounds(item);
        if (QginRectIntersects(&r, &visible))
            QginComponentShow(item, context);
        else
            QginComponentHide(item);
    }
    if (b.box.scrollBar != kQginNone) {
        if (b.box.scrollBarShown)
            QginComponentShow(b.box.scrollBar, context);
        else
            QginComponentHide(b.box.scrollBar);
    }
}

// The layout mode is used directly as the number of soft keys, with 0 for none.
int32_t SoftKeyCount() { return QginGetScreenLayoutMode(); }

// Selects (single) or toggles (multiple) the focused item and reports it; false when nothing
// changed.
bool ToggleFocused(int32_t box)
{
    const QginListBox b = Read(box);
    const int32_t index = b.box.focused;
    if (index == -1)
        return false;
    // Kept from before the change, because it decides the new value and is reported as the old
    // one.
    const int32_t was = QginListIsSelected(box, index);
    // In a single list, choosing the selected item again neither clears it nor posts an event.
    if (!b.list.multiple && was)
        return false;
    QginListSetSelected(box, index, b.list.multiple ? !was : 1);
    // Carries the index, the new value and the old: clearing item 2 in a multiple list posts 2, 0,
    // 1. In a single list the item that loses the selection gets no post of its own.
    QginGUIEventPostId3(box, QG_GUI_EVT_VALUE_CHANGED, index, was ? 0 : 1, was);
    return true;
}

} // namespace

int32_t QginListBoxInitialize()
{
    // Scroll bars reach a list box through QginListBoxScrollTo, which is registered here.
    QginScrollBarRegisterOwner(257, 260, QginListBoxScrollTo);
    QginScrollBarRegisterOwner(262, 264, QginListBoxScrollTo);
    return 0;
}

int32_t QginListBoxInit(int32_t handle, QginListBox* object, QginComEvtHandler subclassHandler,
    QginKeyEvtHandler keyHandler, QginKeyEvtHandler activeKeyHandler,
    QginPointerEvtHandler pointerHandler, int32_t appType, int32_t kind, int32_t multiple,
    int32_t itemType, int32_t withScrollBar)
{
    // A box without a bar shows its scroll arrows below the client area, so its last inset is 7
    // instead of 3.
    const QginInsets insets = withScrollBar ? QginInsets { 3, 3, 3, 3 } : QginInsets { 3, 3, 3, 7 };
    return QginListBoxInitWithInsets(handle, object, subclassHandler, keyHandler, activeKeyHandler,
        pointerHandler, appType, kind, multiple, itemType, withScrollBar, &insets);
}

int32_t QginListBoxInitWithInsets(int32_t handle, QginListBox* object,
    QginComEvtHandler subclassHandler, QginKeyEvtHandler keyHandler,
    QginKeyEvtHandler activeKeyHandler, QginPointerEvtHandler pointerHandler, int32_t appType,
    int32_t kind, int32_t multiple, int32_t itemType, int32_t withScrollBar,
    const QginInsets* insets)
{
    // The cast relies on QginListBox starting with the same common and list parts as QginList.
    // Handlers form a chain: the list's dispatcher calls the box's, which calls the subclass
    // handler stored below.
    if (!QginListInit(handle, reinterpret_cast<QginList*>(object), QginListBoxComEvtDispatcher,
            keyHandler, activeKeyHandler, pointerHandler, appType, kind, multiple, itemType))
        return 0;
    object->box = QginListBoxPart {};
    object->box.tag = kQginTagListBox;
    object->box.subclassHandler = subclassHandler;
    object->box.focused = -1;
    object->box.scrollBar = kQginNone;
    object->box.scrollBarMode = 1;
    object->box.scrollBarSide = 1;
    object->box.marginTop = object->box.marginLeft = 1;
    object->box.marginRight = object->box.marginBottom = 1;
    QginComponentSetInsets(handle, insets->top, insets->left, insets->right, insets->bottom);
    int32_t w = 0, h = 0;
    // The list is still empty, so its minimum is 0 by 0 and both starting sizes come from the
    // insets alone.
    QginListGetMinimumSize(handle, &w, &h);
    w += insets->left + insets->right;
    h += insets->top + insets->bottom;
    QginComponentStoreMinimumSize(handle, w, h);
    QginComponentStorePreferredSize(handle, w, h);
    if (withScrollBar) {
        const int32_t bar = QginScrollBarCreate(appType);
        if (bar == -1) {
            object->box.tag = 0;
            QginListRelease(handle);
            return 0;
        }
        object->box.scrollBar = bar;
    }
    return 1;
}

// Deletes a box of a concrete class. The tag must be that class's own and not the list box's: it
// is zeroed before QginListBoxRelease, which does nothing unless it still finds the box tag.
void QginListBoxDeleteTyped(
    int32_t box, int32_t tagOffset, uint32_t tag, QginComEvtHandler dispatcher)
{
    if (!QginHandleHasTag(box, tagOffset, tag)) {
        QginThrowError(kQginErrorHandle);
        return;
    }
    // Handlers are told while the box is still whole and attached.
    QginClassNotify(dispatcher, box, QG_LTBX_EVT_DELETING);
    {
        QginLocked<QginListBox> object(box, tagOffset, tag);
        QginComponentDetach(box, &object->common);
        // With the class tag gone, a second delete fails the check above with a handle error
        // instead of releasing twice.
        std::memset(reinterpret_cast<char*>(object.Get()) + tagOffset, 0, sizeof tag);
    }
    QginListBoxRelease(box);
    QginHandleFree(box);
}

void QginListBoxRelease(int32_t box)
{
    const QginListBox b = Read(box);
    if (b.box.tag != kQginTagListBox)
        return;
    // The bar is taken off its parent before it is deleted, and both happen with the box unlocked.
    if (b.box.scrollBar != kQginNone) {
        QginComponentSetParent(b.box.scrollBar, kQginNone);
        QginScrollBarDelete(b.box.scrollBar);
    }
    {
        // This lock ends before QginListRelease, which requires the list not to be locked by its
        // caller. Clearing the tag makes a repeated release return early.
        Locked object = Lock(box);
        object->box.scrollBar = kQginNone;
        object->box.tag = 0;
    }
    QginListRelease(box);
}

// Accepts -1 for no focus, or an existing index. It only stores the index; item states, scrolling
// and repainting happen when the event reaches QginListBoxDefaultComEvtHandler.
void QginListBoxSetFocusedIndex(int32_t box, int32_t index)
{
    int32_t old;
    {
        Locked object = Lock(box);
        if (!object)
            return;
        const int32_t count = QginArrayGetCount(object->list.items);
        if (index < -1 || index >= count) {
            // Unlocked by hand, so that the error is raised with the box free.
            object.Unlock();
            QginThrowError(kQginErrorArgument);
            return;
        }
        old = object->box.focused;
        // Setting the same index sends no event.
        if (old == index)
            return;
        object->box.focused = index;
    }
    QginComponentSendEvent2(box, QG_LTBX_EVT_FOCUS, index, old);
}

int32_t QginListBoxGetFocusedIndex(int32_t box)
{
    return QginObjectGetWord(box, kQginListBoxTagOffset, kQginTagListBox,
        kQginListBoxTagOffset + offsetof(QginListBoxPart, focused));
}

int32_t QginListBoxGetScrollBar(int32_t box)
{
    return QginObjectGetWord(box, kQginListBoxTagOffset, kQginTagListBox,
        kQginListBoxTagOffset + offsetof(QginListBoxPart, scrollBar));
}

int32_t QginListBoxIsScrollBarShown(int32_t box)
{
    return QginObjectGetWord(box, kQginListBoxTagOffset, kQginTagListBox,
        kQginListBoxTagOffset + offsetof(QginListBoxPart, scrollBarShown));
}

void QginListBoxScrollTo(int32_t box, int32_t position)
{
    // Handles that are not list boxes are ignored without an error.
    if (!QginHandleHasTag(box, kQginListBoxTagOffset, kQginTagListBox))
        return;
    const QginListBox b = Read(box);
    const int32_t count = Count(b);
    if (!b.box.scrollBarShown || count == 0)
        return;
    const QmRect area = ItemArea(b);
    // The current scroll position, taken from where the first item lies and not stored anywhere in
    // the box.
    const int32_t offset = area.y - QginListItemBounds(ItemOf(b, 0)).y;
    if (offset == position)
        return;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t item = ItemOf(b, i);
        // Moves each item by the difference: from offset 40 to position 55 they go up by 15. The x
        // is set to the item area's left edge, past the bar when it stands on the left.
        QginComponentStoreLocation(item, area.x, QginComponentGetY(item) + offset - position);
    }
}

void QginListBoxPaintChildren(int32_t box, int32_t context)
{
    const QginListBox b = Read(box);
    const QmRect client = Client(b);
    QginListPaintItems(box, context, &client);
    // The bar reaches over the margins outside the client area, so it is painted with its own clip
    // after the items' clip has been undone.
    if (b.box.scrollBarShown) {
        QmRect saved {};
        QginGraphicsGetClip(context, &saved);
        const QmRect bar = QginListItemBounds(b.box.scrollBar);
        QginGraphicsClipRect(context, &bar);
        QginComponentPaint(b.box.scrollBar, context);
        QginGraphicsSetClip(context, &saved);
    }
}

void QginListBoxPaint(
    int32_t box, int32_t context, const QginLookEntry* look, const QginListBoxSoftKeys* softKeys)
{
    const QginListBox b = Read(box);
    const QginComponent& c = b.common;
    if (!c.shown || c.width < 1 || c.height < 1)
        return;
    // The look table holds three entries per state group: outer frame, inner frame and arrows.
    const QginLookEntry* group = look + 3 * QginLookGroup(c.state);
    // A source of 2 takes the component's foreground in place of the colour in the table.
    const uint32_t arrows = group[2].source == 2 ? c.foreground : group[2].argb;
    QginGraphicsSetStrokeStyle(context, 0);
    if (QginLookApply(context, &group[0], &c)) {
        // An outline covers one pixel more than its given size each way, so width - 1 keeps the
        // frame inside the box: 10 wide covers columns 0 to 9.
        const QmRect r { c.x, c.y, c.width - 1, c.height - 1 };
        QginGraphicsDrawRect(context, &r);
    }
    // The inner frame is one pixel further in and takes 3 off each side length, so the box must be
    // larger than 3 for anything to remain.
    if (c.width > 3 && c.height > 3 && QginLookApply(context, &group[1], &c)) {
        const QmRect r { c.x + 1, c.y + 1, c.width - 3, c.height - 3 };
        QginGraphicsDrawRect(context, &r);
    }
    if (c.width > 4 && c.height > 4) {
        // A top byte of 0 means no background, and what lies behind the box stays. Any other value
        // fills with the plain colour.
        if ((c.background >> 24) != 0) {
            QginGraphicsSetColor(context, c.background & 0xFFFFFF);
            const QmRect r { c.x + 2, c.y + 2, c.width - 4, c.height - 4 };
            QginGraphicsFillRect(context, &r);
        }
        const QmRect client = Client(b);
        const int32_t count = Count(b);
        // The arrows stand in for a missing scroll bar, and an empty list has no first or last
        // item to test.
        if (b.box.scrollBar == kQginNone && count > 0 && (arrows >> 24) != 0) {
            QginGraphicsSetColor(context, arrows & 0xFFFFFF);
            const QmRect first = QginListItemBounds(ItemOf(b, 0));
            const QmRect last = QginListItemBounds(ItemOf(b, count - 1));
            const int32_t y = client.y + client.height + 1;
            // Down shows when the last item runs past the bottom, up when the first starts above
            // the top. At 5 pixels wide, offsets 1 and 7 leave one free column between them.
            if (last.y + last.height > client.y + client.height)
                QginGraphicsDrawPattern5x3(context, kArrowDown, client.x + 1, y);
            if (first.y < client.y)
                QginGraphicsDrawPattern5x3(context, kArrowUp, client.x + 7, y);
        }
        QginListBoxPaintChildren(box, context);
    }
    // Only a box in state 3 drives the soft keys; in other states the painting ends here.
    if (c.state != 3)
        return;
    const GUIToolKitPortTable* port = QginPort();
    const int32_t focused = b.box.focused;
    // Bit 1 says there is an item above the focus and bit 2 one below. Of three items, focus 0
    // gives 2, focus 1 gives 3 and focus 2 gives 1; a lone item gives 0.
    const int32_t bits
        = focused == -1 ? 0 : (focused > 0 ? 1 : 0) + (focused < Count(b) - 1 ? 2 : 0);
    port->setSoftkeyFocusState(bits);
    const int32_t keys = SoftKeyCount();
    if (keys > 0 && c.focusPolicy == 0 && softKeys) {
        // Old labels are cleared first, so a key whose label is empty stays blank.
        port->clearSoftkeyLabels();
        for (int32_t key = 1; key <= std::min(keys, 3); ++key) {
            const QginSoftKeyLabel& label = softKeys->labels[key - 1];
            if (label.text && label.length > 0)
                port->setSoftkeyLabel(label.text, label.length, key);
        }
    }
    port->paintSoftkeys();
}

// Takes a point relative to the box and returns the item under it, or -1. Item bounds share the
// coordinates of the box's own position, so that position is added first.
int32_t QginListBoxHitTest(int32_t box, int32_t x, int32_t y)
{
    const QginListBox b = Read(box);
    const int32_t px = b.common.x + x, py = b.common.y + y;
    const QmRect client = Client(b);
    // Items scrolled out of view keep their bounds, so the point must be inside the client area
    // before they are compared.
    if (!QginRectContainsPoint(&client, px, py))
        return -1;
    for (int32_t i = 0; i < Count(b); ++i) {
        const QmRect r = QginListItemBounds(ItemOf(b, i));
        if (QginRectContainsPoint(&r, px, py))
            return i;
    }
    return -1;
}

int32_t QginListBoxDefaultKeyEvtHandler(QginKeyEvent* event, const QginListBoxSoftKeys* softKeys)
{
    const int32_t box = event->component;
    const int32_t key = event->keyIndex;
    const QginListBox b = Read(box);
    // Moving the focus works on event types 2 and 3, while selecting and ending below answer to
    // type 3 alone.
    if ((key == kKeyUp || key == kKeyDown) && (event->type == 2 || event->type == 3)) {
        const int32_t focused = b.box.focused;
        if (focused == -1)
            return 0;
        // The focus does not wrap round: a step past either end leaves it where it is and returns
        // 0.
        const int32_t next = key == kKeyUp ? focused - 1 : focused + 1;
        if (next < 0 || next >= Count(b))
            return 0;
        QginListBoxSetFocusedIndex(box, next);
        return b.common.focusPolicy == 1 ? 1 : 0;
    }
    if (event->type != 3)
        return 0;
    if (key == kQginKeySelect) {
        // The result is ignored on purpose of the next steps: choosing the already selected item
        // of a single list still lets the box leave state 3.
        ToggleFocused(box);
        // A multiple list with soft keys stays active so that more items can be toggled; the
        // ending soft key finishes it.
        if (b.list.multiple && SoftKeyCount() > 0)
            return 0;
        if (b.common.focusPolicy == 0)
            QginComponentSetState(box, 2);
        return 0;
    }
    // The ending key counts from 1, so an endingKey of 3 matches key index 23.
    if (key >= kKeySoft1 && key <= kKeySoft3 && SoftKeyCount() > 0 && b.common.focusPolicy == 0
        && softKeys && key == 20 + softKeys->endingKey)
        QginComponentSetState(box, 2);
    return 0;
}

int32_t QginListBoxDefaultPointerEvtHandler(QginPointerEvent* event)
{
    if (event->value != 0)
        return 0;
    const int32_t box = event->component;
    const int32_t state = QginComponentGetState(box);
    if (event->type == 0) {
        // In state 2 the pen only activates the box; the focus moves only once the box is already
        // in state 3.
        if (state == 2) {
            QginComponentSetState(box, 3);
        } else if (state == 3) {
            const int32_t hit = QginListBoxHitTest(box, event->x, event->y);
            if (hit != -1)
                QginListBoxSetFocusedIndex(box, hit);
        }
    } else if (event->type == 2 && state == 3) {
        const int32_t hit = QginListBoxHitTest(box, event->x, event->y);
        // The pen toggles an item only if the type 2 event lands on the focused one, so sliding
        // off to another item changes nothing.
        if (hit != -1 && hit == QginListBoxGetFocusedIndex(box))
            ToggleFocused(box);
    }
    return 0;
}

// Does the work that must happen whatever the subclass handler does, then passes the event on. It
// runs as the list's subclass handler, after the list has set its items' states.
int32_t QginListBoxComEvtDispatcher(QginComEvent* event)
{
    const int32_t box = event->component;
    switch (event->number) {
    case QG_COM_EVT_STATE: {
        const int32_t focused = QginListBoxGetFocusedIndex(box);
        // On leaving state 0 the list has just put all items in state 1, so the focused one is
        // raised to 2 here. Going back to 0 needs nothing more.
        if (event->param2 == 0 && event->param1 > 0 && focused != -1)
            QginComponentSetState(QginListGetItem(box, focused), 2);
        break;
    }
    case QG_COM_EVT_PAINT:
        // Runs before the paint handler, so items that scrolled into view are shown by the time
        // they are painted.
        UpdateVisibility(box, event->param1);
        break;
    case QG_COM_EVT_HIDE: {
        const QginListBox b = Read(box);
        for (int32_t i = 0; i < Count(b); ++i)
            QginComponentHide(ItemOf(b, i));
        if (b.box.scrollBar != kQginNone)
            QginComponentHide(b.box.scrollBar);
        break;
    }
    case QG_LIST_EVT_REMOVED: {
        Locked object = Lock(box);
        // Keeps the focus valid before any handler reads it. With focus 3, removing 1 or 3 gives
        // 2. With focus 0, removing 0 keeps 0, now the next item, or gives -1 if the list is
        // empty. The field is changed directly, without a focus event.
        if (object && event->param1 <= object->box.focused) {
            if (object->box.focused > 0)
                --object->box.focused;
            else if (QginArrayGetCount(object->list.items) == 0)
                object->box.focused = -1;
        }
        break;
    }
    default:
        break;
    }
    QginComEvtHandler subclass = nullptr;
    {
        const Locked object = Lock(box);
        if (object)
            subclass = object->box.subclassHandler;
    }
    return subclass ? subclass(event) : QginListBoxDefaultComEvtHandler(event);
}

int32_t QginListBoxDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t box = event->component;
    switch (event->number) {
    case QG_COM_EVT_LOCATION:
    case QG_COM_EVT_SIZE:
        // Layout puts the items back at the top, so scrolling must follow it to bring the focused
        // item into view again.
        Layout(box);
        ScrollToFocused(box);
        return QginListDefaultComEvtHandler(event);
    case QG_COM_EVT_FONT:
    case QG_LIST_EVT_TEXT:
    case QG_LIST_EVT_IMAGE:
    case QG_LIST_EVT_OFFSCREEN:
    case QG_LIST_EVT_FONT:
    case QG_LIST_EVT_WRAP_POLICY:
        Layout(box);
        ScrollToFocused(box);
        // These changes alter the space the items want, so the minimum and preferred sizes are
        // worked out anew as well.
        UpdateSizes(box);
        return QginComponentRequestRepaint(box);
    case QG_LIST_EVT_INSERTED: {
        const int32_t index = event->param1;
        Layout(box);
        const int32_t focused = QginListBoxGetFocusedIndex(box);
        // A first item inserted with no focus takes the focus. Otherwise the focus stays with its
        // item: focus 2 and an insertion at 1 give 3, while an insertion behind the focus needs
        // only the scrolling. The focus event scrolls by itself in the other branches.
        if (focused != -1 || index != 0) {
            if (focused < index)
                ScrollToFocused(box);
            else
                QginListBoxSetFocusedIndex(box, focused + 1);
        } else {
            QginListBoxSetFocusedIndex(box, 0);
        }
        QginComponentRequestRepaint(box);
        UpdateSizes(box);
        return 0;
    }
    case QG_LIST_EVT_REMOVED: {
        const int32_t focused = QginListBoxGetFocusedIndex(box);
        // The dispatcher has already corrected the index without an event, so the item that
        // inherited the focus gets its state here.
        if (focused != -1) {
            const int32_t item = QginListGetItem(box, focused);
            if (QginComponentGetState(item) < 2)
                QginComponentSetState(item, 2);
        }
        Layout(box);
        ScrollToFocused(box);
        QginComponentRequestRepaint(box);
        UpdateSizes(box);
        return 0;
    }
    case QG_LTBX_EVT_FOCUS: {
        const int32_t index = event->param1, old = event->param2;
        // In state 0 the items are left alone; the dispatcher marks the focused one when the box
        // leaves that state.
        if (QginComponentGetState(box) != 0) {
            const int32_t count = QginListGetSize(box);
            // The old index may be -1 or lie past the end, and then there is no item to lower.
            if (old >= 0 && old < count)
                QginComponentSetState(QginListGetItem(box, old), 1);
            if (index >= 0)
                QginComponentSetState(QginListGetItem(box, index), 2);
        }
        ScrollToFocused(box);
        return QginComponentRequestRepaint(box);
    }
    case QG_COM_EVT_GET_PREF_HEIGHT_WITH_RESPECT_TO_WIDTH: {
        const QginComponent c = Read(box).common;
        // Insets wider than the offered width leave 0, not a negative width.
        const int32_t width = std::max(0, event->param1 - c.insetLeft - c.insetRight);
        return QginListGetPreferredHeightForWidth(box, width, -1) + c.insetTop + c.insetBottom;
    }
    case QG_LTBX_EVT_ROWS_HEIGHT: {
        const QginComponent c = Read(box).common;
        int64_t rows;
        if (QginListGetSize(box) > 0) {
            // The first item answers for the whole number of rows in param1, and the box adds only
            // its own insets.
            rows = QginComponentSendEvent(
                QginListGetItem(box, 0), QG_LTIM_EVT_ROW_HEIGHT, event->param1);
        } else {
            // An empty list answers from its font: items have no vertical insets
            rows = int64_t(QginFontGetHeight(c.font)) * std::max(event->param1, 0);
        }
        // For an empty list with a font height of 12, three rows and insets of 3 and 3, the answer
        // is 42. The 64-bit sum is cut to INT32_MAX.
        return static_cast<int32_t>(
            std::min<int64_t>(rows + c.insetTop + c.insetBottom, INT32_MAX));
    }
    default:
        return QginListDefaultComEvtHandler(event);
    }
}
