// The gfs connector, "General-File-System Connector": "gfs://root/rest" names a file below the
// one physical directory of the setting "Gfs_Java_PhysicalPath" (every root leads there). Names
// are UTF-8 here and UTF-16 towards the platform. Its functions lock the connector's own tables,
// so a caller holding the connector record may call them from any thread.
#pragma once

#include "qzc/src/qzfs.h"

#include <cstdint>

int32_t GfsConnector_Init(QzfsConnector* connector);

int32_t qzfs_gfs_open(const char* path, const QzfsOpenMode* mode);
int32_t qzfs_gfs_close(int32_t handle);
int32_t qzfs_gfs_read(int32_t handle, void* buffer, int32_t count);
int32_t qzfs_gfs_write(int32_t handle, const void* buffer, int32_t count);
int32_t qzfs_gfs_seek(int32_t handle, int32_t offset, int32_t origin);
int32_t qzfs_gfs_tell(int32_t handle);
int32_t qzfs_gfs_flush(int32_t handle);
int32_t qzfs_gfs_getSize(int32_t handle, QzfsStat* stat);
int32_t qzfs_gfs_truncate(int32_t handle, int32_t length);
int32_t qzfs_gfs_remove(const char* path);
int32_t qzfs_gfs_rename(const char* oldPath, const char* newPath);
int32_t qzfs_gfs_getFreeSpace(const char* path);
int32_t qzfs_gfs_stat(const char* path, QzfsStat* stat);
int32_t qzfs_gfs_makeDir(const char* path);
int32_t qzfs_gfs_removeDir(const char* path);
int32_t qzfs_gfs_truncateByName(const char* path, int32_t length);
int32_t qzfs_gfs_openDir(const char* path);
QzfsDirEntry* qzfs_gfs_readDir(int32_t handle);
int32_t qzfs_gfs_closeDir(int32_t handle);
int32_t qzfs_gfs_rewindDir(int32_t handle);
int32_t qzfs_gfs_copy(const char* source, const char* target, int32_t failIfExists);
int32_t qzfs_gfs_finalize();
int32_t qzfs_gfs_getError();

// Start-up, before qzfs_init: reads "Gfs_Java_PhysicalPath", creates that directory with its
// parents and gives it to every root; the connector copies it when it is registered.
void InitGfsPhysicalRoots();
// Once per process: creates the directory of "Gfs_Java_PhysicalPath" with its parents.
void EnsureJavaPhysicalPath();
// Root 0-4: its name ("java", "sdc_root", "sdc_secure", "sd-card", "current") and physical
// directory ending in "\" (out buffers of 32 and 256 bytes); -1 for another index.
int32_t GetGfsRoot(int32_t index, char* name, char* physicalDir);
// The physical name of a gfs URI whose start is a root URI (out of 256 bytes); -1 for none.
int32_t GetGfsPhysicalPath(const char* uri, char* out);

// The connector's name converters. GfsUtf8ToUtf16 writes at most 128 units and a 0;
// invalid input becomes U+0080. GfsUtf16ToUtf8 writes 0 as C0 80 and each surrogate alone, and
// stops before a character that does not fit. outSizeBytes counts the terminator. Both return
// the units (bytes) written, without the terminator.
int32_t GfsUtf8ToUtf16(const char* text, int32_t byteLength, char16_t* out, int32_t outSizeBytes);
int32_t GfsUtf16ToUtf8(const char16_t* text, int32_t byteLength, char* out, int32_t outSizeBytes);
