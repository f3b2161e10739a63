// Until the VM window keeps the platform-request list: a request is dropped.
#include "host/PlatformRequests.h"

void QueuePlatformRequest(std::u16string) { }
