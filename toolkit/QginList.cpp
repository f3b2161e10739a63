// The list part: items in an array, selection, wrap policy, title, the list events, and the
// geometry the list-box family lays out, scrolls and paints with.
#include "toolkit/QginList.h"

#include "toolkit/QginArray.h"
#include "toolkit/QginGeometry.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginState.h"
#include "toolkit/QginText.h"

#include <algorithm>

namespace {

using Locked = QginLocked<QginList>;
Locked Lock(int32_t list) { return Locked(list, kQginListTagOffset, kQginTagList); }

// Returns a copy, so callers can call into items, strings and events with no lock held. The copy
// goes stale once SetField runs. A failed lock gives a zeroed part, which callers recognise by its
// tag of 0.
QginListPart Part(int32_t list)
{
    const Locked object = Lock(list);
    return object ? object->list : QginListPart {};
}

// Locks for a single store, so fields can change between calls that need the list unlocked. When
// the lock fails the store is dropped silently.
void SetField(int32_t list, int32_t QginListPart::*field, int32_t value)
{
    Locked object = Lock(list);
    if (object)
        object->list.*field = value;
}

// The test for a positive handle covers both the zeroed part of a failed lock and the kQginNone
// left after release; either way the list counts as empty.
int32_t Count(const QginListPart& p) { return p.items > 0 ? QginArrayGetCount(p.items) : 0; }

// The item at an index of 0..count-1, or error 3 (and -1).
int32_t ItemAt(int32_t list, int32_t index)
{
    const QginListPart p = Part(list);
    // A handle that is not a list returns here without error 3; only a bad index raises it.
    if (p.tag != kQginTagList)
        return kQginNone;
    if (index < 0 || index >= Count(p)) {
        QginThrowError(kQginErrorArgument);
        return kQginNone;
    }
    return QginArrayGetAt(p.items, index);
}

// An item stores its own index, so every insertion or removal must rewrite the indices of the
// items that moved. Items before `from` have kept their places and are not touched.
void Renumber(int32_t list, int32_t from)
{
    const QginListPart p = Part(list);
    const int32_t count = Count(p);
    for (int32_t i = from; i < count; ++i)
        QginListItemSetIndex(QginArrayGetAt(p.items, i), i);
}

// The first selected index at or after `from`, or -1.
int32_t FindSelected(int32_t list, int32_t from)
{
    const QginListPart p = Part(list);
    const int32_t count = Count(p);
    for (int32_t i = std::max(from, 0); i < count; ++i)
        if (QginListItemIsSelected(QginArrayGetAt(p.items, i)))
            return i;
    return -1;
}

// Passes on only the crossings of state 0. A list going from 0 to 2 puts its items in state 1, one
// going from 3 to 0 puts them in 0, and a change from 2 to 3 leaves them as they are.
void SetItemsState(int32_t list, int32_t newState, int32_t oldState)
{
    int32_t state;
    if (oldState != 0 && newState == 0)
        state = 0;
    else if (oldState == 0 && newState != 0)
        state = 1;
    else
        return;
    const QginListPart p = Part(list);
    for (int32_t i = 0; i < Count(p); ++i)
        QginComponentSetState(QginArrayGetAt(p.items, i), state);
}

} // namespace

QmRect QginListItemBounds(int32_t item)
{
    // Reads only the common part, so it serves any component; the list box also uses it for its
    // scroll bar. A failed lock gives an empty rectangle at 0, 0.
    const QginComponent* c = QginComponentLock(item);
    if (!c)
        return {};
    const QmRect r { c->x, c->y, c->width, c->height };
    QginComponentUnlock(item);
    return r;
}

int32_t QginListInitialize(int32_t, const char* const*)
{
    auto* module = static_cast<int32_t*>(QginPlatformAlloc(2 * sizeof(int32_t)));
    if (!module)
        return -1;
    // The preferred picture is a square one pixel smaller than the default font's height: a height
    // of 13 gives 12 by 12.
    const int32_t size = QginFontGetHeight(QginGetDefaultFont()) - 1;
    module[0] = size;
    module[1] = size;
    QginRunState().listModule = module;
    return 0;
}

int32_t QginListFinalize()
{
    // The shared pointer is cleared before the block is freed, so the size getters answer 0 from
    // then on and a second call does nothing.
    if (int32_t* module = QginRunState().listModule) {
        QginRunState().listModule = nullptr;
        QginPlatformFree(module);
    }
    return 0;
}

int32_t QginListGetPrefImageWidth()
{
    const int32_t* module = QginRunState().listModule;
    return module ? module[0] : 0;
}

int32_t QginListGetPrefImageHeight()
{
    const int32_t* module = QginRunState().listModule;
    return module ? module[1] : 0;
}

// Builds the list part on top of the common part. The component gets QginListComEvtDispatcher as
// its handler, while the creator's handler is kept in the list part, so events pass through the
// list first.
int32_t QginListInit(int32_t handle, QginList* object, QginComEvtHandler subclassHandler,
    QginKeyEvtHandler keyHandler, QginKeyEvtHandler activeKeyHandler,
    QginPointerEvtHandler pointerHandler, int32_t appType, int32_t kind, int32_t multiple,
    int32_t itemType)
{
    QginComponentInit(handle, &object->common, QginListComEvtDispatcher, keyHandler,
        activeKeyHandler, pointerHandler, appType, kind);
    // The array may move this object's block: the caller's pointer stays valid only while
    // locked, which it is
    const int32_t items = QginArrayCreate();
    // Only the common part exists at this point, so it is all that has to be undone.
    if (items == -1) {
        QginComponentRelease(&object->common);
        return 0;
    }
    // The tag goes in only once the array exists, so a list that passes the tag check has had its
    // items array made.
    object->list.tag = kQginTagList;
    object->list.subclassHandler = subclassHandler;
    object->list.itemType = itemType;
    object->list.multiple = multiple;
    object->list.selected = -1;
    object->list.items = items;
    object->list.wrapPolicy = 0;
    object->list.title = kQginNone;
    return 1;
}

// Works from a copy of the part, because deleting strings and items must happen with the list
// unlocked. A list already released has tag 0 and returns at once.
void QginListRelease(int32_t list)
{
    const QginListPart p = Part(list);
    if (p.tag != kQginTagList)
        return;
    if (p.title != kQginNone)
        QginStringDelete(p.title);
    SetField(list, &QginListPart::title, kQginNone);
    if (p.items > 0) {
        // The array keeps its length while the items go, so each index stays valid until the array
        // itself is deleted.
        for (int32_t i = Count(p) - 1; i >= 0; --i)
            QginListItemDelete(QginArrayGetAt(p.items, i));
        QginArrayDelete(p.items);
    }
    Locked object = Lock(list);
    object->list.items = kQginNone;
    // With the tag gone, later calls on this handle fail the lock and see an empty list. The
    // common part goes last, since the list part depends on the component being there.
    object->list.tag = 0;
    QginComponentRelease(&object->common);
}

int32_t QginListComEvtDispatcher(QginComEvent* event)
{
    // The items change state before the subclass handler runs, so that handler can then raise a
    // single item further, as the list box does for the focused one. param1 is the new state and
    // param2 the old.
    if (event->number == QG_COM_EVT_STATE)
        SetItemsState(event->component, event->param1, event->param2);
    QginComEvtHandler subclass = nullptr;
    {
        // The lock covers only the read of the handler, which must be free to lock the list
        // itself.
        const Locked object = Lock(event->component);
        if (object)
            subclass = object->list.subclassHandler;
    }
    return subclass ? subclass(event) : QginListDefaultComEvtHandler(event);
}

int32_t QginListDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t list = event->component;
    switch (event->number) {
    case QG_COM_EVT_FOREGROUND: {
        // Items carry a foreground colour of their own, copied from the list at insertion, so a
        // later change has to be passed to each of them.
        const QginListPart p = Part(list);
        for (int32_t i = 0; i < Count(p); ++i)
            QginComponentSetForegroundColor(
                QginArrayGetAt(p.items, i), static_cast<uint32_t>(event->param1));
        return QginComponentRequestRepaint(list);
    }
    case QG_LIST_EVT_INSERTED:
    case QG_LIST_EVT_REMOVING:
        return 0;
    case QG_LIST_EVT_SELECTED:
        return QginComponentRequestRepaint(list);
    default:
        return QginComponentDefaultComEvtHandler(event);
    }
}

int32_t QginListInsertItem(int32_t list, int32_t index)
{
    const QginListPart p = Part(list);
    if (p.tag != kQginTagList)
        return -1;
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > Count(p)) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    // The item is fully set up before it enters the array, so the list never holds a half-made
    // item and a failure needs only the item deleted.
    const int32_t item = QginListItemCreate(QginComponentGetAppType(list), p.itemType);
    if (item == -1)
        return -1;
    QginComponentSetParent(item, list);
    QginListItemSetWrapPolicy(item, p.wrapPolicy);
    QginListItemSetIndex(item, index);
    QginComponentSetForegroundColor(item, QginComponentGetForegroundColor(list));
    QginComponentSetBackgroundColor(item, 0);
    if (QginArrayInsertAt(p.items, item, index) != 0) {
        QginComponentSetParent(item, kQginNone);
        QginListItemDelete(item);
        return -1;
    }
    // The selection follows its item: with 2 selected, an insertion at 1 or at 2 moves it to 3,
    // while one at 3 leaves it at 2.
    if (p.selected >= index && p.selected != -1)
        SetField(list, &QginListPart::selected, p.selected + 1);
    // The new item already has its index, so renumbering starts just after it. The event goes out
    // last, when array, selection and indices agree.
    Renumber(list, index + 1);
    QginComponentSendEvent(list, QG_LIST_EVT_INSERTED, index);
    return 0;
}

void QginListRemoveItem(int32_t list, int32_t index)
{
    const int32_t item = ItemAt(list, index);
    if (item == kQginNone)
        return;
    // Sent while the item is still in place, so handlers can look at it. QG_LIST_EVT_REMOVED
    // follows once the list is consistent again.
    QginComponentSendEvent(list, QG_LIST_EVT_REMOVING, index);
    // Must be read before the item is deleted.
    const bool wasSelected = QginListItemIsSelected(item) != 0;
    QginListItemDelete(item);
    // Read again after the event, because a handler may have changed the selection. The array
    // still names the deleted item until the next line, so nothing may walk the items in between.
    QginListPart p = Part(list);
    QginArrayRemoveAt(p.items, index);
    // The following items have already moved down, so the search starts at the removed index. In a
    // multiple list with 1 and 3 selected, removing 1 finds the old 3 at index 2. Earlier items
    // need no look, as `selected` was the lowest.
    if (p.selected == index) {
        SetField(list, &QginListPart::selected,
            p.multiple && wasSelected ? FindSelected(list, index) : -1);
    } else if (index < p.selected) {
        // An item before the selected one went away: removing 0 with 3 selected gives 2.
        SetField(list, &QginListPart::selected, p.selected - 1);
    }
    Renumber(list, index);
    QginComponentSendEvent(list, QG_LIST_EVT_REMOVED, index);
}

int32_t QginListGetSize(int32_t list) { return Count(Part(list)); }

int32_t QginListSetText(int32_t list, int32_t index, const char16_t* characters, int32_t length)
{
    const int32_t item = ItemAt(list, index);
    return item == kQginNone ? -1 : QginListItemSetText(item, characters, length);
}

void QginListSetFont(int32_t list, int32_t index, int32_t font)
{
    const int32_t item = ItemAt(list, index);
    if (item != kQginNone)
        QginComponentSetFont(item, font);
}

void QginListSetImage(int32_t list, int32_t index, int32_t image)
{
    const int32_t item = ItemAt(list, index);
    if (item != kQginNone)
        QginListItemSetImage(item, image);
}

void QginListSetOffScreen(int32_t list, int32_t index, int32_t offscreen)
{
    const int32_t item = ItemAt(list, index);
    if (item != kQginNone)
        QginListItemSetOffScreen(item, offscreen);
}

void QginListSetSelected(int32_t list, int32_t index, int32_t selected)
{
    QginListStoreSelected(list, index, selected, 1);
}

int32_t QginListIsSelected(int32_t list, int32_t index)
{
    const int32_t item = ItemAt(list, index);
    return item == kQginNone ? 0 : QginListItemIsSelected(item);
}

int32_t QginListGetSelectedIndex(int32_t list) { return Part(list).selected; }

int32_t QginListGetItem(int32_t list, int32_t index) { return ItemAt(list, index); }

int32_t QginListIsMultiple(int32_t list) { return Part(list).multiple; }

void QginListStoreSelected(int32_t list, int32_t index, int32_t value, int32_t notify)
{
    // The value is compared with the item's flag below, so only a valid flag may pass.
    if (!QginCheckFlag(value))
        return;
    const int32_t item = ItemAt(list, index);
    // Storing the value an item already has does nothing, which avoids repeated notifications.
    if (item == kQginNone || QginListItemIsSelected(item) == value)
        return;
    // The item's flag holds its own selection; the list field caches the lowest selected index.
    // The field is updated first, so handlers run by the item's change already see the new index.
    const QginListPart p = Part(list);
    if (value) {
        if (p.selected == -1) {
            SetField(list, &QginListPart::selected, index);
        } else if (p.multiple) {
            // Keeps the lowest: with 2 selected, adding 5 leaves 2 and adding 0 gives 0.
            SetField(list, &QginListPart::selected, std::min(p.selected, index));
        } else {
            // The old item is deselected first, with the same notification
            QginListStoreSelected(list, p.selected, 0, notify);
            SetField(list, &QginListPart::selected, index);
        }
    } else if (!p.multiple) {
        SetField(list, &QginListPart::selected, -1);
    } else if (p.selected == index) {
        // The item's own flag is still set here, so the search must start after it. With 1 and 4
        // selected, clearing 1 gives 4; clearing 4 leaves 1 without coming here.
        SetField(list, &QginListPart::selected, FindSelected(list, index + 1));
    }
    if (notify)
        QginListItemSetSelected(item, value);
    else
        QginListItemStoreSelected(item, value);
}

// Returns 1 only when the policy changed, which tells QginListSetWrapPolicy whether to send its
// event. A value outside 0 to 2 raises error 3 and changes nothing.
int32_t QginListStoreWrapPolicy(int32_t list, int32_t policy, int32_t notify)
{
    if (policy < 0 || policy > 2) {
        QginThrowError(kQginErrorArgument);
        return 0;
    }
    const QginListPart p = Part(list);
    if (p.tag != kQginTagList || p.wrapPolicy == policy)
        return 0;
    SetField(list, &QginListPart::wrapPolicy, policy);
    for (int32_t i = 0; i < Count(p); ++i) {
        const int32_t item = QginArrayGetAt(p.items, i);
        if (notify)
            QginListItemSetWrapPolicy(item, policy);
        else
            QginListItemStoreWrapPolicy(item, policy);
    }
    return 1;
}

void QginListSetWrapPolicy(int32_t list, int32_t policy)
{
    // Taken before the store, because the event reports the old policy along with the new.
    const int32_t old = Part(list).wrapPolicy;
    if (QginListStoreWrapPolicy(list, policy, 1))
        QginComponentSendEvent2(list, QG_LIST_EVT_WRAP_POLICY, policy, old);
}

int32_t QginListGetWrapPolicy(int32_t list) { return Part(list).wrapPolicy; }

int32_t QginListSetTitle(int32_t list, const char16_t* characters, int32_t length)
{
    const QginListPart p = Part(list);
    if (p.tag != kQginTagList)
        return -1;
    int32_t title = kQginNone;
    // Null characters or a length below 1 clear the title.
    if (characters && length > 0) {
        title = QginStringCreate(characters, length);
        if (title == -1)
            return -1;
    }
    // The new string is made first, so a failure keeps the old title, and the field is switched
    // before the old string is deleted, so the list never names a deleted one.
    SetField(list, &QginListPart::title, title);
    if (p.title != kQginNone)
        QginStringDelete(p.title);
    QginComponentSendEvent(list, QG_LIST_EVT_TITLE, title);
    return 0;
}

int32_t QginListGetTitle(int32_t list) { return Part(list).title; }

// Makes the target show the source's items by taking the same array handle, not a copy. Both lists
// then refer to the same items. The target keeps its own title and subclass handler.
void QginListMirror(int32_t target, int32_t source)
{
    const QginListPart from = Part(source);
    Locked object = Lock(target);
    if (!object || from.tag != kQginTagList)
        return;
    object->list.itemType = from.itemType;
    object->list.multiple = from.multiple;
    object->list.selected = from.selected;
    object->list.items = from.items;
    object->list.wrapPolicy = from.wrapPolicy;
}

// The least useful size shows one item at a time: the widest minimum by the tallest minimum, not a
// sum. An empty list gives 0 by 0.
void QginListGetMinimumSize(int32_t list, int32_t* width, int32_t* height)
{
    const QginListPart p = Part(list);
    int32_t w = 0, h = 0;
    for (int32_t i = 0; i < Count(p); ++i) {
        const int32_t item = QginArrayGetAt(p.items, i);
        w = std::max(w, QginComponentGetMinimumWidth(item));
        h = std::max(h, QginComponentGetMinimumHeight(item));
    }
    *width = w;
    *height = h;
}

// The widest item by the sum of all heights. The sum runs in 64 bits and is cut to INT32_MAX, so a
// long list cannot wrap to a negative height.
void QginListGetPreferredSize(int32_t list, int32_t* width, int32_t* height)
{
    const QginListPart p = Part(list);
    int32_t w = 0;
    int64_t h = 0;
    for (int32_t i = 0; i < Count(p); ++i) {
        const int32_t item = QginArrayGetAt(p.items, i);
        w = std::max(w, QginComponentGetPreferredWidth(item));
        h += QginComponentGetPreferredHeight(item);
    }
    *width = w;
    *height = static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX));
}

int32_t QginListGetPreferredHeightForWidth(int32_t list, int32_t width, int32_t cap)
{
    const QginListPart p = Part(list);
    int64_t h = 0;
    for (int32_t i = 0; i < Count(p); ++i) {
        int32_t one
            = QginComponentGetPreferredHeightWithRespectToWidth(QginArrayGetAt(p.items, i), width);
        // The cap limits each item, not the total: heights 20 and 50 with a cap of 30 give 50. A
        // cap of -1 means no limit.
        if (cap != -1)
            one = std::min(one, cap);
        h += one;
    }
    return static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX));
}

// Stacks the items from the top of the rectangle, running past its bottom if need be. One item is
// at most as tall as the rectangle: at y 10 and height 40, wanted heights 15 and 60 give an item
// at 10 with 15 and one at 25 with 40. Any earlier scrolling is lost.
void QginListLayoutItems(int32_t list, const QmRect* rect)
{
    const QginListPart p = Part(list);
    int32_t y = rect->y;
    for (int32_t i = 0; i < Count(p); ++i) {
        const int32_t item = QginArrayGetAt(p.items, i);
        const int32_t h = std::min(
            QginComponentGetPreferredHeightWithRespectToWidth(item, rect->width), rect->height);
        QginComponentSetSize(item, rect->width, h);
        QginComponentSetLocation(item, rect->x, y);
        y += h;
    }
}

void QginListScrollItems(int32_t list, const QmRect* rect, int32_t index)
{
    const QginListPart p = Part(list);
    const int32_t count = Count(p);
    if (count == 0)
        return;
    // All items move by one shared shift, which keeps them stacked, so one item's position is
    // enough to work it out.
    const QmRect first = QginListItemBounds(QginArrayGetAt(p.items, 0));
    int64_t shift = 0;
    if (index == -1) {
        shift = int64_t(rect->y) - first.y;
    } else if (index >= 0 && index < count) {
        const QmRect r = QginListItemBounds(QginArrayGetAt(p.items, index));
        // An item fully in view moves nothing. One above the top is aligned to the top, one past
        // the bottom to the bottom: in a rectangle at 0 of height 30, an item at 50 of height 10
        // shifts by -30 and ends at 30.
        if (r.y >= rect->y && int64_t(r.y) + r.height <= int64_t(rect->y) + rect->height)
            shift = 0;
        else if (r.y < rect->y)
            shift = int64_t(rect->y) - r.y;
        else
            shift = (int64_t(rect->y) + rect->height) - (int64_t(r.y) + r.height);
        // The first item never starts below the top
        shift = std::min<int64_t>(shift, int64_t(rect->y) - first.y);
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t item = QginArrayGetAt(p.items, i);
        const QmRect r = QginListItemBounds(item);
        QginComponentSetLocation(item, rect->x, static_cast<int32_t>(r.y + shift));
    }
}

void QginListPaintItems(int32_t list, int32_t context, const QmRect* rect)
{
    QmRect saved {};
    QginGraphicsGetClip(context, &saved);
    // The clip is narrowed to the rectangle and read back, so the result also respects whatever
    // clip the caller had set.
    QginGraphicsClipRect(context, rect);
    QmRect clip {};
    QginGraphicsGetClip(context, &clip);
    const QginListPart p = Part(list);
    for (int32_t i = 0; i < Count(p); ++i) {
        const int32_t item = QginArrayGetAt(p.items, i);
        const QmRect r = QginListItemBounds(item);
        if (!QginRectIntersects(&r, &clip))
            continue;
        // Clipping to an item narrows the current clip, so it is put back to the common area
        // before each item; otherwise the second item would be cut by the first one's bounds.
        QginGraphicsSetClip(context, &clip);
        QginGraphicsClipRect(context, &r);
        QginComponentPaint(item, context);
    }
    QginGraphicsSetClip(context, &saved);
}
