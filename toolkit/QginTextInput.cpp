// The text input's store, attributes and the hand-over to the native editor.
#include "toolkit/QginTextInput.h"

#include "graphics/Qgur.h"
#include "platform/vm/VmSections.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginText.h"
#include "toolkit/QginTextLayout.h"
#include "vmservices/mvVm.h"

#include <algorithm>
#include <limits>

namespace {

// Module row 12's record: the ask-first flag.
MIVREL_VM_BSS int32_t* g_module;

// The tag sits at this offset in the object, so locks and handle checks can tell a text input from
// other objects by reading it there.
constexpr int32_t kTagOffset = kQginTextInputTagOffset;

using Locked = QginLocked<QginTextInput>;
// Gives a lock that tests false when the handle carries no text input tag, so callers test it
// before using the object. It raises no error itself; Check does that.
Locked Lock(int32_t input) { return Locked(input, kTagOffset, kQginTagTextInput); }

// Returns a copy of the text input part, taken under a lock that ends on return. The copy goes
// stale as soon as a field is stored, so code that swaps the text buffer must go on with the new
// handle and not with the copy's.
QginTextInputPart Read(int32_t input)
{
    const Locked object = Lock(input);
    return object ? object->input : QginTextInputPart {};
}

// Error 4 unless the handle is a text input.
bool Check(int32_t input)
{
    if (QginHandleHasTag(input, kTagOffset, kQginTagTextInput))
        return true;
    QginThrowError(kQginErrorHandle);
    return false;
}

// Stores a field and sends the event (new, old) when it changed.
void SetField(int32_t input, int32_t QginTextInputPart::*field, int32_t value, int32_t event)
{
    int32_t old;
    {
        // The lock lasts only for this block. The event goes out after it, so a handler that reads
        // or stores fields of the same input does not run while this lock is held.
        Locked object = Lock(input);
        if (!object)
            return;
        old = object->input.*field;
        object->input.*field = value;
    }
    // Storing the value already held is silent: setting a flag from 1 to 1 sends nothing, while 1
    // to 0 sends the event with 0 as the new value and 1 as the old.
    if (old != value)
        QginComponentSendEvent2(input, event, value, old);
}

// Both the handle and the flag are checked before anything is stored, so a refused flag leaves the
// field as it was and sends no event.
void SetFlag(int32_t input, int32_t QginTextInputPart::*field, int32_t value, int32_t event)
{
    if (!Check(input) || !QginCheckFlag(value))
        return;
    SetField(input, field, value, event);
}

// Falls back to 0 without raising an error when the handle is no text input. The public getters
// call Check first, which raises the error and lets each choose its own fallback.
int32_t Get(int32_t input, int32_t QginTextInputPart::*field)
{
    const Locked object = Lock(input);
    return object ? object->input.*field : 0;
}

// Stores without an event, for fields that have none, such as the caret, or where the caller sends
// its own afterwards.
void Store(int32_t input, int32_t QginTextInputPart::*field, int32_t value)
{
    Locked object = Lock(input);
    if (object)
        object->input.*field = value;
}

// A new string for the characters (none for null or no characters when allowed): its handle in
// out; false when it cannot be made.
bool NewString(const char16_t* characters, int32_t length, bool noneForEmpty, int32_t* out)
{
    if (!characters || (noneForEmpty && length == 0)) {
        *out = kQginNone;
        // No string is a success here. With noneForEmpty a length of 0 also ends up here; without
        // it, non-null characters of length 0 still go on to create a string object.
        return true;
    }
    *out = QginStringCreate(characters, length);
    return *out != kQginNone;
}

// Replaces a string field, deleting the old one; the new handle.
int32_t ReplaceString(int32_t input, int32_t QginTextInputPart::*field, int32_t string)
{
    int32_t old;
    {
        // The handle must already have passed Check, since the object is used without a test. The
        // new handle is in place before the old string is deleted, so the field does not name a
        // deleted string.
        Locked object = Lock(input);
        old = object->input.*field;
        object->input.*field = string;
    }
    if (old != kQginNone)
        QginStringDelete(old);
    return string;
}

// Makes the store the text and the layout's text.
void UseStore(int32_t input, int32_t store)
{
    Store(input, &QginTextInputPart::text, store);
    // The layout is given the handle again even when the buffer was edited in place, because this
    // is the only call here that tells it the text has changed.
    QginTextLayoutSetText(Get(input, &QginTextInputPart::layout), store);
}

// A buffer of the capacity holding the store's first characters (at most the capacity), or -1.
int32_t CopyInto(int32_t store, int32_t capacity)
{
    const int32_t buffer = QginStringBufferCreate(capacity);
    // With no store to copy, the buffer is returned empty. When the buffer cannot be made the
    // store is left alone, so the caller can still keep its old text.
    if (buffer == kQginNone || store == kQginNone)
        return buffer;
    // A store of 10 characters copied into a capacity of 8 gives 8, so the tail is cut; one of 5
    // gives 5 and leaves room for 3 more.
    const int32_t count = std::min(QginStringGetLength(store), capacity);
    // The characters are read through the locked pointer, so the copy has to finish before the
    // unlock.
    const char16_t* old = QginStringLockChars(store);
    QginStringBufferSetChars(buffer, old, count);
    QginStringUnlockChars(store);
    return buffer;
}

// Whole-text storing of SetText and ReplaceText.
int32_t StoreText(int32_t input, const char16_t* characters, int32_t length, bool notify)
{
    if (!Check(input))
        return -1;
    // Null characters are accepted only with length 0, which empties the text.
    if (length < 0 || (!characters && length > 0)) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    const QginTextInputPart part = Read(input);
    int32_t store = part.text;
    // Without a limit (-1) the buffer is replaced only when it is too small. A buffer of capacity
    // 5 is reused for 3 characters, but 8 characters get a new one of capacity 8. With a limit the
    // buffer stays, as SetMaxSize made it with the capacity of the limit.
    if (part.maxSize == -1) {
        if (store == kQginNone || QginStringBufferGetCapacity(store) < length) {
            const int32_t buffer = QginStringBufferCreate(length);
            if (buffer == kQginNone)
                return -1;
            // The old buffer is deleted only once its replacement exists, so a failed creation
            // returns with the old text still in place.
            if (store != kQginNone)
                QginStringDelete(store);
            store = buffer;
            Store(input, &QginTextInputPart::text, store);
        }
    } else if (length > part.maxSize) {
        QginThrowError(kQginErrorArgument);
        return -1;
    } else if (store == kQginNone) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    QginStringBufferSetChars(store, characters, length);
    UseStore(input, store);
    if (notify)
        QginComponentSendEvent(input, QG_TXT_EVT_TEXT_CHANGED, store);
    return 0;
}

// The native-editor hand-over of a state change.
void HandOver(int32_t input, int32_t newState, int32_t oldState)
{
    // Only an input with focus policy 0 takes part in the hand-over; for the others a state change
    // neither opens nor closes the editor here.
    if (QginComponentGetFocusPolicy(input) != 0)
        return;
    // Only crossing the line between states 2 and 3 matters. Going from 2 to 3 opens the editor
    // and from 3 to 2 closes it, while a move from 3 to 4 or from 1 to 2 does nothing here.
    if (oldState <= 2 && newState >= 3) {
        const QginTextInputPart part = Read(input);
        // An editor already open keeps the component; a second one would leak the first.
        if (!part.editable || part.inputMethodOpen)
            return;
        if (QginTextInputGetRequestFirst() == 1) {
            // The mark is set before the request is posted because QginTextInputScreenGranted
            // launches the editor only while it stands. The launch then waits for that call.
            QginComponentSetScreenRequested(input, 1);
            QginGUIEventPostRequest(kQginResponseTextInput, input);
        } else {
            // The flag goes up before the launch, so code that runs during the launch already sees
            // the editor as open and does not start a second one.
            Store(input, &QginTextInputPart::inputMethodOpen, 1);
            QgurTextInputLaunchInputMethod(input);
        }
    } else if (oldState >= 3 && newState <= 2) {
        if (Get(input, &QginTextInputPart::inputMethodOpen)) {
            QgurTextInputCancelInputMethod(input);
            Store(input, &QginTextInputPart::inputMethodOpen, 0);
        }
        // The mark may stand whether or not the grant has arrived. Clearing it makes a late grant
        // have no effect in QginTextInputScreenGranted, and the posted event gives the screen
        // back.
        if (QginComponentIsScreenRequested(input)) {
            QginComponentSetScreenRequested(input, 0);
            QginGUIEventPostId(input, QG_GUI_EVT_RELEASE_SCREEN);
        }
        QginGUIEventPostId(input, QG_GUI_EVT_REPAINT_SCREEN);
    }
}

} // namespace

// The flag starts at 1, so inputs ask for the screen before opening the editor until
// SetRequestFirst says otherwise. A failed allocation returns -1.
int32_t QginTextInputInitialize(int32_t, const char* const*)
{
    g_module = static_cast<int32_t*>(QginPlatformAlloc(sizeof(int32_t)));
    if (!g_module)
        return -1;
    *g_module = 1;
    return 0;
}

// The pointer is cleared after the free, so a second call does nothing and the getter goes back to
// its default of 1.
int32_t QginTextInputFinalize()
{
    if (g_module) {
        QginPlatformFree(g_module);
        g_module = nullptr;
    }
    return 0;
}

// One flag serves every text input. It is stored as given, and HandOver asks first only when it is
// exactly 1. The argument is returned even when there is no module record to hold it.
int32_t QginTextInputSetRequestFirst(int32_t flag)
{
    if (g_module)
        *g_module = flag;
    return flag;
}

int32_t QginTextInputGetRequestFirst() { return g_module ? *g_module : 1; }

// Returns 1 on success and 0 on failure. The layout is made first because it can fail with nothing
// to undo; if the component part then fails, the layout is deleted again.
int32_t QginTextInputInit(int32_t handle, QginTextInput* object, QginComEvtHandler classHandler,
    QginKeyEvtHandler keyHandler, QginKeyEvtHandler activeKeyHandler,
    QginPointerEvtHandler pointerHandler, int32_t appType, int32_t kind)
{
    const int32_t layout = QginTextLayoutCreate();
    if (layout == kQginNone)
        return 0;
    if (!QginComponentInit(handle, &object->common, classHandler, keyHandler, activeKeyHandler,
            pointerHandler, appType, kind)) {
        QginTextLayoutDelete(layout);
        return 0;
    }
    QginTextInputPart& part = object->input;
    // Clears the part first, so only the fields whose start value is not zero need setting below.
    // The tag is what lets Lock and Check accept the handle.
    part = QginTextInputPart {};
    part.tag = kQginTagTextInput;
    part.editable = 1;
    part.maxSize = -1;
    part.text = kQginNone;
    part.inputModeText = kQginNone;
    part.predictive = 1;
    part.lineBreakAllowed = 1;
    part.title = kQginNone;
    part.layout = layout;
    return 1;
}

// Works from a copy so that the strings and the layout are deleted with no lock held. Afterwards
// the tag is cleared, which makes later calls on the handle fail Check, and the component part is
// released last.
void QginTextInputRelease(int32_t handle)
{
    const QginTextInputPart part = Read(handle);
    for (int32_t string : { part.text, part.inputModeText, part.title })
        if (string != kQginNone)
            QginStringDelete(string);
    QginTextLayoutDelete(part.layout);
    Locked object = Lock(handle);
    if (!object)
        return;
    object->input.tag = 0;
    object->input.text = object->input.inputModeText = object->input.title = kQginNone;
    QginComponentRelease(&object->common);
}

// State changes go to the editor hand-over first and then on to the component's own handling. A
// text change pulls the caret in and asks for a repaint; the attribute events listed below end
// here with 0 and cause no repaint.
int32_t QginTextInputDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t input = event->component;
    switch (event->number) {
    case QG_COM_EVT_STATE:
        HandOver(input, event->param1, event->param2);
        return QginComponentDefaultComEvtHandler(event);
    case QG_TXT_EVT_TEXT_CHANGED: {
        const QginTextInputPart part = Read(input);
        const int32_t length = part.text == kQginNone ? 0 : QginStringGetLength(part.text);
        // A caret at 12 in a text cut to 8 characters moves to 8, just behind the last one. A
        // caret already within the text stays where it is.
        if (part.caret > length)
            Store(input, &QginTextInputPart::caret, length);
        return QginComponentRequestRepaint(input);
    }
    case QG_TXT_EVT_MAX_SIZE_CHANGED:
    case QG_TXT_EVT_CONSTRAINTS_CHANGED:
    case QG_TXT_EVT_INPUTMODE_TEXT_CHANGED:
    case QG_TXT_EVT_EDITABLED_CHANGED:
    case QG_TXT_EVT_PASSWORD_MODE_CHANGED:
    case QG_TXT_EVT_SENSITIVE_MODE_CHANGED:
    case QG_TXT_EVT_PREDICTIVE_MODE_CHANGED:
    case QG_TXT_EVT_CAPITAL_MODE_CHANGED:
    case QG_TXT_EVT_TITLE_TEXT_CHANGED:
        return 0;
    default:
        return QginComponentDefaultComEvtHandler(event);
    }
}

int32_t QginTextInputSetText(int32_t input, const char16_t* characters, int32_t length)
{
    return StoreText(input, characters, length, true);
}

// Stores like SetText but sends no text event, so the default handler's caret correction and
// repaint do not follow.
int32_t QginTextInputReplaceText(int32_t input, const char16_t* characters, int32_t length)
{
    return StoreText(input, characters, length, false);
}

int32_t QginTextInputInsertText(
    int32_t input, const char16_t* characters, int32_t length, int32_t index)
{
    if (!Check(input))
        return -1;
    if (length < 0 || (!characters && length > 0)) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    const QginTextInputPart part = Read(input);
    int32_t store = part.text;
    const int32_t held = store == kQginNone ? 0 : QginStringGetLength(store);
    // Compares by subtraction so that the sum itself cannot overflow; length is known not to be
    // negative by now. This case returns -1 without raising an error.
    if (held > std::numeric_limits<int32_t>::max() - length)
        return -1;
    const int32_t total = held + length;
    if (part.maxSize == -1) {
        if (store == kQginNone || QginStringBufferGetCapacity(store) < total) {
            // The larger buffer starts with the held text. For 5 held and 3 new characters it gets
            // capacity 8, and the insertion below fills the remaining 3.
            const int32_t buffer = CopyInto(store, total);
            if (buffer == kQginNone)
                return -1;
            if (store != kQginNone)
                QginStringDelete(store);
            store = buffer;
            Store(input, &QginTextInputPart::text, store);
        }
    } else if (total > part.maxSize) {
        // The limit applies to the whole text after insertion: with a limit of 7, adding 3
        // characters to 5 is refused and nothing is inserted in part.
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    QginStringBufferInsertChars(store, characters, length, index);
    UseStore(input, store);
    QginComponentSendEvent(input, QG_TXT_EVT_TEXT_CHANGED, store);
    return 0;
}

void QginTextInputDeleteText(int32_t input, int32_t index, int32_t count)
{
    if (!Check(input))
        return;
    const int32_t store = Get(input, &QginTextInputPart::text);
    if (store == kQginNone && count != 0) {
        QginThrowError(kQginErrorState);
        return;
    }
    if (count != 0) {
        QginStringBufferDeleteChars(store, index, count);
        UseStore(input, store);
    }
    // Sent for a count of 0 as well, even when there is no text; the store handle is then
    // kQginNone.
    QginComponentSendEvent(input, QG_TXT_EVT_TEXT_CHANGED, store);
}

int32_t QginTextInputGetText(int32_t input)
{
    return Check(input) ? Get(input, &QginTextInputPart::text) : kQginNone;
}

int32_t QginTextInputGetLayout(int32_t input)
{
    return Check(input) ? Get(input, &QginTextInputPart::layout) : kQginNone;
}

// Returns the limit now in force, which the platform may have set to another value than the one
// asked for, or -1 for no limit and for failure. Going to -1 keeps the present buffer, which
// StoreText or InsertText replaces once it is too small.
int32_t QginTextInputSetMaxSize(int32_t input, int32_t size)
{
    if (!Check(input))
        return -1;
    if (size < -1) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    const QginTextInputPart part = Read(input);
    const int32_t old = part.maxSize;
    if (size == old)
        return size;
    int32_t limit = -1;
    if (size != -1) {
        limit = QgurTextInputGetMaxSize(input, size);
        // The platform's answer is compared too: if 5000 is asked for and it answers 1000, an
        // input already limited to 1000 keeps its buffer and sends no event.
        if (limit == old)
            return limit;
        // The buffer gets the full capacity of the limit, so later texts within the limit fit
        // without a new one. The old text is deleted only after this copy succeeds.
        const int32_t buffer = CopyInto(part.text, limit);
        if (buffer == kQginNone)
            return -1;
        if (part.text != kQginNone) {
            QginStringDelete(part.text);
            QginComponentRequestRepaint(input);
        }
        UseStore(input, buffer);
        // A cut text keeps the caret inside it (no text event: the cut is no new text).
        const int32_t length = QginStringGetLength(buffer);
        if (part.caret > length)
            Store(input, &QginTextInputPart::caret, length);
    }
    SetField(input, &QginTextInputPart::maxSize, limit, QG_TXT_EVT_MAX_SIZE_CHANGED);
    return limit;
}

int32_t QginTextInputGetMaxSize(int32_t input)
{
    return Check(input) ? Get(input, &QginTextInputPart::maxSize) : -1;
}

void QginTextInputSetConstraints(int32_t input, int32_t constraints)
{
    if (Check(input))
        SetField(
            input, &QginTextInputPart::constraints, constraints, QG_TXT_EVT_CONSTRAINTS_CHANGED);
}

int32_t QginTextInputGetConstraints(int32_t input)
{
    return Check(input) ? Get(input, &QginTextInputPart::constraints) : 0;
}

int32_t QginTextInputSetInputModeText(int32_t input, const char16_t* characters, int32_t length)
{
    if (!Check(input))
        return -1;
    int32_t string;
    // An empty, non-null text is kept here as a string of its own, while null removes the text. On
    // failure the old string stays.
    if (!NewString(characters, length, false, &string))
        return -1;
    ReplaceString(input, &QginTextInputPart::inputModeText, string);
    QginComponentSendEvent(input, QG_TXT_EVT_INPUTMODE_TEXT_CHANGED, string);
    return 0;
}

int32_t QginTextInputGetInputModeText(int32_t input)
{
    return Check(input) ? Get(input, &QginTextInputPart::inputModeText) : kQginNone;
}

// Stores the index as given, with no event or repaint. An index beyond the end is corrected only
// by the next text event or by a cut in SetMaxSize.
void QginTextInputSetCaretPosition(int32_t input, int32_t index)
{
    if (Check(input))
        Store(input, &QginTextInputPart::caret, index);
}

int32_t QginTextInputGetCaretPosition(int32_t input)
{
    return Check(input) ? Get(input, &QginTextInputPart::caret) : 0;
}

void QginTextInputSetEditable(int32_t input, int32_t flag)
{
    SetFlag(input, &QginTextInputPart::editable, flag, QG_TXT_EVT_EDITABLED_CHANGED);
}

int32_t QginTextInputIsEditable(int32_t input)
{
    return Check(input) ? Get(input, &QginTextInputPart::editable) : 0;
}

void QginTextInputSetPassword(int32_t input, int32_t flag)
{
    SetFlag(input, &QginTextInputPart::password, flag, QG_TXT_EVT_PASSWORD_MODE_CHANGED);
}

int32_t QginTextInputIsPassword(int32_t input)
{
    return Check(input) ? Get(input, &QginTextInputPart::password) : 0;
}

void QginTextInputSetSensitive(int32_t input, int32_t flag)
{
    SetFlag(input, &QginTextInputPart::sensitive, flag, QG_TXT_EVT_SENSITIVE_MODE_CHANGED);
}

int32_t QginTextInputIsSensitive(int32_t input)
{
    return Check(input) ? Get(input, &QginTextInputPart::sensitive) : 0;
}

void QginTextInputSetPredictive(int32_t input, int32_t flag)
{
    SetFlag(input, &QginTextInputPart::predictive, flag, QG_TXT_EVT_PREDICTIVE_MODE_CHANGED);
}

int32_t QginTextInputIsPredictive(int32_t input)
{
    return Check(input) ? Get(input, &QginTextInputPart::predictive) : 0;
}

void QginTextInputSetCapitalMode(int32_t input, int32_t mode)
{
    if (!Check(input))
        return;
    if (mode < 0 || mode > 2) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    // The modes 0 to 2 pass the check above; setting the same mode again sends no event.
    SetField(input, &QginTextInputPart::capitalMode, mode, QG_TXT_EVT_CAPITAL_MODE_CHANGED);
}

int32_t QginTextInputGetCapitalMode(int32_t input)
{
    return Check(input) ? Get(input, &QginTextInputPart::capitalMode) : 0;
}

void QginTextInputSetAllowedLineBreak(int32_t input, int32_t flag)
{
    SetFlag(
        input, &QginTextInputPart::lineBreakAllowed, flag, QG_TXT_EVT_ALLOWED_LINEBREAK_CHANGED);
}

int32_t QginTextInputIsAllowedLineBreak(int32_t input)
{
    return Check(input) ? Get(input, &QginTextInputPart::lineBreakAllowed) : 0;
}

int32_t QginTextInputSetTitle(int32_t input, const char16_t* characters, int32_t length)
{
    if (!Check(input))
        return -1;
    int32_t string;
    // Unlike the input mode text, an empty title counts as none, so the getter then returns
    // kQginNone.
    if (!NewString(characters, length, true, &string))
        return -1;
    ReplaceString(input, &QginTextInputPart::title, string);
    QginComponentSendEvent(input, QG_TXT_EVT_TITLE_TEXT_CHANGED, string);
    return 0;
}

int32_t QginTextInputGetTitle(int32_t input)
{
    return Check(input) ? Get(input, &QginTextInputPart::title) : kQginNone;
}

// Goes to 1 just before a launch and back to 0 when the input's state falls to 2 or below.
int32_t QginTextInputIsInputMethodOpen(int32_t input)
{
    return Check(input) ? Get(input, &QginTextInputPart::inputMethodOpen) : 0;
}

int32_t QginTextInputVerifyString(
    int32_t input, const char16_t* characters, int32_t length, int32_t constraints)
{
    if (!Check(input))
        return 0;
    return QgurTextInputVerifyText(input, characters, length, constraints);
}

void QginReportPlatformError(int32_t code) { mvVm_platformError(code); }

void QginTextInputScreenGranted(const QginGUIEvent* record)
{
    const int32_t input = record->component;
    // A grant can arrive after the input has left its active state. HandOver has then cleared the
    // request mark, so the editor stays closed; a repeated grant with the editor open is ignored
    // too.
    if (!QginComponentIsScreenRequested(input) || Get(input, &QginTextInputPart::inputMethodOpen))
        return;
    Store(input, &QginTextInputPart::inputMethodOpen, 1);
    QgurTextInputLaunchInputMethod(input);
}
