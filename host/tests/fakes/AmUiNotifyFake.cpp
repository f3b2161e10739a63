// UI notifications into the virtual machine.
#include "vmservices/AmUiNotify.h"

#include "host/tests/fakes/WindowStubs.h"

#include <string>

// Kinds 0 to 3 are answered with 1 and others with 0, so kind 3 gives 1 and kind 4 or -1 gives 0.
// The call is recorded either way.
int32_t AmNotifyKeyEvent(int32_t kind, int32_t code, int32_t parameter)
{
    window_stubs::Recorder().Record("AmNotifyKeyEvent " + std::to_string(kind) + " "
        + std::to_string(code) + " " + std::to_string(parameter));
    return kind >= 0 && kind <= 3 ? 1 : 0;
}

int32_t AmPostRepaintScreenEvent()
{
    window_stubs::Recorder().Record("AmPostRepaintScreenEvent");
    return 1;
}
