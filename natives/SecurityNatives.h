// The natives of the ROM's security classes: the security manager and the permission factory,
// the default permission through which Java reads and changes the running suite's MIDP 2.0
// permission settings (wbx/src/qm_file_pcs.h; every store failure ends the run), the declared
// permissions' attribute reader, and the platform services of the user confirmation dialog
// (modal input, screen lock, soft-key positions, the MIDlet's state bits, the caller kind).
// VM run thread, inside a native call.
#pragma once

#include "platform/vm/Bindings.h"

#include <cstdint>
#include <span>

std::span<const platform::vm::NativeBinding> SecurityNativeBindings();

// The caller kind of a permission check: 2 under MIDlet.startAppWrap, 3 under pauseAppWrap, 4
// under destroyAppWrap, else 0.
int32_t mvSecurity_callerKind();
