// The push registry in the registry, read by the daemon: what the installation uses.
#pragma once

#include <cstdint>

// 1 when the connection is free.
int32_t kjava_push_isAvailable(const char* scheme, int32_t port);
// Registers the connection of MIDlet `midletIndex` of the suite; 0 or negative.
int32_t kjava_push_startConn(int32_t suiteId, int32_t midletIndex, const char* scheme, int32_t port,
    const char* filter, const char* midletClass, const char* suiteName, const char* vendor);
// Withdraws one registered connection; 0 or negative.
int32_t kjava_push_stopConn(const char* scheme, int32_t port);

// The registry's connections and alarms of a suite, kept while an update may still fail.
struct KjavaPushSnapshot;
KjavaPushSnapshot* kjava_push_saveSuiteEntries(const char* suiteName, const char* vendor);
// Registers the kept entries again; 0 or negative.
int32_t kjava_push_restoreSuiteEntries(const KjavaPushSnapshot* snapshot);
void kjava_push_freeSnapshot(KjavaPushSnapshot* snapshot);
