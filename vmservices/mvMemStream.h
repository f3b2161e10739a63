// Memory streams: the class path's JAR, which lies in memory or is read piecewise through the
// host's read callback, made to look like files for the VM core's file hooks. A name is mounted
// with a data address or a callback and a size; the hooks open, read, seek and close it by that
// name. Small callback reads share one 1024-byte cache. VM run thread only; the table lives in
// the VM data sections, so each run starts with it empty.
#pragma once

#include <cstdint>

// The host's read callback: bytes copied into buffer from offset, 0 for nothing yet, negative
// for a failure.
using mvReadCallback = int32_t (*)(void* buffer, int32_t offset, int32_t size);

constexpr int kMvMemStreamSlots = 8;
constexpr int kMvMemStreamNameBytes = 32;

struct mvMemStream {
    char name[kMvMemStreamNameBytes]; // empty: a free slot
    int32_t isOpen;
    const uint8_t* data; // null when the callback serves the stream
    mvReadCallback callback;
    int32_t size;
    int32_t position; // 0..size
};

struct mvMemStreamStat {
    uint16_t mode; // 0x8100: a regular readable file
    int32_t size;
};
constexpr uint16_t kMvMemStreamMode = 0x8100;

// Slot number + 1; -1 when neither data nor callback is given (the slot is taken all the same),
// -2 for a null or empty name, -3 when the name is mounted, -4 when no slot is free. Names are
// kept to their first 31 characters, and looked up the same way.
int32_t mvMemStream_mount(
    const char* name, const void* data, mvReadCallback callback, int32_t size);
// With a name: empties its slot and its open copies. Without: the slot that mount numbered.
void mvMemStream_unmount(const char* name, int32_t number);
// The stream's handle, or null when the name is not mounted or a second open finds no free slot.
// A second open gives an open copy with its own position. The mode is not looked at.
mvMemStream* mvMemStream_open(const char* name, const char* mode);
// 0, or -1 for a handle that is not a stream of a mounted name. Closing an open copy frees it.
int32_t mvMemStream_close(mvMemStream* stream);
// Bytes read (at most elementSize * elementCount), or -1 when nothing is wanted or left, the
// stream is not open, or it has no source.
int32_t mvMemStream_read(
    void* buffer, int32_t elementSize, int32_t elementCount, mvMemStream* stream);
// whence 0 start, 1 position, 2 end. 0, or -1 for a closed stream, another whence, or a position
// outside 0..size.
int32_t mvMemStream_seek(mvMemStream* stream, int32_t offset, int32_t whence);
// The position, or -1 for a handle that is not a stream.
int32_t mvMemStream_tell(mvMemStream* stream);
// 0 with the mode and size, or -1 when the name is not mounted.
int32_t mvMemStream_stat(const char* name, mvMemStreamStat* status);
// The number of the first slot after `after` (-1: the whole table) with the name, or -1.
int32_t mvMemStream_find(const char* name, int32_t after);

// The cached callback read at offset: bytes read, or -1 when nothing lies there.
int32_t mvMemStream_readThroughCallback(
    mvMemStream* stream, void* buffer, int32_t offset, int32_t length);
