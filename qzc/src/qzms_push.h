// The suite store's record of push connections, "gfs://java/push_conn.dat": which suite and
// MIDlet declared each registered connection. The installer adds entries as it registers a
// suite's push attributes, and the removal of a suite withdraws them from the file and (through
// kjava_push_removeSuiteEntries) from the push registry that the daemon reads.
//
// Layout, little-endian: 20 unused bytes, the count n of valid entries (u32), then entries of
// 332 bytes: suite id (i32), MIDlet index (i32), scheme with "://:" (64, NUL-terminated), port
// (u32), sender filter (256, NUL-terminated). The file is valid when its size is 24 + 332 k with
// k >= n; removals lower n and never shorten it. (scheme, port) is unique among valid entries.
// The host and the manager both change the file: every call holds the store's lock.
#pragma once

#include <cstdint>

constexpr const char* kQzmsPushConnectionFile = "gfs://java/push_conn.dat";

constexpr int32_t kQzmsPushHeaderBytes = 24;
constexpr int32_t kQzmsPushEntryBytes = 332;
constexpr int32_t kQzmsPushSchemeBytes = 64;
constexpr int32_t kQzmsPushFilterBytes = 256;

// Results.
constexpr int32_t QZMS_PUSH_EXISTS = 1024;
constexpr int32_t QZMS_PUSH_NOT_FOUND = 1025;
constexpr int32_t QZMS_PUSH_INVALID = 1029; // also: unreadable, or a field that does not fit
constexpr int32_t QZMS_PUSH_BAD_KIND = 1030;

// Kinds of qzms_push_list.
constexpr int32_t QZMS_PUSH_LIST_ALL = 996;
constexpr int32_t QZMS_PUSH_LIST_MIDLET = 997; // key = suite id, with the MIDlet index
constexpr int32_t QZMS_PUSH_LIST_PORT = 998; // key = port, with the scheme
constexpr int32_t QZMS_PUSH_LIST_SUITE = 999; // key = suite id

// One entry, the same 332 bytes as in the file.
struct QzmsPushEntry {
    int32_t suiteId;
    int32_t midletIndex;
    char scheme[kQzmsPushSchemeBytes];
    uint32_t port;
    char filter[kQzmsPushFilterBytes];
};
static_assert(sizeof(QzmsPushEntry) == kQzmsPushEntryBytes);

// 0, 1024 when (scheme, port) is in the table, 1029 for an invalid file, a port above 65535 or
// a scheme or filter too long for its field.
int32_t qzms_push_add(
    int32_t suiteId, int32_t midletIndex, const char* scheme, uint32_t port, const char* filter);
// 0, 1025 or 1029. The last valid entry takes the place of the removed one.
int32_t qzms_push_removeConnection(const char* scheme, uint32_t port);
// Withdraws the suite's connections and alarms from the push registry (when the suite has a
// record), then its entries from the file; 0 or 1029.
int32_t qzms_push_removeSuite(int32_t suiteId);
// The number of entries found (copied into `entries` when given; size it by a first call
// without), 0 when the file does not exist, 1029 or 1030.
int32_t qzms_push_list(
    int32_t kind, int32_t key, int32_t midletIndex, const char* scheme, QzmsPushEntry* entries);
