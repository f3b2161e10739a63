/*
 * Lets the Java permission classes and their confirmation dialog reach the permission store, the
 * descriptor and the screen. A native pops its arguments last to first, calls the port and hands
 * an int or an object reference to vmNativeReturnInt; kBindings ties it to a Java method name and
 * descriptor. Store calls go through Checked, so a negative result ends the run instead of
 * reaching Java. Texts are written into a local buffer and turned into Java strings by
 * ReturnNewString, which raises the out-of-memory exception. The dialog natives keep no state
 * here: they read the application's state word, post toolkit events and draw through the port.
 */
#include "natives/SecurityNatives.h"

#include "graphics/GUIToolKitPortTable.h"
#include "graphics/VirtualScreen.h"
#include "natives/HttpNatives.h"
#include "natives/mvDisplay.h"
#include "natives/mvNative.h"
#include "vmservices/AmUiNotify.h"
#include "vmservices/mvAppState.h"
#include "vmservices/mvDescriptor.h"
#include "wbx/src/kjava/QmDevice.h"
#include "wbx/src/qm_file_pcs.h"

#include <cstring>
#include <vector>

namespace {

using platform::vm::NativeBinding;

// A permutation of 0 to 8 that OrderTable hands to Java as a new int array. The count there is a
// literal 9 and has to change with this table.
constexpr std::int32_t kOrderTable[9] = { 0, 6, 1, 3, 5, 8, 4, 2, 7 };
// The first buffer size of GetAppProperty and the amount added after a value that did not fit.
constexpr std::int32_t kAttributeStep = 1024;
constexpr std::int32_t kExitCode = -127;
constexpr std::int32_t kCommandCancel = 0x1000B;

// A store result below 0 ends the run, naming the store function.
std::int32_t Checked(std::int32_t result, const char* message)
{
    if (result < 0)
        mvNativeMethod_fatalError(message);
    // Callers use this value directly as a length or a state, because a negative one has already
    // ended the run above.
    return result;
}

void ReturnNewString(const char16_t* chars, std::int32_t length)
{
    const JavaRef string = mvNativeMethod_newString(chars, length);
    // A null reference means no string could be made; the native then leaves with an exception
    // raised and no return value.
    if (!string) {
        mvNative_throwOutOfMemory();
        return;
    }
    vmNativeReturnInt(string);
}

void ReturnText(const char* text)
{
    const std::size_t length = std::strlen(text);
    // Each char becomes one UTF-16 unit without decoding, which is right for ASCII text such as
    // the two class names passed here.
    const std::u16string wide(text, text + length);
    ReturnNewString(wide.data(), static_cast<std::int32_t>(wide.size()));
}

// ---- SecurityManager, PermissionFactory ------------------------------------------------------

void SecurityManagerImplName() { ReturnText("com.mivrel.security.midp20.SecurityManagerImpl"); }

void DialogImplName() { ReturnText("com.mivrel.security.midp20.UserConfirmDialogImpl"); }

void NumPermissions()
{
    vmNativeReturnInt(Checked(
        QmMidp20PermissionGetNumPermissions(), "QmMidp20PermissionGetNumPermissions() was failed"));
}

// A text of the store written into a 256-character buffer.
template <typename Fill> void StoreText(Fill fill, const char* failure)
{
    char16_t buffer[kQmPermTextChars] = {};
    // The callback fills the buffer and answers the text's length. The Java string is cut by that
    // length, not by a terminator.
    const std::int32_t length = Checked(fill(buffer), failure);
    ReturnNewString(buffer, length);
}

void PermissionName()
{
    const std::int32_t index = vmNativePopInt();
    // The lambda binds the index, so that StoreText can call a store function that takes more than
    // the buffer.
    StoreText([&](char16_t* b) { return QmMidp20PermissionGetPermissionName(index, b); },
        "QmMidp20PermissionGetPermissionName() was failed");
}

// ---- DefaultPermission -----------------------------------------------------------------------

void GetState()
{
    const std::int32_t index = vmNativePopInt();
    vmNativeReturnInt(
        Checked(QmMidp20PermissionGetState(index), "QmMidp20PermissionGetState() was failed"));
}

void SetState()
{
    // The last Java argument lies on top, so the state comes off before the index although the
    // store takes the index first.
    const std::int32_t state = vmNativePopInt();
    const std::int32_t index = vmNativePopInt();
    vmNativeReturnInt(Checked(
        QmMidp20PermissionSetState(index, state), "QmMidp20PermissionSetState() was failed"));
}

void GetInteractionModes()
{
    const std::int32_t index = vmNativePopInt();
    vmNativeReturnInt(Checked(QmMidp20PermissionGetInteractionModes(index),
        "QmMidp20PermissionGetInteractionModes() was failed"));
}

// String (int index, String arguments)
void GetMessage()
{
    // The string argument is copied because its characters are still needed while the store builds
    // the message.
    const NativeStringCopy arguments(vmNativePopObject());
    const std::int32_t index = vmNativePopInt();
    // Null is refused with its own exception before CheckOrThrow looks at the copy; the order
    // decides which exception Java sees.
    if (arguments.IsNull()) {
        mvNative_throwIllegalArgument();
        return;
    }
    if (!arguments.CheckOrThrow())
        return;
    // The buffer has room for the whole argument text on top of the usual 256 characters: 40
    // characters of arguments give 296.
    std::vector<char16_t> buffer(static_cast<std::size_t>(arguments.Length()) + kQmPermTextChars);
    const std::int32_t length = Checked(
        QmMidp20PermissionGetMessage(index, arguments.Chars(), arguments.Length(), buffer.data()),
        "QmMidp20PermissionGetMessage() was failed");
    ReturnNewString(buffer.data(), length);
}

void GetTitle()
{
    const std::int32_t index = vmNativePopInt();
    StoreText([&](char16_t* b) { return QmMidp20PermissionGetTitle(index, b); },
        "QmMidp20PermissionGetTitle() was failed");
}

void GetAlertMessage()
{
    // The permission index is popped and dropped, as the store function takes just the buffer: the
    // alert text is the same for whichever permission asks. GetAlertTitle does likewise.
    vmNativePopInt();
    StoreText(QmMidp20PermissionGetAlertMessage, "QmMidp20PermissionGetAlertMessage() was failed");
}

void GetAlertTitle()
{
    vmNativePopInt();
    StoreText(QmMidp20PermissionGetAlertTitle, "QmMidp20PermissionGetAlertTitle() was failed");
}

// void (String[] out): elements 0 and 1; the array is checked before the store is asked.
void GetExclusiveChoices()
{
    JavaRef out = vmNativePopObject();
    if (!out) {
        mvNative_throwNullPointer();
        return;
    }
    if (mvNativeMethod_getArrayLength(out) < 2) {
        mvNative_throwArrayIndexOutOfBounds();
        return;
    }
    // Two strings are created below while the array is still needed, so it is rooted across both
    // allocations.
    const TempRoot keepOut(out);
    char16_t first[kQmPermTextChars] = {};
    char16_t second[kQmPermTextChars] = {};
    std::int32_t firstLength = 0, secondLength = 0;
    Checked(QmMidp20PermissionGetExclusiveChoices(first, &firstLength, second, &secondLength),
        "QmMidp20PermissionGetExclusiveChoices() was failed");
    JavaRef text = mvNativeMethod_newString(first, firstLength);
    if (!text) {
        mvNative_throwOutOfMemory();
        return;
    }
    // The first string is stored before the second is created. From then on the array holds it,
    // and no unrooted local reference has to last over the next allocation. If the second string
    // fails, element 0 has already been replaced.
    mvNativeMethod_setObjectArrayElement(out, 0, text);
    text = mvNativeMethod_newString(second, secondLength);
    if (!text) {
        mvNative_throwOutOfMemory();
        return;
    }
    mvNativeMethod_setObjectArrayElement(out, 1, text);
}

void SetExclusiveChoice()
{
    const std::int32_t choice = vmNativePopInt();
    vmNativeReturnInt(Checked(QmMidp20PermissionSetExclusiveChoice(choice),
        "QmMidp20PermissionSetExclusiveChoice() was failed"));
}

void BeginModifyStates()
{
    vmNativeReturnInt(Checked(
        QmMidp20PermissionBeginModifyStates(), "QmMidp20PermissionBeginModifyStates() was failed"));
}

void EndModifyStates()
{
    vmNativeReturnInt(Checked(
        QmMidp20PermissionEndModifyStates(), "QmMidp20PermissionEndModifyStates() was failed"));
}

// ---- DeclaredPermissions ---------------------------------------------------------------------

// String (String key): the buffer grows by 1024 bytes until the value fits.
void GetAppProperty()
{
    const NativeStringCopy key(vmNativePopObject());
    if (!key.CheckOrThrow())
        return;
    // Each round allocates a fresh buffer and reads the value again from the start; nothing is
    // carried over from the shorter attempt.
    std::int32_t size = kAttributeStep;
    for (;;) {
        auto* buffer = static_cast<char*>(mvMemory_allocPointer(size));
        if (!buffer) {
            mvNative_throwOutOfMemory();
            return;
        }
        const std::int32_t length
            = mvDescriptor_getAppProperty(key.Chars(), key.Length(), buffer, size);
        // A length equal to the size also counts as not fitting. A value of 1500 bytes fails at
        // 1024 and succeeds at 2048; one of exactly 1024 takes the second round too.
        if (length >= size) {
            mvMemory_freePointer(buffer);
            size += kAttributeStep;
            continue;
        }
        // A length of 0 or below gives Java null, so an empty value and an absent one look the
        // same to the caller.
        const JavaRef value = length > 0 ? mvNativeMethod_newStringUtf8(buffer, length) : 0;
        // Freed before the result is tested, so that the out-of-memory path below does not leak
        // the buffer.
        mvMemory_freePointer(buffer);
        if (length > 0 && !value) {
            mvNative_throwOutOfMemory();
            return;
        }
        vmNativeReturnInt(value);
        return;
    }
}

void IsTrusted() { vmNativeReturnInt(mvVm_isTrustedSuite() != 0 ? 1 : 0); }

// ---- UserConfirmDialog -----------------------------------------------------------------------

void BeginModal() { AmModalDialogBegin(1); }

void EndModal() { AmModalDialogEnd(); }

// The two groups are used differently: the callback bits are looked at in the current word alone,
// the request bits are compared between the current word and the one Java passed in.
constexpr std::int32_t kCallbackBits = 2 | 4 | 8;
constexpr std::int32_t kRequestBits = 16 | 32 | 64;

// boolean (int bits): a state callback runs and the MIDlet's requests differ from the given ones.
void IsStateChanging()
{
    const std::int32_t bits = vmNativePopInt();
    const std::int32_t word = mvAppState_getBits();
    // Both conditions must hold. With a current word of 18 (2 and 16) and given bits of 0, the
    // answer is 1. With given bits of 16 the requests are equal and the answer is 0, as it is for
    // a current word of 16, which has no callback bit.
    vmNativeReturnInt(
        (word & kCallbackBits) != 0 && (word & kRequestBits) != (bits & kRequestBits) ? 1 : 0);
}

void GetStateBits() { vmNativeReturnInt(mvAppState_getBits()); }

void PauseIfRequested()
{
    // Bit 0 of the state word is the pause request; without it the paused state is left as it is.
    if (mvAppState_getBits() & 1)
        mvAppState_setPaused(1);
}

void GetCallerKind() { vmNativeReturnInt(mvSecurity_callerKind()); }

void Interrupted()
{
    mvNativeMethod_fatalError(
        "[permission] InterruptedException occurred in Permission Confirmation Dialog.");
}

// ---- UserConfirmDialogImpl -------------------------------------------------------------------

void ExitVm() { mvNativeMethod_exitVm(kExitCode); }

// The position of the soft key of the selector's code: 1..3 for the codes 21..23.
std::int32_t SoftKeyPosition(std::int32_t selector, std::int32_t fallback)
{
    // Selectors start at 100, so 101 reads entry 1 of the code table and 104 reads entry 4. There
    // is no range check, so a new caller must pass a selector that has an entry.
    const std::int32_t code = mvDisplay_getSoftKeyCodes()->codes[selector - 100];
    // Code 22 gives position 2. A code outside 21 to 23 gives the caller's fallback, which is 2
    // for the left key and 1 for the right.
    return code >= 21 && code <= 23 ? code - 20 : fallback;
}

void LeftKeyPosition() { vmNativeReturnInt(SoftKeyPosition(101, 2)); }

void RightKeyPosition() { vmNativeReturnInt(SoftKeyPosition(104, 1)); }

void OrderTable()
{
    const JavaRef table = mvNativeMethod_newIntArray(kOrderTable, 9);
    if (table)
        vmNativeReturnInt(table);
    else
        mvNative_throwOutOfMemory();
}

// void (a1 component, a2, a3 kind, a4..a7 parameters, a8 event id, a9 response word)
void Respond()
{
    std::int32_t a[9];
    // Filling from index 8 down undoes the stack order, so that a[0] is the first Java argument
    // and a[8] the ninth.
    for (int i = 8; i >= 0; --i)
        a[i] = vmNativePopInt();
    // The record starts with the event id (a8), then the component (a1), the kind (a3) and the
    // four parameters (a4 to a7). The second argument is popped but not passed on.
    const std::int32_t record[7] = { a[7], a[0], a[2], a[3], a[4], a[5], a[6] };
    // The response word is turned into a handler; when it names none, the response is dropped
    // silently.
    if (AmGuiResponseHandler handler = AmGuiResponseHandlerOf(a[8]))
        handler(record);
}

void LockScreen() { QmVideoLock(); }

void UnlockScreen() { QmVideoUnlock(1); }

// The dialog's cancel, as the toolkit's cancel command of no component.
void PostCancelEvent() { AmPostGuiEvent(-1, 0, kCommandCancel, 0, 0, 0, 0, 0, nullptr); }

void PostShowNotify() { AmPostShowHideNotify(1); }

void PostHideNotify() { AmPostShowHideNotify(0); }

// void (int graphics, int x, int y, int width, int height): white on the port's context.
void ClearRect()
{
    QmRect rect {};
    rect.height = vmNativePopInt();
    rect.width = vmNativePopInt();
    rect.y = vmNativePopInt();
    rect.x = vmNativePopInt();
    const std::int32_t context = vmNativePopInt();
    const GUIToolKitPortTable* port = QmGetGUIToolKitPortTable();
    // The clip is set to the same rectangle before the fill. Clip and colour are not put back
    // here, so later drawing on this context has to set its own.
    port->setClip(context, &rect);
    port->setColor(context, 0xFFFFFF);
    port->fillRect(context, &rect);
}

void SetFullScreenMode()
{
    const std::int32_t on = vmNativePopInt();
    mvDisplay_setFullScreen(on);
    // The answer tells whether the screen is now in the requested mode, not whether it was full
    // before. The request is reduced to 0 or 1 first, so that the comparison holds for any nonzero
    // value.
    vmNativeReturnInt(mvDisplay_isFullScreen() == (on ? 1 : 0) ? 1 : 0);
}

void IsFullScreenMode() { vmNativeReturnInt(mvDisplay_isFullScreen()); }

// Joined to the class name by literal concatenation, so the midp20 classes are written with their
// subpackage. The macro is undefined right after the table.
#define SEC "com/mivrel/security/"
// The descriptor must agree with what the body pops and returns: (ILjava/lang/String;) means that
// GetMessage pops the string first and the int second. A mismatch would shift the remaining
// arguments on the VM stack.
constexpr NativeBinding kBindings[] = {
    { SEC "SecurityManager", "nativeGetImplClassName", "()Ljava/lang/String;",
        SecurityManagerImplName },
    { SEC "PermissionFactory", "nativeGetNumPermissions", "()I", NumPermissions },
    { SEC "PermissionFactory", "nativeGetPermissionName", "(I)Ljava/lang/String;", PermissionName },
    { SEC "PermissionFactory", "nativeInitialize", "()V", mvNative_empty },
    { SEC "DefaultPermission", "nativeGetState", "(I)I", GetState },
    { SEC "DefaultPermission", "nativeSetState", "(II)I", SetState },
    { SEC "DefaultPermission", "nativeGetInteractionModes", "(I)I", GetInteractionModes },
    { SEC "DefaultPermission", "nativeGetMessage", "(ILjava/lang/String;)Ljava/lang/String;",
        GetMessage },
    { SEC "DefaultPermission", "nativeGetTitle", "(I)Ljava/lang/String;", GetTitle },
    { SEC "DefaultPermission", "nativeGetAlertMessage", "(I)Ljava/lang/String;", GetAlertMessage },
    { SEC "DefaultPermission", "nativeGetAlertTitle", "(I)Ljava/lang/String;", GetAlertTitle },
    { SEC "DefaultPermission", "nativeGetExclusiveChoices", "([Ljava/lang/String;)V",
        GetExclusiveChoices },
    { SEC "DefaultPermission", "nativeSetExclusiveChoice", "(I)I", SetExclusiveChoice },
    { SEC "DefaultPermission", "nativeBeginModifyStates", "()I", BeginModifyStates },
    { SEC "DefaultPermission", "nativeEndModifyStates", "()I", EndModifyStates },
    { SEC "midp20/DeclaredPermissions", "nativeGetAppProperty",
        "(Ljava/lang/String;)Ljava/lang/String;", GetAppProperty },
    { SEC "midp20/DeclaredPermissions", "nativeIsTrusted", "()Z", IsTrusted },
    { SEC "UserConfirmDialog", "nativeGetImplClassName", "()Ljava/lang/String;", DialogImplName },
    { SEC "UserConfirmDialog", "nativeBeginModal", "()V", BeginModal },
    { SEC "UserConfirmDialog", "nativeEndModal", "()V", EndModal },
    { SEC "UserConfirmDialog", "nativeIsStateChanging", "(I)Z", IsStateChanging },
    { SEC "UserConfirmDialog", "nativeGetStateBits", "()I", GetStateBits },
    { SEC "UserConfirmDialog", "nativePauseIfRequested", "()V", PauseIfRequested },
    { SEC "UserConfirmDialog", "nativeGetCallerKind", "()I", GetCallerKind },
    { SEC "UserConfirmDialog", "nativeInterrupted", "()V", Interrupted },
    { SEC "midp20/UserConfirmDialogImpl", "nativeExitVm", "()V", ExitVm },
    { SEC "midp20/UserConfirmDialogImpl", "nativeGetLeftKeyPosition", "()I", LeftKeyPosition },
    { SEC "midp20/UserConfirmDialogImpl", "nativeGetRightKeyPosition", "()I", RightKeyPosition },
    { SEC "midp20/UserConfirmDialogImpl", "nativeGetOrderTable", "()[I", OrderTable },
    { SEC "midp20/UserConfirmDialogImpl", "nativeRespond", "(IIIIIIIII)V", Respond },
    { SEC "midp20/UserConfirmDialogImpl", "nativeLockScreen", "()V", LockScreen },
    { SEC "midp20/UserConfirmDialogImpl", "nativeUnlockScreen", "()V", UnlockScreen },
    { SEC "midp20/UserConfirmDialogImpl", "nativePostCancelEvent", "()V", PostCancelEvent },
    { SEC "midp20/UserConfirmDialogImpl", "nativePostShowNotify", "()V", PostShowNotify },
    { SEC "midp20/UserConfirmDialogImpl", "nativePostHideNotify", "()V", PostHideNotify },
    { SEC "midp20/UserConfirmDialogImpl", "nativeClearRect", "(IIIII)V", ClearRect },
    { SEC "midp20/UserConfirmDialogImpl", "nativeSetFullScreenMode", "(Z)Z", SetFullScreenMode },
    { SEC "midp20/UserConfirmDialogImpl", "nativeIsFullScreenMode", "()Z", IsFullScreenMode },
    { SEC "midp20/UserConfirmDialogImpl", "nativeIsTrustedSuite", "()Z", mvHttp_isTrustedSuite },
};
#undef SEC

} // namespace

int32_t mvSecurity_callerKind()
{
    // The wrappers are looked for by method name and the first match wins. If startAppWrap and
    // destroyAppWrap were both among the calling frames, the answer would be 2.
    if (vmFindCallerFrame("startAppWrap"))
        return 2;
    if (vmFindCallerFrame("pauseAppWrap"))
        return 3;
    if (vmFindCallerFrame("destroyAppWrap"))
        return 4;
    return 0;
}

std::span<const NativeBinding> SecurityNativeBindings() { return kBindings; }
