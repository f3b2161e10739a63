// Until the services layer's event queues are built: no event is posted.
#include "vmservices/AmUiNotify.h"

int32_t AmNotifyKeyEvent(int32_t, int32_t, int32_t) { return 0; }
int32_t AmNotifyPointerEvent(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t AmPostRepaintScreenEvent() { return 0; }
