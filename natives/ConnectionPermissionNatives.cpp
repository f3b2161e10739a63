/*
 * Decides whether the running suite may use a named permission, asking the user where needed. The
 * name is looked up in the permission list, its state word is tested from the strongest rule to
 * the weakest, and only session and one-shot modes without a stored yes reach the prompt. Java
 * gets 1 for allowed and 0 for refused.
 */
#include "natives/ConnectionPermissionNatives.h"

#include "natives/PermissionPrompt.h"
#include "natives/mvNative.h"
#include "wbx/src/qm_file_pcs.h"

namespace {

constexpr std::uint32_t kBlanket = 1, kSession = 2, kOneshot = 4;
constexpr std::uint32_t kAnsweredYes = 0x10;

// The match is exact, and the index returned is the one the state calls use.
std::int32_t FindPermission(std::u16string_view name)
{
    const std::int32_t count = QmMidp20PermissionGetNumPermissions();
    char16_t buffer[kQmPermTextChars] = {};
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t length = QmMidp20PermissionGetPermissionName(i, buffer);
        if (length > 0 && std::u16string_view(buffer, static_cast<std::size_t>(length)) == name)
            return i;
    }
    return -1;
}

// int (String permission)
void Check()
{
    const NativeStringCopy name(vmNativePopObject());
    if (!name.CheckOrThrow())
        return;
    vmNativeReturnInt(mvConnectionPermission_check(name.View()));
}

constexpr platform::vm::NativeBinding kBindings[] = {
    { "com/ostrel/cldc/io/j2me/ConnectionPermission", "nativeCheck", "(Ljava/lang/String;)I",
        Check },
};

} // namespace

std::int32_t mvConnectionPermission_check(std::u16string_view name)
{
    // A permission the suite's domain does not list is not granted
    const std::int32_t index = FindPermission(name);
    if (index < 0)
        return 0;
    const std::int32_t word = QmMidp20PermissionGetState(index);
    if (word < 0)
        return 0;
    const auto state = static_cast<std::uint32_t>(word);
    // Tested first, so it wins even if the not-granted bit is also set.
    if (state & kQmPermTestAutomation)
        return 1;
    if (state & kQmPermNotGranted)
        return 0;
    const std::uint32_t mode = state & kQmPermModeMask;
    if (mode == kBlanket || (mode == kSession && (state & kQmPermAnswerBits) == kAnsweredYes))
        return 1;
    if (mode != kSession && mode != kOneshot)
        return 0;
    const mvPermissionAnswer answer = mvPermission_askUser(index, name);
    // Only a yes given for the session is stored, as 2 | 0x10 = 0x12, which is what the session
    // test above looks for. A one-shot yes or a refusal stores nothing here.
    if (answer.allowed && answer.mode == static_cast<std::int32_t>(kSession))
        QmMidp20PermissionSetState(index, static_cast<std::int32_t>(kSession | kAnsweredYes));
    return answer.allowed ? 1 : 0;
}

std::span<const platform::vm::NativeBinding> ConnectionPermissionNativeBindings()
{
    return kBindings;
}
