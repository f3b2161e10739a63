// Without the push natives no query or listing is ever pending: every answer refuses.
#include "natives/PushCallbacks.h"

int32_t AmPushSetConnectionInfo(void*, const QmPushRegistration*) { return 0; }

int32_t AmPushAddConnection(void*, const char16_t*, int32_t, const QmPushSuite*) { return 0; }
