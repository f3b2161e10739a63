// The port's handlers in the toolkit's class records: one forwarder per class passes each event
// number the port took to the port's handler in the port's record form; giving a number back
// restores the class's own entry.
#include "toolkit/QginPortLink.h"

#include "graphics/QgurToolkit.h"
#include "platform/vm/VmSections.h"
#include "toolkit/QginCommandMenu.h"
#include "toolkit/QginComponent.h"
#include "toolkit/QginDateField.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginScrollBar.h"
#include "toolkit/QginText.h"
#include "toolkit/QginTextBox.h"
#include "toolkit/QginTextInput.h"

namespace {

// These two bounds size the tables in PortHandlers. The port's class numbers are used directly as
// the first index, so a fourth class needs kClasses raised and a branch added in each function
// here that chooses by class.
constexpr int32_t kClasses = 3;
constexpr int32_t kNumbers = 48;

// A non-null com or key entry means the port holds that slot, and the matching saved entry then
// holds the toolkit handler to put back. A saved entry has no meaning while its slot is not taken.
struct PortHandlers {
    QgurComHandler com[kClasses][kNumbers];
    QginComEvtHandler saved[kClasses][kNumbers];
    QgurKeyHandler key[kClasses];
    QginKeyEvtHandler savedKey[kClasses];
};
// Kept in the VM's bss, so the reset before each VM start leaves no slot taken and no handler from
// the run before.
MIVREL_VM_BSS PortHandlers g_port;

QgurComEvent ToPort(const QginComEvent& e)
{
    return QgurComEvent { e.component, e.number, e.param1, e.param2, e.param3, e.param4 };
}

QginComEvent ToToolkit(const QgurComEvent& e)
{
    return QginComEvent { e.component, e.number, e.param1, e.param2, e.param3, e.param4 };
}

// Every class number other than the scroll bar's and the text box's ends at the date field, so
// callers must pass one of the three known classes.
int32_t DefaultCom(int32_t klass, QginComEvent* event)
{
    switch (klass) {
    case kQgurScrollBarClass:
        return QginScrollBarDefaultComEvtHandler(event);
    case kQgurTextBoxClass:
        return QginTextBoxDefaultComEvtHandler(event);
    default:
        return QginDateFieldDefaultComEvtHandler(event);
    }
}

// A toolkit handler receives only the event and nothing that tells its class, so the class is
// fixed as a template argument and each class gets a forwarder of its own.
template <int32_t Klass> int32_t ComForwarder(QginComEvent* event)
{
    // An event the port has not taken goes to the class default, so the number is checked before
    // it indexes the table.
    if (!event || event->number < 0 || event->number >= kNumbers
        || !g_port.com[Klass][event->number])
        return DefaultCom(Klass, event);
    // The port works on a local copy, so what it writes into the event does not reach the
    // toolkit's record; only the return value goes back.
    QgurComEvent port = ToPort(*event);
    return g_port.com[Klass][event->number](&port);
}

// Calls the port without testing the entry. That holds because SetKeyHandler installs this
// forwarder only along with a non-null handler, and puts the toolkit's handler back before it
// clears the entry.
template <int32_t Klass> int32_t KeyForwarder(QginKeyEvent* event)
{
    QgurKeyEvent port { event->component, event->type, event->keyIndex, event->character };
    return g_port.key[Klass](&port);
}

QginComEvtHandler SetClassCom(int32_t klass, int32_t number, QginComEvtHandler handler)
{
    switch (klass) {
    case kQgurScrollBarClass:
        return QginScrollBarSetComEvtHandler(number, handler);
    case kQgurTextBoxClass:
        return QginTextBoxSetComEvtHandler(number, handler);
    default:
        return QginDateFieldSetComEvtHandler(number, handler);
    }
}

QginComEvtHandler Forwarder(int32_t klass)
{
    return klass == kQgurScrollBarClass ? ComForwarder<kQgurScrollBarClass>
        : klass == kQgurTextBoxClass    ? ComForwarder<kQgurTextBoxClass>
                                        : ComForwarder<kQgurDateFieldClass>;
}

// Takes, replaces or gives back one event number. Taking installs the forwarder and saves the
// handler it displaced; null gives the number back.
void SetComHandler(int32_t klass, int32_t number, QgurComHandler handler)
{
    if (klass < 0 || klass >= kClasses || number < 0 || number >= kNumbers)
        return;
    // Only the change from free to taken may save. If the port sets A and then B for one number,
    // the second call just swaps the table entry; saving again would store the forwarder itself,
    // and a later null would restore that instead of the class's own handler.
    const bool taken = g_port.com[klass][number] != nullptr;
    if (handler && !taken)
        g_port.saved[klass][number] = SetClassCom(klass, number, Forwarder(klass));
    else if (!handler && taken)
        SetClassCom(klass, number, g_port.saved[klass][number]);
    g_port.com[klass][number] = handler;
}

void SetKeyHandler(int32_t klass, QgurKeyHandler handler)
{
    // The scroll bar has no key slot for the port, so a request for it is dropped without an
    // error.
    if (klass != kQgurTextBoxClass && klass != kQgurDateFieldClass)
        return;
    const bool taken = g_port.key[klass] != nullptr;
    auto set
        = klass == kQgurTextBoxClass ? QginTextBoxSetKeyEvtHandler : QginDateFieldSetKeyEvtHandler;
    if (handler && !taken)
        g_port.savedKey[klass]
            = set(klass == kQgurTextBoxClass ? KeyForwarder<kQgurTextBoxClass>
                                             : KeyForwarder<kQgurDateFieldClass>);
    else if (!handler && taken)
        set(g_port.savedKey[klass]);
    g_port.key[klass] = handler;
}

// Lets a port handler pass an event on to the toolkit's default behaviour. It calls the default
// directly and not the class table, where it would meet the forwarder and come back to the port.
int32_t PortDefaultCom(int32_t klass, QgurComEvent* event)
{
    QginComEvent toolkit = ToToolkit(*event);
    return DefaultCom(klass, &toolkit);
}

int32_t PortDefaultKey(int32_t klass, QgurKeyEvent* event)
{
    QginKeyEvent toolkit { event->component, event->type, event->keyIndex, event->character };
    return klass == kQgurTextBoxClass ? QginTextBoxDefaultKeyEvtHandler(&toolkit)
                                      : QginDateFieldDefaultKeyEvtHandler(&toolkit);
}

// The event is posted under the port's own response number, so its answer arrives at
// QginPortEventDone, which tells the port that one of its events is finished.
int32_t PostGuiEvent(const QgurGuiEvent* e)
{
    const QginGUIEvent event { e->first, e->component, e->id, e->param1, e->param2, e->param3,
        e->param4 };
    return QginGUIEventPostEvent(kQginResponsePortDone, &event);
}

int32_t SetTextBoxProperty(int32_t property, int32_t value)
{
    return QginTextBoxSetProperty(property, value, 0);
}

// One reader for all the values the port asks for. The caller must match the value to the kind of
// component, since the number picks the getter and the kind is not looked at here; an unlisted
// value gives -1.
int32_t Get(int32_t c, QgurValue what)
{
    switch (what) {
    case kQgurType:
        return QginComponentGetType(c);
    case kQgurAppType:
        return QginComponentGetAppType(c);
    case kQgurX:
        return QginComponentGetX(c);
    case kQgurY:
        return QginComponentGetY(c);
    case kQgurWidth:
        return QginComponentGetWidth(c);
    case kQgurHeight:
        return QginComponentGetHeight(c);
    case kQgurFont:
        return QginComponentGetFont(c);
    case kQgurState:
        return QginComponentGetState(c);
    case kQgurFocusPolicy:
        return QginComponentGetFocusPolicy(c);
    case kQgurParent:
        return QginComponentGetParent(c);
    case kQgurNativePeer:
        return QginComponentGetNativePeer(c);
    case kQgurPreferredHeight:
        return QginComponentGetPreferredHeight(c);
    case kQgurScrollValue:
        return QginScrollBarGetValue(c);
    case kQgurMaxSize:
        return QginTextInputGetMaxSize(c);
    case kQgurConstraints:
        return QginTextInputGetConstraints(c);
    case kQgurPassword:
        return QginTextInputIsPassword(c);
    case kQgurEditable:
        return QginTextInputIsEditable(c);
    case kQgurCapitalMode:
        return QginTextInputGetCapitalMode(c);
    case kQgurTextObject:
        return QginTextInputGetText(c);
    case kQgurDateValid:
        return QginDateFieldIsValid(c);
    case kQgurYear:
        return QginDateFieldGetYear(c);
    case kQgurMonth:
        return QginDateFieldGetMonth(c);
    case kQgurDay:
        return QginDateFieldGetDay(c);
    case kQgurHour:
        return QginDateFieldGetHour(c);
    case kQgurMinute:
        return QginDateFieldGetMinute(c);
    case kQgurDateFocus:
        return QginDateFieldGetFocus(c);
    }
    return -1;
}

// Copies the characters while the string is locked, so the result stays valid after the unlock. No
// string, no characters or a length of 0 all give an empty text.
std::u16string StringText(int32_t string)
{
    if (string == kQginNone)
        return {};
    const int32_t length = QginStringGetLength(string);
    const char16_t* chars = QginStringLockChars(string);
    std::u16string text = chars && length > 0 ? std::u16string(chars, std::size_t(length)) : u"";
    QginStringUnlockChars(string);
    return text;
}

std::u16string Text(int32_t input) { return StringText(QginTextInputGetText(input)); }
std::u16string InputModeText(int32_t input)
{
    return StringText(QginTextInputGetInputModeText(input));
}

void ReplaceText(int32_t input, const char16_t* characters, int32_t length)
{
    QginTextInputReplaceText(input, characters, length);
}

} // namespace

void QginPortEventDone(const QginGUIEvent*) { QgurOnGuiEventDone(); }

void QginRegisterPortLink()
{
    // The entries are matched by position, so their order must follow the fields of
    // QgurToolkitLink.
    QgurSetToolkitLink(QgurToolkitLink { SetComHandler, SetKeyHandler, PortDefaultCom,
        PortDefaultKey, PostGuiEvent, SetTextBoxProperty, QginCommandMenuSetTextProperty, Get,
        QginComponentSetNativePeer, QginComponentStoreState, QginScrollBarStoreValue, Text,
        InputModeText, ReplaceText, QginTextInputSetCaretPosition, QginReportPlatformError,
        QginDateFieldSetEditing, QginDateFieldSetTimeR2, QginStringBufferSetChars });
}
