// The image memory: one process-wide account of the pixel and alpha buffers of images and
// offscreens, limited to 8 MiB. Each block is charged its size plus a 4-byte header.
#pragma once

#include <cstdint>

inline constexpr int64_t kImageMemLimitBytes = 8 * 1024 * 1024;

// A block of `size` bytes (at least 1), or null when the account or the heap has no room even
// after a collection. The block starts on a 32-bit boundary.
void* ImageMemAlloc(int64_t size);
// Null is ignored.
void ImageMemFree(void* block);
// The sum of the charges of all live blocks.
int64_t ImageMemTotal();

// What a full account runs before it refuses: the VM core's collection unless one is set (the
// tests count the calls and free blocks from theirs). Null restores the core's.
using ImageMemCollector = void (*)();
void ImageMemSetCollector(ImageMemCollector collector);
