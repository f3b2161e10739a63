// The record-store files of the running suite: at most three files per suite, R + id + ".rs1",
// ".rs2" and ".rs3", opened through the virtual file system, the first two kept in a write-back
// cache, every byte they add counted against the suite's storage quota, and writes refused
// outside the commit bracket the Java side opens around each change. The record-store natives
// call it on the VM run thread; the VM runner sets it up before a run and drops it after.
#pragma once

#include <cstdint>

// A record-store file as the natives keep it in a Java int: a checked handle, never 0 or -1.
using QmFileHandle = int32_t;
constexpr QmFileHandle kQmFileNoHandle = -1;

// Open modes.
constexpr int32_t QM_FILE_R = 0; // read; the file must exist
constexpr int32_t QM_FILE_CREATE = 1; // write; created when absent
constexpr int32_t QM_FILE_RW = 2; // read and write; the file must exist

// Results besides 0 and counts.
constexpr int32_t kQmFileFailed = -1;
constexpr int32_t kQmFileNotCommitted = -2;

constexpr int32_t kQmFileCacheUnit = 1024;
constexpr int32_t kQmFileWriteBackCount = 1000;
constexpr int32_t kQmFileMinimumAllowance = 0x200000;
constexpr int32_t kQmFileVolumeReserve = 204800;

// Sets the quota of the running suite before the VM starts.
void initialize_qm_fs();
// Closes every file still open (writing a dirty cache back) and forgets the commit entries.
void finalize_qm_fs();

// The file name of a record-store file (type 0, 1 or 2) of the installed suite with this vendor
// and name: with a null buffer its length in UTF-16 units; with a buffer (room for the name and
// a NUL) 0, and the suite gets its commit entry. -1 on failure.
int32_t QmFileGetNameBySuite(const char16_t* vendor, int32_t vendorLength,
    const char16_t* suiteName, int32_t suiteNameLength, int32_t fileType, char16_t* out);

// The handle, or kQmFileNoHandle. Opening a name that is open gives its handle again. Only the
// running suite's three record-store files open; any other name gives kQmFileNoHandle.
QmFileHandle QmFileOpen(const char16_t* name, int32_t lengthChars, int32_t mode);
// The record-store log (type 1) of another installed suite, found by its vendor and name, opened
// for reading only: its stores that the owner shares are read through it. Writes, truncates and
// reservations through the handle fail. kQmFileNoHandle when the suite or its log does not
// exist, or when it is the running suite (whose files open by name).
QmFileHandle QmFileOpenShared(const char16_t* vendor, int32_t vendorLength,
    const char16_t* suiteName, int32_t suiteNameLength);
// Appends one change of another suite's store to that suite's log (the owner's), whose length
// must be `at`: a record put (an existing one, or the store's next id) or deleted in a store the
// owner made AUTHMODE_ANY and writable. The port replays the owner's log itself to decide: the
// log must be whole, and the entry sound for the stores it leaves. The growth counts against the
// owner's allowance. kQmFileSharedAppended; kQmFileSharedRefused; kQmFileSharedFull (no room);
// kQmFileSharedFailed (the write failed, the log cut back to `at`).
constexpr int32_t kQmFileSharedAppended = 0;
constexpr int32_t kQmFileSharedRefused = -1;
constexpr int32_t kQmFileSharedFull = -2;
constexpr int32_t kQmFileSharedFailed = -3;
int32_t QmFileAppendShared(const char16_t* vendor, int32_t vendorLength, const char16_t* suiteName,
    int32_t suiteNameLength, const void* entry, int32_t n, int32_t at);
// The bytes another suite's files may still grow by (0 for an unknown or the running suite).
int32_t QmFileGetSharedFreeSpace(const char16_t* vendor, int32_t vendorLength,
    const char16_t* suiteName, int32_t suiteNameLength);
// 0; -1 for a handle that names no open file, or when the cache's write-back failed (the handle
// is closed all the same, and the file holds what it held before, or the new content whole).
int32_t QmFileClose(QmFileHandle handle);
// Writes a cached file's content back now: 0, or -1 when the write-back failed.
int32_t QmFileFlush(QmFileHandle handle);
// Removes a closed record-store file of the running suite (its bytes go back to the quota), or
// renames one to another that does not exist; inside the commit bracket only. 0 or -1.
int32_t QmFileRemove(const char16_t* name, int32_t lengthChars);
int32_t QmFileRename(
    const char16_t* from, int32_t fromLength, const char16_t* to, int32_t toLength);
// Bytes read, 0 at the end, -1. A cached file reads all n bytes or none.
int32_t QmFileRead(QmFileHandle handle, void* buffer, int32_t n);
// Cached: 0. Uncached: the bytes written. -1 on failure, -2 outside the commit bracket.
int32_t QmFileWrite(QmFileHandle handle, const void* data, int32_t n);
// Origin 0 start, 1 current, 2 end (offsets above 0 stop at the end); the new position or -1.
int32_t QmFileSeek(QmFileHandle handle, int32_t offset, int32_t origin);
int32_t QmFileTruncate(QmFileHandle handle, int32_t length);
int32_t QmFileReserveSpace(QmFileHandle handle, int32_t n);
void QmFileUnreserveSpace(QmFileHandle handle, int32_t n);
// The smaller of the storage root's free space and the quota.
int32_t QmFileGetFreeSpace();
// The commit bracket of one suite; 0, or -1 when no commit entry names it.
int32_t QmFileBeginCommit(const char16_t* vendor, int32_t vendorLength, const char16_t* suiteName,
    int32_t suiteNameLength);
int32_t QmFileEndCommit(const char16_t* vendor, int32_t vendorLength, const char16_t* suiteName,
    int32_t suiteNameLength);
int32_t QmFileGetCacheUnit();
