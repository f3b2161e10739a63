// The ROM overlay: "QZFS2_Rom.bin" in the install directory, a directory tree and the content of
// every file in it, read whole into memory and asked first by the rom connector. A file that is
// truncated or whose indexes, names or content areas do not fit is refused as if missing.
// Any thread: one lock guards the tables. An image stays alive until the overlay is finalised,
// also after a reload, so data pointers handed out stay valid while a run uses them.
#pragma once

#include "qzc/src/qzfs.h"

#include <cstdint>

// Loads the overlay from a wide path; 0, or -1 (file missing, unreadable or malformed) with the
// earlier tables kept. A file with the same bytes as the loaded one keeps the loaded image, so
// its data pointers stay the same.
int32_t kjava_fs_romExtFile_init(const char16_t* path);
// Forgets the tables, the handles and every image.
void kjava_fs_romExtFile_fini();

// The rom connector's questions to the overlay. Paths are narrow text, "//a/b" or "a/b".
int32_t kjava_fs_romExtFile_open(const char* path);
int32_t kjava_fs_romExtFile_openDir(const char* path);
int32_t kjava_fs_romExtFile_close(int32_t handle);
int32_t kjava_fs_romExtFile_closeDir(int32_t handle);
int32_t kjava_fs_romExtFile_read(int32_t handle, void* buffer, int32_t count);
int32_t kjava_fs_romExtFile_seek(int32_t handle, int32_t offset, int32_t origin);
int32_t kjava_fs_romExtFile_tell(int32_t handle);
int32_t kjava_fs_romExtFile_size(int32_t handle, QzfsStat* stat);
int32_t kjava_fs_romExtFile_stat(const char* path, QzfsStat* stat);
QzfsDirEntry* kjava_fs_romExtFile_readDir(int32_t handle);
int32_t kjava_fs_romExtFile_rewindDir(int32_t handle);
// The file's bytes in the image and their count; null (size 0) for a directory or no entry.
const uint8_t* kjava_fs_romExtFile_dataPointer(const char* path, uint32_t* size);
// The calling thread's overlay error after its last overlay call.
int32_t kjava_fs_romExtFile_getError();
