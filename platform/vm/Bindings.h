// The binding table: (class, method name, descriptor) -> the native function that serves that
// native method of a preloaded class. The core's own java.lang natives are built in; the
// natives of the system register their tables once per process, before the first run. The
// linker looks each native method of a ROM class up here; natives of classes from a MIDlet's
// JAR stay unbound. Process-wide, not per run; registration is not thread-safe (done at start).
#pragma once

#include "platform/vm/VmCore.h"

#include <cstddef>
#include <span>

namespace platform::vm {

struct NativeBinding {
    const char* className; // slash form
    const char* methodName;
    const char* descriptor;
    vmNativeFunction function;
};

// Adds a table that lives as long as the process (a static array). An entry of a later table
// replaces the binding of the same method in earlier ones.
void RegisterNativeBindings(std::span<const NativeBinding> table);
// The function bound to the method, null when none.
vmNativeFunction FindNativeBinding(
    const char* className, const char* methodName, const char* descriptor);
// Every binding now in force (the built-in ones and each registered table, replaced entries
// left out), for the build's binding check.
void ForEachNativeBinding(
    void (*visit)(const NativeBinding& binding, void* context), void* context);
// The core's own table.
std::span<const NativeBinding> CoreNativeBindings();
// The pure function under one of the core's (D)D Math natives, which the interpreter calls in
// place of the native call; null for any other native.
using DoubleFunction = double (*)(double);
DoubleFunction MathDoubleFunction(vmNativeFunction native);
// Forgets the registered tables (tests).
void ResetNativeBindingsForTests();

// Shared bodies several native methods may be bound to.
void NativeReturnZero(); // int or boolean 0
void NativeDiscard(); // void, arguments ignored

} // namespace platform::vm
