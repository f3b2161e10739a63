// The natives of com/ostrel/cldc/io/j2me/PushRegistryStorage and PushConnectionInfo over the
// push port (wbx/src/QmPushRegistry_Sms.h), which answers listings and queries through the
// callbacks of PushCallbacks.h during the same call. VM run thread, inside a native call.
#pragma once

#include "platform/vm/Bindings.h"

#include <span>

std::span<const platform::vm::NativeBinding> PushNativeBindings();
