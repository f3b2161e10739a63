// The natives of the system's utility classes: rectangle arithmetic, the Java timers' wait for
// a resume, the levelled log, the caller-package check, VM options, and the registries of the
// URL checker and the connection protocols. VM run thread, inside a native call.
#pragma once

#include "platform/vm/Bindings.h"

#include <span>

std::span<const platform::vm::NativeBinding> SystemServiceNativeBindings();
