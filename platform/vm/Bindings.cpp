// The binding registry: the core's own table plus the tables the system's natives register.
// Lookups scan the registered tables newest first, then the core's; the tables are few and the
// linker asks once per native method of a preloaded class.
#include "platform/vm/Bindings.h"
#include "platform/win/ModuleState.h"

#include <cstring>
#include <vector>

namespace platform::vm {

namespace {

struct Registry {
    std::vector<std::span<const NativeBinding>> tables;
};

Registry& TheRegistry() { return platform::win::Module<Registry>(); }

bool Names(const NativeBinding& binding, const char* className, const char* methodName,
    const char* descriptor)
{
    return std::strcmp(binding.className, className) == 0
        && std::strcmp(binding.methodName, methodName) == 0
        && std::strcmp(binding.descriptor, descriptor) == 0;
}

const NativeBinding* Find(const char* className, const char* methodName, const char* descriptor,
    std::size_t tablesToSearch)
{
    const auto& tables = TheRegistry().tables;
    for (std::size_t t = tablesToSearch; t-- > 0;) {
        for (const NativeBinding& binding : tables[t]) {
            if (Names(binding, className, methodName, descriptor))
                return &binding;
        }
    }
    for (const NativeBinding& binding : CoreNativeBindings()) {
        if (Names(binding, className, methodName, descriptor))
            return &binding;
    }
    return nullptr;
}

} // namespace

void NativeReturnZero() { vmNativeReturnInt(0); }

void NativeDiscard() { }

void RegisterNativeBindings(std::span<const NativeBinding> table)
{
    TheRegistry().tables.push_back(table);
}

vmNativeFunction FindNativeBinding(
    const char* className, const char* methodName, const char* descriptor)
{
    const NativeBinding* binding
        = Find(className, methodName, descriptor, TheRegistry().tables.size());
    return binding ? binding->function : nullptr;
}

void ForEachNativeBinding(void (*visit)(const NativeBinding& binding, void* context), void* context)
{
    const auto& tables = TheRegistry().tables;
    // An entry counts when no later table (nor a later entry of its own) replaces it
    auto inForce = [&](const NativeBinding& binding) {
        return Find(binding.className, binding.methodName, binding.descriptor, tables.size())
            == &binding;
    };
    for (const NativeBinding& binding : CoreNativeBindings()) {
        if (inForce(binding))
            visit(binding, context);
    }
    for (const auto& table : tables) {
        for (const NativeBinding& binding : table) {
            if (inForce(binding))
                visit(binding, context);
        }
    }
}

void ResetNativeBindingsForTests() { TheRegistry().tables.clear(); }
MIVREL_TEST_RESET(Vm, ResetNativeBindingsForTests);

} // namespace platform::vm
