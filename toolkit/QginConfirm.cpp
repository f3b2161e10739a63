// The confirmation dialog's children, interaction list and answers, layout, scrolling, keys,
// pen, painting, and the port's built-in box.
#include "toolkit/QginConfirm.h"

#include "platform/vm/VmSections.h"
#include "toolkit/QginChoiceGroup.h"
#include "toolkit/QginGeometry.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLabel.h"
#include "toolkit/QginList.h"
#include "toolkit/QginListBox.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginScrollBar.h"
#include "toolkit/QginState.h"
#include "toolkit/QginText.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

// Builds the dialog out of a title, two radio button lists and a scroll bar, and turns events into
// layout, painting and posted answers. Component events enter through Dispatch, which picks the
// handler from the one class record in g_class, so a replaced entry acts on every dialog. Size,
// location and scroll changes only clear layoutValid and ask for a repaint; the next Paint then
// runs Layout before it draws. The class record must exist before a dialog can be created, and the
// choice texts must be set before the modes that show them.
struct QginConfirmClass {
    // Indexed by event number, common and class events alike; Dispatch checks the number against
    // the size before it reads an entry.
    QginComEvtHandler handlers[kQginConfirmHandlers];
    QginKeyEvtHandler activeKeyHandler;
    QginPointerEvtHandler pointerHandler;
    int32_t insetTop; // client insets of the view
    int32_t insetLeft;
    int32_t insetRight;
    int32_t insetBottom;
    int32_t showMode; // 1 when needed, 2 always, 3 never
    int32_t position; // 1 trailing side, 2 leading side
};

namespace {

// Null until QginConfirmInitialize and again after QginConfirmFinalize. Creation refuses with the
// state error while it is null, and the layout, scrolling and painting helpers read it without a
// test.
MIVREL_VM_BSS QginConfirmClass* g_class;

// Equal to 144, the size of the common part, so every tag check in this class reads the word at
// byte 144 of the object.
constexpr int32_t kTagOffset = kQginClassPartOffset;
constexpr int32_t kTitleAppType = 273;
constexpr int32_t kListAppType = 261;
// How far one up or down key moves the content when the list does not consume the key.
constexpr int32_t kScrollStep = 12;
// Refreshes the soft-key labels as the text events do; no setter sends it.
constexpr int32_t kChoiceTextEvent37 = 37;
// The one answer of QginConfirmBoxPaint that counts as yes. 0 leaves the box waiting, and
// BoxKeyHandler takes any other value as no.
constexpr int32_t kBoxYes = 16;
// Soft keys arrive as 20 plus their position of 1 to 3, so 21 to 23, which keeps them clear of
// these codes.
constexpr int32_t kKeyLeft = 16, kKeyUp = 17, kKeyRight = 18, kKeyDown = 19;

constexpr std::u16string_view kTitle = u"Use network?";
// Ordered by choice number, which is not the row order of kAnswers, where choice 4 comes before
// choice 3. These texts fill the list only at creation; Rebuild removes the rows and takes its
// texts from choiceTexts.
constexpr std::u16string_view kChoices[6]
    = { u"Allow and don't ask again", u"Allow for this session", u"No for this session",
          u"Allow and ask me next time", u"Not now", u"Never" };

// The answers in list order: the choice-table bit, the choice it shows, allowed, mode.
struct Answer {
    int32_t bit;
    int32_t choice;
    int32_t allowed;
    int32_t mode;
};
// PositionOfChoice and AnswerAt count set bits in this order, so it must match the order in which
// Rebuild places the rows. The bit 0x08 therefore comes before 0x04: a table of 0x2E stands for
// the rows 2, 4, 3, 6.
constexpr Answer kAnswers[6] = {
    { 0x01, 1, 1, QG_MODE_BLANKET },
    { 0x02, 2, 1, QG_MODE_SESSION },
    { 0x08, 4, 1, QG_MODE_ONESHOT },
    { 0x04, 3, 0, QG_MODE_SESSION },
    { 0x10, 5, 0, QG_MODE_ONESHOT },
    { 0x20, 6, 0, QG_MODE_NEVER },
};

using Locked = QginLocked<QginConfirm>;
Locked Lock(int32_t dialog) { return Locked(dialog, kTagOffset, kQginTagConfirm); }

// Gives a copy of the whole record, so the caller can go on using it with no lock held while calls
// into the children run. The copy does not follow later changes: after a Store or a Layout the
// caller must read again to see them. A handle without the dialog's tag gives a value-initialised
// record.
QginConfirm Read(int32_t dialog)
{
    const Locked object = Lock(dialog);
    return object ? *object.Get() : QginConfirm {};
}

// The guard at the head of the public setters: it raises the handle error itself, so the caller
// only has to return.
bool Check(int32_t dialog)
{
    if (QginHandleHasTag(dialog, kTagOffset, kQginTagConfirm))
        return true;
    QginThrowError(kQginErrorHandle);
    return false;
}

// Writes one word under a lock held just for the assignment. A handle that is not a dialog is
// passed over without an error, so callers that must report it run Check first.
void Store(int32_t dialog, int32_t QginConfirm::*field, int32_t value)
{
    Locked object = Lock(dialog);
    if (object)
        object.Get()->*field = value;
}

// Set as the class handler of each dialog at creation, and also called directly by the setters for
// class events. The table is looked up at each event, so a handler replaced later also reaches
// dialogs that already exist.
int32_t Dispatch(QginComEvent* event)
{
    const int32_t n = event->number;
    return g_class && n >= 0 && n < kQginConfirmHandlers ? g_class->handlers[n](event)
                                                         : QginConfirmDefaultComEvtHandler(event);
}

// Reads the handler at the time of the event rather than binding it at creation, which lets
// QginConfirmSetNativeDialogEvtHandler change the keys of existing dialogs.
int32_t ForwardActiveKey(QginKeyEvent* event)
{
    return g_class ? g_class->activeKeyHandler(event) : 0;
}
int32_t ForwardPointer(QginPointerEvent* event)
{
    return g_class ? g_class->pointerHandler(event) : 0;
}

// The children's GUI events stay in the dialog: a repaint request becomes the dialog's, and the
// event's response runs at once.
int32_t ChildHook(int32_t response, const QginGUIEvent* event)
{
    // The parent is the dialog because QginConfirmCreate sets it together with this hook, and
    // Delete clears both before a child goes away.
    if (event->id == QG_GUI_EVT_REPAINT_COMPONENT)
        QginComponentRequestRepaint(QginComponentGetParent(event->component));
    QginGUIEventRespond(response, event);
    return 1;
}

// Names the exclusive list for type 1 too, although that type displays no list, so callers that
// place or paint it ask ShowsList first.
int32_t ShownList(const QginConfirm& d)
{
    return d.dialogType == 0 ? d.interactionList : d.exclusiveList;
}

bool ShowsList(const QginConfirm& d) { return d.dialogType == 0 || d.dialogType == 2; }

// The list position of each set bit of the table, walked in list order; -1 for a choice the table
// does not offer or whose position the list does not fill.
int32_t PositionOfChoice(const QginConfirm& d, int32_t choice)
{
    int32_t position = 0;
    for (const Answer& a : kAnswers) {
        if (!(d.choiceTable & a.bit))
            continue;
        // Rebuild starts every table with bit 0x20, even without a Never row, so a set bit alone
        // does not prove that the row exists. For the one-shot mode alone the table is 0x38 and
        // the count 2: choice 6 comes to position 2, which is not below 2, and gives -1.
        if (a.choice == choice)
            return position < d.choiceCount ? position : -1;
        ++position;
    }
    return -1;
}

// The inverse of PositionOfChoice. With the table 0x38 and index 1, bit 0x08 takes position 0 and
// bit 0x10 position 1, so the answer is choice 5, refused once. Null for no selection (-1), and
// for any index before the first Rebuild, when the table is still 0.
const Answer* AnswerAt(const QginConfirm& d, int32_t index)
{
    if (index < 0 || index >= d.choiceCount)
        return nullptr;
    int32_t position = 0;
    for (const Answer& a : kAnswers) {
        if (!(d.choiceTable & a.bit))
            continue;
        if (position++ == index)
            return &a;
    }
    return nullptr;
}

// Lends the string's characters to the call.
template <class F> int32_t WithChars(int32_t string, F call)
{
    const int32_t length = QginStringGetLength(string);
    const char16_t* chars = QginStringLockChars(string);
    // Only a successful lock is paired with an unlock. The -1 returned here looks the same as a -1
    // from the call itself, so callers treat both as one failure.
    if (!chars)
        return -1;
    const int32_t result = call(chars, length);
    QginStringUnlockChars(string);
    return result;
}

// Clears the port's labels before setting them, so a text that has become null leaves no old label
// behind. The cancel label appears only for the types whose cancel key posts an event. Layout mode
// 0 leaves the port's labels alone.
void SoftKeyLabels(int32_t dialog)
{
    if (QginGetScreenLayoutMode() == 0)
        return;
    const QginConfirm d = Read(dialog);
    const GUIToolKitPortTable* port = QginPort();
    port->clearSoftkeyLabels();
    auto label = [&](int32_t text, int32_t key) {
        if (text != kQginNone)
            WithChars(text, [&](const char16_t* chars, int32_t length) {
                port->setSoftkeyLabel(chars, length, key);
                return 0;
            });
    };
    label(d.okText, d.okKey);
    if (d.dialogType != 0)
        label(d.cancelText, d.cancelKey);
}

// Asks the title component itself, so the height is current even when the snapshot was read before
// the title was resized.
int32_t TitleHeight(const QginConfirm& d) { return QginComponentGetHeight(d.title); }

// The view: the dialog below its title, within the left and right client insets.
QmRect View(const QginConfirm& d)
{
    const QginComponent& c = d.common;
    const int32_t titleHeight = TitleHeight(d);
    // The top and bottom client insets are left out on purpose: they belong to the scrolled
    // content and are added to its height and to the list's position in Layout.
    return { c.x + g_class->insetLeft, c.y + titleHeight,
        std::max(c.width - g_class->insetLeft - g_class->insetRight, 0),
        std::max(c.height - titleHeight, 0) };
}

// The height depends on the width through line wrapping, so it has to be measured again whenever
// the view gets narrower. A dialog without a message gives 0.
int32_t MessageHeight(const QginConfirm& d, int32_t width)
{
    if (d.message == kQginNone)
        return 0;
    int32_t w = 0, h = 0;
    QginStringMeasureWrappedAll(d.common.font, d.message, width, &w, &h);
    return h;
}

// The width is settled first because the preferred height is asked for that width. Both stay
// between 0 and the given box: a list that prefers 200 in a width of 176 gets 176 and the height
// that goes with 176.
void FitList(int32_t list, int32_t width, int32_t height)
{
    const int32_t w = std::max(std::min(QginComponentGetPreferredWidth(list), width), 0);
    const int32_t h
        = std::max(std::min(QginComponentGetPreferredHeightWithRespectToWidth(list, w), height), 0);
    QginComponentSetSize(list, w, h);
}

// Tests the list's current location against the full width below the title, without the client
// insets. The list must therefore have been moved already when the answer is to hold for a new
// scroll offset.
bool MeetsView(const QginConfirm& d, int32_t list)
{
    const QmRect view { d.common.x, d.common.y + TitleHeight(d), d.common.width,
        std::max(d.common.height - TitleHeight(d), 0) };
    const QmRect bounds { QginComponentGetX(list), QginComponentGetY(list),
        QginComponentGetWidth(list), QginComponentGetHeight(list) };
    return QginRectIntersects(&view, &bounds);
}

// A list scrolled out of sight drops to state 1, so the key handler stops forwarding keys to it
// and scrolls instead. One that is back in sight is raised to 2, while an active list (3) is left
// as it is.
void FollowView(const QginConfirm& d, int32_t list)
{
    if (!MeetsView(d, list))
        QginComponentSetState(list, 1);
    else if (QginComponentGetState(list) < 2)
        QginComponentSetState(list, 2);
}

// Places the title, the bar and the list and stores the measures that scrolling and painting read.
// It measures once for the full view and, when the bar is needed, a second time for the narrower
// one, since a longer wrapped message changes the heights. layoutValid is set last, which spares
// the following paints this work until something clears it.
void Layout(int32_t dialog)
{
    QginConfirm d = Read(dialog);
    const QginComponent& c = d.common;
    QginComponentSetLocation(d.title, c.x, c.y);
    QmRect view = View(d);
    int32_t messageHeight = MessageHeight(d, view.width);
    const int32_t list = ShownList(d);
    int32_t visible = 0;
    if (d.scrollBar != kQginNone) {
        FitList(list, view.width, view.height);
        const int32_t listHeight = QginComponentGetHeight(list);
        // Mode 3 hides the bar at any height, and mode 1 hides it while all fits: in a view of
        // 200, a list of 120 with a message of 60 needs no bar, but with a message of 100 it does.
        if (g_class->showMode == 3
            || (g_class->showMode == 1 && view.height >= listHeight + messageHeight)) {
            QginComponentHide(d.scrollBar);
        } else {
            const int32_t bar = d.scrollBar;
            QginScrollBarSetMaxValue(bar, listHeight + messageHeight);
            QginScrollBarSetPageSize(bar, view.height);
            // The bar may take no more than the view has; when it takes all of it, the view is
            // left with width 0 rather than a negative one.
            const int32_t b = std::min(QginComponentGetPreferredWidth(bar), view.width);
            view.width = b >= view.width ? 0 : view.width - b;
            const bool rtl = QginGetGlobalLanguageDirection() == 1;
            int32_t barX;
            // The side is relative to the reading direction: leading in left to right and trailing
            // in right to left both mean the left edge. The view then starts b further right to
            // make room for the bar.
            if ((!rtl && g_class->position == 2) || (rtl && g_class->position == 1)) {
                barX = c.x;
                view.x += b;
            } else {
                // Adding the right inset puts the bar flush with the dialog's edge. For a dialog
                // at 0 of width 176 with side insets of 4 and a bar of 8, the view starts at 4 and
                // is 160 wide, so the bar lies at 4 + 160 + 4 = 168 and ends at 176.
                barX = view.x + view.width + g_class->insetRight;
            }
            // The view is narrower now, so the message may wrap into more lines and the list may
            // need another height. The bar's maximum set above came from the wide view and is
            // replaced for the same reason.
            messageHeight = MessageHeight(d, view.width);
            FitList(list, view.width, view.height);
            QginScrollBarSetMaxValue(bar, QginComponentGetHeight(list) + messageHeight);
            visible = 1;
            QginComponentSetSize(bar, b, view.height);
            QginComponentSetLocation(bar, barX, view.y);
            // It paints only while shown, and it comes with this layout.
            if (c.shown)
                QginComponentShow(bar, QginGetGraphics());
        }
    }
    {
        // The block ends the lock before the calls into the children below. Both values are stored
        // for message dialogs too, because Paint and ListSpan read them for every type.
        Locked object = Lock(dialog);
        object->scrollBarVisible = visible;
        object->messageHeight = messageHeight;
    }
    if (ShowsList(d)) {
        const int32_t listHeight = QginComponentGetHeight(list);
        const int32_t content
            = listHeight + messageHeight + g_class->insetTop + g_class->insetBottom;
        int32_t offset = d.scrollOffset;
        // Content that fits has nothing to scroll, so an offset left from a smaller view or longer
        // content is dropped.
        if (content <= view.height)
            offset = 0;
        {
            Locked object = Lock(dialog);
            object->contentHeight = content;
            object->scrollOffset = offset;
        }
        if (visible)
            QginScrollBarSetValue(d.scrollBar, offset);
        // In right to left the list keeps to the right edge of the view, which matters when it is
        // narrower than the view.
        const int32_t x = QginGetGlobalLanguageDirection() == 1
            ? view.x + view.width - QginComponentGetWidth(list)
            : view.x;
        // The message comes first and the list follows it, both moved up by the offset. With the
        // view at 20, a top inset of 4, a message of 60 and an offset of 12 the list lies at 72.
        QginComponentSetLocation(list, x, view.y + g_class->insetTop + messageHeight - offset);
        d = Read(dialog);
        // Must come after the list has been placed, because the test reads the list's new
        // location.
        FollowView(d, list);
    }
    Store(dialog, &QginConfirm::layoutValid, 1);
}

// Fits the title and the shown list into the given box and leaves the exact placing to the next
// Layout. The dialog's own size is not changed here, so callers may pass the minimum size just to
// have the children measured again.
void SizeChange(int32_t dialog, int32_t width, int32_t height)
{
    const QginConfirm d = Read(dialog);
    QginComponentSetSize(d.title, width,
        std::min(QginComponentGetPreferredHeightWithRespectToWidth(d.title, width), height));
    // The title has just been resized, so what is left for the list is worked out from its new
    // height.
    FitList(ShownList(d), width - g_class->insetLeft - g_class->insetRight,
        height - TitleHeight(Read(dialog)));
    Store(dialog, &QginConfirm::layoutValid, 0);
    QginComponentRequestRepaint(dialog);
}

// The list's top and bottom in the scrolled content (a message dialog shows none).
void ListSpan(const QginConfirm& d, int32_t* top, int32_t* bottom)
{
    *top = g_class->insetTop + d.messageHeight;
    *bottom = *top + (ShowsList(d) ? QginComponentGetHeight(ShownList(d)) : 0);
}

int32_t ViewHeight(const QginConfirm& d) { return std::max(d.common.height - TitleHeight(d), 0); }

// The list's location depends on the offset, so a new one always makes the layout invalid.
void SetOffset(int32_t dialog, int32_t offset)
{
    Store(dialog, &QginConfirm::scrollOffset, offset);
    Store(dialog, &QginConfirm::layoutValid, 0);
    QginComponentRequestRepaint(dialog);
}

// Moves the view just far enough to show one end of the list. Going down with the list's bottom at
// 300, a view of 180 and an offset of 100, 200 is more than 180 and the offset becomes 120. Going
// up with the list's top at 60 and an offset of 90, it becomes 60. When the edge already shows,
// nothing is stored or repainted.
void BringListEdge(int32_t dialog, bool down)
{
    const QginConfirm d = Read(dialog);
    int32_t top, bottom;
    ListSpan(d, &top, &bottom);
    int32_t offset = d.scrollOffset;
    if (down) {
        if (bottom - offset > ViewHeight(d))
            offset = bottom - ViewHeight(d);
    } else if (offset >= top) {
        offset = top;
    }
    if (offset != d.scrollOffset)
        SetOffset(dialog, offset);
}

void ScrollView(int32_t dialog, int32_t by)
{
    const QginConfirm d = Read(dialog);
    int32_t top, bottom;
    ListSpan(d, &top, &bottom);
    // The last offset shows the end of the content with its bottom inset: a list ending at 300, an
    // inset of 4 and a view of 180 give 124, so a step of 12 from 118 stops at 124. Content
    // shorter than the view gives 0.
    const int32_t last = std::max(bottom + g_class->insetBottom - ViewHeight(d), 0);
    const int32_t offset = std::clamp(d.scrollOffset + by, 0, last);
    // At either end of the content the key changes nothing, so no repaint is asked for.
    if (offset == d.scrollOffset)
        return;
    const int32_t list = ShownList(d);
    // The list is moved at once by the difference rather than at the next Layout, because
    // MeetsView below looks at its current location.
    QginComponentSetLocation(
        list, QginComponentGetX(list), QginComponentGetY(list) + d.scrollOffset - offset);
    // Stored before BringListEdge, which reads the dialog afresh and starts from this offset.
    Store(dialog, &QginConfirm::scrollOffset, offset);
    if (ShowsList(d) && MeetsView(d, list)) {
        // The snapshot still holds the old offset, so the comparison gives the direction of the
        // scroll: coming down brings the list's bottom into view, coming up its top.
        BringListEdge(dialog, offset > d.scrollOffset);
        if (QginComponentGetState(list) < 2)
            QginComponentSetState(list, 2);
    } else if (ShowsList(d)) {
        // With the list out of view, the next up or down key goes to scrolling rather than to a
        // list the user cannot see.
        QginComponentSetState(list, 1);
    }
    Store(dialog, &QginConfirm::layoutValid, 0);
    QginComponentRequestRepaint(dialog);
}

// Posts what is selected and leaves the dialog as it is: nothing here hides it. Types 1 and 2
// report the selected row of the exclusive list with the OK command, type 0 the permission and its
// mode.
void OkAnswer(int32_t dialog)
{
    const QginConfirm d = Read(dialog);
    if (d.dialogType != 0) {
        QginGUIEventPostId2(
            dialog, QG_GUI_EVT_COMMAND_OK, QginListGetSelectedIndex(d.exclusiveList), 0);
        return;
    }
    // A selection without an answer, as when no row is selected or the modes were never set, is
    // posted as refused for this one time.
    const Answer* a = AnswerAt(d, QginListGetSelectedIndex(d.interactionList));
    QginGUIEventPostId2(
        dialog, QG_GUI_EVT_VALUE_CHANGED, a ? a->allowed : 0, a ? a->mode : QG_MODE_ONESHOT);
}

// Each part is drawn under its own clip, and the saved clip is put back in between, so that one
// child's clip does not cut the next. Layout may run first, and the snapshot is taken only after
// it because it changes the offset and the bar's visibility.
void Paint(int32_t dialog, int32_t context)
{
    if (!Read(dialog).layoutValid)
        Layout(dialog);
    const QginConfirm d = Read(dialog);
    const QginComponent& c = d.common;
    QmRect saved;
    QginGraphicsGetClip(context, &saved);
    const QmRect titleBounds { QginComponentGetX(d.title), QginComponentGetY(d.title),
        QginComponentGetWidth(d.title), QginComponentGetHeight(d.title) };
    QginGraphicsClipRect(context, &titleBounds);
    QginComponentPaint(d.title, context);
    QginGraphicsSetClip(context, &saved);
    const int32_t titleHeight = TitleHeight(d);
    QmRect area { c.x, c.y + titleHeight, c.width, std::max(c.height - titleHeight, 0) };
    // A top byte of 0 means that nothing is filled; with any other value the lower 24 bits are
    // painted opaque.
    if ((c.background >> 24) != 0) {
        QginGraphicsSetColor(context, c.background & 0xFFFFFF);
        QginGraphicsFillRect(context, &area);
    }
    area.x += c.insetLeft;
    area.y += c.insetTop;
    area.width = std::max(area.width - c.insetLeft - c.insetRight, 0);
    area.height = std::max(area.height - c.insetTop - c.insetBottom, 0);
    if (d.scrollBarVisible) {
        const QmRect bar { QginComponentGetX(d.scrollBar), QginComponentGetY(d.scrollBar),
            QginComponentGetWidth(d.scrollBar), QginComponentGetHeight(d.scrollBar) };
        QginGraphicsClipRect(context, &bar);
        QginComponentPaint(d.scrollBar, context);
        QginGraphicsSetClip(context, &saved);
        const bool rtl = QginGetGlobalLanguageDirection() == 1;
        // The same side rule as in Layout: only a bar on the left pushes the message area to the
        // right, while a bar on either side narrows it.
        if ((rtl && g_class->position == 1) || (!rtl && g_class->position == 2))
            area.x += bar.width;
        area.width = std::max(area.width - bar.width, 0);
    }
    QginGraphicsClipRect(context, &area);
    if ((c.foreground >> 24) != 0 && d.message != kQginNone) {
        QginGraphicsSetColor(context, c.foreground & 0xFFFFFF);
        QginGraphicsSetStrokeStyle(context, 0);
        QginGraphicsSetFont(context, c.font);
        // Has to come to the width Layout measured, or the lines would break differently from the
        // stored message height. With the common insets at 0, a width of 176, a bar of 8 and side
        // insets of 4 both arrive at 160.
        const int32_t width = std::max(area.width - g_class->insetLeft - g_class->insetRight, 0);
        QginGraphicsDrawWrapped(context, d.message, area.x + g_class->insetLeft,
            area.y + g_class->insetTop - d.scrollOffset, width,
            QginGetGlobalLanguageDirection() == 1 ? 2 : 1);
    }
    QginGraphicsSetClip(context, &saved);
    const int32_t list = ShownList(d);
    if (ShowsList(d)) {
        const QmRect bounds { QginComponentGetX(list), QginComponentGetY(list),
            QginComponentGetWidth(list), QginComponentGetHeight(list) };
        QginGraphicsClipRect(context, &bounds);
        QginComponentPaint(list, context);
        QginGraphicsSetClip(context, &saved);
    }
    // Everything below only tells the port about its soft keys and the scrolled view, which layout
    // mode 0 does without.
    if (QginGetScreenLayoutMode() == 0)
        return;
    const GUIToolKitPortTable* port = QginPort();
    const QmRect view { c.x, c.y + titleHeight, c.width, std::max(c.height - titleHeight, 0) };
    port->reportScrolledView(&view, c.width, d.contentHeight);
    int32_t top, bottom;
    ListSpan(d, &top, &bottom);
    // Bit 1 says there is content above the view, bit 2 that the list and its inset reach below
    // the dialog's bottom edge; in the middle of a long dialog the state is 3.
    int32_t scroll = d.scrollOffset > 0 ? 1 : 0;
    if (QginComponentGetY(list) + QginComponentGetHeight(list) + g_class->insetBottom
        > c.y + c.height)
        scroll |= 2;
    port->setSoftkeyScrollState(scroll);
    int32_t focus = 0;
    if (ShowsList(d)) {
        // The focus state works the same way for rows: 1 when there are rows before the focused
        // one, 2 when there are rows after it. In a list of five, row 0 gives 2, row 2 gives 3 and
        // row 4 gives 1; without a focused row it stays 0.
        const int32_t focused = QginListBoxGetFocusedIndex(list);
        if (focused > 0)
            focus |= 1;
        if (focused >= 0 && focused < QginListGetSize(list) - 1)
            focus |= 2;
    }
    port->setSoftkeyFocusState(focus);
    port->paintSoftkeys();
}

// The built-in box: paints with the event (-1 for a plain paint) and answers what it answers.
int32_t BoxPaint(int32_t dialog, int32_t event, bool softKeys)
{
    const QginConfirm d = Read(dialog);
    const QginComponent& c = d.common;
    const int32_t context = QginGetGraphics();
    const QmRect bounds { c.x, c.y, c.width, c.height };
    QmRect saved;
    QginGraphicsGetClip(context, &saved);
    QginGraphicsClipRect(context, &bounds);
    const GUIToolKitPortTable* port = QginPort();
    // Only a plain paint renews the soft keys; a key press repaints the box alone.
    if (softKeys) {
        if (QginGetScreenLayoutMode() != 0)
            port->clearSoftkeyLabels();
        port->setSoftkeyScrollState(0);
        port->setSoftkeyFocusState(0);
        port->paintSoftkeys();
    }
    QginVideoLock();
    QginGraphicsSetColor(context, c.background & 0xFFFFFF);
    QginGraphicsFillRect(context, &bounds);
    const int32_t titleText = QginTitleGetText(d.title);
    int32_t answer;
    // The calls are nested so that the title and the message are both locked while the box is
    // painted. If either is missing, the box gets neither. If the characters cannot be locked the
    // answer is -1, which BoxKeyHandler takes as a no.
    if (titleText != kQginNone && d.message != kQginNone) {
        answer = WithChars(titleText, [&](const char16_t* title, int32_t titleLength) {
            return WithChars(d.message, [&](const char16_t* message, int32_t messageLength) {
                return QginConfirmBoxPaint(
                    context, d.permissionIndex, event, title, titleLength, message, messageLength);
            });
        });
    } else {
        answer = QginConfirmBoxPaint(context, d.permissionIndex, event, nullptr, 0, nullptr, 0);
    }
    QginVideoUnlock();
    QginGraphicsSetClip(context, &saved);
    return answer;
}

// Stands in the table's paint entry. The -1 tells the box that no key is involved, so its answer
// is dropped.
int32_t BoxPaintHandler(QginComEvent* event)
{
    if (event->number != QG_COM_EVT_PAINT)
        return QginConfirmDefaultComEvtHandler(event);
    BoxPaint(event->component, -1, true);
    return 0;
}

// The mode a "yes" of the built-in box grants: the initial mode when it is one offered single
// mode, else the most restrictive allowing mode offered; 0 when none is offered.
int32_t GrantedMode(const QginConfirm& d)
{
    const int32_t offered = d.modes;
    // The comparison is for equality, so an initial mode that combines several bits or is still -1
    // matches none here and falls to the second loop. With blanket and session offered, an initial
    // mode of session grants session, and an initial mode of never grants session as well, the
    // narrower of the two.
    for (int32_t mode : { QG_MODE_BLANKET, QG_MODE_SESSION, QG_MODE_ONESHOT })
        if (d.initialMode == mode && (offered & mode))
            return mode;
    for (int32_t mode : { QG_MODE_ONESHOT, QG_MODE_SESSION, QG_MODE_BLANKET })
        if (offered & mode)
            return mode;
    return 0;
}

// The box decides the answer while it paints the key, so handling a key and drawing it are one
// call. After the first answer all keys are ignored until the next show event clears boxAnswered,
// which keeps a dialog from posting two answers.
int32_t BoxKeyHandler(QginKeyEvent* event)
{
    const int32_t dialog = event->component;
    if ((event->type != 2 && event->type != 3) || Read(dialog).boxAnswered)
        return 0;
    const int32_t answer = BoxPaint(dialog, event->keyIndex, false);
    if (answer == 0)
        return 0;
    Store(dialog, &QginConfirm::boxAnswered, 1);
    const QginConfirm d = Read(dialog);
    const int32_t granted = GrantedMode(d);
    // A yes grants the mode found above; if no allowing mode is offered it turns into a refusal
    // for good. A no is posted as a refusal with the initial mode, which is -1 if none was ever
    // set.
    if (answer == kBoxYes && granted != 0)
        QginGUIEventPostId2(dialog, QG_GUI_EVT_VALUE_CHANGED, 1, granted);
    else if (answer == kBoxYes)
        QginGUIEventPostId2(dialog, QG_GUI_EVT_VALUE_CHANGED, 0, QG_MODE_NEVER);
    else
        QginGUIEventPostId2(dialog, QG_GUI_EVT_VALUE_CHANGED, 0, d.initialMode);
    return 0;
}

// A new string for the text (null for a null text): false when it cannot be made.
bool NewString(const char16_t* characters, int32_t length, int32_t* out)
{
    *out = kQginNone;
    // A null text succeeds with no string, which is how callers clear a text.
    if (!characters)
        return true;
    *out = QginStringCreate(characters, length);
    return *out != kQginNone;
}

// The new string is made first, so a failure leaves the old text in place. The dialog owns the
// string: the old one is deleted once the field no longer names it, and the event carries the new
// handle, which is kQginNone for a cleared text.
int32_t ReplaceText(int32_t dialog, int32_t QginConfirm::*field, const char16_t* characters,
    int32_t length, int32_t event)
{
    if (!Check(dialog))
        return -1;
    int32_t string;
    if (!NewString(characters, length, &string))
        return -1;
    int32_t old;
    {
        Locked object = Lock(dialog);
        old = object.Get()->*field;
        object.Get()->*field = string;
    }
    if (old != kQginNone)
        QginStringDelete(old);
    QginClassSendEvent(Dispatch, dialog, event, string);
    return 0;
}

// A choice whose text was never set raises the handle error, which makes Rebuild fail for any mode
// that needs that choice.
int32_t SetItemText(int32_t list, int32_t index, int32_t text)
{
    if (text == kQginNone) {
        QginThrowError(kQginErrorHandle);
        return -1;
    }
    return WithChars(text, [&](const char16_t* chars, int32_t length) {
        return QginListSetText(list, index, chars, length);
    });
}

// When only the text fails, the empty row stays in the list; Rebuild clears the whole list in that
// case.
bool Insert(int32_t list, int32_t index, int32_t text)
{
    return QginListInsertItem(list, index) >= 0 && SetItemText(list, index, text) >= 0;
}

void RemoveAll(int32_t list)
{
    for (int32_t n = QginListGetSize(list); n > 0; --n)
        QginListRemoveItem(list, 0);
}

// The interaction list for the modes, in the order 1, 2, 4, 3, 5, 6.
bool Rebuild(int32_t dialog, int32_t modes)
{
    const QginConfirm d = Read(dialog);
    const int32_t list = d.interactionList;
    const int32_t* texts = d.choiceTexts;
    // Works from the last row to the first, so nearly every insert goes to position 0. The stored
    // texts are used, so those of the offered modes must be set beforehand.
    RemoveAll(list);
    // Bit 0x20 is set even without the never mode. This does no harm because it is the last bit in
    // list order and choiceCount keeps the lookups from reaching it.
    int32_t table = 0x20, n = 0;
    bool ok = true;
    if (ok && (modes & QG_MODE_NEVER)) {
        ok = Insert(list, 0, texts[5]);
        n = 1;
    }
    if (ok && (modes & QG_MODE_ONESHOT)) {
        ok = Insert(list, 0, texts[4]);
        table = 0x38;
        ok = ok && Insert(list, 0, texts[3]);
        n += 2;
    }
    if (ok && (modes & QG_MODE_SESSION)) {
        // More than one row means the one-shot pair is there and choice 4 is on top, so choice 3
        // goes below it at 1. With the one-shot, session and never modes the list grows from 4, 5,
        // 6 to 4, 3, 5, 6 and then 2, 4, 3, 5, 6. Without the one-shot pair choice 3 goes on top.
        ok = Insert(list, n > 1 ? 1 : 0, texts[2]);
        table |= 0x06;
        ok = ok && Insert(list, 0, texts[1]);
        n += 2;
    }
    if (ok && (modes & QG_MODE_BLANKET)) {
        table |= 0x01;
        ok = Insert(list, 0, texts[0]);
        n += 1;
    }
    Locked object = Lock(dialog);
    // The count, the modes and the table are changed together and only after all rows are in, as
    // the lookups need the three to describe the same list.
    if (ok) {
        object->choiceCount = n;
        object->modes = modes;
        object->choiceTable = table;
        return true;
    }
    // A list left half built would show answers the table does not give: it offers nothing.
    object.Unlock();
    RemoveAll(list);
    Locked again = Lock(dialog);
    again->choiceCount = 0;
    again->choiceTable = 0;
    return false;
}

// Hook and parent are cleared first, so events raised while the child is being deleted do not
// reach the dialog through ChildHook. A missing child is skipped, which lets QginConfirmDelete
// clean up a half-built dialog.
void Delete(int32_t component, void (*deleter)(int32_t))
{
    if (component == kQginNone)
        return;
    QginComponentSetEventHook(component, nullptr);
    QginComponentSetParent(component, kQginNone);
    deleter(component);
}

// Raises the argument error itself. The key handler compares with the position plus 20, so 1 to 3
// stand for the key codes 21 to 23.
int32_t CheckKeyPosition(int32_t position)
{
    if (position >= 1 && position <= 3)
        return 1;
    QginThrowError(kQginErrorArgument);
    return 0;
}

} // namespace

// Every event starts with the default handler, and the bar appears when needed on the trailing
// side. g_class is set only once the record is filled; without memory the result is -1 and g_class
// stays as it was.
int32_t QginConfirmInitialize(int32_t, const char* const*)
{
    auto* cls = static_cast<QginConfirmClass*>(QginPlatformAlloc(sizeof(QginConfirmClass)));
    if (!cls)
        return -1;
    for (QginComEvtHandler& handler : cls->handlers)
        handler = QginConfirmDefaultComEvtHandler;
    cls->activeKeyHandler = QginConfirmDefaultKeyEvtHandler;
    cls->pointerHandler = QginConfirmDefaultPointerEvtHandler;
    cls->showMode = 1;
    cls->position = 1;
    g_class = cls;
    return 0;
}

// Clearing the pointer makes a second call harmless and lets Dispatch fall back to the default
// handler.
int32_t QginConfirmFinalize()
{
    if (g_class) {
        QginPlatformFree(g_class);
        g_class = nullptr;
    }
    return 0;
}

// Fills the record first, then builds the children one by one, and sends the created event once
// all of them exist. Any failure gives -1 and leaves nothing behind.
int32_t QginConfirmCreate(int32_t appType)
{
    if (!g_class) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    if (appType != kQginConfirmAppType)
        return -1;
    const int32_t dialog = QginHandleAlloc(sizeof(QginConfirm));
    if (dialog == kQginNone)
        return -1;
    {
        QginLocked<QginConfirm> object(dialog);
        if (!QginComponentInitDefault(dialog, &object->common, Dispatch, ForwardActiveKey,
                ForwardPointer, appType, kQginConfirmKind)) {
            // The object has to be unlocked by hand here, since its handle is freed before the
            // scope ends.
            object.Unlock();
            QginHandleFree(dialog);
            return -1;
        }
        QginConfirm& d = *object.Get();
        d.tag = kQginTagConfirm;
        d.scrollOffset = d.layoutValid = d.dialogType = d.choiceTable = 0;
        // With modes at -1, the first QginConfirmSetInteractionModes differs from the stored value
        // and is not skipped as unchanged.
        d.permissionIndex = d.initialMode = d.modes = -1;
        d.choiceCount = 6;
        // All handles start as kQginNone, so that QginConfirmDelete can tell the children and
        // strings that exist from those never made.
        d.title = d.message = d.okText = d.cancelText = kQginNone;
        d.interactionList = d.exclusiveList = d.scrollBar = kQginNone;
        for (int32_t& text : d.choiceTexts)
            text = kQginNone;
        d.contentHeight = d.tracking = d.inside = d.count = 0;
        d.okKey = 1;
        d.cancelKey = 2;
        d.scrollBarVisible = d.messageHeight = d.boxAnswered = 0;
    }
    bool ok = true;
    const int32_t title = QginTitleCreate(kTitleAppType);
    // Each child's handle is stored before the result is tested; on failure QginConfirmDelete
    // finds in the record all that was created so far.
    Store(dialog, &QginConfirm::title, title);
    ok = title != kQginNone && QginTitleSetText(title, kTitle.data(), int32_t(kTitle.size())) == 0;
    const int32_t interaction = ok ? QginRadioButtonCreate(kListAppType) : kQginNone;
    Store(dialog, &QginConfirm::interactionList, interaction);
    ok = ok && interaction != kQginNone;
    for (int32_t i = 0; ok && i < 6; ++i)
        ok = QginListInsertItem(interaction, i) >= 0
            && QginListSetText(interaction, i, kChoices[i].data(), int32_t(kChoices[i].size()))
                >= 0;
    const int32_t exclusive = ok ? QginRadioButtonCreate(kListAppType) : kQginNone;
    Store(dialog, &QginConfirm::exclusiveList, exclusive);
    ok = ok && exclusive != kQginNone;
    // The two rows are made without texts; QginConfirmSetTextExclusiveChoices fills them and
    // counts on their being there.
    for (int32_t i = 0; ok && i < 2; ++i)
        ok = QginListInsertItem(exclusive, i) >= 0;
    const int32_t bar = ok ? QginScrollBarCreate(kQginConfirmAppType) : kQginNone;
    Store(dialog, &QginConfirm::scrollBar, bar);
    ok = ok && bar != kQginNone;
    if (!ok) {
        // Also sends the deleting event, so a class handler can see it for a dialog that never
        // sent the created one.
        QginConfirmDelete(dialog);
        return -1;
    }
    // The hook comes only after the children are complete, so filling them raises no repaint
    // requests for the dialog.
    for (int32_t child : { title, interaction, exclusive }) {
        QginComponentSetParent(child, dialog);
        QginComponentSetEventHook(child, ChildHook);
    }
    QginComponentSetFocusPolicy(interaction, 1);
    QginComponentSetFocusPolicy(exclusive, 1);
    // Stored without an event, unlike the lists' policies above, so the class handler does not
    // hear of it before the created event.
    QginComponentStoreFocusPolicy(dialog, 1);
    QginComponentSetInsets(dialog, 0, 0, 0, 0);
    const int32_t width = QginGetScreenWidth(), height = QginGetScreenHeight();
    // The screen size serves as both minimum and preferred size; the setters that change the lists
    // measure the children against the minimum.
    QginComponentStoreMinimumSize(dialog, width, height);
    QginComponentStorePreferredSize(dialog, width, height);
    QginClassSendEvent(Dispatch, dialog, QG_CONF_EVT_CREATED, appType);
    QginComponentSetParent(bar, dialog);
    return dialog;
}

// The deleting event goes out first, while the children and texts are still there for a handler to
// read. The record is then copied and the children are deleted from the copy, with no lock on the
// dialog held.
void QginConfirmDelete(int32_t dialog)
{
    if (!Check(dialog))
        return;
    QginClassNotify(Dispatch, dialog, QG_CONF_EVT_DELETING);
    QginConfirm d;
    {
        Locked object = Lock(dialog);
        QginComponentDetach(dialog, &object->common);
        d = *object.Get();
    }
    Delete(d.scrollBar, QginScrollBarDelete);
    Delete(d.interactionList, QginRadioButtonDelete);
    Delete(d.exclusiveList, QginRadioButtonDelete);
    for (int32_t string : { d.message, d.okText, d.cancelText })
        if (string != kQginNone)
            QginStringDelete(string);
    for (int32_t string : d.choiceTexts)
        if (string != kQginNone)
            QginStringDelete(string);
    Delete(d.title, QginTitleDelete);
    {
        Locked object = Lock(dialog);
        // A cleared tag makes any check on the old handle fail from here on.
        object->tag = 0;
        QginComponentRelease(&object->common);
    }
    QginHandleFree(dialog);
}

// The insets belong to the class and so apply to all dialogs. Nothing is laid out again here; an
// open dialog takes them up at its next Layout.
void QginConfirmSetClientInsets(int32_t top, int32_t left, int32_t right, int32_t bottom)
{
    if (!g_class)
        return;
    g_class->insetTop = top;
    g_class->insetLeft = left;
    g_class->insetRight = right;
    g_class->insetBottom = bottom;
}

// A missing class record raises the same argument error as a mode outside 1 to 3. The mode takes
// effect at the next Layout.
void QginConfirmSetScrollBarShowMode(int32_t mode)
{
    if (!g_class || mode < 1 || mode > 3) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    g_class->showMode = mode;
}

void QginConfirmSetScrollbarVPos(int32_t position)
{
    if (!g_class || position < 1 || position > 2) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    g_class->position = position;
}

// Replaces just the paint and the active key handling, for all dialogs of the class. Show still
// runs the default handler, which clears boxAnswered so that the box can answer again.
void QginConfirmSetNativeDialogEvtHandler()
{
    if (!g_class)
        return;
    g_class->handlers[QG_COM_EVT_PAINT] = BoxPaintHandler;
    g_class->activeKeyHandler = BoxKeyHandler;
}

// Only stores the type. The list that goes with it is shown by the show event, so the type has to
// be set before the dialog is shown.
void QginConfirmSetDialogType(int32_t dialog, int32_t type)
{
    if (!Check(dialog))
        return;
    if (type < 0 || type > 2) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    Store(dialog, &QginConfirm::dialogType, type);
}

void QginConfirmSetOkKeyPos(int32_t dialog, int32_t position)
{
    if (Check(dialog) && CheckKeyPosition(position))
        Store(dialog, &QginConfirm::okKey, position);
}

void QginConfirmSetCancelKeyPos(int32_t dialog, int32_t position)
{
    if (Check(dialog) && CheckKeyPosition(position))
        Store(dialog, &QginConfirm::cancelKey, position);
}

// Writes the common part directly, so unlike QginComponentSetBackgroundColor it sends no event;
// the colour is seen at the next paint.
void QginConfirmSetBackgroundColor(int32_t dialog, uint32_t argb)
{
    if (!Check(dialog))
        return;
    Locked object = Lock(dialog);
    object->common.background = argb;
}

void QginConfirmSetForegroundColor(int32_t dialog, uint32_t argb)
{
    if (!Check(dialog))
        return;
    Locked object = Lock(dialog);
    object->common.foreground = argb;
}

// The index is handed on to QginConfirmBoxPaint. An unchanged index sends no event; otherwise the
// handler gets the new and the old one.
void QginConfirmSetPermissionIndex(int32_t dialog, int32_t index)
{
    if (!Check(dialog))
        return;
    const int32_t old = Read(dialog).permissionIndex;
    if (old == index)
        return;
    Store(dialog, &QginConfirm::permissionIndex, index);
    QginClassSendEvent2(Dispatch, dialog, QG_CONF_EVT_PERMISSION, index, old);
}

int32_t QginConfirmSetMessage(int32_t dialog, const char16_t* characters, int32_t length)
{
    return ReplaceText(dialog, &QginConfirm::message, characters, length, QG_CONF_EVT_MESSAGE);
}

int32_t QginConfirmSetTextOk(int32_t dialog, const char16_t* characters, int32_t length)
{
    return ReplaceText(dialog, &QginConfirm::okText, characters, length, QG_CONF_EVT_OK_TEXT);
}

int32_t QginConfirmSetTextCancel(int32_t dialog, const char16_t* characters, int32_t length)
{
    return ReplaceText(
        dialog, &QginConfirm::cancelText, characters, length, QG_CONF_EVT_CANCEL_TEXT);
}

int32_t QginConfirmSetTextChoice(
    int32_t dialog, int32_t choice, const char16_t* characters, int32_t length)
{
    if (!Check(dialog))
        return -1;
    // A null text is refused here, while the message and the key labels accept one, because
    // Rebuild needs a string for every row it inserts.
    if (choice < 1 || choice > 6 || !characters) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    const int32_t string = QginStringCreate(characters, length);
    if (string == kQginNone)
        return -1;
    int32_t old;
    {
        Locked object = Lock(dialog);
        old = object->choiceTexts[choice - 1];
        object->choiceTexts[choice - 1] = string;
    }
    if (old != kQginNone)
        QginStringDelete(old);
    const QginConfirm d = Read(dialog);
    // Only a choice that is offered now has a row to update: with the table 0x26, choice 3 is at
    // row 1. Before the first Rebuild the table is 0 and the text is just stored for later.
    const int32_t position = PositionOfChoice(d, choice);
    if (position >= 0)
        QginListSetText(d.interactionList, position, characters, length);
    // Choices 2 to 4 share one event number, so a handler cannot tell them apart by it; the
    // parameter is the new string.
    static constexpr int32_t kEvents[6] = { QG_CONF_EVT_CHOICE1, QG_CONF_EVT_CHOICE2_4,
        QG_CONF_EVT_CHOICE2_4, QG_CONF_EVT_CHOICE2_4, QG_CONF_EVT_CHOICE5, QG_CONF_EVT_CHOICE6 };
    QginClassSendEvent(Dispatch, dialog, kEvents[choice - 1], string);
    return 0;
}

int32_t QginConfirmSetTextChoice1(int32_t dialog, const char16_t* characters, int32_t length)
{
    return QginConfirmSetTextChoice(dialog, 1, characters, length);
}
int32_t QginConfirmSetTextChoice2(int32_t dialog, const char16_t* characters, int32_t length)
{
    return QginConfirmSetTextChoice(dialog, 2, characters, length);
}
int32_t QginConfirmSetTextChoice3(int32_t dialog, const char16_t* characters, int32_t length)
{
    return QginConfirmSetTextChoice(dialog, 3, characters, length);
}
int32_t QginConfirmSetTextChoice4(int32_t dialog, const char16_t* characters, int32_t length)
{
    return QginConfirmSetTextChoice(dialog, 4, characters, length);
}
int32_t QginConfirmSetTextChoice5(int32_t dialog, const char16_t* characters, int32_t length)
{
    return QginConfirmSetTextChoice(dialog, 5, characters, length);
}
int32_t QginConfirmSetTextChoice6(int32_t dialog, const char16_t* characters, int32_t length)
{
    return QginConfirmSetTextChoice(dialog, 6, characters, length);
}

// The text is held by the title component rather than the dialog, so the event carries the
// component's handle and not a string.
int32_t QginConfirmSetTitle(int32_t dialog, const char16_t* characters, int32_t length)
{
    if (!Check(dialog))
        return -1;
    const int32_t title = Read(dialog).title;
    if (QginTitleSetText(title, characters, length) != 0)
        return -1;
    QginClassSendEvent(Dispatch, dialog, QG_CONF_EVT_TITLE, title);
    return 0;
}

int32_t QginConfirmSetTextExclusiveChoices(
    int32_t dialog, const char16_t* a, int32_t lengthA, const char16_t* b, int32_t lengthB)
{
    if (!Check(dialog))
        return -1;
    const int32_t list = Read(dialog).exclusiveList;
    if (QginListSetText(list, 0, a, lengthA) < 0 || QginListSetText(list, 1, b, lengthB) < 0)
        return -1;
    // The first row is selected so that OK has an answer to report without any further key.
    QginListSetSelected(list, 0, 1);
    SizeChange(dialog, QginComponentGetMinimumWidth(dialog), QginComponentGetMinimumHeight(dialog));
    return 0;
}

// Setting the modes already in force does nothing and gives 0. The texts of all the choices these
// modes show must be set before, or the rebuild fails and gives -1.
int32_t QginConfirmSetInteractionModes(int32_t dialog, int32_t modes)
{
    if (!Check(dialog))
        return -1;
    if (Read(dialog).modes == modes)
        return 0;
    const bool rebuilt = Rebuild(dialog, modes);
    // Done after a failure too, because the list has been emptied and its size no longer fits.
    SizeChange(dialog, QginComponentGetMinimumWidth(dialog), QginComponentGetMinimumHeight(dialog));
    if (!rebuilt)
        return -1;
    QginClassSendEvent2(Dispatch, dialog, QG_CONF_EVT_MODES, modes, 0);
    return 0;
}

int32_t QginConfirmGetInteractionModes(int32_t dialog)
{
    return QginObjectGetWord(dialog, kTagOffset, kQginTagConfirm, offsetof(QginConfirm, modes));
}

// Finds the allowing row of the mode by counting the allowing rows above it, so it must follow
// QginConfirmSetInteractionModes. With blanket, session and one-shot offered, one-shot skips rows
// 0 and 1 and selects row 2, which is choice 4. A mode that is not offered, or never, selects row
// 0.
void QginConfirmSetInitialInteractionMode(int32_t dialog, int32_t mode)
{
    if (!Check(dialog))
        return;
    Store(dialog, &QginConfirm::initialMode, mode);
    const QginConfirm d = Read(dialog);
    const int32_t m = d.modes;
    int32_t index = 0;
    bool found = false;
    if (m & QG_MODE_BLANKET) {
        if (mode == QG_MODE_BLANKET)
            found = true;
        else
            index = 1;
    }
    if (!found && (m & QG_MODE_SESSION)) {
        if (mode == QG_MODE_SESSION)
            found = true;
        else
            ++index;
    }
    if (!found && (m & QG_MODE_ONESHOT) && mode == QG_MODE_ONESHOT)
        found = true;
    if (!found)
        index = 0;
    // An empty list, as after a failed rebuild, has no row to select.
    if (index < QginListGetSize(d.interactionList))
        QginListSetSelected(d.interactionList, index, 1);
    QginListBoxSetFocusedIndex(d.interactionList, 0);
}

int32_t QginConfirmGetInitialInteractionMode(int32_t dialog)
{
    return QginObjectGetWord(
        dialog, kTagOffset, kQginTagConfirm, offsetof(QginConfirm, initialMode));
}

int32_t QginConfirmGetInteractionList(int32_t dialog) { return Read(dialog).interactionList; }
int32_t QginConfirmGetExclusiveList(int32_t dialog) { return Read(dialog).exclusiveList; }
int32_t QginConfirmGetTitleComponent(int32_t dialog) { return Read(dialog).title; }
int32_t QginConfirmGetScrollOffset(int32_t dialog) { return Read(dialog).scrollOffset; }

// The replacement acts at once on all dialogs. The previous handler is returned so that a new one
// can pass on what it does not handle.
QginComEvtHandler QginConfirmSetEventHandler(int32_t number, QginComEvtHandler handler)
{
    auto* cls = g_class;
    return QginReplaceClassHandler(
        cls ? cls->handlers : nullptr, kQginConfirmHandlers, number, handler);
}

// Handles what concerns the children and leaves the common part's share of show, hide and relayout
// to QginComponentDefaultComEvtHandler.
int32_t QginConfirmDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t dialog = event->component;
    switch (event->number) {
    case QG_COM_EVT_LOCATION:
        Store(dialog, &QginConfirm::layoutValid, 0);
        QginComponentRequestRepaint(dialog);
        return 0;
    case QG_COM_EVT_SIZE:
        SizeChange(dialog, event->param1, event->param2);
        return 0;
    // Lays out at once instead of waiting for the next paint, and answers 1 whatever the common
    // handler returns.
    case QG_COM_EVT_RELAYOUT:
        SizeChange(dialog, QginComponentGetWidth(dialog), QginComponentGetHeight(dialog));
        Layout(dialog);
        QginComponentDefaultComEvtHandler(event);
        return 1;
    case QG_COM_EVT_SHOW: {
        const QginConfirm d = Read(dialog);
        QginComponentShow(d.title, event->param1);
        if (ShowsList(d)) {
            QginComponentShow(ShownList(d), event->param1);
            QginListBoxSetFocusedIndex(ShownList(d), 0);
        }
        // Only a bar left visible by the last Layout is shown here; one that becomes necessary
        // later is shown by Layout itself.
        if (d.scrollBarVisible)
            QginComponentShow(d.scrollBar, event->param1);
        {
            // Each showing starts at the top with a fresh layout, and the built-in box may be
            // answered once more.
            Locked object = Lock(dialog);
            object->scrollOffset = 0;
            object->layoutValid = 0;
            object->boxAnswered = 0;
        }
        SoftKeyLabels(dialog);
        return QginComponentDefaultComEvtHandler(event);
    }
    case QG_COM_EVT_HIDE: {
        const QginConfirm d = Read(dialog);
        QginComponentHide(d.scrollBar);
        // The list leaves the focused state before it is hidden, so it does not come back with an
        // old focus.
        QginComponentSetState(ShownList(d), 1);
        QginComponentHide(ShownList(d));
        QginComponentHide(d.title);
        return QginComponentDefaultComEvtHandler(event);
    }
    case QG_COM_EVT_PAINT:
        Paint(dialog, event->param1);
        return 0;
    case QG_CONF_EVT_MESSAGE:
    case QG_CONF_EVT_OK_TEXT:
    case QG_CONF_EVT_CHOICE1:
    case kChoiceTextEvent37:
    case QG_CONF_EVT_CHOICE2_4:
    case QG_CONF_EVT_CHOICE5:
    case QG_CONF_EVT_CHOICE6:
    case QG_CONF_EVT_TITLE:
    case QG_CONF_EVT_CANCEL_TEXT:
        // A hidden dialog must not overwrite the labels of whatever is on screen; its own are set
        // by the show event.
        if (QginComponentIsShown(dialog))
            SoftKeyLabels(dialog);
        return 0;
    default:
        // Unhandled class events end here with 0, as the common handler knows only the numbers
        // below 29.
        if (event->number >= QG_COM_EVT_CLASS_FIRST)
            return 0;
        return QginComponentDefaultComEvtHandler(event);
    }
}

// The soft keys are tested first, so the list never sees them. Other keys go to the list while it
// is focused, and the view scrolls only for those the list does not consume.
int32_t QginConfirmDefaultKeyEvtHandler(QginKeyEvent* event)
{
    const int32_t dialog = event->component;
    const QginConfirm d = Read(dialog);
    const int32_t key = event->keyIndex;
    if (event->type == 3 && key == d.okKey + 20) {
        OkAnswer(dialog);
        return 0;
    }
    if (event->type == 3 && key == d.cancelKey + 20) {
        // A permission dialog has to be answered through its list, so for type 0 the cancel key is
        // taken without posting anything.
        if (d.dialogType != 0)
            QginGUIEventPostId(dialog, QG_GUI_EVT_COMMAND_CANCEL);
        return 0;
    }
    const bool moves = event->type == 2 || event->type == 3;
    const int32_t list = ShownList(d);
    int32_t consumed = 0;
    if (ShowsList(d) && QginComponentGetState(list) >= 2) {
        // A copy is forwarded, so the caller's event keeps the dialog as its component.
        QginKeyEvent forwarded = *event;
        forwarded.component = list;
        consumed = QginComponentProcessKeyEvent(&forwarded);
    }
    // Events of other types have been offered to the list above, but they never scroll.
    if (!moves)
        return 0;
    if (consumed) {
        // The list has moved its own focus, so the view is adjusted to show the end of the list
        // the key leads to.
        if (key == kKeyLeft || key == kKeyDown)
            BringListEdge(dialog, true);
        else if (key == kKeyUp || key == kKeyRight)
            BringListEdge(dialog, false);
    } else if (key == kKeyUp) {
        ScrollView(dialog, -kScrollStep);
    } else if (key == kKeyDown) {
        ScrollView(dialog, kScrollStep);
    }
    return 0;
}

// Passes the pen on to the shown list and keeps three words between events: whether the pen is
// over the list, whether a press is being followed, and how many end events that press has had.
int32_t QginConfirmDefaultPointerEvtHandler(QginPointerEvent* event)
{
    if (event->value != 0)
        return 0;
    const int32_t dialog = event->component;
    const QginConfirm d = Read(dialog);
    const QginComponent& c = d.common;
    const int32_t list = ShownList(d);
    // Event positions are relative to the dialog and those passed on are relative to the list.
    // With the dialog at 10 and the list at 14, an x of 20 becomes 30 on the screen and 16 in the
    // list.
    const int32_t x = c.x + event->x, y = c.y + event->y;
    const QmRect view { c.x, c.y + TitleHeight(d), c.width,
        std::max(c.height - TitleHeight(d), 0) };
    const QmRect bounds { QginComponentGetX(list), QginComponentGetY(list),
        QginComponentGetWidth(list), QginComponentGetHeight(list) };
    // A scrolled list can reach beyond the view, so the point has to lie in both; a hit on the
    // part behind the title does not count.
    const int32_t inside
        = QginRectContainsPoint(&view, x, y) && QginRectContainsPoint(&bounds, x, y) ? 1 : 0;
    auto pass = [&](int32_t type) {
        QginPointerEvent record { list, type, 0, x - bounds.x, y - bounds.y };
        QginComponentProcessPointerEvent(&record);
    };
    // The list is told with 5 or 6 only when the pen crosses its edge, not at every move.
    if (inside != d.inside) {
        Store(dialog, &QginConfirm::inside, inside);
        pass(inside ? 5 : 6);
    }
    switch (event->type) {
    case 0:
        if (inside) {
            if (QginComponentGetState(list) < 2)
                QginComponentSetState(list, 2);
            // Only a press that begins inside the list is followed; types 1, 2 and 7 are passed on
            // for such a press alone, even once the pen has left the list.
            Store(dialog, &QginConfirm::tracking, 1);
            Store(dialog, &QginConfirm::count, 0);
            pass(0);
        }
        break;
    case 1:
    case 2:
        if (d.tracking) {
            pass(event->type);
            // A press ends with two events of type 1 or 2: the first raises the count from 0 to 1,
            // the second finds 1 + 1 and stops the tracking. Both are passed on before that.
            if (d.count + 1 >= 2)
                Store(dialog, &QginConfirm::tracking, 0);
            Store(dialog, &QginConfirm::count, d.count + 1);
        }
        break;
    case 3:
        if (inside)
            pass(3);
        break;
    case 7:
        if (d.tracking)
            pass(7);
        break;
    default:
        break;
    }
    return 0;
}
