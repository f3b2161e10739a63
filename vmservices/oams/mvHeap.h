// The block heap: best-fit allocation over one caller-owned memory range, with its bookkeeping
// inside the range. The descriptor library lays one over its work buffer; the native memory
// manager builds its pointer memory from them. Not thread-safe: one owner at a time.
#pragma once

#include <cstdint>

struct MvHeap;

// NULL (and an error line) for a NULL range or fewer than 40 bytes.
MvHeap* mvHeap_initialize(void* range, int32_t sizeBytes);
// Memory aligned for any object, not zeroed; NULL when no free block holds the request.
void* mvHeap_alloc(MvHeap* heap, int32_t sizeBytes);
void mvHeap_free(MvHeap* heap, void* memory);

// Sum and largest of the free blocks' usable bytes (for tests and the memory manager's logs).
int32_t mvHeap_freeBytes(const MvHeap* heap);
int32_t mvHeap_largestFree(const MvHeap* heap);
