// Game-API key input for the simulated handset: only the open count is kept; the simulated keys
// reach the focus window either way.
#include "platform/shell/Gapi.h"

#include "platform/shell/ShellState.h"
#include "platform/win/ModuleState.h"

#include <atomic>

namespace {

struct GapiInput {
    std::atomic<int> opened { 0 };
};

GapiInput& Input() { return platform::win::Module<GapiInput>(); }

void ResetGapi() { Input().opened = 0; }
MIVREL_TEST_RESET(Shell, ResetGapi);

} // namespace

int GXOpenInput()
{
    platform::shell::RecordCall(u"GXOpenInput", u"");
    ++Input().opened;
    return 1;
}

int GXCloseInput()
{
    platform::shell::RecordCall(u"GXCloseInput", u"");
    int open = Input().opened.load();
    while (open > 0 && !Input().opened.compare_exchange_weak(open, open - 1)) { }
    return open > 0 ? 1 : 0;
}

int GXInputOpenCount() { return Input().opened.load(); }
