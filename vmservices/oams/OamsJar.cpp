// JAR archives: the end record, the central directory and entry data, in memory or through the
// host's read callback. Every offset read from the archive is checked against its size before
// use, in both modes: a downloaded archive is outside input.
#include "vmservices/oams/OamsInternal.h"
#include "vmservices/oams/mvInflate.h"

#include "platform/vm/ZipDirectory.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace {

using platform::vm::ReadZipCentralRecord;
using platform::vm::ReadZipEndRecord;
using platform::vm::ReadZipLocalHeader;

// Opens a ZIP archive by finding its end record from the back, working out where the directory and
// the first local header lie, and keeping those positions in the JAR record. Lookups then walk the
// directory entry by entry, and reading an entry goes through its local header to the data, which
// is copied or inflated and checked against its CRC. The manifest and icon functions are built on
// that same lookup and read. The record's address decides the mode throughout: non-null means
// direct memory access, null means reads through the callback into small buffers.
constexpr int32_t kEndRecordBytes = platform::vm::kZipEndRecordBytes;
constexpr int32_t kEntryBytes = platform::vm::kZipCentralRecordBytes;
constexpr int32_t kLocalHeaderBytes = platform::vm::kZipLocalHeaderBytes;
constexpr int32_t kSearchWindowBytes = 512;
// In callback mode an entry's fixed part and its name share one 512-byte buffer, so a longer name
// can't be matched there.
constexpr int32_t kMaxCallbackName = kSearchWindowBytes - kEntryBytes; // 466
// The comment length is a 16-bit field, so the end record starts at most 65557 bytes before the
// end of the archive.
constexpr int64_t kMaxCommentSpan = 65535 + kEndRecordBytes;
// At least one local header and one directory entry must come before the end record, so an archive
// without entries is refused.
constexpr int64_t kLowestEndRecord = kLocalHeaderBytes + kEntryBytes;
constexpr uint32_t kEntrySignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kFlagEncrypted = 1;

uint32_t Signature(const uint8_t* p)
{
    return platform::win::Load<uint32_t>(p, platform::win::ByteOrder::Little);
}

// The sum is made in 64 bits, so an offset built from 32-bit archive fields can't wrap round and
// pass.
bool Within(OamsJar jar, int64_t offset, int64_t length)
{
    return offset >= 0 && length >= 0 && offset + length <= jar->size;
}

bool ReadAt(OamsJar jar, int64_t offset, int32_t length, uint8_t* buffer)
{
    if (!Within(jar, offset, length))
        return false;
    if (jar->address) {
        std::memcpy(buffer, jar->address + offset, static_cast<size_t>(length));
        return true;
    }
    // The bounds check above also guarantees that the offset fits an int32_t, since the size is
    // one.
    return oams_readAll(jar->read, buffer, static_cast<int32_t>(offset), length) == 1;
}

// The backwards search of the end record, over the archive in memory or a 512-byte window.
class EndRecordSearch {
public:
    EndRecordSearch(OamsJar jar, uint8_t* window)
        : m_jar(jar)
        , m_window(window)
    {
    }

    // The record's position, or a negative code.
    int64_t Find()
    {
        int64_t size = m_jar->size;
        int64_t pos = size - kEndRecordBytes;
        int64_t lowest = std::max(size - kMaxCommentSpan, kLowestEndRecord);
        if (pos < lowest)
            return OAMS_ERR_SYNTAX;
        // The first window holds just the last 22 bytes, enough to find the record of an archive
        // without a comment in one read.
        if (m_window) {
            m_start = pos;
            m_length = kEndRecordBytes;
            if (!ReadAt(m_jar, m_start, kEndRecordBytes, m_window))
                return OAMS_ERR_ENTRY;
        }
        while (pos >= lowest) {
            // The window must reach down to pos before any byte is looked at; it already covers
            // the 22 bytes upwards from there.
            if (m_window && pos < m_start && !SlideDown(pos))
                return OAMS_ERR_ENTRY;
            // The byte at pos tells how far the signature P, K, 5, 6 could start below it. With a
            // record at 975 and pos at 978, the byte is 6 and the step of 3 lands on the P. A byte
            // outside the signature rules out the three starts below it as well, hence the step of
            // 4.
            switch (Byte(pos)) {
            case 'K':
                pos -= 1;
                break;
            case 5:
                pos -= 2;
                break;
            case 6:
                pos -= 3;
                break;
            case 'P':
                // The signature alone isn't enough, as the same four bytes can stand in a comment;
                // the record's own comment must also end exactly at the end of the archive.
                if (Byte(pos + 1) == 'K' && Byte(pos + 2) == 5 && Byte(pos + 3) == 6
                    && pos + kEndRecordBytes + ReadZipEndRecord(Record(pos)).commentBytes == size)
                    return pos;
                // A P can't be a later byte of another signature, so the next possible start is 4
                // lower.
                pos -= 4;
                break;
            default:
                pos -= 4;
                break;
            }
        }
        return OAMS_ERR_SYNTAX;
    }

    const uint8_t* Record(int64_t pos) const
    {
        return m_window ? m_window + (pos - m_start) : m_jar->address + pos;
    }

private:
    uint8_t Byte(int64_t pos) const { return *Record(pos); }

    // Keeps the window's first bytes at its top and reads new ones in front, so that the 22
    // bytes from pos stay in the window.
    bool SlideDown(int64_t pos)
    {
        // With the window at 978 and pos at 974, 494 new bytes are read and 18 old ones kept: the
        // window then spans 484 to 996, which is just pos + 22. Near the start of the archive,
        // fewer bytes are left to read.
        int64_t fresh
            = std::min<int64_t>(m_start, kSearchWindowBytes - kEndRecordBytes + (m_start - pos));
        int64_t kept = std::min<int64_t>(m_length, kSearchWindowBytes - fresh);
        // The old bytes must move up before the read below overwrites the front, and the two
        // ranges may overlap.
        std::memmove(m_window + fresh, m_window, static_cast<size_t>(kept));
        m_start -= fresh;
        m_length = static_cast<int32_t>(fresh + kept);
        return ReadAt(m_jar, m_start, static_cast<int32_t>(fresh), m_window);
    }

    OamsJar m_jar;
    uint8_t* m_window;
    int64_t m_start = 0;
    int32_t m_length = 0;
};

int32_t FindEndOfCentralDirectory(OamsEnv env, OamsJar jar)
{
    uint8_t* window = nullptr;
    if (!jar->address) {
        window = static_cast<uint8_t*>(oams_alloc(env, kSearchWindowBytes));
        if (!window)
            return OAMS_ERR_MEMORY;
    }
    EndRecordSearch search(jar, window);
    int64_t pos = search.Find();
    int32_t status = OAMS_OK;
    // Negative values are error codes; a found position is at least kLowestEndRecord.
    if (pos < 0) {
        status = static_cast<int32_t>(pos);
    } else {
        const platform::vm::ZipEndRecord record = ReadZipEndRecord(search.Record(pos));
        platform::vm::ZipDirectoryPlace place {};
        bool placed = platform::vm::LocateZipDirectory(
            pos, record.directorySize, record.directoryOffset, place);
        int64_t directory = place.directory;
        int64_t base = place.base;
        uint8_t signature[4];
        if (!placed)
            status = OAMS_ERR_SYNTAX;
        else if (!ReadAt(jar, base, 4, signature))
            status = OAMS_ERR_ENTRY;
        else if (Signature(signature) != kLocalSignature)
            status = OAMS_ERR_SYNTAX;
        // These are stored even when the status is an error; OamsJarOpen then discards the record.
        jar->base = static_cast<int32_t>(base);
        jar->directory = static_cast<int32_t>(directory);
        jar->directoryEnd = static_cast<int32_t>(pos);
    }
    // In memory mode the window is null, which oams_free ignores.
    oams_free(env, window);
    return status;
}

// In memory the whole directory is checked at once: no entry may cross the end record.
int32_t CheckDirectoryInMemory(OamsJar jar)
{
    int64_t at = jar->directory;
    // The loop needs 4 bytes for the signature and ends without error at the first one that isn't
    // an entry's.
    while (at + 4 <= jar->directoryEnd && Signature(jar->address + at) == kEntrySignature) {
        if (at + kEntryBytes > jar->directoryEnd)
            return OAMS_ERR_SYNTAX;
        at += int64_t { ReadZipCentralRecord(jar->address + at).RecordBytes() };
        if (at > jar->directoryEnd)
            return OAMS_ERR_SYNTAX;
    }
    return OAMS_OK;
}

// Each character may match either spelling, so mixed case such as "Meta-Inf/Manifest.mf" is
// accepted too. The name must have 20 readable bytes, which the caller ensures by comparing
// lengths first.
bool ManifestNameMatches(const uint8_t* name)
{
    static const char kUpper[] = "META-INF/MANIFEST.MF";
    static const char kLower[] = "meta-inf/manifest.mf";
    for (int i = 0; i < 20; ++i)
        if (name[i] != static_cast<uint8_t>(kUpper[i])
            && name[i] != static_cast<uint8_t>(kLower[i]))
            return false;
    return true;
}

} // namespace

bool oams_jarValid(OamsJar jar)
{
    return jar && jar != OamsInvalid<OamsJar>() && jar->tag == kOamsJarTag;
}

// The ZIP check is the standard CRC-32, which zlib computes with folded tables.
uint32_t oams_crc32(uint32_t crc, const uint8_t* data, size_t length)
{
    return static_cast<uint32_t>(crc32_z(crc, data, length));
}

int32_t mvJar_readMemoryByte(void*, void* source, int32_t* position)
{
    auto* cursor = static_cast<MvJarMemoryCursor*>(source);
    // The bound is the end of the archive, not of the entry, whose compressed length goes to
    // mvInflate separately.
    if (cursor->cursor >= cursor->end)
        return -1;
    ++*position;
    return *cursor->cursor++;
}

int32_t mvJar_readCallbackByte(void* window, void* source, int32_t* position)
{
    auto* w = static_cast<MvJarWindow*>(window);
    auto jar = static_cast<OamsJar>(source);
    int32_t pos = *position;
    // Refills when the position lies outside the window. An entry with 300 compressed bytes, read
    // in sequence, takes reads of 128, 128 and 44, after which the count is 0 and the result is
    // -1.
    if (w->start < 0 || pos < w->start || pos >= w->start + w->length) {
        int32_t count = std::min<int32_t>(sizeof w->bytes, w->end - pos);
        if (count <= 0 || !ReadAt(jar, pos, count, w->bytes)) {
            // A failed read may have overwritten part of the bytes, so the window is marked empty.
            w->start = -1;
            return -1;
        }
        w->start = pos;
        w->length = count;
    }
    ++*position;
    return w->bytes[pos - w->start];
}

// Walks the directory from its first entry and returns the first match, so a duplicate name
// further on is not reached. In manifest mode the name pointer is unused and may be null.
int32_t mvJar_findEntry(
    OamsEnv, OamsJar jar, const char* name, int32_t nameLength, bool manifest, OamsEntry* entry)
{
    uint8_t buffer[kSearchWindowBytes];
    int64_t at = jar->directory;
    while (at + kEntryBytes <= jar->directoryEnd) {
        const uint8_t* fixed = jar->address ? jar->address + at : buffer;
        if (!jar->address && !ReadAt(jar, at, kEntryBytes, buffer))
            return OAMS_ERR_ENTRY;
        const platform::vm::ZipCentralRecord record = ReadZipCentralRecord(fixed);
        if (record.signature != kEntrySignature)
            break;
        int32_t length = record.nameBytes;
        // The entry's whole length, with its variable fields, must stay within the directory. In
        // memory mode this also keeps the name comparison below within bounds.
        int64_t next = at + int64_t { record.RecordBytes() };
        if (next > jar->directoryEnd)
            break;
        if (length == nameLength) {
            const uint8_t* entryName = fixed + kEntryBytes;
            // In callback mode the name is fetched only when its length already matches, and goes
            // behind the fixed part in the buffer, where entryName points.
            bool readable = jar->address
                || (length <= kMaxCallbackName
                    && ReadAt(jar, at + kEntryBytes, length, buffer + kEntryBytes));
            if (readable
                && (manifest ? ManifestNameMatches(entryName)
                             : std::memcmp(entryName, name, static_cast<size_t>(length)) == 0)) {
                *entry = OamsEntry { record.flags, record.method, record.crc32,
                    record.compressedSize, record.size, record.localHeaderOffset };
                return OAMS_OK;
            }
        }
        at = next;
    }
    return OAMS_ERR_ENTRY;
}

bool mvJar_readEntry(OamsEnv env, OamsJar jar, const OamsEntry& entry, uint8_t* destination)
{
    // Both sizes are narrowed to int32_t below, so larger ones are refused first.
    if ((entry.flags & kFlagEncrypted) || entry.compressedSize > 0x7FFFFFFF
        || entry.uncompressedSize > 0x7FFFFFFF)
        return false;
    int64_t local = int64_t { jar->base } + entry.localHeader;
    uint8_t header[kLocalHeaderBytes];
    if (!ReadAt(jar, local, kLocalHeaderBytes, header))
        return false;
    const platform::vm::ZipLocalHeader fields = ReadZipLocalHeader(header);
    // The data starts after the local header's own name and extra field, whose lengths can differ
    // from those in the directory. The sizes and the CRC are taken from the directory entry.
    int64_t data = local + kLocalHeaderBytes + fields.nameBytes + fields.extraBytes;
    auto compressed = static_cast<int32_t>(entry.compressedSize);
    auto size = static_cast<int32_t>(entry.uncompressedSize);
    // Once this holds, data and data + compressed fit an int32_t, which the casts in the callback
    // branch rely on.
    if (!Within(jar, data, compressed))
        return false;
    if (entry.method == kMethodStored) {
        // Stored data is copied as it is, so its two sizes must agree.
        if (compressed != size || !ReadAt(jar, data, size, destination))
            return false;
    } else if (entry.method == kMethodDeflated) {
        int32_t ok;
        if (jar->address) {
            MvJarMemoryCursor cursor { jar->address + data, jar->address + jar->size };
            ok = mvInflate(
                env, &cursor, nullptr, mvJar_readMemoryByte, compressed, &destination, size, 0);
        } else {
            MvJarWindow window {};
            // Marks the window empty, so the first byte asked for triggers a read.
            window.start = -1;
            window.end = static_cast<int32_t>(data) + compressed;
            // The position starts at the data's archive offset because the window is addressed by
            // archive offsets; the memory cursor starts counting at 0 instead.
            ok = mvInflate(env, jar, &window, mvJar_readCallbackByte, compressed, &destination,
                size, static_cast<int32_t>(data));
        }
        if (!ok)
            return false;
    } else {
        return false;
    }
    return oams_crc32(0, destination, static_cast<size_t>(size)) == entry.crc;
}

// The archive is not copied: its memory, or whatever the callback reads from, must stay available
// until OamsJarClose. When both an address and a callback are given, the address is used and the
// callback dropped.
OamsJar OamsJarOpen(
    OamsEnv env, int32_t sizeBytes, const uint8_t* address, OamsReadCallback read, int32_t* error)
{
    if (!oams_envValid(env) || (!address && !read)) {
        oams_setError(error, OAMS_ERR_ARGUMENT);
        return OamsInvalid<OamsJar>();
    }
    if (sizeBytes < 0) {
        oams_setError(error, OAMS_ERR_JAR_SIZE);
        return OamsInvalid<OamsJar>();
    }
    auto* jar = static_cast<OamsJarRecord*>(oams_alloc(env, sizeof(OamsJarRecord)));
    if (!jar) {
        oams_setError(error, OAMS_ERR_MEMORY);
        return OamsInvalid<OamsJar>();
    }
    *jar = OamsJarRecord { kOamsJarTag, address, address ? nullptr : read, sizeBytes, 0, 0, 0 };
    int32_t status = FindEndOfCentralDirectory(env, jar);
    // In callback mode there is no such pass; mvJar_findEntry checks each entry as it walks.
    if (!status && address)
        status = CheckDirectoryInMemory(jar);
    if (status) {
        jar->tag = 0;
        oams_free(env, jar);
        oams_setError(error, status);
        return OamsInvalid<OamsJar>();
    }
    oams_setError(error, OAMS_OK);
    return jar;
}

// The environment must be the one the JAR was opened with, since it decides how the record is
// freed.
int32_t OamsJarClose(OamsEnv env, OamsJar jar)
{
    if (!oams_envValid(env) || !oams_jarValid(jar))
        return OAMS_ERR_ARGUMENT;
    jar->tag = 0;
    oams_free(env, jar);
    return OAMS_OK;
}

int32_t OamsJarGetEntrySize(OamsEnv env, OamsJar jar, const char* name, int32_t nameLength)
{
    if (!oams_envValid(env) || !oams_jarValid(jar) || !name || nameLength <= 0)
        return OAMS_ERR_ARGUMENT;
    OamsEntry entry;
    if (mvJar_findEntry(env, jar, name, nameLength, false, &entry)
        || entry.uncompressedSize > 0x7FFFFFFF)
        return OAMS_ERR_ENTRY;
    return static_cast<int32_t>(entry.uncompressedSize);
}

int32_t OamsJarReadEntry(OamsEnv env, OamsJar jar, const char* name, int32_t nameLength,
    uint8_t* buffer, int32_t bufferSize)
{
    // This call also checks the handles and the name, and its negative codes are passed straight
    // on.
    int32_t size = OamsJarGetEntrySize(env, jar, name, nameLength);
    if (size < 0)
        return size;
    // An entry of size 0 still needs a non-null buffer.
    if (!buffer || bufferSize < size)
        return OAMS_ERR_ARGUMENT;
    OamsEntry entry;
    mvJar_findEntry(env, jar, name, nameLength, false, &entry);
    return mvJar_readEntry(env, jar, entry, buffer) ? size : OAMS_ERR_ENTRY;
}

OamsDescriptor OamsManifestOpen(OamsEnv env, OamsJar jar, int32_t* error)
{
    if (!oams_envValid(env) || !oams_jarValid(jar)) {
        oams_setError(error, OAMS_ERR_ARGUMENT);
        return OamsInvalid<OamsDescriptor>();
    }
    OamsEntry entry;
    // The upper limit leaves room for the extra byte allocated below: 0x7FFFFFFE + 1 is the
    // largest size oams_alloc accepts.
    if (mvJar_findEntry(env, jar, nullptr, 20, true, &entry) || entry.uncompressedSize == 0
        || entry.uncompressedSize > 0x7FFFFFFE) {
        oams_setError(error, OAMS_ERR_ENTRY);
        return OamsInvalid<OamsDescriptor>();
    }
    auto size = static_cast<int32_t>(entry.uncompressedSize);
    auto* text = static_cast<uint8_t*>(oams_alloc(env, static_cast<size_t>(size) + 1));
    if (!text) {
        oams_setError(error, OAMS_ERR_MEMORY);
        return OamsInvalid<OamsDescriptor>();
    }
    if (!mvJar_readEntry(env, jar, entry, text)) {
        // The text is still owned here; after the call at the end it belongs to
        // oams_descriptorFromText, so it must not be freed again.
        oams_free(env, text);
        oams_setError(error, OAMS_ERR_ENTRY);
        return OamsInvalid<OamsDescriptor>();
    }
    return oams_descriptorFromText(env, text, size, kOamsManifestMode, error);
}

int32_t OamsIconGetSize(OamsEnv env, OamsDescriptor descriptor, OamsJar jar)
{
    int32_t length = 0;
    int32_t error = OAMS_OK;
    // The name is looked up before the JAR handle is checked, so an error from the descriptor is
    // the one reported when both are bad.
    const char* name = oams_iconName(env, descriptor, &length, &error);
    if (!name)
        return error;
    if (!oams_jarValid(jar))
        return OAMS_ERR_ARGUMENT;
    // An empty icon name counts as a missing entry; passed on, it would come back as an argument
    // error.
    return length > 0 ? OamsJarGetEntrySize(env, jar, name, length) : OAMS_ERR_ENTRY;
}

// Takes the same path as OamsIconGetSize, whose result tells the caller how large the buffer must
// be.
int32_t OamsIconRead(
    OamsEnv env, OamsDescriptor descriptor, OamsJar jar, uint8_t* buffer, int32_t bufferSize)
{
    int32_t length = 0;
    int32_t error = OAMS_OK;
    const char* name = oams_iconName(env, descriptor, &length, &error);
    if (!name)
        return error;
    if (!oams_jarValid(jar))
        return OAMS_ERR_ARGUMENT;
    return length > 0 ? OamsJarReadEntry(env, jar, name, length, buffer, bufferSize)
                      : OAMS_ERR_ENTRY;
}
