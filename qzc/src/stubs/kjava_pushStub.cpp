// Stands in for the push registry until it is built: no connection is free.
#include "qzc/src/kjava_push.h"

int32_t kjava_push_isAvailable(const char*, int32_t) { return 0; }
int32_t kjava_push_startConn(
    int32_t, int32_t, const char*, int32_t, const char*, const char*, const char*, const char*)
{
    return -1;
}
int32_t kjava_push_stopConn(const char*, int32_t) { return -1; }
KjavaPushSnapshot* kjava_push_saveSuiteEntries(const char*, const char*) { return nullptr; }
int32_t kjava_push_restoreSuiteEntries(const KjavaPushSnapshot*) { return 0; }
void kjava_push_freeSnapshot(KjavaPushSnapshot*) { }
