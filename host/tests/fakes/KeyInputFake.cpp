// Key and pointer translation: every key and pen event goes to the virtual machine.
#include "graphics/KeyInput.h"

#include "host/tests/fakes/WindowStubs.h"

using window_stubs::Words;

int OnVmKeyMessage(UINT message, WPARAM key, LPARAM lParam, int wasDown)
{
    window_stubs::Recorder().Record(
        "OnVmKeyMessage " + Words(message, key, lParam) + " " + std::to_string(wasDown));
    // The answer is 1 whatever the message, so the caller sees every key as taken; the pointer
    // call below does the same.
    return 1;
}

int OnVmPointerMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    window_stubs::Recorder().Record("OnVmPointerMessage " + Words(message, wParam, lParam));
    return 1;
}

// Both strings must be non-null, because they are joined into one line such as
// "KeyInputSetRunningSuite Game / Vendor".
void KeyInputSetRunningSuite(const char* name, const char* vendor)
{
    window_stubs::Recorder().Record(
        std::string("KeyInputSetRunningSuite ") + name + " / " + vendor);
}
int32_t QmGetKeyStates() { return 0; }
// Leaves the caller's table as it was, so the caller must not expect values written there.
void QmGetGameActionTable(int32_t*) { }
void InitKeyInput() { window_stubs::Recorder().Record("InitKeyInput"); }
void ResetKeyInput() { window_stubs::Recorder().Record("ResetKeyInput"); }
