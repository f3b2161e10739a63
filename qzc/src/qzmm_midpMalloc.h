// The MIDP pool: the port layer's and the suite store's working memory during a MIDlet run,
// taken from one caller-owned block (the VM runner's 204800-byte block) instead of the process
// heap. The VM runner sets it up before each run and ends it after, which frees whatever the
// run left. Allocation and free may come from any thread; init and end only between runs.
// Data addresses are 4-aligned: 8-byte values in pool memory must be copied with memcpy.
#pragma once

#include <cstdint>

// Sets the pool up over `block`; a negative size means 4 MB. 0, or -1 for a block too small
// to hold one chunk.
int midpInitMemory(void* block, int32_t sizeBytes);
// First fit; null when no chunk is large enough, the pool is corrupt or not set up.
void* midpMalloc(uint32_t sizeBytes, const char* sourceFile, int line);
void* midpRealloc(void* pointer, uint32_t sizeBytes, const char* sourceFile, int line);
void midpFree(void* pointer, const char* sourceFile, int line);
// 0 when a chunk of the pool was marked free, -1 when the pointer names none.
int midpFreeImpl(void* pointer, const char* sourceFile);
// Frees the chunks still in use and forgets the pool; the number freed.
int midpEndMemory();
int midpEndMemoryChecked();
