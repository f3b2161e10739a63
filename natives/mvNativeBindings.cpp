// The list of the natives' tables. A group of natives adds its table here, one line each.
#include "natives/mvNatives.h"

#include "natives/PushNatives.h"
#include "natives/SystemServiceNatives.h"
#include "natives/TimeZoneNatives.h"

#include <array>

using platform::vm::NativeBinding;

namespace {

const std::array<std::span<const NativeBinding>, 3> kTables = {
    TimeZoneNativeBindings(),
    SystemServiceNativeBindings(),
    PushNativeBindings(),
};

} // namespace

std::span<const std::span<const NativeBinding>> mvNatives_tables() { return kTables; }

void mvNatives_registerBindings()
{
    for (std::span<const NativeBinding> table : kTables) {
        if (table.empty())
            continue;
        const NativeBinding& first = table.front();
        if (platform::vm::FindNativeBinding(first.className, first.methodName, first.descriptor)
            != first.function)
            platform::vm::RegisterNativeBindings(table);
    }
}
