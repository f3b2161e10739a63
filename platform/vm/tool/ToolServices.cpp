// What the ROM's time-zone natives (natives/TimeZoneNatives.cpp, linked into mivrel-java) take
// from the services layer, over the core's native interface: the string and field access of
// the native-method API, the thrown NullPointerException and the VM options, which the tool
// answers from its hooks' properties ("default.timezone" from MIVREL_VM_TIMEZONE). Also the
// protocol registry of the connection framework, in which the tool registers no protocol.
#include "platform/vm/tool/ToolServices.h"

#include "natives/mvNative.h"
#include "platform/vm/Runtime.h"
#include "platform/vm/VmHooks.h"
#include "vmservices/mvProperty.h"

#include <cstring>
#include <string>

using namespace platform::vm;

void mvNative_throwNullPointer() { vmThrowNew("java/lang/NullPointerException", nullptr); }

int32_t mvNativeMethod_getStringLength(JavaRef string) { return StringLength(string); }

const char16_t* mvNativeMethod_getStringChars(JavaRef string) { return StringChars(string); }

void mvNativeMethod_setFieldByName(
    const char* name, const char* signature, JavaRef object, int32_t value)
{
    JavaRef cls = 0;
    vmGetObjectClass(&object, &cls);
    const std::int32_t offset = vmGetFieldOffset(&cls, name, signature);
    if (offset <= 0)
        vmFatalError("mivrel-java: a time-zone field is missing");
    auto* at = RefAddress(object) + offset;
    if (signature[0] == 'B' || signature[0] == 'Z')
        *at = static_cast<std::uint8_t>(value);
    else if (signature[0] == 'C' || signature[0] == 'S')
        std::memcpy(at, &value, 2);
    else
        std::memcpy(at, &value, 4);
}

JavaRef mvNativeMethod_newString(const char16_t* chars, int32_t length)
{
    HandleScope<1> scope;
    JavaRef* slot = scope.Declare();
    vmNewStringFromUnicode(chars, length, slot);
    return *slot;
}

JavaRef mvNativeMethod_newStringUtf8(const char* utf8, int32_t length)
{
    HandleScope<1> scope;
    JavaRef* slot = scope.Declare();
    const std::string text(utf8 ? utf8 : "", utf8 && length > 0 ? std::size_t(length) : 0);
    vmNewStringFromUtf(text.c_str(), slot);
    return *slot;
}

const char* mvOption_getUtf8(const char* key) { return mvHook_getProperty(key); }

namespace {

// static String nativeGetProtocolName(String protocol): none registered.
void GenericConnectionGetProtocolName()
{
    vmNativePopObject();
    vmNativeReturnInt(0);
}

// static boolean nativeSetProtocolName(String protocol, String className): refused.
void GenericConnectionSetProtocolName()
{
    vmNativePopObject();
    vmNativePopObject();
    vmNativeReturnInt(0);
}

constexpr NativeBinding kToolBindings[] = {
    { "com/mivrel/io/GenericConnection", "nativeGetProtocolName",
        "(Ljava/lang/String;)Ljava/lang/String;", GenericConnectionGetProtocolName },
    { "com/mivrel/io/GenericConnection", "nativeSetProtocolName",
        "(Ljava/lang/String;Ljava/lang/String;)Z", GenericConnectionSetProtocolName },
};

} // namespace

std::span<const NativeBinding> ToolNativeBindings() { return kToolBindings; }
