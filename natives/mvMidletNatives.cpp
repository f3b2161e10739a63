// The natives of the MIDlet life cycle and the display: the MIDlet's state changes to the host,
// its attributes and platform requests, the selector's flags, the MIDlet name table, the
// display's effects, full-screen mode, soft keys and the key table, and the placeholder lists.
#include "natives/mvMidletNatives.h"
#include "natives/mvDisplay.h"
#include "natives/mvNative.h"

#include "graphics/QmGraphics.h"
#include "graphics/QmOffScreen.h"
#include "graphics/SoftKeyBar.h"
#include "graphics/VirtualScreen.h"
#include "platform/vm/VmSections.h"
#include "toolkit/QginKey.h"
#include "vmservices/AmUiNotify.h"
#include "vmservices/mvAppState.h"
#include "vmservices/mvDescriptor.h"
#include "vmservices/mvEvent.h"
#include "vmservices/mvVmCallback.h"
#include "wbx/src/kjava/kjava_core.h"

#include <algorithm>
#include <cstring>

using platform::vm::NativeBinding;

namespace {

// Native bodies for the MIDlet, display and running-manager classes, which the VM reaches through
// the binding table at the end of the namespace. A native takes its arguments from the VM, passes
// them to the port or the host and hands back an int where its Java method has a result; one that
// throws returns without giving a result. What must outlast a call sits in one record, g_display,
// partly filled on first use: the soft key codes and the video properties are fetched once and
// then served from there. The MIDlet name table in that record is touched only while CoreLock is
// held. The MIDlet state can be read only after the display manager's initialize has cached its
// field index.
constexpr int32_t kNullDisplayableSlots = 4;
constexpr int32_t kAppPropertyBytes = 4096;
constexpr int32_t kPropertyWords = 9;

// One row of the name table. The characters have their own handle, owned by the row, so they must
// be freed before the table; running is kept as 0 or 1.
struct NameEntry {
    MvHandle name; // UTF-16 characters
    int32_t length;
    int32_t running;
};

// State shared by the natives and the helpers after the namespace. The "filled", "read" and "used"
// words are first-time flags. names and nameCount change together: with no table the count is 0,
// and while one is being built the count covers only the finished rows.
struct DisplayState {
    int32_t appStarted;
    int32_t stopFlags[4];
    int32_t fullScreen;
    int32_t softKeyCodesFilled;
    QmSoftKeyCodes softKeyCodes;
    MvHandle names; // NameEntry[nameCount]
    int32_t nameCount;
    int32_t nullDisplayableCount; // -1: no list yet
    const char* nullDisplayables[kNullDisplayableSlots];
    int32_t selectorUsed;
    int32_t propertiesRead;
    intptr_t properties[kPropertyWords];
    int32_t midletStateField;
};

// The four stop flags begin at 1, so stopping or suspending ends both vibration and flashing
// unless a flag is cleared. The -1 tells "no placeholder list yet" from a list that is present but
// empty.
MIVREL_VM_DATA DisplayState g_display
    = { 0, { 1, 1, 1, 1 }, 0, 0, {}, nullptr, 0, -1, {}, 0, 0, {}, 0 };

constexpr const char* kPlaceholderFree[] = { "javax/microedition/lcdui/Alert" };

// 1 when the object is an instance of one of the classes (a null object is one of each).
bool InstanceOfAny(JavaRef* object, const char* const* classes, int32_t count)
{
    // A class the VM can't find is skipped and not treated as an error, so a list may name classes
    // that aren't there. The first match ends the search.
    for (int32_t i = 0; i < count; ++i) {
        JavaRef cls = vmFindClass(classes[i]);
        if (cls && vmIsInstanceOf(object, &cls))
            return true;
    }
    return false;
}

// The effects a change ends, as the stop table's row says.
void StopEffects(int32_t backlightIndex, int32_t vibrationIndex)
{
    // The two effects are tested separately, so one transition may stop the vibration and leave
    // the backlight flashing, or the reverse.
    if (mvDevice_getStopFlag(vibrationIndex))
        QmDeviceStopVibration();
    if (mvDevice_getStopFlag(backlightIndex))
        QmDeviceStopBacklightFlash();
}

// The caller holds CoreLock. Freeing a table that isn't there does nothing, so it can run before
// the first set and again at finalize.
void FreeNameTable()
{
    if (!g_display.names)
        return;
    // The rows are readable only while the table is locked, so the name handles are freed first,
    // then the table is unlocked and freed itself. The other order would lose the handles held in
    // the rows.
    auto* entries = static_cast<NameEntry*>(handleLock(g_display.names));
    for (int32_t i = 0; i < g_display.nameCount; ++i) {
        if (entries[i].name)
            mvMemory_freeHandle(entries[i].name);
    }
    mvMemory_handleUnlock(g_display.names);
    mvMemory_freeHandle(g_display.names);
    // Clearing both keeps a later lookup or a second free from reaching the released rows.
    g_display.names = nullptr;
    g_display.nameCount = 0;
}

// Holds the VM-wide lock for the name table's copy.
class CoreLock {
public:
    // The lock lasts as long as the object, so the early returns in the name natives release it
    // too. It can't be copied, because a copy would unlock a second time.
    CoreLock() { kjava_core_lock(); }
    ~CoreLock() { kjava_core_unlock(); }
    CoreLock(const CoreLock&) = delete;
    CoreLock& operator=(const CoreLock&) = delete;
};

// ---- javax/microedition/midlet/MIDlet --------------------------------------------------------

void MidletInitialize() { mvVmCallback_notifyPaintReady(); }

void MidletNotifyResumeEvent()
{
    // Only a false argument marks the resume as notified; command 100 is posted in either case.
    if (!vmNativePopInt())
        mvAppState_setResumeNotified(1);
    mvProcessEvent_postCommand(100);
}

void MidletSystemExit() { mvVm_exit(vmNativePopInt()); }

// Ends the effects chosen for a stop before the host hears of it. Clearing appStarted makes the
// next resume count as a fresh start.
void MidletNotifyAppStopped()
{
    StopEffects(kMvStopOnStopBacklight, kMvStopOnStopVibration);
    mvVmCallback_notifyAppDestroyed();
    g_display.appStarted = 0;
}

// Unlike a stop, this leaves appStarted set, so the resume that follows is reported as a resume
// and not as a start.
void MidletNotifyAppSuspended()
{
    StopEffects(kMvStopOnSuspendBacklight, kMvStopOnSuspendVibration);
    mvVmCallback_notifyAppPaused();
}

// One Java call serves two host events: the first after launch or after a stop is reported as
// started, later ones as resumed. For example start, suspend, resume gives started, paused,
// resumed.
void MidletNotifyAppResumed()
{
    if (!g_display.appStarted) {
        g_display.appStarted = 1;
        mvVmCallback_notifyAppStarted();
    } else {
        mvVmCallback_notifyAppResumed();
    }
}

void MidletInitializeDisplay() { mvGraphics_initScreen(); }

void MidletNeedNullDisplayable()
{
    HandleScope<1> scope;
    JavaRef* displayable = scope.Declare();
    vmNativeGetParameterObject(1, displayable);
    // The answer is inverted: an Alert matches the list and gives 0, while a displayable that
    // matches no listed class gives 1.
    const bool free = InstanceOfAny(displayable, kPlaceholderFree, std::size(kPlaceholderFree));
    vmNativeReturnInt(free ? 0 : 1);
}

void MidletPlatformRequest()
{
    JavaRef url = vmNativePopObject();
    int32_t result = 0;
    {
        // The block ends the copy's life before the result is handed over. A null URL, or a failed
        // copy, throws and leaves without a result.
        NativeStringCopy copy(url);
        if (!copy.CheckOrThrow())
            return;
        // An empty URL goes to the host as a null pointer with length 0, not as a pointer to an
        // empty string.
        result = copy.Length() > 0 ? PostPlatformRequest(copy.Chars(), copy.Length())
                                   : PostPlatformRequest(nullptr, 0);
    }
    vmNativeReturnInt(result);
}

void MidletStateCallbackToApp()
{
    // Arguments come off the stack last first: for (IZ)V the boolean is popped before the bits.
    // Swapping these two lines would swap their meaning.
    const int32_t set = vmNativePopInt();
    const int32_t bits = vmNativePopInt();
    mvAppState_changeBits(bits, set ? 1 : 0);
}

void MidletPostHideNotify() { AmPostShowHideNotify(0); }

void MidletPostShowNotify() { AmPostShowHideNotify(1); }

// ---- com/ostrel/cldc/midp/midlet/MIDletRunningManager ----------------------------------------

void RunningManagerSetNames()
{
    HandleScope<2> scope;
    JavaRef* names = scope.Declare();
    JavaRef* name = scope.Declare();
    vmNativeGetParameterObject(1, names);
    const int32_t count = *names ? vmGetArrayLength(names) : 0;
    // Taken once the array length is known and held to the end, so other holders of the lock don't
    // see a half-built table.
    CoreLock lock;
    FreeNameTable();
    if (count <= 0)
        return;
    MvHandle table = mvMemory_allocHandle(count * static_cast<int32_t>(sizeof(NameEntry)));
    if (!table)
        mvNativeMethod_fatalOutOfMemory();
    // Published while nameCount is still 0, since FreeNameTable has just reset it. The rows aren't
    // initialised yet, and the count keeps them from being read.
    g_display.names = table;
    for (int32_t i = 0; i < count; ++i) {
        vmGetObjectArrayElement(names, i, name);
        // A negative length is taken as 0.
        const int32_t length = std::max(vmGetStringLength(name), 0);
        // Two bytes per UTF-16 character, and at least two bytes: a 5-character name asks for 10,
        // an empty one for 2 instead of a zero-sized block.
        MvHandle chars = mvMemory_allocHandle(std::max(length * 2, 2));
        if (!chars)
            mvNativeMethod_fatalOutOfMemory();
        auto* text = static_cast<char16_t*>(handleLock(chars));
        vmGetStringRegion(name, 0, length, text);
        mvMemory_handleUnlock(chars);
        // The table is locked only to write this row and is unlocked again before the next name is
        // allocated, so no row pointer is held across an allocation.
        auto* entries = static_cast<NameEntry*>(handleLock(table));
        entries[i] = { chars, length, 0 };
        mvMemory_handleUnlock(table);
        // Raised only once the row is complete, so the count doesn't cover a row without valid
        // characters.
        g_display.nameCount = i + 1;
    }
}

// Marks one MIDlet as running or not by its name. A name that isn't in the table changes nothing,
// and if two rows have the same name only the first is marked.
void RunningManagerSetRunning()
{
    const int32_t running = vmNativePopInt();
    JavaRef name = vmNativePopObject();
    // The name is copied before the lock is taken, so a null name throws even when there is no
    // table, and the copying doesn't hold up other users of the lock.
    NativeStringCopy copy(name);
    if (!copy.CheckOrThrow())
        return;
    CoreLock lock;
    if (!g_display.names)
        return;
    auto* entries = static_cast<NameEntry*>(handleLock(g_display.names));
    for (int32_t i = 0; i < g_display.nameCount; ++i) {
        // Comparing lengths first avoids locking the characters of rows that can't match, and it
        // lets the comparison below read the same number of characters from both sides.
        if (entries[i].length != copy.Length())
            continue;
        const auto* text = static_cast<const char16_t*>(handleLock(entries[i].name));
        const bool same = std::equal(text, text + entries[i].length, copy.Chars());
        mvMemory_handleUnlock(entries[i].name);
        if (same) {
            entries[i].running = running ? 1 : 0;
            break;
        }
    }
    mvMemory_handleUnlock(g_display.names);
}

void RunningManagerFinalize()
{
    CoreLock lock;
    FreeNameTable();
}

// ---- javax/microedition/midlet/MidletSelector ------------------------------------------------

void SelectorShown()
{
    if (!g_display.selectorUsed) {
        g_display.selectorUsed = 1;
        mvAppState_setSelectorUsed(1);
    } else {
        mvAppState_setPausedFromSelector(0);
    }
    mvAppState_setSelectorActive(1);
}

void SelectorHidden() { mvAppState_setSelectorActive(0); }

void SelectorResume() { mvAppState_setResumeNotified(1); }

// ---- javax/microedition/lcdui/Display --------------------------------------------------------

void DisplayNumAlphaLevels()
{
    vmNativeReturnInt(static_cast<int32_t>(mvVideo_getProperties()[3]));
}

void DisplayResetSoftkeyStates()
{
    QmSoftkeySetScrollState(0);
    QmSoftkeySetFocusState(0);
}

// Adds the default placeholder class only if no list exists. Once the count is 0 or more, whoever
// registered first, it answers 0 and adds nothing, so repeated calls don't use up the slots.
void DisplayRegisterNullDisplayable()
{
    if (g_display.nullDisplayableCount >= 0) {
        vmNativeReturnInt(0);
        return;
    }
    vmNativeReturnInt(
        mvDisplay_registerNullDisplayableClass("javax/microedition/midlet/NullDisplayable"));
}

void DisplayIsNormalDisplayable()
{
    HandleScope<1> scope;
    JavaRef* displayable = scope.Declare();
    vmNativeGetParameterObject(1, displayable);
    // Without a registered placeholder the list isn't searched and any displayable counts as
    // normal.
    const bool placeholder = g_display.nullDisplayableCount > 0
        && InstanceOfAny(displayable, g_display.nullDisplayables, g_display.nullDisplayableCount);
    vmNativeReturnInt(placeholder ? 0 : 1);
}

void DisplayFlashBacklight()
{
    vmNativeReturnInt(QmDeviceStartBacklightFlash(vmNativePopInt()) ? 1 : 0);
}

void DisplayStopFlashBacklight() { vmNativeReturnInt(QmDeviceStopBacklightFlash() ? 1 : 0); }

void DisplayVibrate() { vmNativeReturnInt(QmDeviceStartVibration(vmNativePopInt()) ? 1 : 0); }

void DisplayStopVibrate() { vmNativeReturnInt(QmDeviceStopVibration() ? 1 : 0); }

// ---- com/mivrel/display/DisplayManager -------------------------------------------------------

void DisplayManagerInitialize()
{
    // The class is optional here: if it is absent nothing is thrown and the index keeps its
    // earlier value.
    const mvNativeField fields[] = { { "_state", "I", &g_display.midletStateField } };
    mvNative_cacheFields("javax/microedition/midlet/MIDlet", fields, false);
}

void DisplayManagerGetMidletState()
{
    JavaRef midlet = vmNativePopObject();
    if (!midlet) {
        mvNative_throwNullPointer();
        return;
    }
    // Uses the index stored by DisplayManagerInitialize, which must therefore have run before.
    vmNativeReturnInt(mvNativeMethod_getIntField(g_display.midletStateField, midlet));
}

void DisplayManagerSetDisplay()
{
    const int32_t secondary = vmNativePopInt() ? 1 : 0;
    const int32_t display = vmNativePopInt();
    // Display 0 stays 0; others are moved up by one unless the flag is set: display 2 becomes 3,
    // or 2 with the flag.
    QmVideoNoOp(display == 0 ? 0 : display - secondary + 1);
}

void DisplayManagerGetDisplayName()
{
    vmNativePopInt();
    // The handset has no named displays: every index lies outside the empty table
    mvNative_throwIllegalArgument();
}

// ---- javax/microedition/lcdui/Displayable ----------------------------------------------------

void DisplayableSetFullScreenMode()
{
    const int32_t on = vmNativePopInt() ? 1 : 0;
    const int32_t result = QmVideoSetFullScreen(on);
    // The kept mode changes only when the port accepts the switch, so after a refusal the getter
    // still reports the mode in force before.
    if (result)
        mvDisplay_setFullScreen(on);
    vmNativeReturnInt(result ? 1 : 0);
}

void DisplayableGetFullScreenMode() { vmNativeReturnInt(mvDisplay_isFullScreen()); }

void DisplayableSetSoftkeyLabel()
{
    JavaRef label = vmNativePopObject();
    const int32_t index = vmNativePopInt();
    NativeStringCopy copy(label);
    if (!copy.CheckOrThrow())
        return;
    // An empty label isn't passed on, so it doesn't erase the one already set; clearing is a
    // separate native. The port counts these keys from 1, so Java index 0 becomes 1.
    if (copy.Length() > 0)
        QmSoftkeySetLabel(copy.Chars(), copy.Length(), index + 1);
}

void DisplayableClearSoftkeyLabels() { QmSoftkeyClearLabels(); }

void DisplayablePaintSoftkey() { QmSoftkeyPaint(); }

// Only the low four bits reach the port: 0x13 arrives as 3.
void DisplayableSetFocusState() { QmSoftkeySetFocusState(vmNativePopInt() & 0xF); }

void DisplayableSetScrollState() { QmSoftkeySetScrollState(vmNativePopInt() & 0xF); }

void DisplayableGetSoftkeyCode()
{
    const int32_t selector = vmNativePopInt();
    // Selectors 100 to 106 map to codes[0] to codes[6], so 103 reads codes[3]. The check keeps
    // other values from indexing outside that range and answers -1.
    if (selector < 100 || selector > 106) {
        vmNativeReturnInt(-1);
        return;
    }
    vmNativeReturnInt(mvDisplay_getSoftKeyCodes()->codes[selector - 100]);
}

void DisplayableTranslateKeyCode() { vmNativeReturnInt(QginKeyTranslateCode(vmNativePopInt())); }

void DisplayableGetPlatformKeyCode()
{
    const int32_t code = vmNativePopInt();
    // Code 0 is answered with -1 directly, without a key table lookup.
    vmNativeReturnInt(code == 0 ? -1 : QginKeyGetIndex(code));
}

void DisplayableGetExtraKeyBase() { vmNativeReturnInt(256); }

void DisplayableGetCommandOrder()
{
    static constexpr int32_t kOrder[] = { 0, 6, 1, 3, 5, 8, 4, 2, 7 };
    // The length passed must match kOrder. If no array could be made, no result is given.
    if (JavaRef order = mvNativeMethod_newIntArray(kOrder, 9))
        vmNativeReturnInt(static_cast<int32_t>(order));
}

// ---- Screen, ScreenOption --------------------------------------------------------------------

void ScreenExit() { mvVm_exit(-127); }

// Each row ties a Java class, method name and descriptor to its body. The descriptor fixes which
// arguments the body finds and in what order, so changing one means changing the other. Methods
// with a constant or empty answer share the bodies from mvNative.cpp.
constexpr NativeBinding kBindings[] = {
    { "javax/microedition/midlet/MIDlet", "initialize", "()V", MidletInitialize },
    { "javax/microedition/midlet/MIDlet", "notifyResumeEvent", "(Z)V", MidletNotifyResumeEvent },
    { "javax/microedition/midlet/MIDlet", "nativeSystemExit", "(I)V", MidletSystemExit },
    { "javax/microedition/midlet/MIDlet", "nativeGetAppProperty",
        "(Ljava/lang/String;)Ljava/lang/String;", mvMidlet_getAppProperty },
    { "javax/microedition/midlet/MIDlet", "nativeNotifyAppStopped", "(Z)V",
        MidletNotifyAppStopped },
    { "javax/microedition/midlet/MIDlet", "nativeNotifyAppSuspended", "(ZZ)V",
        MidletNotifyAppSuspended },
    { "javax/microedition/midlet/MIDlet", "nativeNotifyAppResumed", "(Z)V",
        MidletNotifyAppResumed },
    { "javax/microedition/midlet/MIDlet", "nativeInitializeDisplay", "()V",
        MidletInitializeDisplay },
    { "javax/microedition/midlet/MIDlet", "nativeNeedNullDisplayable",
        "(Ljavax/microedition/lcdui/Displayable;)Z", MidletNeedNullDisplayable },
    { "javax/microedition/midlet/MIDlet", "nativePlatformRequest", "(Ljava/lang/String;)I",
        MidletPlatformRequest },
    { "javax/microedition/midlet/MIDlet", "nativeStateCallbackToApp", "(IZ)V",
        MidletStateCallbackToApp },
    { "javax/microedition/midlet/MIDlet", "nativePostHideNotify", "()V", MidletPostHideNotify },
    { "javax/microedition/midlet/MIDlet", "nativePostShowNotify", "()V", MidletPostShowNotify },
    { "com/ostrel/cldc/midp/midlet/MIDletRunningManager", "nativeSetMIDletNames",
        "([Ljava/lang/String;)V", RunningManagerSetNames },
    { "com/ostrel/cldc/midp/midlet/MIDletRunningManager", "nativeSetMIDletRunning",
        "(Ljava/lang/String;Z)V", RunningManagerSetRunning },
    { "com/ostrel/cldc/midp/midlet/MIDletRunningManager", "finalize", "()V",
        RunningManagerFinalize },
    { "javax/microedition/midlet/MidletSelector", "nativeSelectorShown", "()V", SelectorShown },
    { "javax/microedition/midlet/MidletSelector", "nativeSelectorHidden", "()V", SelectorHidden },
    { "javax/microedition/midlet/MidletSelector", "nativeSelectorResume", "()V", SelectorResume },
    { "javax/microedition/lcdui/Display", "nativeNumAlphaLevels", "()I", DisplayNumAlphaLevels },
    { "javax/microedition/lcdui/Display", "nativeResetSoftkeyStates", "()V",
        DisplayResetSoftkeyStates },
    { "javax/microedition/lcdui/Display", "nativeRegisterNullDisplayable", "()I",
        DisplayRegisterNullDisplayable },
    { "javax/microedition/lcdui/Display", "nativeIsNormalDisplayable",
        "(Ljavax/microedition/lcdui/Displayable;)Z", DisplayIsNormalDisplayable },
    { "javax/microedition/lcdui/Display", "nativeFlashBacklight", "(I)Z", DisplayFlashBacklight },
    { "javax/microedition/lcdui/Display", "nativeStopFlashBacklight", "()Z",
        DisplayStopFlashBacklight },
    { "javax/microedition/lcdui/Display", "nativeVibrate", "(I)Z", DisplayVibrate },
    { "javax/microedition/lcdui/Display", "nativeStopVibrate", "()Z", DisplayStopVibrate },
    { "com/mivrel/display/DisplayManager", "nativeInitialize", "()V", DisplayManagerInitialize },
    { "com/mivrel/display/DisplayManager", "nativeGetMIDletState",
        "(Ljavax/microedition/midlet/MIDlet;)I", DisplayManagerGetMidletState },
    { "com/mivrel/display/DisplayManager", "nativeSetDisplay", "(IZ)V", DisplayManagerSetDisplay },
    { "com/mivrel/display/DisplayManager", "nativeGetDisplayCount", "()I", mvNative_returnZero },
    { "com/mivrel/display/DisplayManager", "nativeGetDisplayName", "(I)Ljava/lang/String;",
        DisplayManagerGetDisplayName },
    { "javax/microedition/lcdui/Displayable", "nativeSetFullScreenMode", "(Z)Z",
        DisplayableSetFullScreenMode },
    { "javax/microedition/lcdui/Displayable", "nativeGetFullScreenMode", "()Z",
        DisplayableGetFullScreenMode },
    { "javax/microedition/lcdui/Displayable", "_setSoftkeyLabel", "(ILjava/lang/String;)V",
        DisplayableSetSoftkeyLabel },
    { "javax/microedition/lcdui/Displayable", "_clearSoftkeyLabels", "()V",
        DisplayableClearSoftkeyLabels },
    { "javax/microedition/lcdui/Displayable", "nativePaintSoftkey", "()V",
        DisplayablePaintSoftkey },
    { "javax/microedition/lcdui/Displayable", "_setFocusState", "(I)V", DisplayableSetFocusState },
    { "javax/microedition/lcdui/Displayable", "_setScrollState", "(I)V",
        DisplayableSetScrollState },
    { "javax/microedition/lcdui/Displayable", "_setScrollPosition", "(IIIII)V", mvNative_empty },
    { "javax/microedition/lcdui/Displayable", "_getSoftkeyCode", "(I)I",
        DisplayableGetSoftkeyCode },
    { "javax/microedition/lcdui/Displayable", "translateKeyCode", "(I)I",
        DisplayableTranslateKeyCode },
    { "javax/microedition/lcdui/Displayable", "_getPlatformKeyCode", "(I)I",
        DisplayableGetPlatformKeyCode },
    { "javax/microedition/lcdui/Displayable", "_getExtraKeyBase", "()I",
        DisplayableGetExtraKeyBase },
    { "javax/microedition/lcdui/Displayable", "_setTickerMode", "(I)V", mvNative_discardInt },
    { "javax/microedition/lcdui/Displayable", "_hasNativeTitle", "()Z", mvNative_returnZero },
    { "javax/microedition/lcdui/Displayable", "_hasNativeTicker", "()Z", mvNative_returnZero },
    { "javax/microedition/lcdui/Displayable", "_getCommandOrder", "()[I",
        DisplayableGetCommandOrder },
    { "javax/microedition/lcdui/Screen", "nativeExit", "()V", ScreenExit },
    { "com/mivrel/micro/lcdui/ScreenOption", "nativeExit", "()V", ScreenExit },
    { "com/mivrel/micro/lcdui/ScreenOption", "nativeIsMenuShown", "()Z", mvNative_returnZero },
};

} // namespace

// Looks up one attribute and returns it as a new Java string, or null when the lookup gives a
// negative length other than -2. A null key throws, and -2 means memory ran out.
void mvMidlet_getAppProperty()
{
    JavaRef key = vmNativePopObject();
    JavaRef value = 0;
    {
        NativeStringCopy copy(key);
        if (!copy.CheckOrThrow())
            return;
        auto* buffer = static_cast<char*>(mvMemory_allocPointer(kAppPropertyBytes));
        if (!buffer) {
            mvNative_throwOutOfMemory();
            return;
        }
        int32_t length
            = mvDescriptor_getAppProperty(copy.Chars(), copy.Length(), buffer, kAppPropertyBytes);
        // A full buffer may mean the value was cut in the middle of a character, so the broken
        // sequence at the end is dropped before the string is made.
        if (length == kAppPropertyBytes)
            length = mvNative_utf8WholeLength(buffer, length);
        if (length == -2) {
            mvMemory_freePointer(buffer);
            mvNative_throwOutOfMemory();
            return;
        }
        if (length >= 0)
            value = mvNativeMethod_newStringUtf8(buffer, length);
        mvMemory_freePointer(buffer);
    }
    vmNativeReturnInt(static_cast<int32_t>(value));
}

std::span<const NativeBinding> mvMidletNatives_bindings() { return kBindings; }

int32_t mvNative_utf8WholeLength(const char* bytes, int32_t length)
{
    // Back over continuation bytes to the last lead byte; keep it only when its sequence is whole
    int32_t lead = length;
    // Steps back over at most three continuation bytes, the most a four-byte sequence can have. A
    // longer run is malformed and isn't searched further.
    while (lead > 0 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80
        && length - lead < 3)
        --lead;
    // Reached for empty input or for a short run of nothing but continuation bytes; there is no
    // lead byte to judge, so the length stays.
    if (lead == 0)
        return length;
    const auto first = static_cast<unsigned char>(bytes[lead - 1]);
    const int32_t need = first < 0x80 ? 1
        : first >= 0xF0               ? 4
        : first >= 0xE0               ? 3
        : first >= 0xC0               ? 2
                                      : 1;
    // With the bytes 61 E4 B8 the lead is E4, which needs 3 bytes but has 2, so the result is 1
    // and only 61 is kept. With one more continuation byte the full length 4 is returned.
    return length - (lead - 1) >= need ? length : lead - 1;
}

// An index outside the table reads as 0, meaning the effect is left running.
int32_t mvDevice_getStopFlag(int32_t index)
{
    return index >= 0 && index < 4 ? g_display.stopFlags[index] : 0;
}

void mvDisplay_setFullScreen(int32_t on) { g_display.fullScreen = on ? 1 : 0; }

int32_t mvDisplay_isFullScreen() { return g_display.fullScreen; }

// Fills the defaults on the first call. The pointer leads into the shared record, so callers see
// the one table and don't own it.
const QmSoftKeyCodes* mvDisplay_getSoftKeyCodes()
{
    if (!g_display.softKeyCodesFilled) {
        InitSoftKeyCodeDefaults(&g_display.softKeyCodes);
        g_display.softKeyCodesFilled = 1;
    }
    return &g_display.softKeyCodes;
}

// Returns 0, or -1 once the four slots are taken. Only the pointer is kept, so the name must
// outlive the list, as a string literal does.
int32_t mvDisplay_registerNullDisplayableClass(const char* className)
{
    if (g_display.nullDisplayableCount < 0)
        g_display.nullDisplayableCount = 0;
    if (g_display.nullDisplayableCount >= kNullDisplayableSlots)
        return -1;
    g_display.nullDisplayables[g_display.nullDisplayableCount++] = className;
    return 0;
}

// Reads the port's properties once and then returns the same words, so a later change in the port
// isn't seen here.
const intptr_t* mvVideo_getProperties()
{
    if (!g_display.propertiesRead) {
        QmVideoGetProperty(g_display.properties);
        g_display.propertiesRead = 1;
    }
    return g_display.properties;
}

// Paints the whole screen white through a temporary context. Property word 0 holds the surface's
// address, and both 0 and -1 are refused before it is used as a pointer.
void mvGraphics_initScreen()
{
    const intptr_t surfaceWord = mvVideo_getProperties()[0];
    if (surfaceWord == 0 || surfaceWord == -1)
        mvNativeMethod_fatalError("Can't get video property.");
    const auto* surface = reinterpret_cast<const QmOffScreen*>(surfaceWord);
    const int32_t context = QmGraphicsCreateContext(0);
    if (context == -1)
        mvNativeMethod_fatalError("Can't create graphics context.");
    // The context already exists at this point, so it is destroyed before the fatal error.
    if (surface->width <= 0 || surface->height <= 0) {
        QmGraphicsDestroyContext(context);
        mvNativeMethod_fatalError("Invalid virtual screen size.");
    }
    // The drawing happens between lock and unlock, and the context is released only after the
    // unlock.
    QmVideoLock();
    QmGraphicsSetColor(context, 0xFFFFFF);
    const QmRect whole { 0, 0, surface->width, surface->height };
    QmGraphicsFillRect(gfxContextFromHandle(context), &whole);
    QmVideoUnlock(1);
    QmGraphicsDestroyContext(context);
}
