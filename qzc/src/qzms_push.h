// The push table of installed suites, "gfs://java/push_conn.dat": what the installation uses.
#pragma once

#include <cstdint>

struct QzmsPushEntry {
    int32_t suiteId;
    int32_t midletIndex;
    char scheme[64]; // with "://:"
    uint32_t port;
    char filter[256];
};
static_assert(sizeof(QzmsPushEntry) == 332);

constexpr int32_t kQzmsPushListAll = 996;
constexpr int32_t kQzmsPushListSuite = 999;

// 0, 1024 the connection is in the table, 1029 the file is not valid.
int32_t qzms_push_add(
    int32_t suiteId, int32_t midletIndex, const char* scheme, int32_t port, const char* filter);
// 0, 1025 not in the table, 1029.
int32_t qzms_push_removeConnection(const char* scheme, int32_t port);
// Withdraws the suite's registry connections and alarms and its table entries; 0 or 1029.
int32_t qzms_push_removeSuite(int32_t suiteId);
// Kind 999: the entries of suite `key`. The number found, copied into `entries` when given.
int32_t qzms_push_list(
    int32_t kind, int32_t key, int32_t midletIndex, const char* scheme, QzmsPushEntry* entries);
