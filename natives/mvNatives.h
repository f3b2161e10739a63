// The binding tables of the natives of the ROM's classes: (class, method, descriptor) -> the
// function that serves it. Each group of natives keeps its table beside its functions; the run
// puts them all in force once per process before its first start.
#pragma once

#include "platform/vm/Bindings.h"

#include <span>

// Registers every table not yet in force (once per process, again after a test reset).
void mvNatives_registerBindings();
// Every table, in registration order.
std::span<const std::span<const platform::vm::NativeBinding>> mvNatives_tables();
