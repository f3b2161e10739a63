// The native memory manager of a VM run: pointer memory for natives, the toolkit and the port
// (block heaps over the native area, grown by locked blocks borrowed from the Java heap),
// movable handle memory in the Java heap whose slots the collector keeps and rewrites, and
// pinning of Java objects. VM run thread only; all of it lives in the VM sections and the heap
// area and vanishes with the run.
#pragma once

#include "platform/vm/VmCore.h"

#include <cstdint>

// A handle is the address of a 32-bit word: a slot of a handle table holding the reference of
// the handle's object, or the first word (0) of a pseudo-handle made of pointer memory.
using MvHandle = std::uint32_t*;

// The native area is the front `nativeBytes` of the heap area [area, area + areaBytes), which
// bounds every pointer that may be freed. 0, or -1 when the native area cannot hold a heap.
int32_t mvMemory_initialize(void* area, int32_t nativeBytes, int32_t areaBytes);

// Zeroed memory, or NULL (below 1 byte, larger than the heap area, while the collector runs, or
// when even a full collection leaves no room).
void* mvMemory_allocPointer(int32_t len);
// Pointer memory, else a pinned Java byte array (which may leave an exception pending).
void* mvMemory_allocLocked(int32_t len);
// 0 freed, -1 refused (NULL, outside the heap area, or no block of ours).
int32_t mvMemory_freePointer(void* p);
int32_t mvMemory_freeBuffer(void* p);

// The port's entries: a length below 1 and a refused pointer are logged.
void* AmMemAllocPointer(int32_t len);
void AmMemFreePointer(void* p);

// A handle over `size` bytes of the Java heap, else a pseudo-handle; NULL when neither.
MvHandle mvMemory_allocHandle(int32_t size);
// The same as an address for the toolkit's platform table: -1 instead of NULL.
intptr_t mvMemory_allocToolkitHandle(int32_t size);
// The handle's data, pinned until the matching unlock (locks nest); NULL for NULL.
void* handleLock(MvHandle handle);
int32_t mvMemory_handleUnlock(MvHandle handle);
// 0, or -1 for NULL or a handle that is not ours.
int32_t mvMemory_freeHandle(MvHandle handle);
// Forgets every table block, before each start.
void mvMemory_resetHandles();

// Pins a Java object so that its address stays valid: 0, or -2 for a misaligned address.
int32_t mvMemory_objectLock(JavaRef object);
int32_t mvMemory_objectUnlock(JavaRef object);
