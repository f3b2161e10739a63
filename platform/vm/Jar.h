// The core's ZIP/JAR reader: finds an entry through the central directory and reads it, stored
// or deflated, checking its CRC. The archive is pulled through a source (memory, or the VM's
// file hooks: see ClassPath.cpp), and every offset and length taken from the archive is checked
// against its size before it is read, so a truncated or forged archive is refused and never
// read beyond. Stored offsets count from the archive's base (ZipDirectory.h): a JAR with a stub
// in front reads as it does on the JDK and in the installer. No malloc and no exceptions:
// inflation works in a caller-given work area.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::vm {

// Where the archive's bytes come from. The reader checks offset + length <= size before it
// calls `read`, which must fill all `length` bytes or answer false.
struct JarSource {
    bool (*read)(const JarSource& source, std::uint32_t offset, void* buffer, std::uint32_t length);
    void* context;
    std::uint32_t size;
};

// A source over bytes in memory; `data` must outlive the source.
JarSource MemoryJarSource(const std::uint8_t* data, std::uint32_t size);

enum class JarStatus {
    Ok,
    NotFound, // no entry of that name
    NotAnArchive, // no end-of-central-directory record
    BadArchive, // a record out of bounds, overlapping another, or with a wrong signature
    Unsupported, // ZIP64, split archives, encryption, a method other than stored or deflated
    BadData, // the deflated data is broken or does not give the recorded size
    BadCrc,
    ReadFailed, // the source failed to read bytes that the size says exist
    OutOfMemory,
};

const char* JarStatusText(JarStatus status);

// An opened archive: plain data, valid while its source is.
struct JarArchive {
    JarSource source;
    std::uint32_t directoryOffset; // in the source; the stored field counts from `base`
    std::uint32_t directorySize;
    std::uint16_t entryCount;
    std::uint32_t base; // where the entries' local-header offsets count from (a stub's size)
};

// One entry as its central-directory record gives it (a data descriptor after the data is
// therefore never needed).
struct JarEntry {
    std::uint16_t flags;
    std::uint16_t method; // 0 stored, 8 deflated
    std::uint32_t crc32;
    std::uint32_t compressedSize;
    std::uint32_t size;
    std::uint32_t localHeaderOffset;
};

// Memory for zlib's inflate state and window plus an input buffer; reused by every read, so
// one area serves any number of entries (on one thread at a time).
struct JarWorkArea {
    static constexpr std::size_t kInflateBytes = 48 * 1024;
    static constexpr std::size_t kInputBytes = 1024;
    alignas(16) std::uint8_t inflateMemory[kInflateBytes];
    std::size_t inflateUsed;
    std::uint8_t input[kInputBytes];
};

JarStatus OpenJar(const JarSource& source, JarArchive* out);

// Looks `name` up ("com/example/Game.class"), walking the central directory record by record.
JarStatus FindJarEntry(const JarArchive& archive, const char* name, JarEntry* out);

// Reads the entry's data into `buffer`, which holds entry.size bytes, and checks its CRC.
// `name` is the name the entry was found by: its local header must carry the same name.
JarStatus ReadJarEntry(const JarArchive& archive, const char* name, const JarEntry& entry,
    std::uint8_t* buffer, JarWorkArea& work);

} // namespace platform::vm
