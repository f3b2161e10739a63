// What the SMS filter library keeps for the whole process: its class identifier, the server
// locks its factory's LockServer counts, and the objects alive, which the library must not be
// unloaded under.
#pragma once

#include "platform/com/Unknown.h"

#include <atomic>

extern const CLSID CLSID_MivrelSmsMsgFilter;

namespace smsfilter {

std::atomic<LONG>& ServerLocks();
std::atomic<LONG>& LiveObjects();

} // namespace smsfilter
