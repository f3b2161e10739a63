// The native of com/ostrel/cldc/io/j2me/ConnectionPermission: whether the running suite may
// open a protected connection now, by its permission's state in the suite's settings
// (wbx/src/qm_file_pcs.h), asking the user (PermissionPrompt.h) when the state leaves it to
// them. VM run thread, inside a native call.
#pragma once

#include "platform/vm/Bindings.h"

#include <cstdint>
#include <span>
#include <string_view>

std::span<const platform::vm::NativeBinding> ConnectionPermissionNativeBindings();

// 1 when the permission of that name is granted (now or by the user's answer), else 0.
std::int32_t mvConnectionPermission_check(std::u16string_view name);
