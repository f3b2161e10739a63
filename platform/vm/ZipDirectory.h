// Where a ZIP archive's central directory and its base lie, found from the end record the way
// Java's own zip reader finds them: the directory ends where the end record starts, so it
// begins the directory size before it, and every offset stored in the archive (the end
// record's directory offset, the entries' local-header offsets) counts from the base, the
// directory's position less the offset the end record states. An archive with a stub in front
// therefore reads as it does on the JDK, and an end record whose offset field disagrees with
// its position is read through one view only. Both JAR readers (the core's and the services
// layer's) use this one rule, and read the fixed parts of the records through the readers below.
#pragma once

#include "platform/win/Bytes.h"

#include <cstdint>

namespace platform::vm {

struct ZipDirectoryPlace {
    std::int64_t directory; // the first central record
    std::int64_t base; // where stored offsets count from
};

// False when the directory or the base would lie before the archive's first byte.
constexpr bool LocateZipDirectory(std::int64_t endRecordOffset, std::uint32_t directorySize,
    std::uint32_t directoryOffsetField, ZipDirectoryPlace& place)
{
    std::int64_t directory = endRecordOffset - std::int64_t { directorySize };
    std::int64_t base = directory - std::int64_t { directoryOffsetField };
    if (directory < 0 || base < 0)
        return false;
    place = ZipDirectoryPlace { directory, base };
    return true;
}

// The fixed parts of the three records, little-endian. Each reader takes a buffer that holds
// the whole fixed part; the caller has bounded it against the archive already.
constexpr std::uint32_t kZipEndRecordBytes = 22;
constexpr std::uint32_t kZipCentralRecordBytes = 46; // then name, extra field and comment
constexpr std::uint32_t kZipLocalHeaderBytes = 30; // then name and extra field

struct ZipEndRecord {
    std::uint32_t signature;
    std::uint16_t disk;
    std::uint16_t directoryDisk;
    std::uint16_t entriesHere;
    std::uint16_t entries;
    std::uint32_t directorySize;
    std::uint32_t directoryOffset;
    std::uint16_t commentBytes;
};

struct ZipCentralRecord {
    std::uint32_t signature;
    std::uint16_t flags;
    std::uint16_t method;
    std::uint32_t crc32;
    std::uint32_t compressedSize;
    std::uint32_t size;
    std::uint16_t nameBytes;
    std::uint16_t extraBytes;
    std::uint16_t commentBytes;
    std::uint32_t localHeaderOffset;

    // The whole record, fixed part included.
    std::uint32_t RecordBytes() const
    {
        return kZipCentralRecordBytes + std::uint32_t { nameBytes } + extraBytes + commentBytes;
    }
};

struct ZipLocalHeader {
    std::uint32_t signature;
    std::uint16_t nameBytes;
    std::uint16_t extraBytes;
};

inline ZipEndRecord ReadZipEndRecord(const std::uint8_t* fixed)
{
    platform::win::ByteReader in(fixed, kZipEndRecordBytes);
    ZipEndRecord record {};
    record.signature = in.U32();
    record.disk = in.U16();
    record.directoryDisk = in.U16();
    record.entriesHere = in.U16();
    record.entries = in.U16();
    record.directorySize = in.U32();
    record.directoryOffset = in.U32();
    record.commentBytes = in.U16();
    return record;
}

inline ZipCentralRecord ReadZipCentralRecord(const std::uint8_t* fixed)
{
    platform::win::ByteReader in(fixed, kZipCentralRecordBytes);
    ZipCentralRecord record {};
    record.signature = in.U32();
    in.Skip(4); // versions made by and needed
    record.flags = in.U16();
    record.method = in.U16();
    in.Skip(4); // time and date
    record.crc32 = in.U32();
    record.compressedSize = in.U32();
    record.size = in.U32();
    record.nameBytes = in.U16();
    record.extraBytes = in.U16();
    record.commentBytes = in.U16();
    in.Skip(8); // disk, internal and external attributes
    record.localHeaderOffset = in.U32();
    return record;
}

inline ZipLocalHeader ReadZipLocalHeader(const std::uint8_t* fixed)
{
    platform::win::ByteReader in(fixed, kZipLocalHeaderBytes);
    ZipLocalHeader header {};
    header.signature = in.U32();
    in.Skip(22); // version, flags, method, time, date, crc and sizes: the directory's hold
    header.nameBytes = in.U16();
    header.extraBytes = in.U16();
    return header;
}

} // namespace platform::vm
