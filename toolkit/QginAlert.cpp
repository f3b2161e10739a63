// The alert: its class record, creation and deletion, the children by kind, the two-pass
// content layout with the scroll bar, scrolling, painting and the children's event hook.
#include "toolkit/QginAlert.h"

#include "toolkit/QginGeometry.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLabel.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginScrollBar.h"
#include "toolkit/QginState.h"
#include "toolkit/QginText.h"
#include "toolkit/QginTextLayout.h"

#include <algorithm>

// Implements the alert as a container component that stacks ticker, title, image, message and
// gauge, and scrolls the last three under the first two. Events enter through Dispatch, which
// keeps the text layout and scroll bar in step and then calls the replaceable handler in the class
// record, by default QginAlertDefaultComEvtHandler. Setters store a value, run Layout where the
// geometry changes, and send an event. Layout writes absolute positions into the alert, which
// Paint uses and MoveContent shifts. Initialize must run before Create, since creation needs the
// class record that all alerts share.
struct QginAlertClass {
    QginComEvtHandler handlers[kQginAlertHandlers];
    QginKeyEvtHandler activeKeyHandler;
    QginPointerEvtHandler pointerHandler;
};

namespace {

// The component types by which the alert finds its children. The setters keep at most one child of
// each kind, so a kind is enough to name a child.
constexpr int32_t kTickerKind = 4;
constexpr int32_t kTitleKind = 6;
constexpr int32_t kGaugeKind = 9;
constexpr int32_t kKeyUp = 17;
constexpr int32_t kKeyDown = 19;
constexpr int32_t kScrollStep = 12;

// Null before QginAlertInitialize and after QginAlertFinalize; Create refuses to work then.
QginAlertClass* Class() { return QginRunState().alertClass; }

using Locked = QginLocked<QginAlert>;
// Checks the alert's tag as well as the handle, and converts to false when they don't fit. The
// object is locked as long as the returned value lives.
Locked Lock(int32_t alert) { return Locked(alert, kQginAlertTagOffset, kQginTagAlert); }

// A snapshot, which doesn't follow later changes: callers read again after a layout pass or an
// event. A handle that isn't an alert gives an all-zero copy.
QginAlert Read(int32_t alert)
{
    const Locked object = Lock(alert);
    return object ? *object.Get() : QginAlert {};
}

// Needs both tags, the component's at offset 0 and the alert's own. Delete zeroes the latter, so
// the handle stops passing here before its memory is freed. Unlike Check, this raises no error.
bool IsAlert(int32_t handle)
{
    return QginHandleHasTag(handle, 0, kQginTagComponent)
        && QginHandleHasTag(handle, kQginAlertTagOffset, kQginTagAlert);
}

// Error 4 unless the handle is an alert.
bool Check(int32_t alert)
{
    if (IsAlert(alert))
        return true;
    QginThrowError(kQginErrorHandle);
    return false;
}

// Looks up the handler anew for each event, so a replaced one also serves alerts that exist
// already. Numbers outside 0..kQginAlertHandlers-1, and events after the class record is gone, go
// to the default handler.
int32_t ClassHandler(QginComEvent* event)
{
    const QginAlertClass* cls = Class();
    const int32_t n = event->number;
    return cls && n >= 0 && n < kQginAlertHandlers ? cls->handlers[n](event)
                                                   : QginAlertDefaultComEvtHandler(event);
}

// This and Pen read the class record without a null check; they must not be called once it has
// been freed.
int32_t ActiveKey(QginKeyEvent* event) { return Class()->activeKeyHandler(event); }
int32_t Pen(QginPointerEvent* event) { return Class()->pointerHandler(event); }
int32_t IgnorePen(QginPointerEvent*) { return 0; }

int32_t ChildOfKind(int32_t alert, int32_t kind)
{
    const int32_t index = QginContainerFindKind(alert, kind);
    return index == -1 ? kQginNone : QginContainerGetChild(alert, index);
}

int32_t FontHeight(int32_t alert) { return QginFontGetHeight(QginComponentGetFont(alert)); }

// With right-to-left text the scroll bar and the gauge change sides: the bar goes to the left
// edge, the gauge to the right.
bool TrailingIsLeft(int32_t alert)
{
    return QginIsRightToLeft(QginComponentGetDirectionMode(alert)) == 1;
}

// One pass of the content layout over (x, y, w, h): the second pass (narrowed) leaves the
// ticker and title where the first placed them.
void LayoutPass(int32_t alert, QmRect r, int32_t pass)
{
    const int32_t w = std::max(0, r.width);
    int32_t viewPortHeight = r.height;
    int32_t y = r.y;
    for (int32_t kind : { kTickerKind, kTitleKind }) {
        const int32_t child = ChildOfKind(alert, kind);
        if (child == kQginNone)
            continue;
        // In the second pass the ticker and title keep the full width, but their heights are still
        // taken off the viewport below.
        if (pass == 0) {
            QginComponentSetSize(
                child, w, QginComponentGetPreferredHeightWithRespectToWidth(child, w));
            QginComponentSetLocation(child, r.x, y);
        }
        const int32_t h = QginComponentGetHeight(child);
        y += h;
        viewPortHeight -= h;
    }
    const QginAlert a = Read(alert);
    // From here on y is where the content starts after scrolling: with viewY 30 it lies 30 pixels
    // above the viewport's top.
    y -= a.viewY;
    // Summed in 64 bits and cut to INT32_MAX when stored, so that adding the heights can't
    // overflow.
    int64_t clientHeight = 0;
    int32_t imageHeight = 0, imageX = 0;
    if (a.image != kQginNone) {
        const GUIToolKitPortTable* port = QginPort();
        const int32_t iw
            = a.imageKind == 0 ? port->imageWidth(a.image) : port->surfaceWidth(a.image);
        imageHeight = a.imageKind == 0 ? port->imageHeight(a.image) : port->surfaceHeight(a.image);
        clientHeight += imageHeight;
        // Centred: width 176 and image 100 give an offset of 38. An image of 200 gives -12 and
        // sticks out equally on both sides.
        imageX = r.x + (w - iw) / 2;
    }
    // The width must be set before the lines are counted, because it decides where the message
    // wraps.
    QginTextLayoutSetLineWidths(a.layout, &w, 1);
    int32_t textHeight = 0;
    if (a.message != kQginNone) {
        const int32_t lines = QginTextLayoutGetLineCount(a.layout, kQginLastLineLimit);
        textHeight = lines * FontHeight(alert);
        clientHeight += textHeight;
    }
    // Image, message and gauge follow each other without gaps. With y 20, an image of 30 and two
    // lines of 12, the message starts at 50 and the gauge at 74.
    const int32_t textY = y + imageHeight;
    const int32_t gauge = ChildOfKind(alert, kGaugeKind);
    if (gauge != kQginNone) {
        const int32_t gw = std::min(QginComponentGetPreferredWidth(gauge), w);
        const int32_t gh = QginComponentGetPreferredHeightWithRespectToWidth(gauge, gw);
        QginComponentSetSize(gauge, gw, gh);
        QginComponentSetLocation(
            gauge, TrailingIsLeft(alert) ? r.x + w - gw : r.x, textY + textHeight);
        clientHeight += gh;
    }
    Locked object = Lock(alert);
    if (!object)
        return;
    object->clientWidth = w;
    object->viewPortWidth = w;
    object->viewPortHeight = viewPortHeight;
    object->clientHeight = static_cast<int32_t>(std::min<int64_t>(clientHeight, INT32_MAX));
    object->imageX = imageX;
    object->imageY = y;
    object->textX = r.x;
    object->textY = textY;
    object->textHeight = textHeight;
}

// The largest scroll offset: content of 300 in a viewport of 200 gives 100, and content that fits
// gives 0.
int32_t MaxViewY(const QginAlert& a) { return std::max(a.clientHeight - a.viewPortHeight, 0); }

// Moves the image, the message and the indicator up by `by` pixels.
void MoveContent(int32_t alert, int32_t by)
{
    {
        // The stored positions are absolute, so scrolling has to shift them along with viewY. The
        // ticker and the title are left where they are. The lock ends before the gauge is moved
        // through its own handle.
        Locked object = Lock(alert);
        if (!object)
            return;
        object->imageY -= by;
        object->textY -= by;
        object->viewY += by;
    }
    const int32_t gauge = ChildOfKind(alert, kGaugeKind);
    if (gauge != kQginNone)
        QginComponentSetLocation(gauge, QginComponentGetX(gauge), QginComponentGetY(gauge) - by);
}

// Adds in 64 bits and clamps to 0..MaxViewY: from 95 with a maximum of 100, a step of 12 moves the
// content by 5. The content moves before the bar gets its value, so a call back into
// QginAlertScrollTo with that value would find nothing left to move. An alert without a size is
// left alone.
void Scroll(int32_t alert, int32_t d)
{
    const QginAlert a = Read(alert);
    if (a.base.common.width < 1 || a.base.common.height < 1)
        return;
    const int32_t next
        = static_cast<int32_t>(std::clamp<int64_t>(int64_t(a.viewY) + d, 0, MaxViewY(a)));
    if (next == a.viewY)
        return;
    MoveContent(alert, next - a.viewY);
    QginScrollBarSetValue(a.scrollBar, next);
    QginComponentRequestRepaint(alert);
}

void SetBarVisible(int32_t alert, int32_t visible)
{
    Locked object = Lock(alert);
    if (object)
        object->scrollBarVisible = visible;
}

// Returns an empty rectangle when the component can't be locked; otherwise the lock is given back
// before returning.
QmRect ClientOf(int32_t alert)
{
    QmRect r {};
    const QginComponent* c = QginComponentLock(alert);
    if (!c)
        return r;
    QginComponentGetClientRect(c, &r);
    QginComponentUnlock(alert);
    return r;
}

// Measures at full width first and narrows the content for the scroll bar only when it doesn't
// fit. An alert without a size is skipped, and its SIZE event brings it back here.
void Layout(int32_t alert)
{
    const QginAlert a = Read(alert);
    if (a.base.common.width < 1 || a.base.common.height < 1)
        return;
    const QmRect client = ClientOf(alert);
    const int32_t bar = a.scrollBar;
    // Delete clears scrollBar before it removes the children; a layout started from there takes
    // this branch and leaves the deleted bar alone.
    if (bar == kQginNone) {
        SetBarVisible(alert, 0);
        LayoutPass(alert, client, 0);
    } else {
        // Maximum and page size are equal, which leaves the bar no range until the passes below
        // have measured the content.
        QginScrollBarSetMaxValue(bar, a.viewPortHeight);
        QginScrollBarSetPageSize(bar, a.viewPortHeight);
        // Limited to the client's width so that the narrowed width can't go negative. With a
        // client of 176 and a bar of 8 the content gets 168, starting 8 further right when the bar
        // is on the left.
        const int32_t b = std::min(QginComponentGetPreferredWidth(bar), client.width);
        const bool left = TrailingIsLeft(alert);
        const QmRect narrowed { left ? client.x + b : client.x, client.y, client.width - b,
            client.height };
        LayoutPass(alert, client, 0);
        QginAlert laid = Read(alert);
        if (laid.viewPortHeight < laid.clientHeight) {
            LayoutPass(alert, narrowed, 1);
            // The narrower width can wrap the message into more lines, so the heights for the bar
            // must come from the second pass.
            laid = Read(alert);
            QginScrollBarSetMaxValue(bar, laid.clientHeight);
            QginScrollBarSetPageSize(bar, laid.viewPortHeight);
            SetBarVisible(alert, 1);
            // The bar is as high as the viewport and ends at the client's bottom: in a client of
            // 220 with 40 taken by ticker and title, it is 180 high and starts at 40.
            QginComponentSetSize(bar, b, laid.viewPortHeight);
            QginComponentSetLocation(bar, left ? client.x : client.x + client.width - b,
                client.y + client.height - laid.viewPortHeight);
        } else {
            SetBarVisible(alert, 0);
            QginComponentHide(bar);
        }
    }
    // A step of 0 still clamps: when the content has become shorter, it pulls viewY back into the
    // new range and moves the content with it.
    Scroll(alert, 0);
}

// The client rectangle below the ticker and the title.
QmRect ViewPort(int32_t alert)
{
    // The same area that LayoutPass places the content in, but without the scroll offset. Paint
    // clips to it, so the scrolled image and message can't cover the ticker or title.
    QmRect r = ClientOf(alert);
    for (int32_t kind : { kTickerKind, kTitleKind }) {
        const int32_t child = ChildOfKind(alert, kind);
        if (child == kQginNone)
            continue;
        const int32_t h = QginComponentGetHeight(child);
        r.y += h;
        r.height = std::max(0, r.height - h);
    }
    return r;
}

void Paint(int32_t alert, int32_t context)
{
    const QginAlert a = Read(alert);
    const QginComponent& c = a.base.common;
    // The top byte is the alpha value and counts only as zero or not: 0 leaves the background out,
    // while 0xFF336699 fills with 0x336699.
    if ((c.background >> 24) != 0) {
        QginGraphicsSetColor(context, c.background & 0xFFFFFF);
        const QmRect all { c.x, c.y, c.width, c.height };
        QginGraphicsFillRect(context, &all);
    }
    QmRect saved {};
    QginGraphicsGetClip(context, &saved);
    const QmRect view = ViewPort(alert);
    QginGraphicsClipRect(context, &view);
    if (a.image != kQginNone) {
        if (a.imageKind == 0)
            QginGraphicsDrawImage(context, a.image, a.imageX, a.imageY, 0);
        else
            QginGraphicsDrawOffScreen(context, a.image, a.imageX, a.imageY, 0);
    }
    if (a.message != kQginNone && a.textHeight > 0 && (c.foreground >> 24) != 0) {
        QginGraphicsSetColor(context, c.foreground & 0xFFFFFF);
        QginGraphicsSetFont(context, c.font);
        int32_t width = view.width;
        // Takes the bar's width off again, because the view rectangle still spans the whole client
        // width, whereas the lines were wrapped for the narrowed one.
        if (a.scrollBarVisible)
            width -= QginComponentGetPreferredWidth(a.scrollBar);
        const QmRect text { a.textX, a.textY, std::max(width, 0), a.textHeight };
        QginTextStyle style { kQginTextStyleVersion, -1, 0, 0, 0, 0 };
        if (c.directionMode == 1)
            style.alignment = 1;
        else if (c.directionMode == 2)
            style.alignment = 2;
        QginTextLayoutDrawAll(a.layout, context, &text, &style);
    }
    if (a.scrollBarVisible)
        QginComponentPaint(a.scrollBar, context);
    // The ticker and title lie outside the view, so the caller's clip must be back before the
    // children paint. It is set once more afterwards in case a child changed it.
    QginGraphicsSetClip(context, &saved);
    QginContainerPaintChildren(alert, context);
    QginGraphicsSetClip(context, &saved);
    const GUIToolKitPortTable* port = QginPort();
    port->setSoftkeyFocusState(0);
    // Bit 1 says that there is content above, bit 2 that there is content below. With a maximum of
    // 100, viewY 0 gives 2, 40 gives 3 and 100 gives 1.
    port->setSoftkeyScrollState((a.viewY > 0 ? 1 : 0) + (a.viewY < MaxViewY(a) ? 2 : 0));
    const QmRect scrolled { a.viewX, a.viewY, a.viewPortWidth, a.viewPortHeight };
    port->reportScrolledView(&scrolled, std::max(a.viewPortWidth, a.clientWidth),
        std::max(a.viewPortHeight, a.clientHeight));
}

// Does the work that must happen even when the class handler has been replaced, then returns that
// handler's result.
int32_t Dispatch(QginComEvent* event)
{
    const int32_t alert = event->component;
    switch (event->number) {
    case QG_COM_EVT_FONT: {
        // The text layout needs the new font before Layout counts the lines.
        QginTextLayoutSetFont(Read(alert).layout, event->param1);
        Layout(alert);
        break;
    }
    case QG_COM_EVT_PAINT:
        // Shows or hides the bar before the class handler paints, according to what the last
        // layout decided.
        if (QginComponentIsShown(alert)) {
            const QginAlert a = Read(alert);
            if (a.scrollBarVisible)
                QginComponentShow(a.scrollBar, event->param1);
            else
                QginComponentHide(a.scrollBar);
        }
        break;
    // The bar has the alert as its parent but is not one of the container's children, so it has to
    // be hidden separately.
    case QG_COM_EVT_HIDE:
        QginComponentHide(Read(alert).scrollBar);
        break;
    default:
        break;
    }
    return ClassHandler(event);
}

// Takes a child out of the alert and clears its hook, so it serves wherever Java puts it next.
void RemoveChild(int32_t alert, int32_t child)
{
    // Stops at the first match, since a removal shifts the later indexes. The hook is cleared even
    // if the child wasn't found.
    const int32_t count = QginContainerGetCount(alert);
    for (int32_t i = 0; i < count; ++i) {
        if (QginContainerGetChild(alert, i) == child) {
            QginContainerRemove(alert, i);
            break;
        }
    }
    QginComponentSetEventHook(child, nullptr);
}

// Replaces the child of a kind Java owns (ticker or indicator) at the front or the end.
void SetOwnedChild(int32_t alert, int32_t child, int32_t kind, bool first, int32_t event)
{
    if (!Check(alert))
        return;
    const int32_t old = ChildOfKind(alert, kind);
    if (child == old)
        return;
    // The type is checked before the old child is taken out, so a wrong argument leaves the alert
    // unchanged. kQginNone is allowed and just removes the old child.
    if (child != kQginNone && QginComponentGetType(child) != kind) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    if (old != kQginNone)
        RemoveChild(alert, old);
    if (child != kQginNone) {
        if (QginContainerInsert(alert, first ? 0 : QginContainerGetCount(alert), child) != 0)
            return;
        // From now on the child's repaint requests also reach the alert; RemoveChild undoes this.
        QginComponentSetEventHook(child, QginAlertChildEventHook);
    }
    Layout(alert);
    QginComponentSendEvent2(alert, event, child, old);
}

// Image and off-screen picture share one field, told apart by imageKind, so setting one replaces
// the other. The alert stores the handle and does not free the old picture.
void SetPicture(int32_t alert, int32_t kind, int32_t handle)
{
    if (!Check(alert))
        return;
    QginAlert a = Read(alert);
    if (a.imageKind == kind && a.image == handle)
        return;
    // A change of kind is reported as two events, so each kind sees its own removal. With image 7
    // shown, setting off-screen 9 sends IMAGE(none, 7) and then OFFSCREEN(9, none).
    if (a.imageKind != kind && a.image != kQginNone) {
        {
            Locked object = Lock(alert);
            object->image = kQginNone;
        }
        QginComponentSendEvent2(alert, a.imageKind == 0 ? QG_ALRT_EVT_IMAGE : QG_ALRT_EVT_OFFSCREEN,
            kQginNone, a.image);
        a = Read(alert);
    }
    {
        Locked object = Lock(alert);
        object->imageKind = kind;
        object->image = handle;
    }
    QginComponentSendEvent2(
        alert, kind == 0 ? QG_ALRT_EVT_IMAGE : QG_ALRT_EVT_OFFSCREEN, handle, a.image);
}

} // namespace

// Fills the whole handler table with the default, so ClassHandler can call an entry without a null
// check. The registration at the end gives scroll bars QginAlertScrollTo as their way back to an
// alert. Returns -1 when there is no memory.
int32_t QginAlertInitialize(int32_t, const char* const*)
{
    auto* cls = static_cast<QginAlertClass*>(QginPlatformAlloc(sizeof(QginAlertClass)));
    if (!cls)
        return -1;
    for (QginComEvtHandler& handler : cls->handlers)
        handler = QginAlertDefaultComEvtHandler;
    cls->activeKeyHandler = QginAlertDefaultKeyEvtHandler;
    cls->pointerHandler = IgnorePen;
    QginRunState().alertClass = cls;
    QginScrollBarRegisterOwner(kQginAlertAppType, kQginAlertAppType, QginAlertScrollTo);
    return 0;
}

// Takes the record out of the run state before freeing it, so a second call finds nothing to do.
int32_t QginAlertFinalize()
{
    if (QginAlertClass* cls = Class()) {
        QginRunState().alertClass = nullptr;
        QginPlatformFree(cls);
    }
    return 0;
}

// Builds text layout, handle, container and scroll bar in that order; a failure undoes the earlier
// parts and returns -1. The CREATED event is sent once the fields are filled and the lock is
// released.
int32_t QginAlertCreate(int32_t appType)
{
    if (!Class()) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    const int32_t layout = QginTextLayoutCreate();
    if (layout == -1)
        return -1;
    const int32_t alert = QginHandleAlloc(sizeof(QginAlert));
    if (alert == -1) {
        QginTextLayoutDelete(layout);
        return -1;
    }
    int32_t bar;
    {
        // Locked without a tag check, because the memory carries no alert tag yet.
        Locked object(alert);
        QginAlert* a = object.Get();
        if (!QginContainerInit(
                alert, &a->base, Dispatch, ActiveKey, Pen, appType, kQginAlertKind)) {
            // The lock must be given up before the handle under it is freed.
            object.Unlock();
            QginHandleFree(alert);
            QginTextLayoutDelete(layout);
            return -1;
        }
        a->tag = kQginTagAlert;
        a->alertType = 0;
        a->clientWidth = a->clientHeight = a->viewPortWidth = a->viewPortHeight = 0;
        a->viewX = a->viewY = 0;
        a->imageKind = 0;
        a->image = kQginNone;
        a->imageX = a->imageY = 0;
        a->message = kQginNone;
        a->textX = a->textY = a->textHeight = 0;
        a->layout = layout;
        a->scrollBar = kQginNone;
        a->scrollBarVisible = 0;
        a->scrollBarMode = 1;
        a->scrollBarSide = 1;
        QginTextLayoutSetFont(layout, a->base.common.font);
        // The layout starts with a line width of 0; the first pass over a sized alert replaces it.
        const int32_t zero = 0;
        QginTextLayoutSetLineWidths(layout, &zero, 1);
        bar = QginScrollBarCreate(appType);
        if (bar == -1) {
            // Unlike the failure above, the container is initialised by now and has to be released
            // as well.
            QginContainerRelease(&a->base);
            object.Unlock();
            QginHandleFree(alert);
            QginTextLayoutDelete(layout);
            return -1;
        }
        a = object.Get();
        a->scrollBar = bar;
    }
    QginComponentStoreFocusPolicy(alert, 1);
    QginComponentSetInsets(alert, 0, 0, 0, 0);
    QginComponentStoreMinimumSize(alert, QginGetScreenWidth(), QginGetScreenHeight());
    QginComponentStorePreferredSize(alert, QginGetScreenWidth(), QginGetScreenHeight());
    QginClassSendEvent(Dispatch, alert, QG_ALRT_EVT_CREATED, appType);
    QginComponentSetParent(bar, alert);
    return alert;
}

// Sends DELETING while the alert is still whole, then works from a snapshot, which keeps the
// handles known after their fields are cleared. The scroll bar, text layout, title and message
// belong to the alert and are deleted with it.
void QginAlertDelete(int32_t alert)
{
    if (!Check(alert))
        return;
    QginClassNotify(Dispatch, alert, QG_ALRT_EVT_DELETING);
    const QginAlert a = Read(alert);
    if (a.scrollBar != kQginNone) {
        QginComponentSetParent(a.scrollBar, kQginNone);
        QginScrollBarDelete(a.scrollBar);
    }
    QginTextLayoutDelete(a.layout);
    {
        // Cleared before the children go, so that events sent by their removal don't find handles
        // of deleted objects.
        Locked object = Lock(alert);
        object->scrollBar = kQginNone;
        object->layout = kQginNone;
    }
    const int32_t title = ChildOfKind(alert, kTitleKind);
    if (title != kQginNone) {
        QginContainerRemove(alert, QginContainerFindKind(alert, kTitleKind));
        QginTitleDelete(title);
    }
    // The ticker and the indicator are Java's, which may show them elsewhere
    while (QginContainerGetCount(alert) > 0)
        RemoveChild(alert, QginContainerGetChild(alert, 0));
    {
        Locked object = Lock(alert);
        QginContainerRemoveAll(alert, &object->base);
    }
    if (a.message != kQginNone)
        QginStringDelete(a.message);
    {
        // With the tag at 0 the handle no longer passes IsAlert. The container is released under
        // the lock, and the handle is freed after it.
        Locked object = Lock(alert);
        object->message = kQginNone;
        object->tag = 0;
        QginContainerRelease(&object->base);
    }
    QginHandleFree(alert);
}

// Accepts 0..5. The new type is stored before the event, so a handler that reads it sees the new
// value; a non-zero answer refuses the change, puts the old type back and returns -1.
int32_t QginAlertSetAlertType(int32_t alert, int32_t type)
{
    if (!Check(alert))
        return -1;
    if (type < 0 || type > 5) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    const int32_t old = Read(alert).alertType;
    if (type == old)
        return 0;
    Lock(alert)->alertType = type;
    if (QginComponentSendEvent2(alert, QG_ALRT_EVT_TYPE, type, old) != 0) {
        Lock(alert)->alertType = old;
        return -1;
    }
    return 0;
}

int32_t QginAlertGetAlertType(int32_t alert) { return Check(alert) ? Read(alert).alertType : 0; }

// Null with length 0 removes the message, while a non-null pointer with length 0 sets an empty
// one. The new string is created before the old one is deleted, so a failed creation leaves the
// old message standing.
int32_t QginAlertSetMessage(int32_t alert, const char16_t* characters, int32_t length)
{
    if (!Check(alert))
        return -1;
    if (!characters && length != 0) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    int32_t message = kQginNone;
    if (characters) {
        message = QginStringCreate(characters, length);
        if (message == -1)
            return -1;
    }
    const QginAlert a = Read(alert);
    if (a.message != kQginNone)
        QginStringDelete(a.message);
    Lock(alert)->message = message;
    // The text layout keeps its own reference to the message and must get the new one before
    // Layout counts lines.
    QginTextLayoutSetText(a.layout, message);
    Layout(alert);
    QginComponentSendEvent(alert, QG_ALRT_EVT_MESSAGE, message);
    return 0;
}

// The title is a child that the alert creates and deletes itself. Null removes it, a later text
// changes the existing child in place, and a failure returns -1 before any layout or event.
int32_t QginAlertSetTitle(int32_t alert, const char16_t* characters, int32_t length)
{
    if (!Check(alert))
        return -1;
    if (!characters && length != 0) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    int32_t title = ChildOfKind(alert, kTitleKind);
    if (!characters) {
        if (title != kQginNone) {
            QginContainerRemove(alert, QginContainerFindKind(alert, kTitleKind));
            QginTitleDelete(title);
            title = kQginNone;
        }
    } else if (title != kQginNone) {
        if (QginTitleSetText(title, characters, length) != 0)
            return -1;
    } else {
        title = QginTitleCreate(QginComponentGetAppType(alert));
        if (title == -1)
            return -1;
        // The title goes behind the ticker when there is one, else to the front.
        const int32_t index = ChildOfKind(alert, kTickerKind) != kQginNone ? 1 : 0;
        // Until the insertion succeeds the title belongs to nobody, so either failure has to
        // delete it here.
        if (QginTitleSetText(title, characters, length) != 0
            || QginContainerInsert(alert, index, title) != 0) {
            QginTitleDelete(title);
            return -1;
        }
        QginComponentSetEventHook(title, QginAlertChildEventHook);
    }
    Layout(alert);
    QginComponentSendEvent(
        alert, QG_ALRT_EVT_TITLE, title == kQginNone ? kQginNone : QginTitleGetText(title));
    return 0;
}

void QginAlertSetTicker(int32_t alert, int32_t ticker)
{
    SetOwnedChild(alert, ticker, kTickerKind, true, QG_ALRT_EVT_TICKER);
}

void QginAlertSetIndicator(int32_t alert, int32_t gauge)
{
    SetOwnedChild(alert, gauge, kGaugeKind, false, QG_ALRT_EVT_INDICATOR);
}

void QginAlertSetImage(int32_t alert, int32_t image) { SetPicture(alert, 0, image); }
void QginAlertSetOffScreen(int32_t alert, int32_t offscreen) { SetPicture(alert, 1, offscreen); }

// The size and view getters ask by event, which lets a replaced class handler answer; the default
// one returns the field from the last layout or scroll.
int32_t QginAlertGetViewPortWidth(int32_t alert)
{
    return QginComponentQuery(alert, QG_ALRT_EVT_VIEWPORT_WIDTH);
}
int32_t QginAlertGetViewPortHeight(int32_t alert)
{
    return QginComponentQuery(alert, QG_ALRT_EVT_VIEWPORT_HEIGHT);
}
int32_t QginAlertGetClientWidth(int32_t alert)
{
    return QginComponentQuery(alert, QG_ALRT_EVT_CLIENT_WIDTH);
}
int32_t QginAlertGetClientHeight(int32_t alert)
{
    return QginComponentQuery(alert, QG_ALRT_EVT_CLIENT_HEIGHT);
}
int32_t QginAlertGetViewX(int32_t alert) { return QginComponentQuery(alert, QG_ALRT_EVT_VIEW_X); }
int32_t QginAlertGetViewY(int32_t alert) { return QginComponentQuery(alert, QG_ALRT_EVT_VIEW_Y); }

// Reads the field directly: no event is sent, and a handle that isn't an alert raises no error.
int32_t QginAlertGetScrollBar(int32_t alert) { return Read(alert).scrollBar; }
int32_t QginAlertIsScrollBarVisible(int32_t alert) { return Read(alert).scrollBarVisible; }

// The scroll bar's way in, registered by QginAlertInitialize. Unlike Scroll, it neither sets the
// bar's value nor requests a repaint. A handle that isn't an alert is ignored without an error.
void QginAlertScrollTo(int32_t alert, int32_t y)
{
    if (!IsAlert(alert))
        return;
    const QginAlert a = Read(alert);
    const int32_t next = std::clamp(y, 0, MaxViewY(a));
    if (next != a.viewY)
        MoveContent(alert, next - a.viewY);
}

int32_t QginAlertDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t alert = event->component;
    switch (event->number) {
    case QG_COM_EVT_LOCATION: {
        // The event carries the new position in param1 and param2 and the old one in param3 and
        // param4: from (10, 20) to (14, 50) gives 4 and 30. Since the positions are absolute, the
        // content, the bar and the children must all move by that much.
        const int32_t dx = event->param1 - event->param3, dy = event->param2 - event->param4;
        const QginAlert a = Read(alert);
        {
            Locked object = Lock(alert);
            object->imageX += dx;
            object->imageY += dy;
            object->textX += dx;
            object->textY += dy;
        }
        // A hidden bar needs no move, because Layout places it anew when it shows it.
        if (a.scrollBarVisible)
            QginComponentSetLocation(a.scrollBar, QginComponentGetX(a.scrollBar) + dx,
                QginComponentGetY(a.scrollBar) + dy);
        for (int32_t i = 0; i < QginContainerGetCount(alert); ++i) {
            const int32_t child = QginContainerGetChild(alert, i);
            QginComponentSetLocation(
                child, QginComponentGetX(child) + dx, QginComponentGetY(child) + dy);
        }
        return QginContainerDefaultComEvtHandler(event);
    }
    case QG_COM_EVT_SIZE:
    case QG_COM_EVT_DIRECTION_MODE:
        Layout(alert);
        return QginContainerDefaultComEvtHandler(event);
    case QG_COM_EVT_PAINT:
        Paint(alert, event->param1);
        return 0;
    case QG_COM_EVT_RELAYOUT:
        Layout(alert);
        QginContainerDefaultComEvtHandler(event);
        return 1;
    case QG_ALRT_EVT_MESSAGE:
        QginComponentRequestRepaint(alert);
        return 0;
    // 0 accepts the event. For TYPE this matters: QginAlertSetAlertType takes any other answer as
    // a refusal.
    case QG_ALRT_EVT_CREATED:
    case QG_ALRT_EVT_DELETING:
    case QG_ALRT_EVT_TYPE:
    case QG_ALRT_EVT_TITLE:
        return 0;
    case QG_ALRT_EVT_VIEWPORT_WIDTH:
        return Read(alert).viewPortWidth;
    case QG_ALRT_EVT_VIEWPORT_HEIGHT:
        return Read(alert).viewPortHeight;
    case QG_ALRT_EVT_CLIENT_WIDTH:
        return Read(alert).clientWidth;
    case QG_ALRT_EVT_CLIENT_HEIGHT:
        return Read(alert).clientHeight;
    case QG_ALRT_EVT_VIEW_X:
        return Read(alert).viewX;
    case QG_ALRT_EVT_VIEW_Y:
        return Read(alert).viewY;
    default:
        return QginContainerDefaultComEvtHandler(event);
    }
}

// Changes the shared table, so the new handler also applies to alerts created earlier. Without a
// class record a null table is passed on.
QginComEvtHandler QginAlertSetEventHandler(int32_t number, QginComEvtHandler handler)
{
    auto* cls = Class();
    return QginReplaceClassHandler(
        cls ? cls->handlers : nullptr, kQginAlertHandlers, number, handler);
}

// Event types 2 and 3 scroll by 12 pixels. With a maximum of 30, repeated down keys give 12, 24
// and then 30, where Scroll stops.
int32_t QginAlertDefaultKeyEvtHandler(QginKeyEvent* event)
{
    if (event->type == 2 || event->type == 3) {
        if (event->keyIndex == kKeyUp)
            Scroll(event->component, -kScrollStep);
        else if (event->keyIndex == kKeyDown)
            Scroll(event->component, kScrollStep);
    }
    return 0;
}

// A child is painted over the alert's own content, so its repaint request is extended to the
// alert. The parent is checked first, as the child may have none or one that isn't an alert. The
// event is then answered and 1 returned, whatever its kind.
int32_t QginAlertChildEventHook(int32_t response, const QginGUIEvent* event)
{
    if (event->id == QG_GUI_EVT_REPAINT_COMPONENT) {
        const int32_t parent = QginComponentGetParent(event->component);
        if (parent != kQginNone && IsAlert(parent))
            QginComponentRequestRepaint(parent);
    }
    QginGUIEventRespond(response, event);
    return 1;
}
