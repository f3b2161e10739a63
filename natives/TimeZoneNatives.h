// The natives of com/sun/cldc/util/j2me/TimeZoneImpl and YearRuleTimeZone over the zone table
// (TimeZoneTable.h). VM run thread, inside a native call.
#pragma once

#include "platform/vm/Bindings.h"

#include <span>

std::span<const platform::vm::NativeBinding> TimeZoneNativeBindings();
