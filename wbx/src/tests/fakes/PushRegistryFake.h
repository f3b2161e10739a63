// A fake of the push registry's alarm table, behind its own header's functions.
#pragma once

#include "wbx/src/PushRegistry.h"

#include <string>
#include <vector>

namespace push_fake {

void SetAlarms(const std::vector<PushAlarm>& alarms);
// The MIDlet classes of the alarms deleted since SetAlarms, in order.
std::vector<std::u16string> DeletedClasses();

} // namespace push_fake
