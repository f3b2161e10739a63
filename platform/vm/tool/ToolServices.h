// The natives mivrel-java binds besides the core's own and the ROM's time-zone natives: a
// protocol registry of the connection framework with no protocol in it.
#pragma once

#include "platform/vm/Bindings.h"

#include <span>

std::span<const platform::vm::NativeBinding> ToolNativeBindings();
