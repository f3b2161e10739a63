// Stands in for the push table until it is built: no file, nothing can be added.
#include "qzc/src/qzms_push.h"

int32_t qzms_push_add(int32_t, int32_t, const char*, int32_t, const char*) { return 1029; }
int32_t qzms_push_removeConnection(const char*, int32_t) { return 1025; }
int32_t qzms_push_removeSuite(int32_t) { return 0; }
int32_t qzms_push_list(int32_t, int32_t, int32_t, const char*, QzmsPushEntry*) { return 0; }
