// The files each suite owns beside its index record: names, the descriptor file (".jdx"), the
// data file (".raw"), the settings file (".mss"), attribute lookups and the removal of a suite.
// The one-suite caches live under the store's lock.
#include "qzc/src/qzms.h"

#include "platform/win/ModuleState.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzms_push.h"
#include "qzc/src/qzms_state.h"
#include "utils/ByteOrder.h"
#include "utils/TraceLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using qzms_detail::Store;

namespace {

// Also the least size for an out buffer given to the qzms_util path functions: Copy may fill all
// 256 bytes, and the JAR lookup in qzms_util_getPath zeroes the buffer to its end.
constexpr size_t kPathBytes = 256;

// One suite at a time for each kind of file, with -1 in a suite field meaning that nothing valid
// is cached. Loading another suite's descriptor or settings overwrites the buffer of the one
// before. Callers reach this state through Caches() while they hold a QzmsStoreLock.
struct FileCaches {
    int32_t jdxSuite = -1;
    // Set by the two descriptor setters and cleared by a load, a close or a write. While it is
    // set, qzms_jdx_open keeps the buffer rather than reading the file again.
    bool jdxEdited = false;
    // While set, qzms_jdx_setSuiteInfo leaves the destination network bytes in the buffer as they
    // are.
    bool keepDestination = false;
    uint8_t jdx[kQzmsJdxHeaderBytes + kQzmsMaxMidlets * kQzmsJdxEntryBytes] {};

    int32_t mssSuite = -1;
    uint8_t mss[kQzmsMssBytes] {};

    // Valid from qzms_raw_create to qzms_raw_commit. The lengths given at creation fix where each
    // item's data starts, so items can be written in any order.
    int32_t rawSuite = -1; // of the data file being written
    int32_t rawCount = 0;
    uint32_t rawLengths[kQzmsMaxRawItems] {};

    int32_t itemSuite = -1; // of the last item header read
    int32_t itemIndex = -1;
    // Length and offset come straight from the item's directory entry, and are stored only after
    // qzms_readItemHeader has checked them against the file size.
    uint32_t itemLength = 0;
    uint32_t itemOffset = 0;
};

FileCaches& Caches() { return platform::win::Module<FileCaches>(); }

void ResetFileCachesForTests() { Caches() = FileCaches {}; }

// Returns -1 so that a caller can record the error and leave in one statement.
int32_t Fail(int32_t code)
{
    Store().lastError = code;
    return -1;
}

uint32_t Load32(const uint8_t* p) { return wire::Load<uint32_t>(p, false); }
void Store32(uint32_t v, uint8_t* p) { wire::Store<uint32_t>(v, p, false); }

// Cuts to outBytes - 1 characters and zeroes the rest, so the copy is terminated even when the
// field has no zero byte: a full 64-byte field copied into 64 bytes gives 63 characters.
void CopyText(char* out, size_t outBytes, const uint8_t* field, size_t fieldBytes)
{
    const size_t n
        = std::min(outBytes - 1, strnlen(reinterpret_cast<const char*>(field), fieldBytes));
    std::memcpy(out, field, n);
    std::memset(out + n, 0, outBytes - n);
}
// The field is cleared first, so a shorter text leaves no tail of the longer one it replaces, and
// its last byte stays zero. textBytes bounds the read of a source that may lack a terminator.
void PutText(uint8_t* field, size_t fieldBytes, const char* text, size_t textBytes)
{
    std::memset(field, 0, fieldBytes);
    std::memcpy(field, text, std::min(fieldBytes - 1, strnlen(text, textBytes)));
}

void Copy(char* out, const std::string& text)
{
    const size_t n = std::min(text.size(), kPathBytes - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// Null marks a type without a per-suite file name. Types 1 and 2 never get this far, because
// qzms_util_buildPath answers them with fixed names, and type 10 has an empty extension because
// its path is the root alone.
const char* Extension(int32_t type)
{
    switch (type) {
    case 3:
        return ".jdx";
    case 4:
        return ".jar";
    case 5:
        return ".raw";
    case 6:
        return ".mss";
    case 7:
        return ".rs1";
    case 8:
        return ".rs2";
    case 9:
        return ".rs3";
    case 10:
        return "";
    default:
        return nullptr;
    }
}

bool Exists(const char* uri)
{
    QzfsStat stat {};
    return qzfs_stat(uri, &stat) == 0;
}

// Reads the whole of a small file; false when it cannot be opened.
bool ReadFile(const char* uri, std::vector<uint8_t>& bytes, int32_t atMost)
{
    const QzfsOpenMode mode { 1, 0x40 };
    const int32_t d = qzfs_open(uri, &mode);
    if (d < 0)
        return false;
    bytes.assign(static_cast<size_t>(atMost), 0);
    int32_t total = 0;
    // A read may return fewer bytes than asked for, so it is repeated until the limit, the end of
    // the file or an error. An error part way still gives true with the bytes so far, which is why
    // the callers check the size.
    for (int32_t n; total < atMost && (n = qzfs_read(d, bytes.data() + total, atMost - total)) > 0;)
        total += n;
    qzfs_close(d);
    bytes.resize(static_cast<size_t>(total));
    return true;
}

// Writes the bytes to the target under its own name, not through a temporary file. A short write
// gives false and leaves what was written in place.
bool WriteFile(const char* uri, const uint8_t* bytes, int32_t count)
{
    const QzfsOpenMode mode { 2, 0x10 };
    const int32_t d = qzfs_open(uri, &mode);
    if (d < 0)
        return false;
    const bool ok = qzfs_write(d, bytes, count) == count;
    qzfs_close(d);
    return ok;
}

// Replaces the cached descriptor, with any edit in it, by the suite's file. jdxSuite is set only
// once the buffer is complete, so after a failure the cache reads as empty.
int32_t LoadJdx(FileCaches& c, int32_t suiteId)
{
    c.jdxSuite = -1;
    c.jdxEdited = false;
    std::memset(c.jdx, 0, sizeof c.jdx);
    char path[kPathBytes];
    if (qzms_util_getPath(suiteId, 3, path) != 0)
        return -1;
    // A suite without a descriptor file opens as an all-zero descriptor with no MIDlets. That lets
    // a new suite be filled in through the setters and then written by qzms_jdx_close.
    if (!Exists(path)) {
        c.jdxSuite = suiteId;
        return 0;
    }
    std::vector<uint8_t> bytes;
    // The tests depend on their order: byte 335, the MIDlet count, may be read only once the size
    // covers the header, and only a count within the limit may be used to work out how many bytes
    // the entries need.
    if (!ReadFile(path, bytes, static_cast<int32_t>(sizeof c.jdx) + 1)
        || bytes.size() < static_cast<size_t>(kQzmsJdxHeaderBytes) || bytes[335] > kQzmsMaxMidlets
        || bytes.size()
            < static_cast<size_t>(kQzmsJdxHeaderBytes + bytes[335] * kQzmsJdxEntryBytes)) {
        std::memset(c.jdx, 0, sizeof c.jdx);
        return Fail(QZMS_ERR_FILE);
    }
    // Copies only the header and the counted entries; bytes of the file beyond them are ignored,
    // and the rest of the buffer stays zero from the clearing above.
    std::memcpy(c.jdx, bytes.data(),
        static_cast<size_t>(kQzmsJdxHeaderBytes + bytes[335] * kQzmsJdxEntryBytes));
    c.jdxSuite = suiteId;
    return 0;
}

// Header layout: JAR location at 0, descriptor URL at 64, destination network at 304, reserved
// bytes at 320, the two sizes at 324 and 328, the version at 332 to 334 and the MIDlet count at
// 335. qzms_jdx_setSuiteInfo writes the same offsets, so the two must change together.
void ReadJdxHeader(const uint8_t* j, SuiteDescriptorInfo* info)
{
    *info = {};
    CopyText(info->jarLocation, sizeof info->jarLocation, j, 64);
    CopyText(info->descriptorUrl, sizeof info->descriptorUrl, j + 64, 240);
    std::memcpy(info->destinationNetwork, j + 304, 16);
    std::memcpy(info->reserved, j + 320, 4);
    info->jadSize = Load32(j + 324);
    info->jarSize = Load32(j + 328);
    info->versionMajor = j[332];
    info->versionMinor = j[333];
    info->versionMicro = j[334];
    info->midletCount = j[335];
}

// Reads the settings into the one cache, whether or not they were cached already, so unsaved
// changes are lost. A missing file counts as all zeros, with domain 0 and no states.
int32_t ReadMss(FileCaches& c, int32_t suiteId)
{
    c.mssSuite = -1;
    std::memset(c.mss, 0, sizeof c.mss);
    char path[kPathBytes];
    if (qzms_util_getPath(suiteId, 6, path) != 0)
        return -1;
    if (!Exists(path)) {
        c.mssSuite = suiteId;
        return 0;
    }
    std::vector<uint8_t> bytes;
    // At least 12 bytes are needed before byte 11, the state count, can be read. A file that ends
    // before its last state is accepted, and the missing states read as zero.
    if (!ReadFile(path, bytes, kQzmsMssBytes) || bytes.size() <= 11 || bytes[11] > kQzmsMaxStates)
        return Fail(QZMS_ERR_FILE);
    std::memcpy(c.mss, bytes.data(), bytes.size());
    c.mssSuite = suiteId;
    return 0;
}

// The value of `name` in a descriptor text: the name at the start of a line, blanks and ':'
// after it, the rest of the line less trailing blanks. A name ending in ':' carries its colon.
bool FindAttribute(const std::string& text, const char* name, char* value, size_t valueBytes)
{
    const size_t nameLength = std::strlen(name);
    const bool hasColon = nameLength > 0 && name[nameLength - 1] == ':';
    for (size_t line = 0; line < text.size();) {
        size_t end = text.find('\n', line);
        if (end == std::string::npos)
            end = text.size();
        // The comparison covers the name's length only, so looking for MIDlet-1 also stops at a
        // line starting with MIDlet-10. The colon test below turns that line away, because the
        // next character is 0.
        if (text.compare(line, nameLength, name) == 0) {
            size_t p = line + nameLength;
            while (p < end && (text[p] == ' ' || text[p] == '\t'))
                ++p;
            if (hasColon || (p < end && text[p] == ':')) {
                if (!hasColon)
                    ++p;
                while (p < end && (text[p] == ' ' || text[p] == '\t'))
                    ++p;
                // The carriage return is stripped with the blanks, so texts with CR LF line ends
                // give the same value as those with LF.
                size_t last = end;
                while (last > p
                    && (text[last - 1] == ' ' || text[last - 1] == '\t' || text[last - 1] == '\r'))
                    --last;
                // One byte is kept for the terminator: a buffer of 8 takes a value of 7
                // characters, and one of 8 fails. A value that is too long fails the lookup and is
                // not cut.
                if (last - p >= valueBytes)
                    return false;
                std::memcpy(value, text.data() + p, last - p);
                value[last - p] = 0;
                return true;
            }
        }
        line = end + 1;
    }
    return false;
}

// The position in the table is the public attribute index, so entries must not move. An empty
// string marks an index without a name, and an index outside 0 to 43 gives the same answer.
const char* AttributeName(int32_t index)
{
    static const char* const kNames[44] = { "", "MIDlet-1", "MIDlet-2", "MIDlet-3", "MIDlet-4",
        "MIDlet-5", "MIDlet-6", "MIDlet-7", "MIDlet-8", "MIDlet-9", "", "", "", "", "", "", "",
        "MIDlet-Name", "MIDlet-Version", "MIDlet-Vendor", "MIDlet-Jar-URL", "MIDlet-Jar-Size",
        "MicroEdition-Profile", "MicroEdition-Configuration", "Background:", "", "", "", "", "", "",
        "", "", "MIDlet-Icon", "MIDlet-Description", "MIDlet-Info-URL", "MIDlet-Data-Size",
        "MIDlet-Delete-Confirm", "MIDlet-Install-Notify", "MIDlet-Delete-Notify",
        "MIDlet-Permissions", "MIDlet-Permissions-Opt", "MIDlet-Jar-RSA-SHA1", "Media-price" };
    return index >= 0 && index < 44 ? kNames[index] : "";
}

} // namespace

MIVREL_TEST_RESET(Services, ResetFileCachesForTests);

// ---- names

int32_t qzms_util_buildPath(const char* root, int32_t suiteId, int32_t type, char* out)
{
    // The suite index and the category table are single files for the whole store, so root and
    // suiteId are ignored for types 1 and 2.
    if (type == 1) {
        Copy(out, kQzmsSuiteIndexFile);
        return 0;
    }
    if (type == 2) {
        Copy(out, kQzmsCategoryFile);
        return 0;
    }
    const char* extension = Extension(type);
    if (!extension)
        return -1;
    Copy(out,
        type == 10 ? std::string(root) : std::string(root) + std::to_string(suiteId) + extension);
    return 0;
}

int32_t qzms_util_tempPath(int32_t suiteId, int32_t type, char* out)
{
    Copy(out, "gfs://java/" + std::to_string(suiteId) + "_" + std::to_string(type) + ".tmp");
    return 0;
}

// Finds a suite's file from its index record, except for the JAR, whose path is a text in the
// descriptor file. Leaves an empty string in out when it fails before a path is built.
int32_t qzms_util_getPath(int32_t suiteId, int32_t type, char* out)
{
    QzmsStoreLock lock;
    out[0] = 0;
    if (type < 1 || type > 10)
        return -1;
    if (type <= 2)
        return qzms_util_buildPath("", suiteId, type, out);
    if (type == 4) {
        FileCaches& c = Caches();
        const int32_t saved = c.jdxSuite;
        // An edited descriptor is answered from memory, as its JAR location may not be on disk yet
        // and a load would discard the edit.
        if (saved == suiteId && c.jdxEdited) {
            CopyText(out, kPathBytes, c.jdx, 64);
            return 0;
        }
        // LoadJdx asks this function for the type 3 path. That call takes the index route below,
        // so the recursion ends after one step.
        if (LoadJdx(c, suiteId) != 0)
            return -1;
        CopyText(out, kPathBytes, c.jdx, 64);
        c.jdxSuite = -1; // dropped, as the lookup found it
        return 0;
    }
    if (suiteId == kQzmsTemporarySuiteId)
        return qzms_util_buildPath("gfs://java/", suiteId, type, out);
    SuiteRecord record {};
    if (qzms_idx_getSuite(suiteId, &record) != 0)
        return -1;
    const bool rom = record.romSuite && (type == 3 || type == 5);
    return qzms_util_buildPath(rom ? "rom://midlet/" : record.storageRoot, suiteId, type, out);
}

// ---- the descriptor file

int32_t qzms_jdx_open(int32_t suiteId)
{
    QzmsStoreLock lock;
    FileCaches& c = Caches();
    // Another process may have changed the file since: only an edit in progress is kept.
    if (c.jdxSuite == suiteId && c.jdxEdited)
        return 0;
    return LoadJdx(c, suiteId);
}

// With writeBack 1 the buffer is written and stays cached as unedited; with another value the
// edits are dropped and the cache is emptied. If the write fails, the edit mark stays, so the
// close can be tried again.
int32_t qzms_jdx_close(int32_t writeBack)
{
    QzmsStoreLock lock;
    FileCaches& c = Caches();
    if (c.jdxSuite < 0)
        return Fail(QZMS_ERR_FILE);
    if (writeBack != 1) {
        c.jdxSuite = -1;
        c.jdxEdited = false;
        return 0;
    }
    char path[kPathBytes];
    if (qzms_util_getPath(c.jdxSuite, 3, path) != 0)
        return Fail(QZMS_ERR_FILE);
    // Only as many entries as byte 335 counts are written. An entry set beyond that count stays in
    // memory and never reaches the file.
    if (!WriteFile(path, c.jdx, kQzmsJdxHeaderBytes + c.jdx[335] * kQzmsJdxEntryBytes))
        return Fail(QZMS_ERR_FILE);
    c.jdxEdited = false;
    return 0;
}

int32_t qzms_jdx_getSuiteInfo(SuiteDescriptorInfo* info)
{
    QzmsStoreLock lock;
    ReadJdxHeader(Caches().jdx, info);
    return 0;
}

// Changes the buffer only; qzms_jdx_close(1) puts it on disk. The suite must have been opened
// first, since nothing here selects one.
int32_t qzms_jdx_setSuiteInfo(const SuiteDescriptorInfo* info)
{
    QzmsStoreLock lock;
    FileCaches& c = Caches();
    uint8_t* j = c.jdx;
    PutText(j, 64, info->jarLocation, sizeof info->jarLocation);
    PutText(j + 64, 240, info->descriptorUrl, sizeof info->descriptorUrl);
    if (!c.keepDestination)
        std::memcpy(j + 304, info->destinationNetwork, 16);
    std::memcpy(j + 320, info->reserved, 4);
    Store32(info->jadSize, j + 324);
    Store32(info->jarSize, j + 328);
    j[332] = static_cast<uint8_t>(info->versionMajor);
    j[333] = static_cast<uint8_t>(info->versionMinor);
    j[334] = static_cast<uint8_t>(info->versionMicro);
    // The count goes into one byte and later sizes the write, so it is capped at the number of
    // entries the buffer can hold.
    j[335] = static_cast<uint8_t>(std::min<uint32_t>(info->midletCount, kQzmsMaxMidlets));
    c.jdxEdited = true;
    return 0;
}

void SetKeepDestinationOnUpdate(bool keep)
{
    QzmsStoreLock lock;
    Caches().keepDestination = keep;
}

bool KeepDestinationOnUpdate()
{
    QzmsStoreLock lock;
    return Caches().keepDestination;
}

int32_t qzms_jdx_getMidletInfo(int32_t n, MidletInfo* info)
{
    QzmsStoreLock lock;
    FileCaches& c = Caches();
    if (n < 0 || n >= c.jdx[335])
        return -1;
    const uint8_t* e = c.jdx + kQzmsJdxHeaderBytes + n * kQzmsJdxEntryBytes;
    CopyText(info->className, sizeof info->className, e, 256);
    CopyText(info->midletName, sizeof info->midletName, e + 256, 64);
    CopyText(info->iconPath, sizeof info->iconPath, e + 320, 64);
    return 0;
}

int32_t qzms_jdx_setMidletInfo(int32_t n, const MidletInfo* info)
{
    QzmsStoreLock lock;
    FileCaches& c = Caches();
    // Checked against the capacity and not the current count, so entries may be filled in before
    // qzms_jdx_setSuiteInfo sets the count.
    if (n < 0 || n >= kQzmsMaxMidlets)
        return -1;
    uint8_t* e = c.jdx + kQzmsJdxHeaderBytes + n * kQzmsJdxEntryBytes;
    PutText(e, 256, info->className, sizeof info->className);
    PutText(e + 256, 64, info->midletName, sizeof info->midletName);
    PutText(e + 320, 64, info->iconPath, sizeof info->iconPath);
    c.jdxEdited = true;
    return 0;
}

int32_t qzms_jdx_readHeader(int32_t suiteId, SuiteDescriptorInfo* info)
{
    QzmsStoreLock lock;
    if (qzms_jdx_open(suiteId) != 0)
        return -1;
    ReadJdxHeader(Caches().jdx, info);
    return 0;
}

int32_t qzms_getMidletInfo(int32_t suiteId, int32_t n, MidletInfo* info)
{
    QzmsStoreLock lock;
    SuiteRecord record {};
    if (suiteId != kQzmsTemporarySuiteId && qzms_idx_getSuite(suiteId, &record) != 0)
        return Fail(QZMS_ERR_NO_SUITE);
    if (qzms_jdx_open(suiteId) != 0)
        return -1;
    const int32_t result = qzms_jdx_getMidletInfo(n, info);
    // A descriptor loaded just for this call is dropped again, while an edit in progress stays
    // cached.
    if (!Caches().jdxEdited)
        Caches().jdxSuite = -1;
    return result;
}

// ---- the data file

int32_t qzms_raw_create(int32_t suiteId, int32_t itemCount, const uint32_t* itemLengths)
{
    QzmsStoreLock lock;
    FileCaches& c = Caches();
    char temp[kPathBytes];
    qzms_util_tempPath(suiteId, 5, temp);
    if (itemCount < 0 || itemCount > kQzmsMaxRawItems) {
        qzfs_remove(temp);
        return Fail(QZMS_ERR_FILE);
    }
    uint64_t total = 1;
    for (int32_t k = 0; k < itemCount; ++k)
        total += kQzmsRawEntryBytes + uint64_t { itemLengths[k] };
    // Seek offsets are signed 32-bit values, so the file must stay below 2 GB. The sum is kept in
    // 64 bits so that large item lengths cannot wrap past this test.
    if (total > 0x7FFFFFFF)
        return Fail(QZMS_ERR_FILE);
    const QzfsOpenMode mode { 2, 0x10 };
    const int32_t d = qzfs_open(temp, &mode);
    if (d < 0)
        return Fail(QZMS_ERR_FILE);
    uint8_t chunk[200] {};
    chunk[0] = static_cast<uint8_t>(itemCount);
    bool ok = qzfs_write(d, chunk, 1) == 1;
    // The first byte carried the item count; it is cleared so that the same chunk can serve as
    // zero filling.
    chunk[0] = 0;
    for (uint64_t left = total; ok && left > 0;) {
        const int32_t n = static_cast<int32_t>(std::min<uint64_t>(left, sizeof chunk));
        ok = qzfs_write(d, chunk, n) == n;
        left -= static_cast<uint64_t>(n);
    }
    qzfs_close(d);
    if (!ok) {
        qzfs_remove(temp);
        return Fail(QZMS_ERR_FILE);
    }
    c.rawSuite = suiteId;
    c.rawCount = itemCount;
    std::copy(itemLengths, itemLengths + itemCount, c.rawLengths);
    if (c.itemSuite == suiteId)
        c.itemSuite = -1;
    return 0;
}

// Writes item k's directory entry and then its data into the temporary file. The data must hold
// the length announced to qzms_raw_create, since no length is passed here.
int32_t qzms_raw_writeItem(
    int32_t k, const char* name, const void* data, const void* reserved, int32_t reservedBytes)
{
    QzmsStoreLock lock;
    FileCaches& c = Caches();
    if (c.rawSuite < 0 || k < 0 || k >= c.rawCount)
        return Fail(QZMS_ERR_FILE);
    // Data starts after the count byte and the whole directory, and item k follows the items
    // before it. With three items of 10, 20 and 5 bytes, item 2 starts 30 bytes after the
    // directory's end.
    uint32_t offset = 1 + static_cast<uint32_t>(c.rawCount) * kQzmsRawEntryBytes;
    for (int32_t i = 0; i < k; ++i)
        offset += c.rawLengths[i];
    uint8_t entry[kQzmsRawEntryBytes] {};
    Store32(c.rawLengths[k], entry);
    PutText(entry + 4, 200, name, 200);
    Store32(offset, entry + 204);
    // The reserved part is the last 48 bytes of an entry, from 208; a longer input is cut and a
    // negative count copies nothing.
    if (reserved)
        std::memcpy(entry + 208, reserved, static_cast<size_t>(std::clamp(reservedBytes, 0, 48)));
    char temp[kPathBytes];
    qzms_util_tempPath(c.rawSuite, 5, temp);
    const QzfsOpenMode mode { 2, 0x40 };
    const int32_t d = qzfs_open(temp, &mode);
    if (d < 0)
        return Fail(QZMS_ERR_FILE);
    const int32_t length = static_cast<int32_t>(c.rawLengths[k]);
    bool ok = qzfs_seek(d, 1 + k * kQzmsRawEntryBytes, 0) >= 0
        && qzfs_write(d, entry, kQzmsRawEntryBytes) == kQzmsRawEntryBytes;
    if (ok && length > 0)
        ok = qzfs_seek(d, static_cast<int32_t>(offset), 0) >= 0
            && qzfs_write(d, data, length) == length;
    qzfs_close(d);
    return ok ? 0 : Fail(QZMS_ERR_FILE);
}

// Mode 1 puts the temporary file in place of the suite's data file, and another mode throws it
// away. Either way the session ends, even when the rename fails, and a new one needs
// qzms_raw_create.
int32_t qzms_raw_commit(int32_t mode)
{
    QzmsStoreLock lock;
    FileCaches& c = Caches();
    if (c.rawSuite < 0)
        return Fail(QZMS_ERR_FILE);
    char temp[kPathBytes];
    qzms_util_tempPath(c.rawSuite, 5, temp);
    int32_t result = 0;
    if (mode == 1) {
        char target[kPathBytes];
        if (qzms_util_getPath(c.rawSuite, 5, target) != 0)
            qzms_util_buildPath("gfs://java/", c.rawSuite, 5, target);
        qzfs_remove(target);
        if (qzfs_rename(temp, target) != 0)
            result = Fail(QZMS_ERR_FILE);
    } else {
        qzfs_remove(temp);
    }
    // The cached header describes the file as it was before the commit.
    if (c.itemSuite == c.rawSuite)
        c.itemSuite = -1;
    c.rawSuite = -1;
    return result;
}

// Checks item k and caches its length and offset for qzms_getItemSize and qzms_readSuiteData. The
// header is read from the file on each call, so a data file replaced by another process is
// noticed.
int32_t qzms_readItemHeader(int32_t suiteId, int32_t k)
{
    QzmsStoreLock lock;
    FileCaches& c = Caches();
    c.itemSuite = -1;
    char path[kPathBytes];
    if (qzms_util_getPath(suiteId, 5, path) != 0)
        return Fail(QZMS_ERR_NO_SUITE);
    const QzfsOpenMode mode { 1, 0x40 };
    const int32_t d = qzfs_open(path, &mode);
    if (d < 0)
        return Fail(QZMS_ERR_NO_SUITE);
    uint8_t count = 0;
    uint8_t entry[kQzmsRawEntryBytes] {};
    QzfsStat stat {};
    bool ok = qzfs_read(d, &count, 1) == 1 && k >= 0 && k < count
        && qzfs_seek(d, 1 + k * kQzmsRawEntryBytes, 0) >= 0
        && qzfs_read(d, entry, kQzmsRawEntryBytes) == kQzmsRawEntryBytes
        && qzfs_getSize(d, &stat) == 0;
    qzfs_close(d);
    // An item must lie inside the file: a damaged length would have its readers allocate it.
    if (!ok || uint64_t { Load32(entry + 204) } + Load32(entry) > stat.size)
        return Fail(QZMS_ERR_FILE);
    c.itemSuite = suiteId;
    c.itemIndex = k;
    c.itemLength = Load32(entry);
    c.itemOffset = Load32(entry + 204);
    return 0;
}

int32_t qzms_getItemSize(int32_t suiteId, int32_t k)
{
    QzmsStoreLock lock;
    if (qzms_readItemHeader(suiteId, k) != 0)
        return -1;
    return static_cast<int32_t>(std::min<uint32_t>(Caches().itemLength, 0x7FFFFFFF));
}

int32_t qzms_readSuiteData(int32_t suiteId, int32_t k, void* buffer, int32_t sizeBytes)
{
    QzmsStoreLock lock;
    FileCaches& c = Caches();
    if (qzms_readItemHeader(suiteId, k) != 0)
        return -1;
    // Reads the smaller of the item's length and the buffer's size: a 100-byte item with a 40-byte
    // buffer gives its first 40 bytes and success. A negative size counts as zero, and then the
    // buffer is not touched.
    const int32_t wanted = static_cast<int32_t>(
        std::min<uint64_t>(c.itemLength, static_cast<uint64_t>(std::max(sizeBytes, 0))));
    if (wanted == 0)
        return 0;
    char path[kPathBytes];
    qzms_util_getPath(suiteId, 5, path);
    const QzfsOpenMode mode { 1, 0x40 };
    const int32_t d = qzfs_open(path, &mode);
    if (d < 0)
        return Fail(QZMS_ERR_NO_SUITE);
    int32_t got = 0;
    if (qzfs_seek(d, static_cast<int32_t>(c.itemOffset), 0) >= 0) {
        auto* out = static_cast<uint8_t*>(buffer);
        for (int32_t n; got < wanted && (n = qzfs_read(d, out + got, wanted - got)) > 0;)
            got += n;
    }
    qzfs_close(d);
    if (got != wanted) {
        TraceA(kTraceNone, nullptr, 0, 0, 0,
            "qzfs_read(), request is %d bytes, actually reads %d bytes\n", wanted, got);
        return Fail(QZMS_ERR_FILE);
    }
    return 0;
}

// ---- the settings file

int32_t qzms_mss_open(int32_t suiteId)
{
    QzmsStoreLock lock;
    return ReadMss(Caches(), suiteId);
}

int32_t qzms_mss_close(int32_t writeBack)
{
    QzmsStoreLock lock;
    FileCaches& c = Caches();
    if (c.mssSuite < 0)
        return Fail(QZMS_ERR_FILE);
    // Edits are undone by reading the file again, so unlike a descriptor the settings stay open
    // after either kind of close.
    if (writeBack != 1)
        return ReadMss(c, c.mssSuite);
    char path[kPathBytes];
    if (qzms_util_getPath(c.mssSuite, 6, path) != 0)
        return Fail(QZMS_ERR_FILE);
    // The file is 12 bytes of header plus 4 per state, so three states make 24 bytes.
    if (!WriteFile(path, c.mss, 12 + 4 * c.mss[11]))
        return Fail(QZMS_ERR_FILE);
    return 0;
}

// Must come before qzms_mss_setStates when the number of states changes, because the state
// functions take their bounds from the count stored here.
int32_t qzms_mss_setHeader(int32_t domainId, int32_t count)
{
    QzmsStoreLock lock;
    FileCaches& c = Caches();
    if (c.mssSuite < 0 || count < 0 || count > kQzmsMaxStates)
        return Fail(QZMS_ERR_FILE);
    c.mss[10] = static_cast<uint8_t>(domainId);
    c.mss[11] = static_cast<uint8_t>(count);
    return 0;
}

int32_t qzms_mss_getHeader(int32_t* domainId, int32_t* count)
{
    QzmsStoreLock lock;
    FileCaches& c = Caches();
    if (c.mssSuite < 0)
        return Fail(QZMS_ERR_FILE);
    *domainId = c.mss[10];
    *count = c.mss[11];
    return 0;
}

int32_t qzms_mss_setStates(const uint32_t* states)
{
    QzmsStoreLock lock;
    FileCaches& c = Caches();
    if (c.mssSuite < 0)
        return Fail(QZMS_ERR_FILE);
    for (int32_t i = 0; i < c.mss[11]; ++i)
        Store32(states[i], c.mss + 12 + 4 * i);
    return 0;
}

// The caller's array must have room for the count that qzms_mss_getHeader reports.
int32_t qzms_mss_getStates(uint32_t* states)
{
    QzmsStoreLock lock;
    FileCaches& c = Caches();
    if (c.mssSuite < 0)
        return Fail(QZMS_ERR_FILE);
    for (int32_t i = 0; i < c.mss[11]; ++i)
        states[i] = Load32(c.mss + 12 + 4 * i);
    return 0;
}

int32_t qzms_mss_setState(int32_t i, uint32_t state)
{
    QzmsStoreLock lock;
    FileCaches& c = Caches();
    if (c.mssSuite < 0)
        return Fail(QZMS_ERR_FILE);
    if (i < 0 || i >= c.mss[11])
        return -1;
    Store32(state, c.mss + 12 + 4 * i);
    return 0;
}

// ---- attributes

int32_t qzms_getAttribute(int32_t suiteId, const char* name, QzmsAttribute* attribute)
{
    QzmsStoreLock lock;
    // Item 1 of the data file holds the descriptor text in which attributes are looked up. An
    // empty item counts as having none.
    const int32_t size = qzms_getItemSize(suiteId, 1);
    if (size <= 0)
        return -1;
    std::string text(static_cast<size_t>(size), '\0');
    if (qzms_readSuiteData(suiteId, 1, text.data(), size) != 0)
        return -1;
    *attribute = {};
    if (!FindAttribute(text, name, attribute->value, sizeof attribute->value))
        return -1;
    PutText(reinterpret_cast<uint8_t*>(attribute->name), sizeof attribute->name, name, 64);
    return 0;
}

int32_t qzms_getAttributeByIndex(int32_t suiteId, int32_t index, QzmsAttribute* attribute)
{
    QzmsStoreLock lock;
    // The descriptor's URL is not looked up in the text; it comes from the header of the
    // descriptor file, under an index outside the name table.
    if (index == 129) {
        SuiteDescriptorInfo info {};
        if (qzms_jdx_readHeader(suiteId, &info) != 0)
            return -1;
        *attribute = {};
        std::strcpy(attribute->name, "MIDlet-Jad-URL");
        std::memcpy(attribute->value, info.descriptorUrl, sizeof info.descriptorUrl);
        return 0;
    }
    const char* name = AttributeName(index);
    if (!*name)
        return Fail(QZMS_ERR_NO_ATTRIBUTE);
    return qzms_getAttribute(suiteId, name, attribute);
}

// ---- removal

int32_t qzms_deleteSuite(int32_t suiteId)
{
    QzmsStoreLock lock;
    SuiteRecord record {};
    const bool known = qzms_idx_getSuite(suiteId, &record) == 0;
    // Its push connections and alarms first: none may start a suite that is gone, and the ports
    // are free for the next suite.
    if (known)
        qzms_push_removeSuite(suiteId);
    // The JAR is first and the descriptor last, because the JAR's path is read from the descriptor
    // file. The index record has to outlive them all, as it gives the storage root for the other
    // paths.
    for (int32_t type : { 4, 6, 7, 8, 9, 5, 3 }) {
        char path[kPathBytes];
        // A suite without a descriptor file gives an empty JAR path with success, so the text is
        // tested too.
        if (qzms_util_getPath(suiteId, type, path) == 0 && path[0])
            qzfs_remove(path); // files of a ROM suite cannot be removed, and stay
    }
    // The JAR by its own name too: a damaged descriptor file does not name it.
    char jar[kPathBytes];
    if (known && !record.romSuite && qzms_util_buildPath(record.storageRoot, suiteId, 4, jar) == 0)
        qzfs_remove(jar);
    FileCaches& c = Caches();
    if (c.jdxSuite == suiteId)
        c.jdxSuite = -1;
    if (c.mssSuite == suiteId)
        c.mssSuite = -1;
    if (c.itemSuite == suiteId)
        c.itemSuite = -1;
    // Reached even when some files could not be removed. An id that is not in use fails here,
    // after the attempts above.
    if (qzms_idx_deleteSuite(suiteId) != 0)
        return -1;
    return qzms_detail::Finish(lock, 0);
}
