// The rom connector, "ROM-Files Connector": read-only files under "rom://", asked of the ROM
// overlay first and then of the built-in tree (which holds the root alone). Any thread: the
// tree's tables have their own lock.
#pragma once

#include "qzc/src/qzfs.h"

#include <cstdint>

int32_t RomConnector_Init(QzfsConnector* connector);

int32_t qzfs_rom_open(const char* path, const QzfsOpenMode* mode);
int32_t qzfs_rom_close(int32_t handle);
int32_t qzfs_rom_read(int32_t handle, void* buffer, int32_t count);
int32_t qzfs_rom_seek(int32_t handle, int32_t offset, int32_t origin);
int32_t qzfs_rom_tell(int32_t handle);
int32_t qzfs_rom_getSize(int32_t handle, QzfsStat* stat);
int32_t qzfs_rom_stat(const char* path, QzfsStat* stat);
int32_t qzfs_rom_openDir(const char* path);
QzfsDirEntry* qzfs_rom_readDir(int32_t handle);
int32_t qzfs_rom_closeDir(int32_t handle);
int32_t qzfs_rom_rewindDir(int32_t handle);
int32_t qzfs_rom_finalize();
int32_t qzfs_rom_getError();
// Every writing operation: error 17, -1.
int32_t qzfs_rom_unsupported();

// The bytes of a file named "rom://...", without opening it; null for another URI, a directory
// or no file. Read only; valid while the overlay is loaded.
const uint8_t* qzfs_rom_getFileDataPointer(const char* uri, uint32_t* size);
// Drops a name from the table of extra names; 0, or -1 with error 1 when it is not there.
int32_t qzfs_rom_unmount(const char* name);
