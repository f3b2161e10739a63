// A recording fake of the VM window's platform-request list, for the host's tests.
#pragma once

#include "platform/testsupport/CallRecorder.h"

#include <string>
#include <vector>

namespace platform_requests_fake {

// The queued URLs, in order (recorded in UTF-8).
platform::testsupport::CallRecorder& Recorder();
std::vector<std::u16string> Queued();
void Reset();

} // namespace platform_requests_fake
