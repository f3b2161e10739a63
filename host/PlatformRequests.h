// What the host needs of the VM window's platform-request list: a MIDlet's request is queued
// there and posted to the VM window as WM_PLATFORM_REQUEST when a MIDlet runs and no other
// request is being handled. The VM window implements it.
#pragma once

#include <string>

void QueuePlatformRequest(std::u16string url);
