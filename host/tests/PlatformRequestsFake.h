// A recording stand-in for the VM window's platform-request list, for the host's tests.
#pragma once

#include <string>
#include <vector>

namespace platform_requests_fake {

std::vector<std::u16string> Queued();
void Reset();

} // namespace platform_requests_fake
