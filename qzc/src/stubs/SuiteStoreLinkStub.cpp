// Until the suite store is built: the store does not start, and no MIDlet can be launched.
#include "qzc/src/SuiteStoreLink.h"

int32_t qzms_init(int32_t) { return -1; }
int32_t qzms_uninit() { return 0; }
int32_t qzms_midlet_postLaunch(int32_t, int32_t, int32_t, KveStateCallback) { return -1; }
int32_t qzms_midlet_launch(int32_t, int32_t, KveStateCallback) { return -1; }
