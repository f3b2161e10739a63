// The stored state callback; see kjava_ve_callback.h.
#include "wbx/src/kjava/kjava_ve_callback.h"

#include "platform/win/ModuleState.h"

#include <atomic>

namespace {

std::atomic<KveStateCallback>& Stored()
{
    return platform::win::Module<std::atomic<KveStateCallback>>();
}

} // namespace

// The slot is atomic, so a reader on another thread sees the old pointer or the new one, and null
// clears it.
void kjava_ve_setStateCallback(KveStateCallback callback) { Stored() = callback; }

KveStateCallback kjava_ve_getStateCallback() { return Stored().load(); }
