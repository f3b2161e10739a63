// The virtual file system: every file of the suite store, the JAR reader, the record stores and
// the permission and push code is named by a URI "scheme:rest" and reached through a connector
// picked by its scheme ("gfs" for the device's files, "rom" for the read-only image). Plain
// functions with integer results: a descriptor, a count or 0 on success, -1 with the reason in
// qzfs_getLastError. Any thread: one lock serialises every entry point, and the last error is
// the calling thread's own.
#pragma once

#include <cstdint>

// Last-error codes of the core and its connectors.
constexpr int32_t QZFS_OK = 0;
constexpr int32_t QZFS_ERR_NOT_FOUND = 1; // no ':', schemes differ, path does not map or exist
constexpr int32_t QZFS_ERR_NO_DESCRIPTOR = 2; // also: no free listing handle in gfs
constexpr int32_t QZFS_ERR_NO_CONNECTOR = 3;
constexpr int32_t QZFS_ERR_BAD_HANDLE = 4;
constexpr int32_t QZFS_ERR_END = 5; // read or seek beyond the end of a read-only file
constexpr int32_t QZFS_ERR_NO_HANDLE = 6;
constexpr int32_t QZFS_ERR_NOT_DIR = 8;
constexpr int32_t QZFS_ERR_NO_MORE = 9;
constexpr int32_t QZFS_ERR_EXISTS = 16;
constexpr int32_t QZFS_ERR_UNSUPPORTED = 17;
constexpr int32_t QZFS_ERR_ACCESS = 18;
constexpr int32_t QZFS_ERR_PLATFORM_HANDLE = 19;
constexpr int32_t QZFS_ERR_INVALID = 21;
constexpr int32_t QZFS_ERR_NO_MEMORY = 22;
constexpr int32_t QZFS_ERR_OTHER = 255;

constexpr int kQzfsDescriptors = 256;
constexpr int kQzfsConnectors = 10;

// Access: 1 read, 2 write, 4 read and write (gfs also takes 8 as read and write).
// Disposition: 0x10 create always, 0x20 open always, 0x40 open existing.
struct QzfsOpenMode {
    uint8_t access;
    uint8_t disposition;
};

struct QzfsStat {
    uint32_t size;
    uint32_t mode;
    uint32_t flags; // 0x10: a directory (gfs and the built-in rom tree)
};

// Owned by the connector that returned it, one per listing; valid until the next read directory
// or the close of that listing.
struct QzfsDirEntry {
    uint8_t kind;
    uint8_t attrs;
    uint32_t flags;
    uint32_t size;
    const char* name;
};

// The 24 operation slots of a connector, in slot order; an empty slot is null.
struct QzfsOps {
    int32_t (*open)(const char* path, const QzfsOpenMode* mode);
    int32_t (*close)(int32_t handle);
    int32_t (*read)(int32_t handle, void* buffer, int32_t count);
    int32_t (*write)(int32_t handle, const void* buffer, int32_t count);
    int32_t (*seek)(int32_t handle, int32_t offset, int32_t origin);
    int32_t (*tell)(int32_t handle);
    int32_t (*flush)(int32_t handle);
    int32_t (*getSize)(int32_t handle, QzfsStat* stat);
    int32_t (*truncate)(int32_t handle, int32_t length);
    void* reserved;
    int32_t (*remove)(const char* path);
    int32_t (*rename)(const char* oldPath, const char* newPath);
    int32_t (*getFreeSpace)(const char* path);
    int32_t (*stat)(const char* path, QzfsStat* stat);
    int32_t (*makeDir)(const char* path);
    int32_t (*removeDir)(const char* path);
    int32_t (*truncateByName)(const char* path, int32_t length);
    int32_t (*openDir)(const char* path);
    QzfsDirEntry* (*readDir)(int32_t handle);
    int32_t (*closeDir)(int32_t handle);
    int32_t (*rewindDir)(int32_t handle);
    int32_t (*copy)(const char* source, const char* target, int32_t failIfExists);
    int32_t (*finalize)();
    int32_t (*getError)();
};
static_assert(sizeof(QzfsOps) == 24 * sizeof(void*));

struct QzfsConnector {
    char name[32];
    char scheme[12];
    QzfsOps ops;
};

// Fills one connector record; 0 on success.
using QzfsConnectorInit = int32_t (*)(QzfsConnector* connector);

int32_t qzfs_init();
int32_t qzfs_fin();
int32_t qzfs_registerConnectors();
int32_t qzfs_closeAll();

int32_t qzfs_open(const char* uri, const QzfsOpenMode* mode);
int32_t qzfs_close(int32_t d);
int32_t qzfs_read(int32_t d, void* buffer, int32_t count);
int32_t qzfs_write(int32_t d, const void* buffer, int32_t count);
int32_t qzfs_seek(int32_t d, int32_t offset, int32_t origin);
int32_t qzfs_tell(int32_t d);
int32_t qzfs_truncate(int32_t d, int32_t length);
int32_t qzfs_getSize(int32_t d, QzfsStat* stat);

int32_t qzfs_remove(const char* uri);
// Free bytes as a signed 32-bit number (a larger volume reads as 0x7FFFFFFF), -1 on failure.
int32_t qzfs_getFreeSpace(const char* uri);
int32_t qzfs_stat(const char* uri, QzfsStat* stat);
int32_t qzfs_rename(const char* oldUri, const char* newUri);

// The calling thread's reason for its last failed call; 0 after one that succeeded.
int32_t qzfs_getLastError();
