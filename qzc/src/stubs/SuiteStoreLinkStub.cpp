// Until the MIDlet launch is built: no MIDlet can be launched.
#include "qzc/src/SuiteStoreLink.h"

int32_t qzms_midlet_postLaunch(int32_t, int32_t, int32_t, KveStateCallback) { return -1; }
int32_t qzms_midlet_launch(int32_t, int32_t, KveStateCallback) { return -1; }
