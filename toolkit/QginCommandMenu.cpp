// The command menu: its class record of texts, colours and soft-key positions, show and hide
// with the close item, painting of the heading, choice by digit, select, soft key and pen, and
// the sink that repaints the shown menu at once.
#include "toolkit/QginCommandMenu.h"

#include "toolkit/QginArray.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginScrollBar.h"
#include "toolkit/QginState.h"

#include <algorithm>
#include <cstring>

namespace {

// A text of the class, copied into the toolkit's plain memory.
struct OwnedText {
    char16_t* text; // null for none
    int32_t length;
};

} // namespace

// One record serves all menus of the run state, so a new text, colour or position applies to each
// of them. shownMenu and savedSink go together: Show sets both and RestoreSink resets both.
struct QginCommandMenuClass {
    QginComEvtHandler handlers[kQginListBoxHandlers];
    QginKeyEvtHandler activeKeyHandler;
    QginPointerEvtHandler pointerHandler;
    QginGUIEventSink savedSink; // while a menu is shown
    int32_t shownMenu; // the menu holding the sink, -1
    OwnedText heading;
    int32_t headingWidth; // in the toolkit's default font
    QginLookEntry headingColour; // source 1 the ARGB, else the menu's foreground
    QginLookEntry underlineColour;
    int32_t backPosition; // 1..3, also the ending key of the binding
    int32_t selectPosition; // 1..3, -1 for none
    OwnedText backLabel;
    OwnedText selectLabel;
    OwnedText labels[3]; // of soft keys 1..3
    OwnedText closeText;
    QginLookEntry closeForeground; // source 1 applies the ARGB
    QginLookEntry closeBackground; // source 1 applies the ARGB, 3 leaves it
    QginListBoxSoftKeys softKeys; // the binding, its labels borrowed from the texts above
};

namespace {

// Soft key p, from 1 to 3, has key index 20 + p; the key handler compares positions with keys in
// this way.
constexpr int32_t kKeySoft1 = 21;
constexpr int32_t kKeySoft3 = 23;

QginCommandMenuClass* Class() { return QginRunState().commandMenuClass; }

using Locked = QginLocked<QginCommandMenu>;
Locked Lock(int32_t menu) { return Locked(menu, kQginCommandMenuTagOffset, kQginTagCommandMenu); }

// A menu carries two tags, the component's at offset 0 and its own further in. Both must match, so
// another kind of component is turned down by the second.
bool IsMenu(int32_t component)
{
    return QginHandleHasTag(component, 0, kQginTagComponent)
        && QginHandleHasTag(component, kQginCommandMenuTagOffset, kQginTagCommandMenu);
}

// 1 while the close item is item 0, else 0, also when the menu cannot be locked. Choose therefore
// uses the value directly as an index offset.
int32_t CloseEntry(int32_t menu)
{
    const Locked object = Lock(menu);
    return object ? object->closeEntry : 0;
}

void SetCloseEntry(int32_t menu, int32_t value)
{
    Locked object = Lock(menu);
    if (object)
        object->closeEntry = value;
}

// The screen layout mode serves as the number of soft keys; at 0 the menu offers the close item
// instead of labels.
int32_t SoftKeyCount() { return QginGetScreenLayoutMode(); }

// A copy of the text in `to` (the old one freed), or false with `to` unchanged.
bool Copy(OwnedText& to, const char16_t* text, int32_t length)
{
    char16_t* copy = nullptr;
    if (text && length > 0) {
        copy = static_cast<char16_t*>(QginPlatformAlloc(length * int32_t(sizeof(char16_t))));
        if (!copy)
            return false;
        std::memcpy(copy, text, size_t(length) * sizeof(char16_t));
    }
    // The old text is freed only after the new one is allocated and filled, so running out of
    // memory loses nothing, and the source may even be the text being replaced. A null or empty
    // source succeeds and leaves null with length 0.
    if (to.text)
        QginPlatformFree(to.text);
    to = { copy, copy ? length : 0 };
    return true;
}

void Free(OwnedText& text)
{
    if (text.text)
        QginPlatformFree(text.text);
    text = {};
}

// The binding holds bare pointers into labels, so this must run after any change to a label or to
// the back position. Otherwise the binding would point at freed text or end on the old key.
void SyncBinding(QginCommandMenuClass* cls)
{
    cls->softKeys.endingKey = cls->backPosition;
    for (int32_t i = 0; i < 3; ++i)
        cls->softKeys.labels[i] = { cls->labels[i].text, cls->labels[i].length };
}

void SetSoftKeyLabels(const QginCommandMenuClass* cls)
{
    const GUIToolKitPortTable* port = QginPort();
    // Cleared first so that a label does not linger on a key whose position has since changed.
    port->clearSoftkeyLabels();
    port->setSoftkeyLabel(cls->backLabel.text, cls->backLabel.length, cls->backPosition);
    if (cls->selectPosition != -1)
        port->setSoftkeyLabel(cls->selectLabel.text, cls->selectLabel.length, cls->selectPosition);
}

// Looks the handler up in the record on each event; a number outside the table, or a missing
// record, falls back to the default handler.
int32_t ClassHandler(QginComEvent* event)
{
    const QginCommandMenuClass* cls = Class();
    const int32_t n = event->number;
    return cls && n >= 0 && n < kQginListBoxHandlers ? cls->handlers[n](event)
                                                     : QginCommandMenuDefaultComEvtHandler(event);
}

// Unlike ClassHandler, this and Pen have no fallback, so the record must exist as long as menus
// receive input.
int32_t ActiveKey(QginKeyEvent* event) { return Class()->activeKeyHandler(event); }
int32_t Pen(QginPointerEvent* event) { return Class()->pointerHandler(event); }

// Gives the sink back when this menu holds it.
void RestoreSink(int32_t menu)
{
    QginCommandMenuClass* cls = Class();
    // Hiding or deleting a menu that is not the shown one must leave the sink alone.
    if (!cls || cls->shownMenu != menu)
        return;
    cls->shownMenu = kQginNone;
    // If another sink has been installed since, it stays in place; only the menu's own is replaced
    // by the saved one.
    if (QginGUIEventGetHandler() == QginCommandMenuEventSink)
        QginGUIEventSetHandler(cls->savedSink);
    cls->savedSink = nullptr;
}

// Inserts the close item as item 0; false (nothing left behind) when memory runs out.
bool InsertCloseItem(int32_t menu)
{
    const QginCommandMenuClass* cls = Class();
    if (QginListInsertItem(menu, 0) != 0)
        return false;
    if (QginListSetText(menu, 0, cls->closeText.text, cls->closeText.length) != 0) {
        // Takes the blank item out again, so that the flag and the list agree: closeEntry becomes
        // 1 only when item 0 is complete.
        QginListRemoveItem(menu, 0);
        return false;
    }
    SetCloseEntry(menu, 1);
    return true;
}

// May be called twice for one showing, by Choose and then by the hide event; the second call finds
// the flag at 0 and does not remove one of the menu's other items.
void RemoveCloseItem(int32_t menu)
{
    if (!CloseEntry(menu))
        return;
    SetCloseEntry(menu, 0);
    QginListRemoveItem(menu, 0);
}

void Show(int32_t menu)
{
    QginCommandMenuClass* cls = Class();
    const QginGUIEventSink current = QginGUIEventGetHandler();
    // Only one menu can be shown at a time. Saving the menu's own sink as the previous one would
    // make it call itself without end for events it passes on.
    if (current == QginCommandMenuEventSink) {
        QginThrowError(kQginErrorState);
        return;
    }
    cls->savedSink = current;
    cls->shownMenu = menu;
    QginGUIEventSetHandler(QginCommandMenuEventSink);
    // Without soft keys the close item is the way to leave the menu. The flag is tested before
    // inserting, so a menu that still has its close item does not get a second one.
    if (SoftKeyCount() == 0) {
        // Without memory for the close item the menu shows without it
        if (CloseEntry(menu) || InsertCloseItem(menu)) {
            const int32_t item = QginListGetItem(menu, 0);
            if (cls->closeForeground.source == 1)
                QginComponentSetForegroundColor(item, cls->closeForeground.argb);
            if (cls->closeBackground.source == 1)
                QginComponentSetBackgroundColor(item, cls->closeBackground.argb);
            QginListBoxSetFocusedIndex(menu, 0);
        }
    } else {
        SetSoftKeyLabels(cls);
    }
    QginComponentRequestRepaint(menu);
}

// Any source other than 1 yields the menu's foreground, which is how the initial { 2, 0 } works.
uint32_t Colour(const QginLookEntry& entry, const QginComponent& c)
{
    return entry.source == 1 ? entry.argb : c.foreground;
}

void Paint(int32_t menu, int32_t context)
{
    const QginCommandMenuClass* cls = Class();
    const QginComponent* object = QginComponentLock(menu);
    if (!object)
        return;
    // Works on a copy, so the menu is not kept locked while it and its children are drawn.
    const QginComponent c = *object;
    QginComponentUnlock(menu);
    const uint32_t heading = Colour(cls->headingColour, c);
    const uint32_t underline = Colour(cls->underlineColour, c);
    // The top byte only decides whether to draw; the colour itself is the low 24 bits. 0x00112233
    // draws nothing, while 0x80112233 fills with 0x112233. The heading and underline follow the
    // same rule.
    if ((c.background >> 24) != 0) {
        QginGraphicsSetColor(context, c.background & 0xFFFFFF);
        const QmRect all { c.x, c.y, c.width, c.height };
        QginGraphicsFillRect(context, &all);
    }
    const int32_t font = QginGetDefaultFont();
    // Centres the heading: a menu 240 wide with a heading of 60 gives (240 - 60) / 2 = 90. A
    // heading wider than the menu starts at 0 instead of a negative x.
    const int32_t x = std::max(0, (c.width - cls->headingWidth) / 2);
    const int32_t y = c.y;
    if ((heading >> 24) != 0) {
        QginGraphicsSetFont(context, font);
        QginGraphicsSetColor(context, heading & 0xFFFFFF);
        QginGraphicsDrawChars(context, cls->heading.text, cls->heading.length, x, y);
    }
    if ((underline >> 24) != 0) {
        // Uses the same font height that the top inset is made from in QginCommandMenuCreate, so
        // the two must change together.
        const int32_t lineY = y + QginFontGetHeight(font);
        QginGraphicsSetStrokeStyle(context, 0);
        QginGraphicsSetColor(context, underline & 0xFFFFFF);
        QginGraphicsDrawLine(context, x, lineY, x + cls->headingWidth, lineY);
    }
    QginListBoxPaintChildren(menu, context);
    const int32_t focused = QginListBoxGetFocusedIndex(menu);
    const int32_t count = QginListGetSize(menu);
    // Bit 1 says there is an item before the focused one, bit 2 that there is one after it. With 5
    // items, focus 0 gives 2, focus 2 gives 3 and focus 4 gives 1; a single item or no focus gives
    // 0.
    const int32_t bits = focused == -1 ? 0 : (focused > 0 ? 1 : 0) + (focused < count - 1 ? 2 : 0);
    const GUIToolKitPortTable* port = QginPort();
    port->setSoftkeyFocusState(bits);
    port->setSoftkeyScrollState(0);
    // Labels are set again on each paint, before the soft keys are painted, so a changed text or
    // position appears without a new show.
    if (SoftKeyCount() > 0)
        SetSoftKeyLabels(cls);
    port->paintSoftkeys();
}

// Selects the item if needed and posts the outcome, with the earlier selection state as the old
// value. An item that was already selected is posted too, so choosing it again still counts.
void Choose(int32_t menu, int32_t index)
{
    const int32_t was = QginListIsSelected(menu, index);
    if (!was)
        QginListSetSelected(menu, index, 1);
    // Show inserts no close item when there are soft keys, so the index needs no correction.
    if (SoftKeyCount() > 0) {
        QginGUIEventPostId3(menu, QG_GUI_EVT_VALUE_CHANGED, index, 1, was);
        return;
    }
    // Without a close item (no memory for it) the items are Java's own
    const int32_t closeEntry = CloseEntry(menu);
    // The flag has to be read before this call, which resets it to 0; the index passed in still
    // counts the close item.
    RemoveCloseItem(menu);
    // With a close item, index 0 posts the command and index 3 posts item 2. Without one
    // closeEntry is 0, and index 3 is posted as 3.
    if (closeEntry && index == 0)
        QginGUIEventPostId(menu, QG_GUI_EVT_COMMAND_OK);
    else
        QginGUIEventPostId3(menu, QG_GUI_EVT_VALUE_CHANGED, index - closeEntry, 1, was);
}

bool ChooseFocused(int32_t menu)
{
    const int32_t focused = QginListBoxGetFocusedIndex(menu);
    if (focused == -1)
        return false;
    Choose(menu, focused);
    return true;
}

// Paints a component to the screen under the video lock.
void PaintToScreen(int32_t component)
{
    const int32_t g = QginGetGraphics();
    const QmRect screen { 0, 0, QginGetScreenWidth(), QginGetScreenHeight() };
    QginVideoLock();
    // Replaces whatever clip the graphics still had, so that the component is not cut off by
    // earlier drawing.
    QginGraphicsSetClip(g, &screen);
    QginComponentPaint(component, g);
    QginVideoUnlock();
}

// Null with length 0 is allowed and means no text; a negative length, or null with a positive one,
// throws.
bool ValidText(const char16_t* text, int32_t length)
{
    if (length < 0 || (!text && length > 0)) {
        QginThrowError(kQginErrorArgument);
        return false;
    }
    return true;
}

// Callers index labels with position - 1, so the check must come before they touch the array.
bool ValidPosition(int32_t position)
{
    if (position < 1 || position > 3) {
        QginThrowError(kQginErrorArgument);
        return false;
    }
    return true;
}

} // namespace

int32_t QginCommandMenuInitialize(int32_t, const char* const*)
{
    auto* cls = static_cast<QginCommandMenuClass*>(QginPlatformAlloc(sizeof(QginCommandMenuClass)));
    if (!cls)
        return -1;
    // Stored before the texts are copied, because on failure QginCommandMenuFinalize finds the
    // record through the run state and frees what was made so far.
    QginRunState().commandMenuClass = cls;
    for (QginComEvtHandler& handler : cls->handlers)
        handler = QginCommandMenuDefaultComEvtHandler;
    cls->activeKeyHandler = QginCommandMenuDefaultKeyEvtHandler;
    cls->pointerHandler = QginCommandMenuDefaultPointerEvtHandler;
    cls->shownMenu = kQginNone;
    cls->headingColour = { 2, 0 };
    cls->underlineColour = { 2, 0 };
    // Position 1 matches the "Back" copied into labels[0] below: the label at backPosition - 1 has
    // to repeat backLabel, as the binding reads only labels.
    cls->backPosition = 1;
    cls->selectPosition = -1;
    cls->closeForeground = { 1, 0xFF0000FF };
    cls->closeBackground = { 3, 0 };
    if (!Copy(cls->heading, u"Menu", 4) || !Copy(cls->backLabel, u"Back", 4)
        || !Copy(cls->selectLabel, u"Select", 6) || !Copy(cls->labels[0], u"Back", 4)
        || !Copy(cls->closeText, u"<< Close >>", 11)) {
        QginCommandMenuFinalize();
        return -1;
    }
    // Measured once and kept, since painting needs the width each time; setting a new heading
    // measures it again.
    cls->headingWidth = QginFontCharsWidth(QginGetDefaultFont(), cls->heading.text, 4);
    SyncBinding(cls);
    return 0;
}

int32_t QginCommandMenuFinalize()
{
    if (QginCommandMenuClass* cls = Class()) {
        // The slot is emptied first, so Class() does not return a record that is being taken
        // apart. The binding's labels are borrowed and are not freed a second time.
        QginRunState().commandMenuClass = nullptr;
        for (OwnedText* text : { &cls->heading, &cls->backLabel, &cls->selectLabel, &cls->labels[0],
                 &cls->labels[1], &cls->labels[2], &cls->closeText })
            Free(*text);
        QginPlatformFree(cls);
    }
    return 0;
}

int32_t QginCommandMenuCreate(int32_t appType)
{
    if (!Class()) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    const int32_t menu = QginHandleAlloc(sizeof(QginCommandMenu));
    if (menu == -1)
        return -1;
    // The first inset leaves room for the heading: with a font 16 high it is 18, so the underline
    // at 16 falls between heading and items.
    const QginInsets insets { QginFontGetHeight(QginGetDefaultFont()) + 2, 12, 12, 0 };
    int32_t bar;
    {
        QginLocked<QginCommandMenu> object(menu);
        if (!QginListBoxInitWithInsets(menu, &object->base, ClassHandler,
                QginComponentDefaultKeyEvtHandler, ActiveKey, Pen, appType, kQginCommandMenuKind, 0,
                3, 1, &insets)) {
            // The lock is released before the handle it refers to is freed.
            object.Unlock();
            QginHandleFree(menu);
            return -1;
        }
        object->tag = kQginTagCommandMenu;
        object->closeEntry = 0;
        QginListBoxPart& box = object->base.box;
        box.marginTop = 0;
        box.marginLeft = 12;
        box.marginRight = 12;
        box.marginBottom = 0;
        bar = box.scrollBar;
    }
    QginComponentStoreFocusPolicy(menu, 1);
    // The menu covers the whole screen, whatever its items need.
    QginComponentStoreSize(menu, QginGetScreenWidth(), QginGetScreenHeight());
    // Sent once the tag, margins and size are set and the lock is released, so a handler meets a
    // usable menu.
    QginClassSendEvent(ClassHandler, menu, QG_LTBX_EVT_CREATED, appType);
    QginComponentSetParent(bar, menu);
    return menu;
}

void QginCommandMenuDelete(int32_t menu)
{
    if (!QginHandleHasTag(menu, kQginCommandMenuTagOffset, kQginTagCommandMenu)) {
        QginThrowError(kQginErrorHandle);
        return;
    }
    // Done first, while the handle is still valid, so that a deleted menu does not remain the
    // holder of the sink.
    RestoreSink(menu);
    QginClassNotify(ClassHandler, menu, QG_LTBX_EVT_DELETING);
    {
        Locked object = Lock(menu);
        QginComponentDetach(menu, &object->base.common);
        // From here on the handle no longer passes as a menu, though the list box part has yet to
        // be released.
        object->tag = 0;
    }
    QginListBoxRelease(menu);
    QginHandleFree(menu);
}

int32_t QginCommandMenuHasCloseEntry(int32_t menu) { return CloseEntry(menu); }

// For colours, a is the source and b the ARGB; for positions, a is the soft key and b is ignored.
// Returns 0, or -1 with the property as it was. Nothing is repainted here.
int32_t QginCommandMenuSetProperty(int32_t kind, int32_t a, int32_t b)
{
    QginCommandMenuClass* cls = Class();
    if (!cls) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    const uint32_t argb = static_cast<uint32_t>(b);
    switch (kind) {
    case QG_CMMN_PROP_HEADING_COLOR:
    case QG_CMMN_PROP_UNDERLINE_COLOR:
    case QG_CMMN_PROP_CLOSE_FOREGROUND:
        if (a < 1 || a > 2)
            break;
        (kind == QG_CMMN_PROP_HEADING_COLOR            ? cls->headingColour
                : kind == QG_CMMN_PROP_UNDERLINE_COLOR ? cls->underlineColour
                                                       : cls->closeForeground)
            = { a, argb };
        return 0;
    case QG_CMMN_PROP_CLOSE_BACKGROUND:
        // 1 applies b to the close item when a menu is shown and 3 leaves its background alone;
        // other values break out to the argument error.
        if (a != 1 && a != 3)
            break;
        cls->closeBackground = { a, argb };
        return 0;
    case QG_CMMN_PROP_BACK_POSITION:
        if (!ValidPosition(a))
            return -1;
        // The label is copied before the position moves, so a failed copy leaves the old position
        // in force.
        if (!Copy(cls->labels[a - 1], cls->backLabel.text, cls->backLabel.length))
            return -1;
        cls->backPosition = a;
        SyncBinding(cls);
        return 0;
    case QG_CMMN_PROP_SELECT_POSITION:
        if (!ValidPosition(a))
            return -1;
        if (!Copy(cls->labels[a - 1], cls->selectLabel.text, cls->selectLabel.length))
            return -1;
        cls->selectPosition = a;
        SyncBinding(cls);
        return 0;
    default:
        break;
    }
    QginThrowError(kQginErrorArgument);
    return -1;
}

int32_t QginCommandMenuSetTextProperty(int32_t kind, const char16_t* text, int32_t length)
{
    QginCommandMenuClass* cls = Class();
    if (!cls) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    OwnedText* target = nullptr;
    OwnedText* slot = nullptr; // the soft key's label that follows the text
    switch (kind) {
    case QG_CMMN_PROP_HEADING:
        target = &cls->heading;
        break;
    case QG_CMMN_PROP_BACK_LABEL:
        target = &cls->backLabel;
        // The position was checked to be 1 to 3 when it was set, so the index stays within 0 to 2.
        slot = &cls->labels[cls->backPosition - 1];
        break;
    case QG_CMMN_PROP_CLOSE_TEXT:
        target = &cls->closeText;
        break;
    case QG_CMMN_PROP_SELECT_LABEL:
        target = &cls->selectLabel;
        // With no select key there is no label to follow; the text is kept in selectLabel, and
        // setting a position later copies it into that key's label.
        if (cls->selectPosition != -1)
            slot = &cls->labels[cls->selectPosition - 1];
        break;
    default:
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    if (!ValidText(text, length))
        return -1;
    // A text with a soft key is stored twice. Both copies are made before the label is touched,
    // and a failure of either leaves text and label as they were.
    OwnedText copy {};
    if (slot && !Copy(copy, text, length))
        return -1;
    if (!Copy(*target, text, length)) {
        Free(copy);
        return -1;
    }
    if (slot) {
        // The label takes over the memory held by copy, which therefore must not be freed
        // afterwards.
        Free(*slot);
        *slot = copy;
    }
    if (kind == QG_CMMN_PROP_HEADING)
        cls->headingWidth
            = QginFontCharsWidth(QginGetDefaultFont(), cls->heading.text, cls->heading.length);
    SyncBinding(cls);
    return 0;
}

// Returns 1 for an event dealt with here; the rest go to the sink that was in place before the
// menu was shown, or yield 0 when there is none.
int32_t QginCommandMenuEventSink(int32_t response, const QginGUIEvent* event)
{
    const QginCommandMenuClass* cls = Class();
    const int32_t component = event->component;
    if (event->id == QG_GUI_EVT_REPAINT_COMPONENT && component != kQginNone
        && QginHandleHasTag(component, 0, kQginTagComponent)) {
        const int32_t parent = QginComponentGetParent(component);
        const bool parentIsMenu = parent != kQginNone && IsMenu(parent);
        // Repaints of a menu, or of a scroll bar directly inside one, are painted at once and then
        // answered.
        if (IsMenu(component)
            || (parentIsMenu && QginComponentGetType(component) == kQginScrollBarKind)) {
            PaintToScreen(component);
            QginGUIEventRespond(response, event);
            return 1;
        }
        // A repaint of an item directly inside a menu stops here and does not reach the saved
        // sink.
        if (parentIsMenu && QginComponentGetType(component) == kQginListItemKind)
            return 1;
    }
    return cls && cls->savedSink ? cls->savedSink(response, event) : 0;
}

int32_t QginCommandMenuDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t menu = event->component;
    switch (event->number) {
    case QG_COM_EVT_SHOW:
        Show(menu);
        return 0;
    case QG_COM_EVT_PAINT:
        Paint(menu, event->param1);
        return 0;
    case QG_COM_EVT_HIDE:
        // Removes the close item in case the menu is hidden without a choice; after a choice it is
        // already gone.
        RemoveCloseItem(menu);
        RestoreSink(menu);
        return 0;
    case QG_LTBX_EVT_CREATED:
    case QG_LTBX_EVT_DELETING:
        return 0;
    default:
        return QginListBoxDefaultComEvtHandler(event);
    }
}

int32_t QginCommandMenuDefaultKeyEvtHandler(QginKeyEvent* event)
{
    const int32_t menu = event->component;
    const int32_t key = event->keyIndex;
    if (event->type == 3 && key >= 0 && key <= 9) {
        // Digits 1 to 9 stand for items 0 to 8, and 0 for the tenth, item 9. A close item counts
        // too, so it answers to 1.
        const int32_t target = key == 0 ? 9 : key - 1;
        const int32_t count = QginListGetSize(menu);
        // Digits choose only when each item can have one: with 11 items they do nothing, though
        // the key is still consumed.
        if (count <= 10 && target < count)
            Choose(menu, target);
        return 0;
    }
    const QginCommandMenuClass* cls = Class();
    if (event->type == 3 && key >= kKeySoft1 && key <= kKeySoft3) {
        // Position 1 gives key 21 and position 3 gives key 23. Back is tested before select, so it
        // wins if both share a key. Without soft keys the press is consumed but posts nothing.
        if (key == cls->backPosition + 20) {
            if (SoftKeyCount() > 0)
                QginGUIEventPostId(menu, QG_GUI_EVT_COMMAND_OK);
            return 0;
        }
        // A soft key that is neither back nor select is swallowed, so a soft key that gets past
        // this point is the select key.
        if (cls->selectPosition == -1 || key != cls->selectPosition + 20)
            return 0;
    }
    if (event->type == 3 && (key == kQginKeySelect || (key >= kKeySoft1 && key <= kKeySoft3))) {
        ChooseFocused(menu);
        // The default handler receives a copy with the select key in it, so the soft key has the
        // same effect there as select; the caller's event stays unchanged.
        QginKeyEvent select = *event;
        select.keyIndex = kQginKeySelect;
        return QginComponentDefaultActiveKeyEvtHandler(&select);
    }
    return QginListBoxDefaultKeyEvtHandler(event, &cls->softKeys);
}

int32_t QginCommandMenuDefaultPointerEvtHandler(QginPointerEvent* event)
{
    const int32_t menu = event->component;
    if (event->type == 2 && event->value == 0 && QginComponentGetState(menu) > 2) {
        const int32_t hit = QginListBoxHitTest(menu, event->x, event->y);
        // Only the item that already has the focus is chosen; a hit on another item is consumed
        // without a choice. The test for -1 is needed because the focused index can be -1 as well,
        // and the two would compare equal.
        if (hit != -1 && hit == QginListBoxGetFocusedIndex(menu))
            Choose(menu, hit);
        return 0;
    }
    return QginListBoxDefaultPointerEvtHandler(event);
}
