// Until the key and pointer translation is built: no key or pen reaches the virtual machine.
#include "graphics/KeyInput.h"

int OnVmKeyMessage(UINT, WPARAM, LPARAM, int) { return 0; }
int OnVmPointerMessage(UINT, WPARAM, LPARAM) { return 0; }
void InitKeyInput() { }
void ResetKeyInput() { }
