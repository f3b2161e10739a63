// The handset's memory calls: address space reserved and committed by pages, memory figures,
// and file mappings (named memory shared across processes, or an open file's bytes).
//
// Addresses from VirtualAlloc lie below 2 GiB, as on the handset, so that they fit the 32-bit
// words the system keeps them in; views of mappings go there too while room is left.
// GlobalMemoryStatus reads /proc/meminfo, its DWORD fields saturating at 0xFFFFFFFF, unless the
// device root has a file "memory.conf" with "avail_phys_bytes=N" and/or "total_phys_bytes=N".
//
// A named mapping made on the page file lives while some process holds a handle or a view of
// it (a process that dies lets go); made again after that, it starts zeroed. Names of mappings
// are their own: they do not meet the names of events or mutexes.
#pragma once

#include "platform/win/Types.h"

constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_RESERVE = 0x00002000;
constexpr DWORD MEM_DECOMMIT = 0x00004000;
constexpr DWORD MEM_RELEASE = 0x00008000;
constexpr DWORD MEM_FREE = 0x00010000;
constexpr DWORD MEM_PRIVATE = 0x00020000;
constexpr DWORD MEM_MAPPED = 0x00040000;
constexpr DWORD MEM_TOP_DOWN = 0x00100000;

constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_WRITECOPY = 0x08;
constexpr DWORD PAGE_EXECUTE = 0x10;
constexpr DWORD PAGE_EXECUTE_READ = 0x20;
constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;
constexpr DWORD PAGE_EXECUTE_WRITECOPY = 0x80;
constexpr DWORD PAGE_GUARD = 0x100;
constexpr DWORD PAGE_NOCACHE = 0x200;

constexpr DWORD SEC_IMAGE = 0x01000000;
constexpr DWORD SEC_RESERVE = 0x04000000;
constexpr DWORD SEC_COMMIT = 0x08000000;
constexpr DWORD SEC_NOCACHE = 0x10000000;

constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_EXECUTE = 0x0020;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

// As on a 32-bit handset: every figure is a DWORD.
struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORD dwTotalPhys;
    DWORD dwAvailPhys;
    DWORD dwTotalPageFile;
    DWORD dwAvailPageFile;
    DWORD dwTotalVirtual;
    DWORD dwAvailVirtual;
};
static_assert(sizeof(MEMORYSTATUS) == 32);
using LPMEMORYSTATUS = MEMORYSTATUS*;

// MEM_RESERVE rounds the start down to 64 KiB; MEM_COMMIT of reserved pages gives zeroed pages
// the first time (and again after MEM_DECOMMIT), and keeps the contents of committed ones.
LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect);
// MEM_RELEASE takes the base of a reservation and a size of 0; MEM_DECOMMIT a range within one
// (size 0 with the base: all of it).
BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);
// Committed pages of one reservation only; the old protection is that of the first page.
BOOL VirtualProtect(LPVOID lpAddress, SIZE_T dwSize, DWORD flNewProtect, PDWORD lpflOldProtect);
void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);

// hFile INVALID_HANDLE_VALUE: memory of the page file (a size is required). A file handle: the
// file's bytes (size 0: the whole file; a larger size grows a writable file). A name is taken
// for page-file memory only (ERROR_NOT_SUPPORTED with a file); an existing one sets
// ERROR_ALREADY_EXISTS and keeps its size and contents.
HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes, DWORD flProtect,
    DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName);
HANDLE OpenFileMappingW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
// The offset is a multiple of 64 KiB; size 0 maps from the offset to the end.
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
    DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);
// Any address within a view; size 0 flushes to the view's end.
BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush);

namespace platform::win {

// Tests: release every reservation, unmap every view of this process.
void ResetVirtualMemoryForTests();
void ResetFileMappingsForTests();

} // namespace platform::win
