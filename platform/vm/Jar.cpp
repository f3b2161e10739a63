// ZIP records are read into small buffers and then field by field, each read bounded by
// the archive size first. Layout: local headers and their data, then the central directory,
// then the end record; an entry's data must end before the directory starts.
#include "platform/vm/Jar.h"
#include "platform/vm/ZipDirectory.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace platform::vm {

namespace {

// Opens a ZIP archive, finds an entry by name and delivers its bytes, in three calls that build on
// one another. OpenJar turns the end record into a JarArchive, FindJarEntry walks that archive's
// directory to a JarEntry, and ReadJarEntry takes both, copies or inflates the data and compares
// the CRC. Archive bytes arrive through ReadAt, whose failures travel up unchanged as a JarStatus.
// Nothing is kept here between calls: the archive carries its own copy of the source, and the
// inflation memory belongs to the caller.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kLocalHeaderBytes = kZipLocalHeaderBytes;
constexpr std::uint32_t kCentralHeaderBytes = kZipCentralRecordBytes;
constexpr std::uint32_t kEndRecordBytes = kZipEndRecordBytes;
// The comment's length is a 16-bit field, which bounds how far back from the archive's end the end
// record can start.
constexpr std::uint32_t kMaxCommentBytes = 0xFFFF;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint32_t kNameChunkBytes = 256;

// The one bounded read: refuses before asking the source when the range passes the end.
JarStatus ReadAt(const JarSource& source, std::uint64_t offset, void* buffer, std::uint32_t length)
{
    // Subtracting instead of adding keeps the test free of overflow: with size 100, offset 90 and
    // length 20, 20 > 10 refuses. The offset must be tested first, or the subtraction would wrap.
    // Passing both tests also makes the narrowing of the offset below lossless, since size is 32
    // bits wide.
    if (offset > source.size || length > source.size - offset)
        return JarStatus::BadArchive;
    // An empty range never reaches the source, so the buffer is not touched either.
    if (length == 0)
        return JarStatus::Ok;
    if (!source.read(source, static_cast<std::uint32_t>(offset), buffer, length))
        return JarStatus::ReadFailed;
    return JarStatus::Ok;
}

bool ReadFromMemory(
    const JarSource& source, std::uint32_t offset, void* buffer, std::uint32_t length)
{
    // No bounds test here: the range was already held against source.size by ReadAt.
    std::memcpy(buffer, static_cast<const std::uint8_t*>(source.context) + offset, length);
    return true;
}

// Scans backwards for the end record whose comment reaches exactly to the end of the
// archive; a signature inside a comment or inside entry data does not qualify.
JarStatus FindEndRecord(const JarSource& source, std::uint32_t* recordOffset)
{
    if (source.size < kEndRecordBytes)
        return JarStatus::NotAnArchive;
    // The earliest place the record can start, held at 0 for small archives. For 100000 bytes and
    // a 22-byte record it is 100000 - 22 - 65535 = 34443.
    std::uint32_t lowest = source.size - kEndRecordBytes
        - std::min<std::uint32_t>(kMaxCommentBytes, source.size - kEndRecordBytes);
    std::uint8_t window[256 + kEndRecordBytes];
    std::uint32_t candidate = source.size - kEndRecordBytes;
    for (;;) {
        // window covers [blockStart, blockStart + blockBytes) and ends with the candidate's
        // full record, so every candidate in it can be read whole.
        std::uint32_t blockStart = candidate - std::min<std::uint32_t>(256, candidate - lowest);
        // For a 1000-byte archive the first candidate is 978 and blockStart 722, so 278 bytes are
        // read: 257 possible starts, the last with its whole record behind it. That is exactly the
        // size of the window.
        std::uint32_t blockBytes = candidate + kEndRecordBytes - blockStart;
        JarStatus status = ReadAt(source, blockStart, window, blockBytes);
        if (status != JarStatus::Ok)
            return status;
        // Goes from the candidate down to blockStart, both included. The decrement inside the test
        // lets the loop end properly even when blockStart is 0, where an unsigned `at >= 0` would
        // hold forever.
        for (std::uint32_t at = candidate + 1; at-- > blockStart;) {
            const ZipEndRecord record = ReadZipEndRecord(window + (at - blockStart));
            if (record.signature == kEndSignature
                && at + kEndRecordBytes + record.commentBytes == source.size) {
                *recordOffset = at;
                return JarStatus::Ok;
            }
        }
        if (blockStart == lowest)
            return JarStatus::NotAnArchive;
        // The next block ends just below this one, so no start is tested twice. It cannot wrap,
        // because blockStart is above lowest here.
        candidate = blockStart - 1;
    }
}

// zlib's memory comes from the work area, bump-allocated and dropped as a whole.
voidpf WorkAreaAlloc(voidpf opaque, uInt items, uInt size)
{
    // The opaque pointer is the JarWorkArea that Inflate put into the stream. A Z_NULL answer
    // makes zlib report a memory error, which Inflate turns into OutOfMemory.
    auto* work = static_cast<JarWorkArea*>(opaque);
    std::size_t bytes = std::size_t(items) * size;
    // Dividing back detects a product that wrapped where size_t has 32 bits.
    if (size != 0 && bytes / size != items)
        return Z_NULL;
    // Rounding up to 16 keeps each block as aligned as inflateMemory itself: 100 bytes take 112.
    // As inflateUsed never passes kInflateBytes, the subtraction in the next test cannot wrap.
    bytes = (bytes + 15) & ~std::size_t(15);
    if (bytes > JarWorkArea::kInflateBytes - work->inflateUsed)
        return Z_NULL;
    void* block = work->inflateMemory + work->inflateUsed;
    work->inflateUsed += bytes;
    return block;
}

// Single blocks are not given back; the next Inflate resets inflateUsed and so reclaims
// everything.
void WorkAreaFree(voidpf, voidpf) { }

// Inflates compressedSize bytes from dataOffset into exactly entry.size bytes.
JarStatus Inflate(const JarSource& source, std::uint32_t dataOffset, const JarEntry& entry,
    std::uint8_t* buffer, JarWorkArea& work)
{
    // Drops whatever an earlier entry left in the area. One area therefore cannot serve two
    // inflations at the same time.
    work.inflateUsed = 0;
    z_stream stream {};
    stream.zalloc = WorkAreaAlloc;
    stream.zfree = WorkAreaFree;
    stream.opaque = &work;
    // Negative window bits select raw deflate data, since ZIP entries carry no zlib header or
    // checksum. The entry's own CRC is compared later, in ReadJarEntry.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return JarStatus::OutOfMemory;
    std::uint8_t spare = 0; // zlib wants an output pointer even for an empty entry
    stream.next_out = entry.size ? buffer : &spare;
    stream.avail_out = entry.size;

    std::uint32_t consumed = 0;
    // The pessimistic start value: a break that sets no other status reports broken data.
    JarStatus status = JarStatus::BadData;
    for (;;) {
        // `consumed` counts the bytes handed to zlib, not those it has decoded. Input is refilled
        // only once the last chunk is used up, because the next chunk overwrites the same buffer.
        if (stream.avail_in == 0 && consumed < entry.compressedSize) {
            std::uint32_t chunk = std::min<std::uint32_t>(
                JarWorkArea::kInputBytes, entry.compressedSize - consumed);
            JarStatus read
                = ReadAt(source, std::uint64_t(dataOffset) + consumed, work.input, chunk);
            if (read != JarStatus::Ok) {
                status = read;
                break;
            }
            consumed += chunk;
            stream.next_in = work.input;
            stream.avail_in = chunk;
        }
        int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            // A stream that ends early is refused, so the caller never gets a buffer whose tail
            // was not written.
            if (stream.total_out == entry.size)
                status = JarStatus::Ok;
            break;
        }
        if (result == Z_MEM_ERROR) {
            status = JarStatus::OutOfMemory;
            break;
        }
        // Z_BUF_ERROR only says that this call could make no progress; zlib allows going on after
        // it, so it does not end the loop here.
        if (result != Z_OK && result != Z_BUF_ERROR)
            break;
        // No progress possible: all input used, or the output is full before the end.
        bool inputDone = stream.avail_in == 0 && consumed == entry.compressedSize;
        if (inputDone || stream.avail_out == 0)
            break;
    }
    // Failures after inflateInit2 leave the loop by break rather than return, so that the stream
    // is closed on every path.
    inflateEnd(&stream);
    return status;
}

} // namespace

JarSource MemoryJarSource(const std::uint8_t* data, std::uint32_t size)
{
    // The context field is a plain void pointer, hence the cast; ReadFromMemory makes it const
    // again and only reads from it.
    return JarSource { ReadFromMemory, const_cast<std::uint8_t*>(data), size };
}

const char* JarStatusText(JarStatus status)
{
    // Without a default case a compiler can warn when a new status lacks its text. The line after
    // the switch serves values outside the enum.
    switch (status) {
    case JarStatus::Ok:
        return "ok";
    case JarStatus::NotFound:
        return "entry not found";
    case JarStatus::NotAnArchive:
        return "not a ZIP archive";
    case JarStatus::BadArchive:
        return "corrupt ZIP archive";
    case JarStatus::Unsupported:
        return "unsupported ZIP feature";
    case JarStatus::BadData:
        return "corrupt compressed data";
    case JarStatus::BadCrc:
        return "CRC mismatch";
    case JarStatus::ReadFailed:
        return "read failed";
    case JarStatus::OutOfMemory:
        return "out of memory";
    }
    return "unknown ZIP error";
}

JarStatus OpenJar(const JarSource& source, JarArchive* out)
{
    // `out` is written only at the very end, so after a failure it holds what it held before.
    std::uint32_t endOffset = 0;
    JarStatus status = FindEndRecord(source, &endOffset);
    if (status != JarStatus::Ok)
        return status;
    std::uint8_t fixed[kEndRecordBytes];
    status = ReadAt(source, endOffset, fixed, sizeof fixed);
    if (status != JarStatus::Ok)
        return status;
    const ZipEndRecord record = ReadZipEndRecord(fixed);
    const std::uint16_t disk = record.disk, directoryDisk = record.directoryDisk;
    const std::uint16_t entriesHere = record.entriesHere, entries = record.entries;
    const std::uint32_t directorySize = record.directorySize;
    const std::uint32_t directoryOffset = record.directoryOffset;
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
        return JarStatus::Unsupported; // ZIP64
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries)
        return JarStatus::Unsupported; // split archive
    // The directory ends where the end record starts; stored offsets count from the base.
    ZipDirectoryPlace place {};
    if (!LocateZipDirectory(endOffset, directorySize, directoryOffset, place))
        return JarStatus::BadArchive;
    // Each entry needs at least its fixed record, so a count the directory cannot hold is refused
    // before anything walks it: 10 entries of 46 bytes do not fit into 400. The product is formed
    // in 64 bits.
    if (std::uint64_t(entries) * kCentralHeaderBytes > directorySize)
        return JarStatus::BadArchive;
    *out = JarArchive { source, static_cast<std::uint32_t>(place.directory), directorySize, entries,
        static_cast<std::uint32_t>(place.base) };
    return JarStatus::Ok;
}

// A linear search: one read for each record passed, and more only for names of equal length. Of
// several entries with the same name the first one wins.
JarStatus FindJarEntry(const JarArchive& archive, const char* name, JarEntry* out)
{
    std::size_t nameLength = std::strlen(name);
    std::uint32_t directoryEnd = archive.directoryOffset + archive.directorySize;
    std::uint32_t at = archive.directoryOffset;
    for (std::uint32_t i = 0; i < archive.entryCount; ++i) {
        std::uint8_t header[kCentralHeaderBytes];
        // `at` never passes directoryEnd, because a record is stepped over only after its full
        // length was found to fit; the subtraction therefore cannot wrap.
        if (kCentralHeaderBytes > directoryEnd - at)
            return JarStatus::BadArchive;
        JarStatus status = ReadAt(archive.source, at, header, sizeof header);
        if (status != JarStatus::Ok)
            return status;
        const ZipCentralRecord record = ReadZipCentralRecord(header);
        if (record.signature != kCentralSignature)
            return JarStatus::BadArchive;
        std::uint32_t entryNameLength = record.nameBytes;
        std::uint32_t recordBytes = record.RecordBytes();
        if (recordBytes > directoryEnd - at)
            return JarStatus::BadArchive;

        // Names of another length are skipped without being read. Equal ones are compared in
        // pieces, so a long name needs no large buffer: 300 bytes are read as 256 and 44.
        bool same = entryNameLength == nameLength;
        for (std::uint32_t done = 0; same && done < entryNameLength;) {
            std::uint8_t chunk[kNameChunkBytes];
            std::uint32_t count = std::min(kNameChunkBytes, entryNameLength - done);
            status = ReadAt(archive.source, at + kCentralHeaderBytes + done, chunk, count);
            if (status != JarStatus::Ok)
                return status;
            same = std::memcmp(chunk, name + done, count) == 0;
            done += count;
        }
        if (same) {
            *out = JarEntry { record.flags, record.method, record.crc32, record.compressedSize,
                record.size, record.localHeaderOffset };
            return JarStatus::Ok;
        }
        at += recordBytes;
    }
    return JarStatus::NotFound;
}

JarStatus ReadJarEntry(const JarArchive& archive, const char* name, const JarEntry& entry,
    std::uint8_t* buffer, JarWorkArea& work)
{
    if (entry.flags & kFlagEncrypted)
        return JarStatus::Unsupported;
    if (entry.method != kMethodStored && entry.method != kMethodDeflated)
        return JarStatus::Unsupported;
    // The bounds test below uses compressedSize while the stored read takes entry.size bytes.
    // Their equality is what makes that test cover the read.
    if (entry.method == kMethodStored && entry.compressedSize != entry.size)
        return JarStatus::BadArchive;

    // The local header and the data after it must end where the directory begins at the
    // latest; the local header must name the same entry.
    std::uint64_t limit = archive.directoryOffset;
    // Sums are formed in 64 bits, so large offsets from the archive cannot wrap round to a small,
    // valid-looking position.
    std::uint64_t local = std::uint64_t(archive.base) + entry.localHeaderOffset;
    if (local > limit || kLocalHeaderBytes > limit - local)
        return JarStatus::BadArchive;
    std::uint8_t header[kLocalHeaderBytes];
    JarStatus status = ReadAt(archive.source, local, header, sizeof header);
    if (status != JarStatus::Ok)
        return status;
    const ZipLocalHeader fields = ReadZipLocalHeader(header);
    if (fields.signature != kLocalSignature)
        return JarStatus::BadArchive;
    std::uint32_t localNameLength = fields.nameBytes;
    // Name and extra lengths come from the local header, as its extra field may differ in size
    // from the directory's. The data sizes are taken from the directory entry.
    std::uint64_t dataOffset = local + kLocalHeaderBytes + localNameLength + fields.extraBytes;
    // With the directory at 5000 and data at 4900, a compressedSize of 200 is refused, since only
    // 100 bytes lie between.
    if (dataOffset > limit || entry.compressedSize > limit - dataOffset)
        return JarStatus::BadArchive;
    std::size_t nameLength = std::strlen(name);
    if (localNameLength != nameLength)
        return JarStatus::BadArchive;
    for (std::uint32_t done = 0; done < localNameLength;) {
        std::uint8_t chunk[kNameChunkBytes];
        std::uint32_t count = std::min(kNameChunkBytes, localNameLength - done);
        status = ReadAt(archive.source, local + kLocalHeaderBytes + done, chunk, count);
        if (status != JarStatus::Ok)
            return status;
        if (std::memcmp(chunk, name + done, count) != 0)
            return JarStatus::BadArchive;
        done += count;
    }

    if (entry.method == kMethodStored)
        status = ReadAt(archive.source, dataOffset, buffer, entry.size);
    else
        status
            = Inflate(archive.source, static_cast<std::uint32_t>(dataOffset), entry, buffer, work);
    if (status != JarStatus::Ok)
        return status;
    // The CRC runs over the finished output, so after BadCrc the buffer is already filled and must
    // not be used. An empty entry keeps zlib's start value, 0.
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
    if (entry.size)
        crc = static_cast<std::uint32_t>(crc32(crc, buffer, entry.size));
    return crc == entry.crc32 ? JarStatus::Ok : JarStatus::BadCrc;
}

} // namespace platform::vm
