// See WmaEventRecorder.h.
#include "wbx/src/tests/WmaEventRecorder.h"

#include "platform/win/ModuleState.h"
#include "wbx/src/QMWirelessMessaging.h"

#include <string>

namespace {

void ResetWmaEvents() { WmaEvents().Clear(); }

// Kind 2, handle 7 and value 0 are kept as "AMWmaEventPost 2 7 0", and the answer is 1 whatever
// was posted.
int32_t Record(int32_t kind, int32_t handle, int32_t value)
{
    WmaEvents().Record("AMWmaEventPost " + std::to_string(kind) + " " + std::to_string(handle) + " "
        + std::to_string(value));
    return 1;
}

} // namespace

MIVREL_TEST_RESET(Services, ResetWmaEvents);

platform::testsupport::CallRecorder& WmaEvents()
{
    return platform::win::Module<platform::testsupport::CallRecorder>();
}

// Nothing is recorded before this call, as WmaEvents() by itself installs no poster.
void RecordWmaEvents() { WmaSetEventPoster(Record); }
