// Until the Java timers' natives are built: there are no waiting timers to let go on.
#include "natives/mvTimer.h"

void mvTimer_onVmResumed() { }
