// The push table "gfs://java/push_conn.dat"; see qzms_push.h. Each call reads the valid entries
// under the store's lock, decides in memory and writes back only what changed: the entries
// first, the count last, so a write that fails part way leaves a table that still reads.
#include "qzc/src/qzms_push.h"

#include "platform/win/Bytes.h"
#include "qzc/src/PushRegistry.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzms.h"

#include <cstring>
#include <vector>

namespace {

using platform::win::ByteOrder;
using platform::win::ByteReader;

constexpr uint32_t kMaxPort = 65535;
// The count fills the last four bytes of the 24-byte header, so rewriting it touches neither the
// unused bytes before it nor entry 0 behind it.
constexpr int32_t kCountOffset = 20;

// Entry 0 starts right behind the header, and entry 2 at 24 + 2 * 332 = 688. Passing the current
// count gives the slot for an added entry.
int32_t EntryOffset(uint32_t i)
{
    return kQzmsPushHeaderBytes + static_cast<int32_t>(i) * kQzmsPushEntryBytes;
}

// An open table file, closed on every path.
class TableFile {
public:
    explicit TableFile(int32_t d)
        : m_d(d)
    {
    }
    ~TableFile()
    {
        // A failed qzfs_open leaves a negative descriptor here, and there is then nothing to
        // close.
        if (m_d >= 0)
            qzfs_close(m_d);
    }
    // The descriptor has one owner, since a copy would close it a second time. OpenForUpdate can
    // still return a TableFile by value because C++17 constructs it directly in the caller's
    // variable.
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    bool Open() const { return m_d >= 0; }
    bool ReadAt(int32_t offset, void* buffer, int32_t count) const
    {
        // A short read counts as a failure, so callers never decode a buffer that was filled only
        // in part.
        return qzfs_seek(m_d, offset, 0) >= 0 && qzfs_read(m_d, buffer, count) == count;
    }
    bool WriteAt(int32_t offset, const void* buffer, int32_t count) const
    {
        return qzfs_seek(m_d, offset, 0) >= 0 && qzfs_write(m_d, buffer, count) == count;
    }

private:
    int32_t m_d;
};

bool Exists()
{
    QzfsStat stat {};
    return qzfs_stat(kQzmsPushConnectionFile, &stat) == 0;
}

QzmsPushEntry DecodeEntry(const uint8_t* bytes)
{
    // The reads have to follow the file's order, as each one starts where the one before ended:
    // offsets 0, 4, 8, 72 and 76, and 76 + 256 = 332.
    ByteReader in(bytes, kQzmsPushEntryBytes, ByteOrder::Little);
    QzmsPushEntry entry {};
    entry.suiteId = in.S32();
    entry.midletIndex = in.S32();
    const auto scheme = in.Take(kQzmsPushSchemeBytes);
    entry.port = in.U32();
    const auto filter = in.Take(kQzmsPushFilterBytes);
    std::memcpy(entry.scheme, scheme.data(), scheme.size());
    std::memcpy(entry.filter, filter.data(), filter.size());
    // A field the file does not terminate is cut at its last byte.
    entry.scheme[kQzmsPushSchemeBytes - 1] = 0;
    entry.filter[kQzmsPushFilterBytes - 1] = 0;
    return entry;
}

void EncodeEntry(const QzmsPushEntry& entry, uint8_t* out)
{
    using platform::win::Store;
    // Each field goes to its fixed offset in little-endian order, whatever the host's own order
    // is. The offsets must match the order of reads in DecodeEntry. Both text fields are copied at
    // full width, including the bytes behind their terminators.
    Store<int32_t>(entry.suiteId, out, ByteOrder::Little);
    Store<int32_t>(entry.midletIndex, out + 4, ByteOrder::Little);
    std::memcpy(out + 8, entry.scheme, kQzmsPushSchemeBytes);
    Store<uint32_t>(entry.port, out + 72, ByteOrder::Little);
    std::memcpy(out + 76, entry.filter, kQzmsPushFilterBytes);
}

bool WriteEntry(const TableFile& file, uint32_t i, const QzmsPushEntry& entry)
{
    uint8_t bytes[kQzmsPushEntryBytes];
    EncodeEntry(entry, bytes);
    return file.WriteAt(EntryOffset(i), bytes, kQzmsPushEntryBytes);
}

bool WriteCount(const TableFile& file, uint32_t n)
{
    uint8_t bytes[4];
    platform::win::Store<uint32_t>(n, bytes, ByteOrder::Little);
    return file.WriteAt(kCountOffset, bytes, 4);
}

// Opens a table of valid size and reads its valid entries; QZMS_PUSH_INVALID otherwise.
int32_t Load(const TableFile& file, std::vector<QzmsPushEntry>& entries)
{
    if (!file.Open())
        return QZMS_PUSH_INVALID;
    QzfsStat stat {};
    // The size is compared with the header first, so the subtraction cannot fall below zero. A
    // file of 688 bytes passes with room for two entries, and one of 689 is refused.
    if (qzfs_stat(kQzmsPushConnectionFile, &stat) != 0 || stat.size < kQzmsPushHeaderBytes
        || (stat.size - kQzmsPushHeaderBytes) % kQzmsPushEntryBytes != 0)
        return QZMS_PUSH_INVALID;
    uint8_t countBytes[4];
    if (!file.ReadAt(kCountOffset, countBytes, 4))
        return QZMS_PUSH_INVALID;
    const uint32_t n = platform::win::Load<uint32_t>(countBytes, ByteOrder::Little);
    // The bound keeps the allocation below within the file's size. With room for two entries, n =
    // 1 is the normal state after a removal and the second entry is ignored, while n = 3 is
    // refused.
    if (n > (stat.size - kQzmsPushHeaderBytes) / kQzmsPushEntryBytes)
        return QZMS_PUSH_INVALID;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(n) * kQzmsPushEntryBytes);
    // An empty table skips the read, since the data pointer of an empty vector may be null.
    if (n > 0
        && !file.ReadAt(kQzmsPushHeaderBytes, bytes.data(), static_cast<int32_t>(bytes.size())))
        return QZMS_PUSH_INVALID;
    entries.clear();
    for (uint32_t i = 0; i < n; ++i)
        entries.push_back(
            DecodeEntry(bytes.data() + static_cast<std::size_t>(i) * kQzmsPushEntryBytes));
    return 0;
}

TableFile OpenForUpdate()
{
    const QzfsOpenMode mode { 4, 0x40 };
    return TableFile(qzfs_open(kQzmsPushConnectionFile, &mode));
}

bool SameConnection(const QzmsPushEntry& entry, const char* scheme, uint32_t port)
{
    return entry.port == port && std::strcmp(entry.scheme, scheme) == 0;
}

// Puts the last of `entries` in place of entry i (as the file does) and drops the last.
void RemoveAt(std::vector<QzmsPushEntry>& entries, std::size_t i)
{
    // For the last entry this assigns it to itself and the pop alone removes it. Otherwise index i
    // now holds a different entry, which a caller that goes on looping has to examine as well.
    entries[i] = entries.back();
    entries.pop_back();
}

} // namespace

int32_t qzms_push_add(
    int32_t suiteId, int32_t midletIndex, const char* scheme, uint32_t port, const char* filter)
{
    // The null tests come before strlen, which must not be given a null pointer. Using >= leaves
    // room for the terminator: a scheme of 63 characters fits its 64 bytes and one of 64 is
    // refused.
    if (!scheme || !filter || port > kMaxPort
        || std::strlen(scheme) >= static_cast<std::size_t>(kQzmsPushSchemeBytes)
        || std::strlen(filter) >= static_cast<std::size_t>(kQzmsPushFilterBytes))
        return QZMS_PUSH_INVALID;
    // Zeroing the entry first means that the bytes behind both terminators reach the file as zeros
    // rather than as stack contents.
    QzmsPushEntry entry {};
    entry.suiteId = suiteId;
    entry.midletIndex = midletIndex;
    std::strcpy(entry.scheme, scheme);
    entry.port = port;
    std::strcpy(entry.filter, filter);

    QzmsStoreLock lock; // two processes adding at once would take the same slot
    if (!Exists()) {
        bool written = false;
        {
            // The inner block closes the new file before the qzfs_remove below runs.
            const QzfsOpenMode mode { 2, 0x10 };
            const TableFile file(qzfs_open(kQzmsPushConnectionFile, &mode));
            uint8_t header[kQzmsPushHeaderBytes] {};
            platform::win::Store<uint32_t>(1, header + kCountOffset, ByteOrder::Little);
            written = file.Open() && file.WriteAt(0, header, kQzmsPushHeaderBytes)
                && WriteEntry(file, 0, entry);
        }
        if (!written) {
            // A header without its entry would make every later call refuse the table.
            qzfs_remove(kQzmsPushConnectionFile);
            return QZMS_PUSH_INVALID;
        }
        return 0;
    }
    const TableFile file = OpenForUpdate();
    std::vector<QzmsPushEntry> entries;
    if (Load(file, entries) != 0)
        return QZMS_PUSH_INVALID;
    // Only scheme and port decide. A suite that adds its own connection a second time gets
    // QZMS_PUSH_EXISTS too, even with another filter.
    for (const QzmsPushEntry& existing : entries)
        if (SameConnection(existing, scheme, port))
            return QZMS_PUSH_EXISTS;
    const auto n = static_cast<uint32_t>(entries.size());
    // Slot n is the first one behind the valid entries. The write reuses the bytes of a removed
    // entry if there are some, and otherwise makes the file 332 bytes longer.
    if (!WriteEntry(file, n, entry) || !WriteCount(file, n + 1))
        return QZMS_PUSH_INVALID;
    return 0;
}

int32_t qzms_push_removeConnection(const char* scheme, uint32_t port)
{
    if (!scheme)
        return QZMS_PUSH_INVALID;
    QzmsStoreLock lock;
    const TableFile file = OpenForUpdate();
    std::vector<QzmsPushEntry> entries;
    if (Load(file, entries) != 0)
        return QZMS_PUSH_INVALID;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!SameConnection(entries[i], scheme, port))
            continue;
        // This has to be worked out before RemoveAt shrinks the vector. Dropping the last entry
        // needs no entry write, because the lower count already hides it.
        const bool last = i + 1 == entries.size();
        RemoveAt(entries, i);
        if ((!last && !WriteEntry(file, static_cast<uint32_t>(i), entries[i]))
            || !WriteCount(file, static_cast<uint32_t>(entries.size())))
            return QZMS_PUSH_INVALID;
        return 0;
    }
    return QZMS_PUSH_NOT_FOUND;
}

int32_t qzms_push_removeSuite(int32_t suiteId)
{
    QzmsStoreLock lock;
    // The registry first, whatever the file holds: the daemon reads only the registry.
    SuiteRecord record {};
    // The registry is addressed by name and vendor, which come from the suite's record, so this
    // call has to be made while the suite still has one.
    if (qzms_getSuiteInfo(suiteId, &record) == 0)
        kjava_push_removeSuiteEntries(suiteId, record.name, record.vendor);
    if (!Exists())
        return 0;
    const TableFile file = OpenForUpdate();
    std::vector<QzmsPushEntry> entries;
    if (Load(file, entries) != 0)
        return QZMS_PUSH_INVALID;
    // Marks the slots whose contents changed, so that each is written once with its final entry.
    // Removing suite 5 from suites 5, 7, 5 fills slot 0 first with the last 5 and then with 7. One
    // write of slot 0 and a count of 1 follow.
    std::vector<bool> moved(entries.size(), false);
    for (std::size_t i = 0; i < entries.size();) {
        if (entries[i].suiteId != suiteId) {
            ++i;
            continue;
        }
        // The index stays where it is, because the entry just moved in may belong to the same
        // suite.
        RemoveAt(entries, i);
        if (i < entries.size())
            moved[i] = true;
    }
    // The bound is the reduced size, so a mark left on a slot that was itself dropped later is not
    // looked at.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (moved[i] && !WriteEntry(file, static_cast<uint32_t>(i), entries[i]))
            return QZMS_PUSH_INVALID;
    if (!WriteCount(file, static_cast<uint32_t>(entries.size())))
        return QZMS_PUSH_INVALID;
    return 0;
}

int32_t qzms_push_list(
    int32_t kind, int32_t key, int32_t midletIndex, const char* scheme, QzmsPushEntry* entries)
{
    // The four kinds are consecutive, 996 to 999, so a range test covers them.
    if (kind < QZMS_PUSH_LIST_ALL || kind > QZMS_PUSH_LIST_SUITE)
        return QZMS_PUSH_BAD_KIND;
    if (kind == QZMS_PUSH_LIST_PORT && !scheme)
        return QZMS_PUSH_INVALID;
    QzmsStoreLock lock;
    if (!Exists())
        return 0;
    const QzfsOpenMode mode { 1, 0x40 };
    const TableFile file(qzfs_open(kQzmsPushConnectionFile, &mode));
    std::vector<QzmsPushEntry> all;
    if (Load(file, all) != 0)
        return QZMS_PUSH_INVALID;
    int32_t found = 0;
    for (const QzmsPushEntry& entry : all) {
        bool match = false;
        switch (kind) {
        case QZMS_PUSH_LIST_ALL:
            match = true;
            break;
        case QZMS_PUSH_LIST_MIDLET:
            match = entry.suiteId == key && entry.midletIndex == midletIndex;
            break;
        case QZMS_PUSH_LIST_PORT:
            // A negative key turns into a number above 65535, which qzms_push_add does not store.
            match = SameConnection(entry, scheme, static_cast<uint32_t>(key));
            break;
        case QZMS_PUSH_LIST_SUITE:
            match = entry.suiteId == key;
            break;
        }
        if (!match)
            continue;
        // No capacity is passed, so the caller's array must have room for every match.
        if (entries)
            entries[found] = entry;
        ++found;
        // Scheme and port are unique among the valid entries, so there is no second match to look
        // for.
        if (kind == QZMS_PUSH_LIST_PORT)
            break;
    }
    return found;
}
