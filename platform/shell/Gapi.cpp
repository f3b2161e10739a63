// Game-API key input for the simulated handset: the open count is kept, and told to the window
// layer, whose keybd_event gives the shell its own keys only while input is not held. The keys of
// the device reach the focus window either way.
#include "platform/shell/Gapi.h"

#include "platform/shell/ShellState.h"
#include "platform/user/Input.h"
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
    platform::user::SetGameInputHeld(true);
    return 1;
}

int GXCloseInput()
{
    platform::shell::RecordCall(u"GXCloseInput", u"");
    int open = Input().opened.load();
    while (open > 0 && !Input().opened.compare_exchange_weak(open, open - 1)) { }
    platform::user::SetGameInputHeld(open > 1);
    return open > 0 ? 1 : 0;
}

int GXInputOpenCount() { return Input().opened.load(); }
