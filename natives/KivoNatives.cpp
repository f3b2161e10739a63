/*
 * Binds the Kivo widget classes to the toolkit's C-style functions. A Java component holds its
 * toolkit component as an int handle in one field; the natives pop their arguments last first,
 * then `this`, read the handle from it and call the toolkit. Plain calls are generated by
 * templates from the function's own signature, while those with strings, events or several toolkit
 * calls are written out. Initialize must run first, since it starts the toolkit, installs the
 * event sink and caches the field index that HandleOf reads. When the VM stops, the callback
 * registered there shuts the toolkit down.
 */
#include "natives/KivoNatives.h"

#include "graphics/GUIToolKitPortTable.h"
#include "graphics/Qgur.h"
#include "graphics/VirtualScreen.h"
#include "natives/GuiEventNatives.h"
#include "natives/mvNative.h"
#include "platform/vm/VmSections.h"
#include "toolkit/Qgin.h"
#include "toolkit/QginAlert.h"
#include "toolkit/QginButton.h"
#include "toolkit/QginChoiceGroup.h"
#include "toolkit/QginCommandMenu.h"
#include "toolkit/QginComponent.h"
#include "toolkit/QginConfirm.h"
#include "toolkit/QginDateField.h"
#include "toolkit/QginGauge.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginImplicitList.h"
#include "toolkit/QginLabel.h"
#include "toolkit/QginList.h"
#include "toolkit/QginListBox.h"
#include "toolkit/QginPopUpList.h"
#include "toolkit/QginScrollBar.h"
#include "toolkit/QginText.h"
#include "toolkit/QginTextBox.h"
#include "toolkit/QginTextInput.h"
#include "toolkit/QginTicker.h"
#include "vmservices/mvVmCallback.h"

#include <array>
#include <tuple>
#include <utility>

// The index of KivoComponent.kivoHandle, looked up once per run.
MIVREL_VM_BSS std::int32_t g_kivoHandleField;

namespace {

using platform::vm::NativeBinding;

// Gives -1 for a null object, the same value the toolkit uses for no component. It needs the field
// index cached by Initialize. The handle is not checked here; whatever the field holds goes to the
// toolkit.
std::int32_t HandleOf(JavaRef component)
{
    return component ? mvNativeMethod_getIntField(g_kivoHandleField, component) : -1;
}

// Pops the Java arguments of F after the handle (last first) into their Java order.
template <typename... A> std::tuple<A...> PopArguments()
{
    // One word for each Java argument. Only int-sized values can come this way; a String or other
    // object needs vmNativePopObject and so a body of its own.
    std::array<std::int32_t, sizeof...(A)> words {};
    // Filled from the back, because the last Java argument is on top. For setLocation(3, 7) the
    // first pop gives 7 for words[1], the second gives 3 for words[0], and the tuple is (3, 7).
    // With no arguments the loop does not run.
    for (std::size_t i = sizeof...(A); i > 0; --i)
        words[i - 1] = vmNativePopInt();
    return [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        // Each word is converted to the type of the toolkit function's parameter, which is how
        // booleans and bytes that travel as ints get their own type back.
        return std::tuple<A...>(static_cast<A>(words[I])...);
    }
    (std::index_sequence_for<A...> {});
}

// Widens whatever the toolkit returns to the int the VM takes: a true becomes 1, and a small
// signed value keeps its sign.
template <typename R> void ReturnResult(R result)
{
    if constexpr (!std::is_void_v<R>)
        vmNativeReturnInt(static_cast<std::int32_t>(result));
}

// Direct, getter and setter bodies: the handle of `this` followed by the Java arguments.
template <auto F> struct OnThis;
// Matches a toolkit function whose first parameter is the 32-bit handle; A collects the remaining
// parameters, so their number decides how many words are popped. It must agree with the binding's
// descriptor, or `this` would be taken from the wrong place. A getter has an empty A and pops
// nothing but `this`.
template <typename R, typename... A, R (*F)(std::int32_t, A...)> struct OnThis<F> {
    static void Call()
    {
        // Must stay ahead of the next line: `this` was pushed first and lies below the arguments.
        auto arguments = PopArguments<A...>();
        const std::int32_t handle = HandleOf(vmNativePopObject());
        if constexpr (std::is_void_v<R>)
            std::apply([&](A... a) { F(handle, a...); }, arguments);
        else
            ReturnResult(std::apply([&](A... a) { return F(handle, a...); }, arguments));
    }
};

// Static bodies: the Java arguments only.
template <auto F> struct Static;
// Here A is the whole parameter list and no object is popped, so it suits only methods that are
// static in Java. Used for an instance method it would leave `this` unread, and a handle parameter
// would be filled from a Java argument.
template <typename R, typename... A, R (*F)(A...)> struct Static<F> {
    static void Call()
    {
        auto arguments = PopArguments<A...>();
        if constexpr (std::is_void_v<R>)
            std::apply(F, arguments);
        else
            ReturnResult(std::apply(F, arguments));
    }
};

// int nativeCreate (int application type), static.
template <std::int32_t (*F)(std::int32_t)> void Create()
{
    const std::int32_t appType = vmNativePopInt();
    const std::int32_t handle = F(appType);
    // The toolkit's -1 never reaches Java as a return value; a failed creation shows up there as
    // OutOfMemoryError instead.
    if (handle == -1) {
        mvNative_throwOutOfMemory();
        return;
    }
    vmNativeReturnInt(handle);
}

// void nativeDelete (int handle), static.
template <void (*F)(std::int32_t)> void Delete() { F(vmNativePopInt()); }

// void finalize (): the handle, when there is one; the field keeps its value.
template <void (*F)(std::int32_t)> void Finalize()
{
    // Unlike Delete, which is given the handle itself, this reads it from the object. An object
    // whose field holds -1 has no toolkit component, and the toolkit is then not called.
    const std::int32_t handle = HandleOf(vmNativePopObject());
    if (handle != -1)
        F(handle);
}

// The characters of a String pinned for a toolkit call; none for null.
class PinnedText {
public:
    // m_string is set only when the lock succeeded. It stays 0 for null and for a refused lock,
    // and both then read as the empty text of length 0.
    explicit PinnedText(JavaRef string)
        : m_string(string && mvMemory_objectLock(string) == 0 ? string : 0)
    {
    }
    // Releases exactly the pin the constructor took, on every way out of the enclosing block, also
    // after an exception has been made pending.
    ~PinnedText()
    {
        if (m_string)
            mvMemory_objectUnlock(m_string);
    }
    // A copy would hold the same string and unlock it a second time.
    PinnedText(const PinnedText&) = delete;
    PinnedText& operator=(const PinnedText&) = delete;
    // The pointer is good only while this object lives, so the PinnedText has to be a named local
    // that spans the toolkit call.
    const char16_t* Chars() const
    {
        return m_string ? mvNativeMethod_getStringChars(m_string) : u"";
    }
    // Counted in 16-bit characters, as Java does; it goes with Chars because the text is passed by
    // length, not by terminator.
    std::int32_t Length() const { return m_string ? mvNativeMethod_getStringLength(m_string) : 0; }

private:
    // 0 when nothing is pinned.
    JavaRef m_string;
};

// Text setter (String): null gives the empty text; a negative answer is OutOfMemoryError.
template <std::int32_t (*F)(std::int32_t, const char16_t*, std::int32_t)> void Text()
{
    const JavaRef string = vmNativePopObject();
    const std::int32_t handle = HandleOf(vmNativePopObject());
    // Declared after both pops, and kept until the end of the function so that the characters stay
    // in place while the toolkit reads them. A null String is not an error here: setText(null)
    // clears the text.
    const PinnedText text(string);
    if (F(handle, text.Chars(), text.Length()) < 0)
        mvNative_throwOutOfMemory();
}

// ---- KivoComponent --------------------------------------------------------------------------

// boolean (), static
void Initialize()
{
    // The toolkit comes up first, as the steps after it rely on it. A negative answer gives Java
    // false with nothing to undo.
    if (QginInitialize(0, nullptr, QmGetGUIToolKitPortTable()) < 0) {
        vmNativeReturnInt(0);
        return;
    }
    // From here on the toolkit's events go to the sink that queues them for Java.
    QginGUIEventSetHandler(mvGuiToolkit_postGUIEvent);
    // Static, so that its address is still good after this native has returned. Of the four slots
    // only the last is used, for the VM's stop.
    static constexpr MvVmCallback kCallback
        = { nullptr, nullptr, nullptr, mvGuiToolkit_onVmStopped };
    // Without the callback nobody would shut the toolkit down at the end of the run, so a refused
    // registration undoes the start and reports false.
    if (mvVmCallback_registerFunction(&kCallback) == 0) {
        QginFinalize();
        vmNativeReturnInt(0);
        return;
    }
    static constexpr mvNativeField kFields[] = { { "kivoHandle", "I", &g_kivoHandleField } };
    // The last step's result is what Java gets; the handle-based natives depend on the index it
    // stores.
    vmNativeReturnInt(mvNative_cacheFields("com/mivrel/kivo/KivoComponent", kFields, false));
}

// boolean (), static
void UIGraphicsInit()
{
    // Java sees either true or an exception, never false.
    if (QginUIGraphicsInit() != 0) {
        mvNative_throwOutOfMemory();
        return;
    }
    vmNativeReturnInt(1);
}

// int (int type, int key, char character)
void ProcessKeyEvent()
{
    // The char arrives as an int word and is cut back to 16 bits.
    const auto character = static_cast<char16_t>(vmNativePopInt());
    const std::int32_t key = vmNativePopInt();
    const std::int32_t type = vmNativePopInt();
    // The three arguments are already off the stack, so the pop inside the braces finds `this`.
    // The event lives on this function's stack, and the toolkit gets its address for the length of
    // the call.
    QginKeyEvent event { HandleOf(vmNativePopObject()), type, key, character };
    vmNativeReturnInt(QginComponentProcessKeyEvent(&event));
}

// int (int type, int value, int x, int y)
void ProcessPointerEvent()
{
    // Popped as y, x, value, type, the reverse of the Java order; the event is then put together
    // as handle, type, value, x, y.
    const std::int32_t y = vmNativePopInt();
    const std::int32_t x = vmNativePopInt();
    const std::int32_t value = vmNativePopInt();
    const std::int32_t type = vmNativePopInt();
    QginPointerEvent event { HandleOf(vmNativePopObject()), type, value, x, y };
    vmNativeReturnInt(QginComponentProcessPointerEvent(&event));
}

// ---- KivoTextInput --------------------------------------------------------------------------

// void (String, int position): null does nothing.
void InsertText()
{
    const std::int32_t position = vmNativePopInt();
    const JavaRef string = vmNativePopObject();
    // All three values are taken off before the null test, so the early return leaves no argument
    // behind. Null means no change here, whereas in the Text setters it stands for the empty text.
    const std::int32_t handle = HandleOf(vmNativePopObject());
    if (!string)
        return;
    const PinnedText text(string);
    // A negative answer throws OutOfMemoryError; the pin is released when the function ends, after
    // the throw has been noted.
    if (QginTextInputInsertText(handle, text.Chars(), text.Length(), position) < 0)
        mvNative_throwOutOfMemory();
}

// String ()
void GetText()
{
    // What comes back is a handle to a toolkit string, not characters; -1 means there is none, and
    // Java then gets null rather than an empty String.
    const std::int32_t text = QginTextInputGetText(HandleOf(vmNativePopObject()));
    if (text == -1) {
        vmNativeReturnInt(0);
        return;
    }
    // The characters may be read only between lock and unlock, so the Java string is made inside
    // that span. A refused lock gives null and leads to the same exception as a failed string
    // creation.
    const char16_t* chars = QginStringLockChars(text);
    const JavaRef result = chars ? mvNativeMethod_newString(chars, QginStringGetLength(text)) : 0;
    // Done before the result is tested, so that the lock is given back also when the Java string
    // could not be made; a refused lock is not unlocked.
    if (chars)
        QginStringUnlockChars(text);
    if (!result) {
        mvNative_throwOutOfMemory();
        return;
    }
    vmNativeReturnInt(result);
}

// int ()
void GetTextLength()
{
    const std::int32_t text = QginTextInputGetText(HandleOf(vmNativePopObject()));
    // No text and an empty text both count as 0 here, although GetText tells them apart as null
    // and a String.
    vmNativeReturnInt(text == -1 ? 0 : QginStringGetLength(text));
}

// boolean (String, int constraints), static: true for null; the port's check of no component.
void VerifyString()
{
    const std::int32_t constraints = vmNativePopInt();
    const JavaRef string = vmNativePopObject();
    if (!string) {
        vmNativeReturnInt(1);
        return;
    }
    // This check goes straight to the port without a component, so it can be used before any text
    // input exists. The answer is folded to 1 or 0 for Java's boolean.
    const PinnedText text(string);
    vmNativeReturnInt(
        QgurTextInputVerifyText(-1, text.Chars(), text.Length(), constraints) ? 1 : 0);
}

// ---- KivoConfirm ----------------------------------------------------------------------------

std::int32_t SetModes(std::int32_t dialog, std::int32_t modes)
{
    // Shared by setInteractionModes, which turns a negative answer into an exception, and by
    // setTextChoices, which uses it to set the modes aside and put them back.
    return QginConfirmSetInteractionModes(dialog, modes);
}

// void (int modes): a negative answer is OutOfMemoryError.
void SetInteractionModes()
{
    // Taken off in a statement of its own, ahead of `this`, which lies below it.
    const std::int32_t modes = vmNativePopInt();
    if (SetModes(HandleOf(vmNativePopObject()), modes) < 0)
        mvNative_throwOutOfMemory();
}

// void (boolean keepModes, String c1, ..., String c6)
void SetTextChoices()
{
    // Filled from index 5 down, since c6 is on top: choices[0] ends up as c1 and choices[5] as c6.
    // The boolean and then `this` come after the strings.
    JavaRef choices[6];
    for (int i = 5; i >= 0; --i)
        choices[i] = vmNativePopObject();
    const bool keepModes = vmNativePopInt() != 0;
    const std::int32_t dialog = HandleOf(vmNativePopObject());
    // All six are tested before the dialog is touched, so a null among them leaves its texts and
    // modes as they were.
    for (JavaRef choice : choices) {
        if (!choice) {
            mvNative_throwNullPointer();
            return;
        }
    }
    // Both values are read before the modes are changed below. Without keepModes the zeros are
    // mere fillers and are not written to the dialog.
    const std::int32_t initial = keepModes ? QginConfirmGetInitialInteractionMode(dialog) : 0;
    const std::int32_t modes = keepModes ? QginConfirmGetInteractionModes(dialog) : 0;
    // The modes are replaced by -1 while the texts are set, and the saved ones are put back after
    // the loop.
    if (keepModes)
        SetModes(dialog, -1);
    using Setter = std::int32_t (*)(std::int32_t, const char16_t*, std::int32_t);
    // Entry i belongs to choices[i], so the two arrays must keep the same order.
    static constexpr Setter kSetters[6]
        = { QginConfirmSetTextChoice1, QginConfirmSetTextChoice2, QginConfirmSetTextChoice3,
              QginConfirmSetTextChoice4, QginConfirmSetTextChoice5, QginConfirmSetTextChoice6 };
    bool failed = false;
    // Goes from the sixth choice to the first and stops at the first refusal. If the fourth text
    // fails, the sixth and fifth are already set, while the third, second and first keep their old
    // texts. Each string is pinned just for its own setter call.
    for (int i = 5; i >= 0 && !failed; --i) {
        const PinnedText text(choices[i]);
        failed = kSetters[i](dialog, text.Chars(), text.Length()) < 0;
    }
    // Runs also after a failed text, so that the caller gets its modes back together with the
    // exception. The modes are restored first and the initial mode after them, so the choice of
    // the initial mode is made with the real set in place.
    if (keepModes) {
        SetModes(dialog, modes);
        QginConfirmSetInitialInteractionMode(dialog, initial);
    }
    // Thrown last, when the dialog has been put back in order.
    if (failed)
        mvNative_throwOutOfMemory();
}

// void (String a, String b)
void SetTextExclusiveChoices()
{
    // The second string is on top, so b comes off before a.
    const JavaRef b = vmNativePopObject();
    const JavaRef a = vmNativePopObject();
    const std::int32_t dialog = HandleOf(vmNativePopObject());
    if (!a || !b) {
        mvNative_throwNullPointer();
        return;
    }
    // Both strings stay pinned together because one toolkit call reads them both; the pins go in
    // reverse order, b and then a, at the end of the function.
    const PinnedText textA(a);
    const PinnedText textB(b);
    if (QginConfirmSetTextExclusiveChoices(
            dialog, textA.Chars(), textA.Length(), textB.Chars(), textB.Length())
        < 0)
        mvNative_throwOutOfMemory();
}

// void (int context, int component), static: straight onto the real screen.
void PaintToRealScreen()
{
    const std::int32_t component = vmNativePopInt();
    const std::int32_t context = vmNativePopInt();
    // The screen lock is held from here to the unlock at the end, so position, clip and painting
    // belong to one locked stretch. A return added in between would have to unlock first.
    QmVideoLock();
    // The clip is the component's own rectangle: at position (10, 20) with size 100 by 30 it
    // becomes {10, 20, 100, 30}. Component and context are raw handles from Java here, not read
    // from an object.
    const QmRect bounds { QginComponentGetX(component), QginComponentGetY(component),
        QginComponentGetWidth(component), QginComponentGetHeight(component) };
    // Set ahead of the paint, so that what the component draws is held to its own area.
    QmGetGUIToolKitPortTable()->setClip(context, &bounds);
    QginComponentPaint(component, context);
    QmVideoUnlock(1);
}

// ---- KivoList and KivoAlert -----------------------------------------------------------------

// void (int index): a negative answer is OutOfMemoryError.
void ListInsertItem()
{
    // The index is popped first on purpose: left inside the call it could be evaluated after
    // `this`, as C++ does not fix the order of arguments.
    const std::int32_t index = vmNativePopInt();
    if (QginListInsertItem(HandleOf(vmNativePopObject()), index) < 0)
        mvNative_throwOutOfMemory();
}

// void (int index, String)
void ListSetText()
{
    // Order of the pops is string, index, list. A null string sets the item's text to empty, as in
    // the Text setters.
    const JavaRef string = vmNativePopObject();
    const std::int32_t index = vmNativePopInt();
    const std::int32_t list = HandleOf(vmNativePopObject());
    const PinnedText text(string);
    if (QginListSetText(list, index, text.Chars(), text.Length()) < 0)
        mvNative_throwOutOfMemory();
}

// void (int type): a negative answer is OutOfMemoryError.
void AlertSetType()
{
    // Has its own body rather than OnThis because Java's method returns nothing, so a refusal can
    // be reported only by an exception.
    const std::int32_t type = vmNativePopInt();
    if (QginAlertSetAlertType(HandleOf(vmNativePopObject()), type) < 0)
        mvNative_throwOutOfMemory();
}

// void (KivoTicker) and void (KivoGauge): the part's handle, -1 for null.
template <void (*F)(std::int32_t, std::int32_t)> void AlertSetPart()
{
    // Both values are objects, so a swapped order would not be noticed by type: the part lies on
    // top and `this` below it. Separate statements fix that order.
    const std::int32_t part = HandleOf(vmNativePopObject());
    F(HandleOf(vmNativePopObject()), part);
}

// A literal, joined with the class name at compile time: KIVO "KivoTitle" is
// com/mivrel/kivo/KivoTitle.
#define KIVO "com/mivrel/kivo/"
// The three rows that create and remove a toolkit component for one Java class. The same remove
// function serves nativeDelete, which is given a handle, and finalize, which reads it from the
// object. The class name must be a string literal, and the comma after the last row is written
// where the macro is used.
#define PEER(cls, create, remove)                                                                  \
    { KIVO cls, "nativeCreate", "(I)I", Create<create> },                                          \
        { KIVO cls, "nativeDelete", "(I)V", Delete<remove> },                                      \
    {                                                                                              \
        KIVO cls, "finalize", "()V", Finalize<remove>                                              \
    }

// Class, method name and descriptor have to agree with the Java declaration, odd spellings
// included, and the descriptor with what the body pops. OnThis is for instance methods with
// int-sized arguments, Static for static ones, and the rest have their own bodies. KivoComponent,
// KivoTextInput, KivoListBox and KivoList have no PEER rows: they carry methods that work on
// handles created for other classes, such as KivoTextBox or KivoPopUpList.
constexpr NativeBinding kBindings[] = {
    { KIVO "KivoComponent", "nativeInitialize", "()Z", Initialize },
    { KIVO "KivoComponent", "nativeUIGraphicsInit", "()Z", UIGraphicsInit },
    { KIVO "KivoComponent", "getPrefGlobalColor", "(I)I", Static<QginGetPrefGlobalColor>::Call },
    { KIVO "KivoComponent", "getGraphics", "()I", Static<QginGetGraphics>::Call },
    { KIVO "KivoComponent", "relayoutAll", "()V", Static<QginComponentRelayoutAll>::Call },
    { KIVO "KivoComponent", "setGrobalLanguageDirection", "(I)V",
        Static<QginSetGlobalLanguageDirection>::Call },
    { KIVO "KivoComponent", "setLocation", "(II)V", OnThis<QginComponentSetLocation>::Call },
    { KIVO "KivoComponent", "setSize", "(II)V", OnThis<QginComponentSetSize>::Call },
    { KIVO "KivoComponent", "getPreferredWidthWithRespectToHeight", "(I)I",
        OnThis<QginComponentGetPreferredWidthWithRespectToHeight>::Call },
    { KIVO "KivoComponent", "getPreferredHeightWithRespectToWidth", "(I)I",
        OnThis<QginComponentGetPreferredHeightWithRespectToWidth>::Call },
    { KIVO "KivoComponent", "setFont", "(I)V", OnThis<QginComponentSetFont>::Call },
    { KIVO "KivoComponent", "show", "(I)V", OnThis<QginComponentShow>::Call },
    { KIVO "KivoComponent", "paint", "(I)V", OnThis<QginComponentPaint>::Call },
    { KIVO "KivoComponent", "hide", "()V", OnThis<QginComponentHide>::Call },
    { KIVO "KivoComponent", "getType", "()I", OnThis<QginComponentGetType>::Call },
    { KIVO "KivoComponent", "setFocusPolicy", "(I)V", OnThis<QginComponentSetFocusPolicy>::Call },
    { KIVO "KivoComponent", "getFocusPolicy", "()I", OnThis<QginComponentGetFocusPolicy>::Call },
    { KIVO "KivoComponent", "setState", "(I)V", OnThis<QginComponentSetState>::Call },
    { KIVO "KivoComponent", "getState", "()I", OnThis<QginComponentGetState>::Call },
    { KIVO "KivoComponent", "setAlignmentX", "(I)V", OnThis<QginComponentSetAlignmentX>::Call },
    { KIVO "KivoComponent", "getX", "()I", OnThis<QginComponentGetX>::Call },
    { KIVO "KivoComponent", "getY", "()I", OnThis<QginComponentGetY>::Call },
    { KIVO "KivoComponent", "getWidth", "()I", OnThis<QginComponentGetWidth>::Call },
    { KIVO "KivoComponent", "getHeight", "()I", OnThis<QginComponentGetHeight>::Call },
    { KIVO "KivoComponent", "getPreferredWidth", "()I",
        OnThis<QginComponentGetPreferredWidth>::Call },
    { KIVO "KivoComponent", "getPreferredHeight", "()I",
        OnThis<QginComponentGetPreferredHeight>::Call },
    { KIVO "KivoComponent", "getMinimumWidth", "()I", OnThis<QginComponentGetMinimumWidth>::Call },
    { KIVO "KivoComponent", "getMinimumHeight", "()I",
        OnThis<QginComponentGetMinimumHeight>::Call },
    { KIVO "KivoComponent", "getInsetTop", "()I", OnThis<QginComponentGetInsetTop>::Call },
    { KIVO "KivoComponent", "getInsetLeft", "()I", OnThis<QginComponentGetInsetLeft>::Call },
    { KIVO "KivoComponent", "getInsetRight", "()I", OnThis<QginComponentGetInsetRight>::Call },
    { KIVO "KivoComponent", "getInsetBottom", "()I", OnThis<QginComponentGetInsetBottom>::Call },
    { KIVO "KivoComponent", "setTruncateMode", "(Z)V", OnThis<QginComponentSetTruncateMode>::Call },
    { KIVO "KivoComponent", "processKeyEvent", "(IIC)I", ProcessKeyEvent },
    { KIVO "KivoComponent", "processPointerEvent", "(IIII)I", ProcessPointerEvent },

    PEER("KivoTitle", QginTitleCreate, QginTitleDelete),
    { KIVO "KivoTitle", "setText", "(Ljava/lang/String;)V", Text<QginTitleSetText> },
    PEER("KivoLabel", QginLabelCreate, QginLabelDelete),
    { KIVO "KivoLabel", "setText", "(Ljava/lang/String;)V", Text<QginLabelSetText> },
    PEER("KivoButton", QginButtonCreate, QginButtonDelete),
    { KIVO "KivoButton", "setText", "(Ljava/lang/String;)V", Text<QginButtonSetText> },
    { KIVO "KivoButton", "setImage", "(I)V", OnThis<QginButtonSetImage>::Call },
    { KIVO "KivoButton", "setOffScreen", "(I)V", OnThis<QginButtonSetOffScreen>::Call },
    { KIVO "KivoButton", "isPressed", "()Z", OnThis<QginButtonIsPressed>::Call },
    { KIVO "KivoButton", "setPressed", "(Z)V", OnThis<QginButtonSetPressed>::Call },

    PEER("KivoTextBox", QginTextBoxCreate, QginTextBoxDelete),
    { KIVO "KivoTextInput", "setText", "(Ljava/lang/String;)V", Text<QginTextInputSetText> },
    { KIVO "KivoTextInput", "setInputModeText", "(Ljava/lang/String;)V",
        Text<QginTextInputSetInputModeText> },
    { KIVO "KivoTextInput", "setTitle", "(Ljava/lang/String;)V", Text<QginTextInputSetTitle> },
    { KIVO "KivoTextInput", "insertText", "(Ljava/lang/String;I)V", InsertText },
    { KIVO "KivoTextInput", "deleteText", "(II)V", OnThis<QginTextInputDeleteText>::Call },
    { KIVO "KivoTextInput", "setMaxSize", "(I)I", OnThis<QginTextInputSetMaxSize>::Call },
    { KIVO "KivoTextInput", "setCaretPosition", "(I)V",
        OnThis<QginTextInputSetCaretPosition>::Call },
    { KIVO "KivoTextInput", "getText", "()Ljava/lang/String;", GetText },
    { KIVO "KivoTextInput", "getTextLength", "()I", GetTextLength },
    { KIVO "KivoTextInput", "getMaxSize", "()I", OnThis<QginTextInputGetMaxSize>::Call },
    { KIVO "KivoTextInput", "getCaretPosition", "()I",
        OnThis<QginTextInputGetCaretPosition>::Call },
    { KIVO "KivoTextInput", "getConstraints", "()I", OnThis<QginTextInputGetConstraints>::Call },
    { KIVO "KivoTextInput", "isPassword", "()Z", OnThis<QginTextInputIsPassword>::Call },
    { KIVO "KivoTextInput", "isPredictive", "()Z", OnThis<QginTextInputIsPredictive>::Call },
    { KIVO "KivoTextInput", "isSensitive", "()Z", OnThis<QginTextInputIsSensitive>::Call },
    { KIVO "KivoTextInput", "isEditable", "()Z", OnThis<QginTextInputIsEditable>::Call },
    { KIVO "KivoTextInput", "getCapitalMode", "()I", OnThis<QginTextInputGetCapitalMode>::Call },
    { KIVO "KivoTextInput", "isAllowedLineBreak", "()Z",
        OnThis<QginTextInputIsAllowedLineBreak>::Call },
    { KIVO "KivoTextInput", "setConstraints", "(I)V", OnThis<QginTextInputSetConstraints>::Call },
    { KIVO "KivoTextInput", "setPassword", "(Z)V", OnThis<QginTextInputSetPassword>::Call },
    { KIVO "KivoTextInput", "setPredictive", "(Z)V", OnThis<QginTextInputSetPredictive>::Call },
    { KIVO "KivoTextInput", "setSensitive", "(Z)V", OnThis<QginTextInputSetSensitive>::Call },
    { KIVO "KivoTextInput", "setEditable", "(Z)V", OnThis<QginTextInputSetEditable>::Call },
    { KIVO "KivoTextInput", "setCapitalMode", "(I)V", OnThis<QginTextInputSetCapitalMode>::Call },
    { KIVO "KivoTextInput", "setAllowedLineBreak", "(Z)V",
        OnThis<QginTextInputSetAllowedLineBreak>::Call },
    { KIVO "KivoTextInput", "verifyString", "(Ljava/lang/String;I)Z", VerifyString },

    PEER("KivoScrollBar", QginScrollBarCreate, QginScrollBarDelete),
    { KIVO "KivoScrollBar", "setPageSize", "(I)V", OnThis<QginScrollBarSetPageSize>::Call },
    { KIVO "KivoScrollBar", "setMaxValue", "(I)V", OnThis<QginScrollBarSetMaxValue>::Call },
    { KIVO "KivoScrollBar", "setValue", "(I)V", OnThis<QginScrollBarSetValue>::Call },
    { KIVO "KivoScrollBar", "getPageSize", "()I", OnThis<QginScrollBarGetPageSize>::Call },
    { KIVO "KivoScrollBar", "getMaxValue", "()I", OnThis<QginScrollBarGetMaxValue>::Call },
    { KIVO "KivoScrollBar", "getValue", "()I", OnThis<QginScrollBarGetValue>::Call },

    PEER("KivoDateField", QginDateFieldCreate, QginDateFieldDelete),
    { KIVO "KivoDateField", "setInputMode", "(I)V", OnThis<QginDateFieldSetInputMode>::Call },
    { KIVO "KivoDateField", "getInputMode", "()I", OnThis<QginDateFieldGetInputMode>::Call },
    { KIVO "KivoDateField", "isValid", "()Z", OnThis<QginDateFieldIsValid>::Call },
    { KIVO "KivoDateField", "getYear", "()I", OnThis<QginDateFieldGetYear>::Call },
    { KIVO "KivoDateField", "invalidate", "()V", OnThis<QginDateFieldInvalidate>::Call },
    { KIVO "KivoDateField", "setTime", "(IBBBB)V", OnThis<QginDateFieldSetTime>::Call },
    { KIVO "KivoDateField", "getMonth", "()B", OnThis<QginDateFieldGetMonth>::Call },
    { KIVO "KivoDateField", "getDay", "()B", OnThis<QginDateFieldGetDay>::Call },
    { KIVO "KivoDateField", "getHour", "()B", OnThis<QginDateFieldGetHour>::Call },
    { KIVO "KivoDateField", "getMinute", "()B", OnThis<QginDateFieldGetMinute>::Call },
    { KIVO "KivoDateField", "setTitle", "(Ljava/lang/String;)V", Text<QginDateFieldSetTitle> },

    PEER("KivoConfirm", QginConfirmCreate, QginConfirmDelete),
    { KIVO "KivoConfirm", "setMessage", "(Ljava/lang/String;)V", Text<QginConfirmSetMessage> },
    { KIVO "KivoConfirm", "setTextOk", "(Ljava/lang/String;)V", Text<QginConfirmSetTextOk> },
    { KIVO "KivoConfirm", "setTextCancel", "(Ljava/lang/String;)V",
        Text<QginConfirmSetTextCancel> },
    { KIVO "KivoConfirm", "setTitle", "(Ljava/lang/String;)V", Text<QginConfirmSetTitle> },
    { KIVO "KivoConfirm", "setPermissionIndex", "(I)V",
        OnThis<QginConfirmSetPermissionIndex>::Call },
    { KIVO "KivoConfirm", "setInitialInteractionMode", "(I)V",
        OnThis<QginConfirmSetInitialInteractionMode>::Call },
    { KIVO "KivoConfirm", "setOkKeyPos", "(I)V", OnThis<QginConfirmSetOkKeyPos>::Call },
    { KIVO "KivoConfirm", "setCancelKeyPos", "(I)V", OnThis<QginConfirmSetCancelKeyPos>::Call },
    { KIVO "KivoConfirm", "setDialogType", "(I)V", OnThis<QginConfirmSetDialogType>::Call },
    { KIVO "KivoConfirm", "setBackgroundColor", "(I)V",
        OnThis<QginConfirmSetBackgroundColor>::Call },
    { KIVO "KivoConfirm", "setForegroundColor", "(I)V",
        OnThis<QginConfirmSetForegroundColor>::Call },
    { KIVO "KivoConfirm", "setInteractionModes", "(I)V", SetInteractionModes },
    { KIVO "KivoConfirm", "setTextChoices",
        "(ZLjava/lang/String;Ljava/lang/String;Ljava/lang/String;"
        "Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
        SetTextChoices },
    { KIVO "KivoConfirm", "setTextExclusiveChoices", "(Ljava/lang/String;Ljava/lang/String;)V",
        SetTextExclusiveChoices },
    { KIVO "KivoConfirm", "setClientInsets", "(IIII)V", Static<QginConfirmSetClientInsets>::Call },
    { KIVO "KivoConfirm", "setScrollBarShowMode", "(I)V",
        Static<QginConfirmSetScrollBarShowMode>::Call },
    { KIVO "KivoConfirm", "setScrollbarVPos", "(I)V", Static<QginConfirmSetScrollbarVPos>::Call },
    { KIVO "KivoConfirm", "setNativeDialogEvtHandler", "()V",
        Static<QginConfirmSetNativeDialogEvtHandler>::Call },
    { KIVO "KivoConfirm", "paintToRealScreen", "(II)V", PaintToRealScreen },

    PEER("KivoCommandMenu", QginCommandMenuCreate, QginCommandMenuDelete),
    { KIVO "KivoListBox", "setFocusedIndex", "(I)V", OnThis<QginListBoxSetFocusedIndex>::Call },
    { KIVO "KivoListBox", "getFocusedIndex", "()I", OnThis<QginListBoxGetFocusedIndex>::Call },
    PEER("KivoCheckBox", QginCheckBoxCreate, QginCheckBoxDelete),
    PEER("KivoRadioButton", QginRadioButtonCreate, QginRadioButtonDelete),
    PEER("KivoImplicitList", QginImplicitListCreate, QginImplicitListDelete),
    PEER("KivoPopUpList", QginPopUpListCreate, QginPopUpListDelete),

    { KIVO "KivoList", "insertItem", "(I)V", ListInsertItem },
    { KIVO "KivoList", "removeItem", "(I)V", OnThis<QginListRemoveItem>::Call },
    { KIVO "KivoList", "setFont", "(II)V", OnThis<QginListSetFont>::Call },
    { KIVO "KivoList", "setImage", "(II)V", OnThis<QginListSetImage>::Call },
    { KIVO "KivoList", "setOffScreen", "(II)V", OnThis<QginListSetOffScreen>::Call },
    { KIVO "KivoList", "setSelected", "(IZ)V", OnThis<QginListSetSelected>::Call },
    { KIVO "KivoList", "isSelected", "(I)Z", OnThis<QginListIsSelected>::Call },
    { KIVO "KivoList", "setText", "(ILjava/lang/String;)V", ListSetText },
    { KIVO "KivoList", "setTitle", "(Ljava/lang/String;)V", Text<QginListSetTitle> },
    { KIVO "KivoList", "getSize", "()I", OnThis<QginListGetSize>::Call },
    { KIVO "KivoList", "getSelectedIndex", "()I", OnThis<QginListGetSelectedIndex>::Call },
    { KIVO "KivoList", "getWrapPolicy", "()I", OnThis<QginListGetWrapPolicy>::Call },
    { KIVO "KivoList", "setWrapPolicy", "(I)V", OnThis<QginListSetWrapPolicy>::Call },
    { KIVO "KivoList", "getPrefImageWidth", "()I", Static<QginListGetPrefImageWidth>::Call },
    { KIVO "KivoList", "getPrefImageHeight", "()I", Static<QginListGetPrefImageHeight>::Call },

    PEER("KivoAlert", QginAlertCreate, QginAlertDelete),
    { KIVO "KivoAlert", "setAlertType", "(I)V", AlertSetType },
    { KIVO "KivoAlert", "getAlertType", "()I", OnThis<QginAlertGetAlertType>::Call },
    { KIVO "KivoAlert", "setTitle", "(Ljava/lang/String;)V", Text<QginAlertSetTitle> },
    { KIVO "KivoAlert", "setMessage", "(Ljava/lang/String;)V", Text<QginAlertSetMessage> },
    { KIVO "KivoAlert", "setImage", "(I)V", OnThis<QginAlertSetImage>::Call },
    { KIVO "KivoAlert", "setOffScreen", "(I)V", OnThis<QginAlertSetOffScreen>::Call },
    { KIVO "KivoAlert", "setTicker", "(Lcom/mivrel/kivo/KivoTicker;)V",
        AlertSetPart<QginAlertSetTicker> },
    { KIVO "KivoAlert", "setIndicator", "(Lcom/mivrel/kivo/KivoGauge;)V",
        AlertSetPart<QginAlertSetIndicator> },
    { KIVO "KivoAlert", "getViewPortWidth", "()I", OnThis<QginAlertGetViewPortWidth>::Call },
    { KIVO "KivoAlert", "getViewPortHeight", "()I", OnThis<QginAlertGetViewPortHeight>::Call },
    { KIVO "KivoAlert", "getClientWidth", "()I", OnThis<QginAlertGetClientWidth>::Call },
    { KIVO "KivoAlert", "getClientHeight", "()I", OnThis<QginAlertGetClientHeight>::Call },
    { KIVO "KivoAlert", "getViewX", "()I", OnThis<QginAlertGetViewX>::Call },
    { KIVO "KivoAlert", "getViewY", "()I", OnThis<QginAlertGetViewY>::Call },

    PEER("KivoGauge", QginGaugeCreate, QginGaugeDelete),
    { KIVO "KivoGauge", "setMode", "(I)V", OnThis<QginGaugeSetMode>::Call },
    { KIVO "KivoGauge", "setValue", "(I)V", OnThis<QginGaugeSetValue>::Call },
    { KIVO "KivoGauge", "setMaxValue", "(I)V", OnThis<QginGaugeSetMaxValue>::Call },
    { KIVO "KivoGauge", "getMode", "()I", OnThis<QginGaugeGetMode>::Call },
    { KIVO "KivoGauge", "getValue", "()I", OnThis<QginGaugeGetValue>::Call },
    { KIVO "KivoGauge", "getMaxValue", "()I", OnThis<QginGaugeGetMaxValue>::Call },
    { KIVO "KivoGauge", "increment", "(I)V", OnThis<QginGaugeIncrement>::Call },
    { KIVO "KivoGauge", "decrement", "(I)V", OnThis<QginGaugeDecrement>::Call },
    { KIVO "KivoGauge", "idle", "(I)V", OnThis<QginGaugeIdle>::Call },

    PEER("KivoTicker", QginTickerCreate, QginTickerDelete),
    { KIVO "KivoTicker", "setText", "(Ljava/lang/String;)V", Text<QginTickerSetText> },
    { KIVO "KivoTicker", "update", "()V", OnThis<QginTickerUpdate>::Call },
};

#undef PEER
#undef KIVO

} // namespace

// The counterpart of QginInitialize at the end of the run, reached through the callback that
// Initialize registers. It lies outside the unnamed namespace so that it can be declared in a
// header.
void mvGuiToolkit_onVmStopped() { QginFinalize(); }

// The span points at the constant table above, which lasts as long as the program, so the caller
// may keep it.
std::span<const NativeBinding> KivoNativeBindings() { return kBindings; }
