// The virtual file system's core: the connector table, the 256 descriptors and their dispatch.
// Every entry point holds the one lock for its whole run, connector call included, so the
// connectors' shared tables and buffers are never used by two threads at once. The lock lives
// for the process: closing everything never deletes it under a thread that may enter.
#include "qzc/src/qzfs.h"

#include "platform/win/ModuleState.h"
#include "qzc/src/qzfs2_rom.h"
#include "qzc/src/qzfs_gfs.h"

#include <cstring>
#include <mutex>

namespace {

// One row of the descriptor table; the row's index is the number callers hold. The connector
// pointer aims into CoreState's connectors array, so a row in use must not outlive the connector
// records. The handle is the connector's own number, meaningful only to its slots.
struct Descriptor {
    bool inUse;
    const QzfsConnector* connector;
    int32_t handle;
};

// Everything the entry points share, guarded by the lock. The mutex is not recursive, so a
// connector slot must not call back into an entry point that takes it.
struct CoreState {
    std::mutex lock;
    bool initialised = false;
    QzfsConnector connectors[kQzfsConnectors] {};
    int connectorCount = 0;
    Descriptor descriptors[kQzfsDescriptors] {};
};

CoreState& Core() { return platform::win::Module<CoreState>(); }

// Set to QZFS_OK by each descriptor or URI call once it holds the lock, then overwritten on
// failure. The calls that set up or close the whole system leave it as it was.
thread_local int32_t t_lastError = QZFS_OK;

struct ConnectorListEntry {
    bool present;
    QzfsConnectorInit init;
};

// Registration walks this in order and stops at the first entry that is not present, so the last
// row is the terminator and a new connector goes above it.
constexpr ConnectorListEntry kConnectorList[] = {
    { true, GfsConnector_Init },
    { true, RomConnector_Init },
    { false, nullptr },
};

constexpr size_t kMaxSchemeChars = 9;

// The connector a URI names, and the rest after its first ':'; null with the error set.
const QzfsConnector* Resolve(CoreState& core, const char* uri, const char** rest)
{
    const char* colon = std::strchr(uri, ':');
    if (!colon) {
        t_lastError = QZFS_ERR_NOT_FOUND;
        return nullptr;
    }
    // For "gfs:a/b" the colon is at offset 3, so the scheme length is 3 and the rest is "a/b".
    // Later colons stay in the rest, since strchr finds the first one.
    const size_t length = static_cast<size_t>(colon - uri);
    if (length > kMaxSchemeChars) {
        t_lastError = QZFS_ERR_NO_CONNECTOR;
        return nullptr;
    }
    for (int i = 0; i < core.connectorCount; ++i) {
        const QzfsConnector& c = core.connectors[i];
        // Comparing the lengths first demands an exact, case-sensitive match: a URI scheme "gf"
        // does not match "gfs" although its bytes are a prefix.
        if (std::strlen(c.scheme) == length && std::memcmp(c.scheme, uri, length) == 0) {
            *rest = colon + 1;
            return &c;
        }
    }
    t_lastError = QZFS_ERR_NO_CONNECTOR;
    return nullptr;
}

// The connector's reason after one of its slots returned -1.
int32_t Failed(const QzfsConnector& connector)
{
    // Must run before another call reaches the same connector; the caller still holds the lock, so
    // the reason belongs to the slot that just failed.
    t_lastError = connector.ops.getError ? connector.ops.getError() : QZFS_ERR_OTHER;
    return -1;
}

// Only -1 counts as failure. Any other value, negative ones included, goes back to the caller
// unchanged with the last error still QZFS_OK.
int32_t Result(const QzfsConnector& connector, int32_t result)
{
    return result == -1 ? Failed(connector) : result;
}

// The open descriptor d, or null with error 4 (a negative d included).
Descriptor* Lookup(CoreState& core, int32_t d)
{
    if (d < 0 || d >= kQzfsDescriptors || !core.descriptors[d].inUse) {
        t_lastError = QZFS_ERR_BAD_HANDLE;
        return nullptr;
    }
    return &core.descriptors[d];
}

// The caller holds the lock. Open descriptors are closed first, while their connectors still work,
// then each connector is finalized, and only then are the records wiped that the descriptors
// pointed to. The results of close and finalize are not looked at.
void CloseAllLocked(CoreState& core)
{
    for (Descriptor& d : core.descriptors) {
        if (d.inUse && d.connector->ops.close)
            d.connector->ops.close(d.handle);
        d = {};
    }
    for (int i = 0; i < core.connectorCount; ++i) {
        if (core.connectors[i].ops.finalize)
            core.connectors[i].ops.finalize();
    }
    std::memset(core.connectors, 0, sizeof core.connectors);
    core.connectorCount = 0;
}

// The caller holds the lock. Both tables are cleared together because descriptors point into the
// connector records.
void RegisterLocked(CoreState& core)
{
    std::memset(core.connectors, 0, sizeof core.connectors);
    std::memset(core.descriptors, 0, sizeof core.descriptors);
    core.connectorCount = 0;
    for (const ConnectorListEntry& entry : kConnectorList) {
        if (!entry.present || !entry.init || core.connectorCount == kQzfsConnectors)
            break;
        QzfsConnector& record = core.connectors[core.connectorCount];
        std::memset(&record, 0, sizeof record);
        // The count grows only on success, so a connector whose init fails leaves its record to be
        // cleared and reused by the next entry.
        if (entry.init(&record) == 0)
            ++core.connectorCount;
    }
}

void ResetCoreForTests()
{
    CoreState& core = Core();
    std::lock_guard guard(core.lock);
    CloseAllLocked(core);
    core.initialised = false;
    t_lastError = QZFS_OK;
}
MIVREL_TEST_RESET(Services, ResetCoreForTests);

} // namespace

// Repeated calls register once; it takes qzfs_fin to make the next call register again.
int32_t qzfs_init()
{
    CoreState& core = Core();
    std::lock_guard guard(core.lock);
    if (!core.initialised) {
        RegisterLocked(core);
        core.initialised = true;
    }
    return 0;
}

int32_t qzfs_fin()
{
    CoreState& core = Core();
    std::lock_guard guard(core.lock);
    if (core.initialised) {
        CloseAllLocked(core);
        core.initialised = false;
    }
    return 0;
}

int32_t qzfs_registerConnectors()
{
    CoreState& core = Core();
    std::lock_guard guard(core.lock);
    RegisterLocked(core);
    return 0;
}

// Leaves the initialised flag alone, so after this a qzfs_init on a running system registers
// nothing; qzfs_registerConnectors fills the table again.
int32_t qzfs_closeAll()
{
    CoreState& core = Core();
    std::lock_guard guard(core.lock);
    CloseAllLocked(core);
    return 0;
}

int32_t qzfs_open(const char* uri, const QzfsOpenMode* mode)
{
    CoreState& core = Core();
    std::lock_guard guard(core.lock);
    t_lastError = QZFS_OK;
    if (!uri) {
        t_lastError = QZFS_ERR_INVALID;
        return -1;
    }
    const char* rest = nullptr;
    const QzfsConnector* connector = Resolve(core, uri, &rest);
    if (!connector)
        return -1;
    int32_t d = 0;
    // The lowest free row wins, so a number is reused soon after its close: with 0, 1 and 2 open,
    // closing 1 makes the next successful open return 1.
    while (d < kQzfsDescriptors && core.descriptors[d].inUse)
        ++d;
    if (d == kQzfsDescriptors) {
        t_lastError = QZFS_ERR_NO_DESCRIPTOR;
        return -1;
    }
    core.descriptors[d] = {};
    if (!connector->ops.open)
        return -1;
    const int32_t handle = connector->ops.open(rest, mode);
    if (handle == -1)
        return Failed(*connector);
    // The row is marked in use only after the connector has opened the file, so a failed open uses
    // up no descriptor.
    core.descriptors[d] = { true, connector, handle };
    return d;
}

int32_t qzfs_close(int32_t d)
{
    CoreState& core = Core();
    std::lock_guard guard(core.lock);
    t_lastError = QZFS_OK;
    Descriptor* descriptor = Lookup(core, d);
    if (!descriptor)
        return -1;
    // The row is copied and freed before the connector is called, so the descriptor is gone even
    // when the close reports failure, and a second close of it gives QZFS_ERR_BAD_HANDLE.
    const Descriptor open = *descriptor;
    *descriptor = {};
    if (!open.connector->ops.close) {
        t_lastError = QZFS_ERR_UNSUPPORTED;
        return -1;
    }
    return Result(*open.connector, open.connector->ops.close(open.handle));
}

namespace {

// Runs slot `call` of descriptor d's connector under the lock, with the core's checks.
template <typename Slot, typename Call>
int32_t OnDescriptor(int32_t d, bool needsPointer, const void* pointer, Slot slot, Call call)
{
    CoreState& core = Core();
    std::lock_guard guard(core.lock);
    t_lastError = QZFS_OK;
    Descriptor* descriptor = Lookup(core, d);
    if (!descriptor)
        return -1;
    if (needsPointer && !pointer) {
        t_lastError = QZFS_ERR_INVALID;
        return -1;
    }
    // Slot is a pointer to a QzfsOps member, so one template serves slots of different signatures;
    // the call lambda supplies the remaining arguments and runs before the lock is released.
    const auto fn = descriptor->connector->ops.*slot;
    if (!fn) {
        t_lastError = QZFS_ERR_UNSUPPORTED;
        return -1;
    }
    return Result(*descriptor->connector, call(fn, descriptor->handle));
}

// Runs a name slot of the URI's connector under the lock, with the core's checks.
template <typename Slot, typename Call>
int32_t OnName(const char* uri, bool needsPointer, const void* pointer, Slot slot, Call call)
{
    CoreState& core = Core();
    std::lock_guard guard(core.lock);
    t_lastError = QZFS_OK;
    if (!uri) {
        t_lastError = QZFS_ERR_INVALID;
        return -1;
    }
    // Tested ahead of the pointer so that the order of errors is fixed: qzfs_stat("abc", nullptr)
    // reports QZFS_ERR_NOT_FOUND, while with "gfs:abc" it reports QZFS_ERR_INVALID.
    if (!std::strchr(uri, ':')) {
        t_lastError = QZFS_ERR_NOT_FOUND;
        return -1;
    }
    if (needsPointer && !pointer) {
        t_lastError = QZFS_ERR_INVALID;
        return -1;
    }
    const char* rest = nullptr;
    const QzfsConnector* connector = Resolve(core, uri, &rest);
    if (!connector)
        return -1;
    const auto fn = connector->ops.*slot;
    if (!fn) {
        t_lastError = QZFS_ERR_UNSUPPORTED;
        return -1;
    }
    return Result(*connector, call(fn, rest));
}

} // namespace

// A null buffer is refused even when count is 0; the count itself goes to the connector unchecked.
int32_t qzfs_read(int32_t d, void* buffer, int32_t count)
{
    return OnDescriptor(d, true, buffer, &QzfsOps::read,
        [&](auto fn, int32_t handle) { return fn(handle, buffer, count); });
}

int32_t qzfs_write(int32_t d, const void* buffer, int32_t count)
{
    return OnDescriptor(d, true, buffer, &QzfsOps::write,
        [&](auto fn, int32_t handle) { return fn(handle, buffer, count); });
}

int32_t qzfs_seek(int32_t d, int32_t offset, int32_t origin)
{
    return OnDescriptor(d, false, nullptr, &QzfsOps::seek,
        [&](auto fn, int32_t handle) { return fn(handle, offset, origin); });
}

int32_t qzfs_tell(int32_t d)
{
    return OnDescriptor(
        d, false, nullptr, &QzfsOps::tell, [&](auto fn, int32_t handle) { return fn(handle); });
}

int32_t qzfs_truncate(int32_t d, int32_t length)
{
    return OnDescriptor(d, false, nullptr, &QzfsOps::truncate,
        [&](auto fn, int32_t handle) { return fn(handle, length); });
}

int32_t qzfs_getSize(int32_t d, QzfsStat* stat)
{
    return OnDescriptor(d, true, stat, &QzfsOps::getSize,
        [&](auto fn, int32_t handle) { return fn(handle, stat); });
}

int32_t qzfs_remove(const char* uri)
{
    return OnName(
        uri, false, nullptr, &QzfsOps::remove, [&](auto fn, const char* rest) { return fn(rest); });
}

int32_t qzfs_getFreeSpace(const char* uri)
{
    return OnName(uri, false, nullptr, &QzfsOps::getFreeSpace,
        [&](auto fn, const char* rest) { return fn(rest); });
}

int32_t qzfs_stat(const char* uri, QzfsStat* stat)
{
    return OnName(
        uri, true, stat, &QzfsOps::stat, [&](auto fn, const char* rest) { return fn(rest, stat); });
}

// Takes two URIs, so it repeats the checks of OnName itself. Both must carry the same scheme,
// because a single connector does the rename.
int32_t qzfs_rename(const char* oldUri, const char* newUri)
{
    CoreState& core = Core();
    std::lock_guard guard(core.lock);
    t_lastError = QZFS_OK;
    if (!oldUri || !newUri) {
        t_lastError = QZFS_ERR_INVALID;
        return -1;
    }
    const char* oldColon = std::strchr(oldUri, ':');
    const char* newColon = std::strchr(newUri, ':');
    // Equal colon offsets mean equal scheme lengths, which keeps memcmp within both strings.
    // "gfs:a" to "rom:b" has offsets 3 and 3 but different bytes, so it fails before any connector
    // is looked up.
    if (!oldColon || !newColon || oldColon - oldUri != newColon - newUri
        || std::memcmp(oldUri, newUri, static_cast<size_t>(oldColon - oldUri)) != 0) {
        t_lastError = QZFS_ERR_NOT_FOUND;
        return -1;
    }
    const char* rest = nullptr;
    const QzfsConnector* connector = Resolve(core, oldUri, &rest);
    if (!connector)
        return -1;
    if (!connector->ops.rename) {
        t_lastError = QZFS_ERR_UNSUPPORTED;
        return -1;
    }
    return Result(*connector, connector->ops.rename(rest, newColon + 1));
}

// Needs no lock, as the value belongs to the calling thread, and reading it does not clear it.
int32_t qzfs_getLastError() { return t_lastError; }
