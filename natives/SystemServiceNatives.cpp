/*
 * Serves small Java utility classes: rectangle arithmetic, screen properties, text checks,
 * logging, caller checks, options and protocol class names. A native pops its arguments last to
 * first and hands an int, a boolean or an object reference to vmNativeReturnInt. The
 * nativeInitialize bodies belong first: they fill the field handles used by RectangleCombine and
 * the text check, and the full-screen size its getters return. InPlace reads a Java string where
 * it lies and suits calls that create no Java object meanwhile, while NativeStringCopy takes a
 * copy that outlasts allocations.
 */
#include "natives/SystemServiceNatives.h"

#include "graphics/QmOffScreen.h"
#include "graphics/VirtualScreen.h"
#include "natives/SecureCheck.h"
#include "natives/SystemLog.h"
#include "natives/mvCharCodes.h"
#include "natives/mvDisplay.h"
#include "natives/mvNative.h"
#include "natives/mvRect.h"
#include "natives/mvTextCheck.h"
#include "natives/mvTimer.h"
#include "platform/vm/VmSections.h"
#include "platform/win/Word32.h"
#include "vmservices/mvClassAccess.h"
#include "vmservices/mvEvent.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvProperty.h"
#include "wbx/src/kjava/QmDevice.h"
#include "wbx/src/kjava/QmProperty.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// ---- com/mivrel/util/Rectangle ---------------------------------------------------------------

MIVREL_VM_BSS std::int32_t g_rectX;
MIVREL_VM_BSS std::int32_t g_rectY;
MIVREL_VM_BSS std::int32_t g_rectWidth;
MIVREL_VM_BSS std::int32_t g_rectHeight;

// Eight ints as two rectangles, in the order the Java side passes them.
void PopTwoRects(QmRect& first, QmRect& second)
{
    // The eighth Java argument lies on top of the stack, so the second rectangle comes off first
    // and each one from height back to x.
    second.height = vmNativePopInt();
    second.width = vmNativePopInt();
    second.y = vmNativePopInt();
    second.x = vmNativePopInt();
    first.height = vmNativePopInt();
    first.width = vmNativePopInt();
    first.y = vmNativePopInt();
    first.x = vmNativePopInt();
}

void Rectangle_nativeInitialize()
{
    // Pairs each Java field with the variable that receives its handle. RectangleCombine reads all
    // four, so the class has to run this before intersection or union.
    const mvNativeField fields[] = {
        { "x", "I", &g_rectX },
        { "y", "I", &g_rectY },
        { "width", "I", &g_rectWidth },
        { "height", "I", &g_rectHeight },
    };
    vmNativeReturnInt(mvNative_cacheFields("com/mivrel/util/Rectangle", fields, false) ? 1 : 0);
}

// (x, y, w, h, px, py): edges included.
void Rectangle_containsPoint()
{
    // Widened to 64 bits so that x + w cannot overflow: x = 2147483647 with w = 1 gives 2147483648
    // instead of a negative edge. With the rectangle 0, 0, 10, 10 the point 10, 10 is inside and
    // 11, 10 is not.
    const std::int64_t py = vmNativePopInt();
    const std::int64_t px = vmNativePopInt();
    const std::int64_t h = vmNativePopInt();
    const std::int64_t w = vmNativePopInt();
    const std::int64_t y = vmNativePopInt();
    const std::int64_t x = vmNativePopInt();
    vmNativeReturnInt(x <= px && px <= x + w && y <= py && py <= y + h);
}

void Rectangle_contains()
{
    QmRect a, b;
    PopTwoRects(a, b);
    // The far edges are computed in 64 bits for the same reason as in containsPoint.
    const std::int64_t aRight = static_cast<std::int64_t>(a.x) + a.width;
    const std::int64_t aBottom = static_cast<std::int64_t>(a.y) + a.height;
    const std::int64_t bRight = static_cast<std::int64_t>(b.x) + b.width;
    const std::int64_t bBottom = static_cast<std::int64_t>(b.y) + b.height;
    const auto inside
        = [](std::int64_t v, std::int64_t from, std::int64_t to) { return from <= v && v <= to; };
    // Both ends of b must lie between a's edges, the edges included. For a = 0, 0, 10, 10 the
    // rectangle 5, 5, 5, 5 ends at 10 and is contained; with a width of 6 it ends at 11 and is
    // not. Testing both ends also turns away a negative width that reaches past a's left edge.
    vmNativeReturnInt(inside(b.x, a.x, aRight) && inside(bRight, a.x, aRight)
        && inside(b.y, a.y, aBottom) && inside(bBottom, a.y, aBottom));
}

void Rectangle_intersects()
{
    QmRect a, b;
    PopTwoRects(a, b);
    vmNativeReturnInt(mvRect_intersects(&a, &b));
}

// (Rectangle r, x, y, w, h): r changed in place and returned.
template <void (*Combine)(QmRect*, const QmRect*)> void RectangleCombine()
{
    QmRect other;
    other.height = vmNativePopInt();
    other.width = vmNativePopInt();
    other.y = vmNativePopInt();
    other.x = vmNativePopInt();
    // The rectangle object was the first Java argument, so it comes off last, after the four ints
    // of the other one.
    const JavaRef r = vmNativePopObject();
    if (!r) {
        mvNative_throwNullPointer();
        return;
    }
    // The arithmetic runs on a plain copy of the fields, and the result is written back
    // afterwards. The caller's own object therefore changes, and code that still needs the old
    // rectangle must copy it beforehand.
    QmRect rect { mvNativeMethod_getIntField(g_rectX, r), mvNativeMethod_getIntField(g_rectY, r),
        mvNativeMethod_getIntField(g_rectWidth, r), mvNativeMethod_getIntField(g_rectHeight, r) };
    Combine(&rect, &other);
    mvNativeMethod_setIntField(g_rectX, r, rect.x);
    mvNativeMethod_setIntField(g_rectY, r, rect.y);
    mvNativeMethod_setIntField(g_rectWidth, r, rect.width);
    mvNativeMethod_setIntField(g_rectHeight, r, rect.height);
    // The same reference goes back to Java, so no object is created and there is no out-of-memory
    // case.
    vmNativeReturnInt(static_cast<std::int32_t>(r));
}

// ---- javax/microedition/lcdui/AlertType and com/mivrel/util/SystemProperties ----------------

void AlertType_nativePlaySound() { vmNativeReturnInt(QmDeviceBeep(vmNativePopInt()) == 1); }

// The full screen's size, kept by nativeInitialize.
MIVREL_VM_BSS std::int32_t g_fullScreenWidth;
MIVREL_VM_BSS std::int32_t g_fullScreenHeight;

// The virtual screen's current size, 0 without one.
std::pair<std::int32_t, std::int32_t> ScreenSize()
{
    // Asked anew on each call, so the getters follow a change of the virtual screen, while the
    // full-screen size is remembered from initialization.
    const QmOffScreen* screen = kjava_gfx_getVirtualScreen();
    return screen ? std::pair { screen->width, screen->height } : std::pair { 0, 0 };
}

// The device record is filled by nothing: its texts are "UNKNOWN", its numbers 0 and its UTF-16
// texts empty.
void SystemProperties_nativeInitialize()
{
    mvVideo_getProperties();
    // Until this has run, the two full-screen getters return 0, the value static variables start
    // with.
    const QmRect fullScreen = QmVideoFullScreenArea();
    g_fullScreenWidth = fullScreen.width;
    g_fullScreenHeight = fullScreen.height;
}

void SystemProperties_screenWidth() { vmNativeReturnInt(ScreenSize().first); }
void SystemProperties_screenHeight() { vmNativeReturnInt(ScreenSize().second); }
void SystemProperties_fullScreenWidth() { vmNativeReturnInt(g_fullScreenWidth); }
void SystemProperties_fullScreenHeight() { vmNativeReturnInt(g_fullScreenHeight); }

// Word `index` of the screen property record, as an int or a boolean.
template <int kIndex, bool kBoolean> void SystemProperties_word()
{
    // The record is fetched on each call rather than cached. In the boolean form any nonzero word
    // becomes 1, while the int form passes the word on unchanged.
    const auto word = static_cast<std::int32_t>(mvVideo_getProperties()[kIndex]);
    vmNativeReturnInt(kBoolean ? word != 0 : word);
}

void ReturnText(const char16_t* text, std::int32_t length)
{
    vmNativeReturnInt(static_cast<std::int32_t>(mvNativeMethod_newString(text, length)));
}

void SystemProperties_unknown() { ReturnText(u"UNKNOWN", 7); }
void SystemProperties_empty() { ReturnText(u"", 0); }

void SystemProperties_deviceText()
{
    const std::int32_t index = vmNativePopInt();
    // Indexes 0 to 8 are the known texts and give "UNKNOWN"; -1 or 9 gives an empty string rather
    // than an exception.
    if (index >= 0 && index <= 8)
        SystemProperties_unknown();
    else
        SystemProperties_empty();
}

// Declared ahead because the text check below uses it before its definition in the log section.
std::u16string_view InPlace(JavaRef string);

// ---- javax/microedition/lcdui/TextComponent --------------------------------------------------

MIVREL_VM_DATA std::int32_t g_extraChkFunc = -1;
MIVREL_VM_DATA std::int32_t g_kivoTextBox = -1;
// The registered checks, with the id being the index plus 1. That leaves 0, the value of an unset
// Java int field, free to mean that a component has no check.
MIVREL_VM_BSS mvTextCheckFunction g_textChecks[kMvTextCheckSlots];

void TextComponent_nativeInitialize()
{
    // The field handles start at -1. Until this has run, nativeExtraCheck sees the negative handle
    // and lets all text pass.
    const mvNativeField fields[] = {
        { "extraChkFunc", "I", &g_extraChkFunc },
        { "kivoTextBox", "Lcom/mivrel/kivo/KivoTextBox;", &g_kivoTextBox },
    };
    vmNativeReturnInt(
        mvNative_cacheFields("javax/microedition/lcdui/TextComponent", fields, false) ? 1 : 0);
}

// boolean nativeExtraCheck(int constraints, String text): true without a check; an id that
// names no registered check is logged and passes.
void TextComponent_nativeExtraCheck()
{
    const JavaRef text = vmNativePopObject();
    const std::int32_t constraints = vmNativePopInt();
    // An instance method: the receiver lies below the arguments and is popped last. Its field
    // holds the id of the check.
    const JavaRef self = vmNativePopObject();
    const std::int32_t id
        = g_extraChkFunc < 0 ? 0 : mvNativeMethod_getIntField(g_extraChkFunc, self);
    if (id == 0) {
        vmNativeReturnInt(1);
        return;
    }
    const mvTextCheckFunction check = mvTextCheck_find(id);
    if (!check) {
        mvLog_warning("[TextComponent.nativeExtraCheck] no check %d\n", id);
        vmNativeReturnInt(1);
        return;
    }
    // A null text reaches the check as a null pointer with length 0, so a check must look at the
    // length before it reads. The view points into the Java string, so the check must not create
    // Java objects while it reads.
    const std::u16string_view chars = text ? InPlace(text) : std::u16string_view();
    vmNativeReturnInt(check(constraints, chars.data(), static_cast<std::int32_t>(chars.size())));
}

// ---- com/mivrel/util/SystemLog ---------------------------------------------------------------

// The characters of a String argument, read in place: nothing that allocates may run meanwhile.
std::u16string_view InPlace(JavaRef string)
{
    return { mvNativeMethod_getStringChars(string),
        static_cast<std::size_t>(mvNativeMethod_getStringLength(string)) };
}

void SystemLog_print()
{
    const JavaRef text = vmNativePopObject();
    if (!text) {
        mvNative_throwNullPointer();
        return;
    }
    const std::u16string_view chars = InPlace(text);
    SystemLogPrint(chars.data(), static_cast<std::int32_t>(chars.size()));
}

void SystemLog_println()
{
    SystemLog_print();
    // The line end is a log call of its own after the text, so a long text that was split into
    // several pieces still gets just one.
    mvLog_info("\n");
}

// ---- com/mivrel/util/Secure ------------------------------------------------------------------

void SecureCheck(std::span<const std::u16string_view> packages)
{
    // The guarded method called the native; the class to judge is the one that called it.
    const char* caller = vmGetCallerCallerClassName();
    // An accepted caller returns normally, with neither a log line nor an exception.
    if (SecureCallerAccepted(caller, packages))
        return;
    if (!caller) {
        mvLog_error("[com.mivrel.util.Secure.checkPackage] (null)\n");
    } else {
        const std::string_view name(caller);
        // Just the package is logged: a caller com/mivrel/util/Timer gives com/mivrel/util. A
        // class in the default package has no slash, and its whole name is used.
        const std::size_t slash = name.rfind('/');
        const std::string_view package
            = slash == std::string_view::npos ? name : name.substr(0, slash);
        // The package is a slice of the class name and has no terminator of its own, so its length
        // goes in as the precision.
        mvLog_error("[com.mivrel.util.Secure.checkPackage] %.*s\n",
            static_cast<int>(package.size()), package.data());
    }
    // Raised last, when the package names, which may be views into Java strings, are no longer
    // read.
    mvNative_throw("java/lang/SecurityException");
}

void Secure_checkPackage() { SecureCheck({}); }

void Secure_checkPackageNamed()
{
    const JavaRef name = vmNativePopObject();
    // A null name is treated like the form without arguments: an empty list, not a null-pointer
    // exception.
    if (!name) {
        SecureCheck({});
        return;
    }
    const std::u16string_view package = InPlace(name);
    // The span covers this one local view, which lives until SecureCheck has returned.
    SecureCheck({ &package, 1 });
}

void Secure_checkPackageList()
{
    const JavaRef names = vmNativePopObject();
    // Holds views, not copies, so the Java strings have to stay where they are until the check has
    // compared them.
    std::vector<std::u16string_view> packages;
    if (names) {
        const std::int32_t count = mvNativeMethod_getArrayLength(names);
        for (std::int32_t i = 0; i < count; ++i) {
            // The array holds references, each read as an int and cast back. Null elements are
            // skipped, and a null array gives an empty list.
            const auto element = static_cast<JavaRef>(mvNativeMethod_getIntArrayElement(names, i));
            if (element)
                packages.push_back(InPlace(element));
        }
    }
    SecureCheck(packages);
}

// ---- com/mivrel/micro/SystemOption -----------------------------------------------------------

JavaRef NewStringOrNull(const char* utf8)
{
    // A null text becomes Java null, which is how the callers below report that nothing was found.
    return utf8 ? mvNativeMethod_newStringUtf8(utf8, static_cast<std::int32_t>(std::strlen(utf8)))
                : 0;
}

// The port's value of the key, else the VM's default; null when neither has one.
void SystemOption_nativeGetOption()
{
    const NativeStringCopy key(vmNativePopObject());
    if (!key.CheckOrThrow())
        return;
    std::int32_t length = 0;
    // The pointer decides, not the length: a value that is present but empty is returned as an
    // empty string, and the VM's default is not consulted.
    if (const char16_t* value = QmOptionGetString(key.Chars(), key.Length(), &length)) {
        vmNativeReturnInt(static_cast<std::int32_t>(mvNativeMethod_newString(value, length)));
        return;
    }
    // The defaults are looked up by a UTF-8 key, so the key is converted just when the port had no
    // value.
    char* utf8 = mvCharCodes_unicodeToUtf8Alloc(key.Chars(), key.Length());
    if (!utf8) {
        mvNative_throwOutOfMemory();
        return;
    }
    const char* fallback = mvOption_getDefault(utf8);
    // Freed before the default's text is read, so mvOption_getDefault must not answer with a
    // pointer into the key.
    mvMemory_freePointer(utf8);
    vmNativeReturnInt(static_cast<std::int32_t>(NewStringOrNull(fallback)));
}

// ---- com/mivrel/io ---------------------------------------------------------------------------

void URLChecker_nativeGetCheckerClassName()
{
    vmNativeReturnInt(static_cast<std::int32_t>(NewStringOrNull(mvURLChecker_getClassName())));
}

void GenericConnection_nativeGetProtocolName()
{
    const NativeStringCopy protocol(vmNativePopObject());
    if (!protocol.CheckOrThrow())
        return;
    char* name = mvCharCodes_unicodeToUtf8Alloc(protocol.Chars(), protocol.Length());
    if (!name) {
        mvNative_throwOutOfMemory();
        return;
    }
    const char* className = mvGenericConnection_getClassName(name);
    // The temporary name is needed for the lookup alone; the class name found must not point into
    // it. An unknown protocol gives Java null.
    mvMemory_freePointer(name);
    vmNativeReturnInt(static_cast<std::int32_t>(NewStringOrNull(className)));
}

// The registry keeps the two copies for the rest of the run (the VM's memory goes with it).
void GenericConnection_nativeSetProtocolName()
{
    // Java passes the protocol first and the class name second, so the class name is on top.
    const NativeStringCopy className(vmNativePopObject());
    const NativeStringCopy protocol(vmNativePopObject());
    // The short circuit stops at the first bad string, so at most one exception is raised.
    if (!protocol.CheckOrThrow() || !className.CheckOrThrow())
        return;
    char* protocolText = mvCharCodes_unicodeToUtf8Alloc(protocol.Chars(), protocol.Length());
    char* classText = mvCharCodes_unicodeToUtf8Alloc(className.Chars(), className.Length());
    // Either conversion may have failed, so both pointers are released here, one of which may be
    // null.
    if (!protocolText || !classText) {
        mvMemory_freePointer(protocolText);
        mvMemory_freePointer(classText);
        mvNative_throwOutOfMemory();
        return;
    }
    // A nonzero result means the registry did not take the pair. The copies still belong to this
    // native, which frees them and returns false. After a result of 0 they belong to the registry
    // and must not be freed here.
    if (mvGenericConnection(protocolText, classText) != 0) {
        mvMemory_freePointer(protocolText);
        mvMemory_freePointer(classText);
        vmNativeReturnInt(0);
        return;
    }
    vmNativeReturnInt(1);
}

constexpr const char* kSystemProperties = "com/mivrel/util/SystemProperties";

// Overloads are told apart by their descriptors, as with the three forms of checkPackage, and the
// descriptor must agree with what the body pops. The template arguments pick the property word:
// isColor reads word 1 as a boolean, getNumColors word 2 as an int.
constexpr platform::vm::NativeBinding kBindings[] = {
    { "com/mivrel/util/Rectangle", "nativeInitialize", "()Z", Rectangle_nativeInitialize },
    { "com/mivrel/util/Rectangle", "containsPoint", "(IIIIII)Z", Rectangle_containsPoint },
    { "com/mivrel/util/Rectangle", "contains", "(IIIIIIII)Z", Rectangle_contains },
    { "com/mivrel/util/Rectangle", "intersects", "(IIIIIIII)Z", Rectangle_intersects },
    { "com/mivrel/util/Rectangle", "intersection",
        "(Lcom/mivrel/util/Rectangle;IIII)Lcom/mivrel/util/Rectangle;",
        RectangleCombine<mvRect_intersection> },
    { "com/mivrel/util/Rectangle", "union",
        "(Lcom/mivrel/util/Rectangle;IIII)Lcom/mivrel/util/Rectangle;",
        RectangleCombine<mvRect_union> },
    { "java/util/Timer", "waitResume", "()V", mvTimer_waitResume },
    { "javax/microedition/lcdui/TextComponent", "nativeInitialize", "()Z",
        TextComponent_nativeInitialize },
    { "javax/microedition/lcdui/TextComponent", "nativeExtraCheck", "(ILjava/lang/String;)Z",
        TextComponent_nativeExtraCheck },
    { "javax/microedition/lcdui/AlertType", "nativePlaySound", "(I)Z", AlertType_nativePlaySound },
    { kSystemProperties, "nativeInitialize", "()V", SystemProperties_nativeInitialize },
    { kSystemProperties, "getScreenWidth", "()I", SystemProperties_screenWidth },
    { kSystemProperties, "getScreenHeight", "()I", SystemProperties_screenHeight },
    { kSystemProperties, "isColor", "()Z", SystemProperties_word<1, true> },
    { kSystemProperties, "getNumColors", "()I", SystemProperties_word<2, false> },
    { kSystemProperties, "hasRepeatEvents", "()Z", SystemProperties_word<4, true> },
    { kSystemProperties, "hasPointerEvents", "()Z", SystemProperties_word<5, true> },
    { kSystemProperties, "hasPointerMotionEvents", "()Z", SystemProperties_word<6, true> },
    { kSystemProperties, "getLayoutMode", "()I", SystemProperties_word<8, false> },
    { kSystemProperties, "getFullScreenWidth", "()I", SystemProperties_fullScreenWidth },
    { kSystemProperties, "getFullScreenHeight", "()I", SystemProperties_fullScreenHeight },
    { kSystemProperties, "getDeviceName", "()Ljava/lang/String;", SystemProperties_unknown },
    { kSystemProperties, "getDeviceVendor", "()Ljava/lang/String;", SystemProperties_unknown },
    { kSystemProperties, "getDeviceText", "(I)Ljava/lang/String;", SystemProperties_deviceText },
    { kSystemProperties, "getDeviceNumber", "()I", mvNative_returnZero },
    { kSystemProperties, "getDeviceVersion", "()I", mvNative_returnZero },
    { kSystemProperties, "getOwnerName", "()Ljava/lang/String;", SystemProperties_empty },
    { kSystemProperties, "getOwnerNumber", "()Ljava/lang/String;", SystemProperties_empty },
    { kSystemProperties, "getOwnerMail", "()Ljava/lang/String;", SystemProperties_empty },
    { "com/mivrel/util/SystemLog", "print", "(Ljava/lang/String;)V", SystemLog_print },
    { "com/mivrel/util/SystemLog", "println", "(Ljava/lang/String;)V", SystemLog_println },
    { "com/mivrel/util/Secure", "checkPackage", "()V", Secure_checkPackage },
    { "com/mivrel/util/Secure", "checkPackage", "(Ljava/lang/String;)V", Secure_checkPackageNamed },
    { "com/mivrel/util/Secure", "checkPackage", "([Ljava/lang/String;)V", Secure_checkPackageList },
    { "com/mivrel/micro/SystemOption", "nativeGetOption", "(Ljava/lang/String;)Ljava/lang/String;",
        SystemOption_nativeGetOption },
    { "com/mivrel/io/URLChecker", "nativeGetCheckerClassName", "()Ljava/lang/String;",
        URLChecker_nativeGetCheckerClassName },
    { "com/mivrel/io/GenericConnection", "nativeGetProtocolName",
        "(Ljava/lang/String;)Ljava/lang/String;", GenericConnection_nativeGetProtocolName },
    { "com/mivrel/io/GenericConnection", "nativeSetProtocolName",
        "(Ljava/lang/String;Ljava/lang/String;)Z", GenericConnection_nativeSetProtocolName },
    { "com/ostrel/cldc/io/MIDPURLChecker", "isRestricted", "(Ljava/lang/String;)Z",
        mvNative_returnZero },
};

} // namespace

std::span<const platform::vm::NativeBinding> SystemServiceNativeBindings() { return kBindings; }

int32_t mvTextCheck_register(mvTextCheckFunction check)
{
    for (std::int32_t i = 0; i < kMvTextCheckSlots; ++i) {
        // Takes the first slot that is empty or already holds this function, so registering again
        // returns the same id. A gets 1, B gets 2, and A once more gets 1. Slots fill from the
        // front and are not emptied here, so no duplicate can lie behind the first empty one.
        if (!g_textChecks[i] || g_textChecks[i] == check) {
            g_textChecks[i] = check;
            return i + 1;
        }
    }
    // All slots hold other checks; -1 is no id that mvTextCheck_find accepts.
    return -1;
}

mvTextCheckFunction mvTextCheck_find(int32_t id)
{
    // Id 1 is slot 0. Ids outside the table give null, as does an empty slot, and nativeExtraCheck
    // then lets the text pass with a warning.
    return id >= 1 && id <= kMvTextCheckSlots ? g_textChecks[id - 1] : nullptr;
}
