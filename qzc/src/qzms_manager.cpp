// What the manager asks of the store beyond the VM's needs: its view category, the icons of a
// suite's MIDlets taken from the suite's data file, installation steps run on its own thread,
// the permission groups of its settings dialog and the names of protection domains.
#include "qzc/src/qzms.h"

#include "platform/win/ModuleState.h"
#include "qzc/src/SuiteSignature.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzms_ota.h"
#include "qzc/src/qzms_pcs.h"
#include "qzc/src/qzms_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Goes into the store's last-error word when a MIDlet number is out of range or its record cannot
// be read.
constexpr int32_t kErrBadArgument = 2;
// Bytes of the name field in a raw entry. A name of exactly this length has no terminator in the
// file, so the read buffer is one byte longer.
constexpr int32_t kRawNameBytes = 200;

// Includes the terminator, so a message is cut at 63 characters.
constexpr int32_t kPcsErrorBytes = 64;

// The error text is written only when a permission call fails and is not cleared by a later
// success, so it means something only right after a failure.
struct ManagerState {
    int32_t viewCategory = 0;
    char pcsError[kPcsErrorBytes] = {};
};

ManagerState& Manager() { return platform::win::Module<ManagerState>(); }
void ResetManagerForTests() { Manager() = ManagerState {}; }

// Sets the store's last error and returns -1, so that a caller can fail in one return statement.
// Valid item numbers are never negative, which keeps the two apart.
int32_t Fail(int32_t code)
{
    qzms_detail::Store().lastError = code;
    return -1;
}

// The data-file item holding the icon of a MIDlet, or -1 with the error set.
int32_t IconItem(int32_t suiteId, int32_t midlet)
{
    // The upper bound is inclusive because MIDlets are counted from 1 here, 0 being the suite
    // itself.
    if (midlet < 0 || midlet > kQzmsMaxMidlets)
        return Fail(kErrBadArgument);
    SuiteRecord record {};
    if (qzms_getSuiteInfo(suiteId, &record) != 0)
        return Fail(QZMS_ERR_NO_SUITE);
    // Number 0 stands for the suite, whose item is fixed and needs no MIDlet record. The suite was
    // looked up first, so an unknown id still fails.
    if (midlet == 0)
        return 2;
    // The store counts MIDlets from 0: number 1 here reads record 0.
    MidletInfo info {};
    if (qzms_getMidletInfo(suiteId, midlet - 1, &info) != 0)
        return Fail(kErrBadArgument);
    const int32_t item = qzms_findRawEntry(suiteId, info.iconPath);
    // Replaces whatever error the search set, so a data file that does not open and an icon name
    // that is not in it both end as QZMS_ERR_FILE.
    return item < 0 ? Fail(QZMS_ERR_FILE) : item;
}

} // namespace

MIVREL_TEST_RESET(Services, ResetManagerForTests);

void qzms_setViewCategory(int32_t category) { Manager().viewCategory = category; }
int32_t qzms_getViewCategory() { return Manager().viewCategory; }

// Searches the entry table at the head of the suite's data file and returns the index of the first
// entry with this name. The result is -1 when nothing matches or the file cannot be read; a plain
// miss sets no error here, so callers that need one must set it.
int32_t qzms_findRawEntry(int32_t suiteId, const char* name)
{
    QzmsStoreLock lock;
    char path[256];
    if (qzms_util_getPath(suiteId, 5, path) != 0)
        return -1;
    const QzfsOpenMode mode { 1, 0x40 };
    const int32_t d = qzfs_open(path, &mode);
    if (d < 0)
        return Fail(QZMS_ERR_NO_SUITE);
    // The count is a single byte, so at most 255 entries are searched. If it cannot be read, the
    // result stays -1.
    uint8_t count = 0;
    int32_t found = -1;
    if (qzfs_read(d, &count, 1) == 1) {
        for (int32_t i = 0; i < count && found < 0; ++i) {
            // A stored name may fill its whole field without a terminator.
            char stored[kRawNameBytes + 1] {};
            // The fixed-size entries start at byte 5: entry 0 is at 5, entry 1 at 5 +
            // kQzmsRawEntryBytes. A failed seek or short read ends the search as not found, and
            // the file is still closed below.
            if (qzfs_seek(d, i * kQzmsRawEntryBytes + 5, 0) < 0
                || qzfs_read(d, stored, kRawNameBytes) != kRawNameBytes)
                break;
            // The comparison stops after 200 bytes, so a 205-byte name would match an entry that
            // shares its first 200. The length test rules that out.
            if (std::strncmp(stored, name, kRawNameBytes) == 0
                && std::strlen(name) <= kRawNameBytes)
                found = i;
        }
    }
    qzfs_close(d);
    return found;
}

int32_t qzms_getMidletIconSize(int32_t suiteId, int32_t midlet)
{
    // Held over both the search and the size query, so the item number is used under the same lock
    // that found it. The search takes the lock again, so it has to nest.
    QzmsStoreLock lock;
    const int32_t item = IconItem(suiteId, midlet);
    return item < 0 ? -1 : qzms_getItemSize(suiteId, item);
}

int32_t qzms_getMidletIcon(int32_t suiteId, int32_t midlet, void* buffer, int32_t sizeBytes)
{
    QzmsStoreLock lock;
    const int32_t item = IconItem(suiteId, midlet);
    return item < 0 ? -1 : qzms_readSuiteData(suiteId, item, buffer, sizeBytes);
}

// ---- installation steps on the caller's thread

void qzms_ota_setDeleteNotifyCallback(QzmsOtaDeleteNotify notify, void* argument)
{
    qzms_ota_setDeleteNotify(notify, argument);
}

// Codes 9 and 10 go to the installation dispatcher, whose 1 or 0 is returned. A null request or
// another code leaves the caller's fallback as the result.
int32_t qzms_ota_runEvent(int32_t fallback, const VmRequest* request)
{
    if (!request || (request->code != 9 && request->code != 10))
        return fallback;
    return qzms_ota_dispatch(request);
}

namespace {

// Builds the same request that the VM's queue would carry and runs it at once, so the step's
// callbacks have been made by the time it returns. The 0 says nothing of the outcome, which is in
// the store's last error.
int32_t RunStep(uint8_t step)
{
    VmRequest request {};
    request.origin = 1;
    request.code = 9;
    request.data[0] = step;
    qzms_ota_runEvent(3, &request);
    return 0;
}

} // namespace

int32_t qzms_ota_requestCheckJad(const InstallSource* descriptor, const char* descriptorAddress,
    InstallInfo* result, QzmsOtaCheckCallback checkCallback)
{
    // The null JAR keeps the one from an earlier set-up, while the null install callback replaces
    // the earlier one.
    qzms_ota_setup(
        -1, descriptor, descriptorAddress, nullptr, 0, result, checkCallback, nullptr, 0);
    return RunStep(1);
}

int32_t qzms_ota_requestInstall(int32_t category, const InstallSource* descriptor,
    const char* descriptorAddress, const InstallSource* jar, int32_t keepData,
    QzmsOtaInstallCallback installCallback, QzmsOtaDeleteNotify deleteNotify, int32_t trusted,
    void* deleteNotifyArgument)
{
    qzms_ota_setup(category, descriptor, descriptorAddress, jar, keepData, nullptr, nullptr,
        installCallback, trusted);
    // The set-up does not touch the delete notification, so it is set for each installation; a
    // null here removes one left by an earlier run.
    qzms_ota_setDeleteNotifyCallback(deleteNotify, deleteNotifyArgument);
    return RunStep(2);
}

// ---- permission groups

namespace {

// Size of the state arrays below, which are indexed by permission number.
constexpr int32_t kMaxPermissions = 64;

// Formats the text for qzms_pcs_getErrorText and hands the result back, so a failure is one return
// statement.
int32_t PcsFail(int32_t result, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(Manager().pcsError, kPcsErrorBytes, format, args);
    va_end(args);
    return result;
}

// The domain and saved states of the suite; -2 when they cannot be loaded.
int32_t LoadSuite(int32_t suiteId)
{
    if (qzms_pcs_loadDomain(suiteId, 1) != 0)
        return PcsFail(-2, "Corrupt MIDlet suite.");
    return 0;
}

// Has to pass before the states are loaded, because they go into arrays of kMaxPermissions words.
// A count of exactly 64 still fits.
int32_t CheckPermissionCount()
{
    const int32_t n = qzms_pcs_getDomainPermissionCount();
    if (n > kMaxPermissions || n < 0)
        return PcsFail(-1, "Incorrect PCS data with %d total permissions.", n);
    return 0;
}

// The permissions of a group, or an empty list when it has none or they cannot be read.
std::vector<int32_t> GroupPermissions(int32_t group)
{
    QzmsPermissionInfo info {};
    if (qzms_pcs_getGroupInfo(group, &info, kQzmsInfoCount) != 0 || info.permissionCount <= 0
        || info.permissionCount > kMaxPermissions)
        return {};
    // The read below gets only a pointer and no size, so the list is sized from the count that was
    // just checked.
    std::vector<int32_t> permissions(static_cast<size_t>(info.permissionCount));
    if (qzms_pcs_getGroupPermissions(group, permissions.data()) != 0)
        return {};
    return permissions;
}

} // namespace

const char* qzms_pcs_getErrorText() { return Manager().pcsError; }

// Returns -2 when the suite's domain cannot be loaded and -1 when it has no groups, so a result
// above 0 is a real count.
int32_t qzms_pcs_getGroupCount(int32_t suiteId)
{
    QzmsStoreLock lock;
    if (LoadSuite(suiteId) != 0)
        return -2;
    const int32_t n = qzms_pcs_getDomainGroupCount();
    if (n <= 0)
        return PcsFail(-1, "Incorrect PCS data with %d total groups.", n);
    qzms_pcs_unloadDomain();
    return n;
}

// Reads one group's title, current mode and allowed modes. The caller's structure is written only
// once the group has been found; a failure after that leaves it partly filled.
int32_t qzms_pcs_getGroupValue(int32_t suiteId, int32_t group, QzmsPcsGroupInfo* info)
{
    QzmsStoreLock lock;
    if (!info)
        return PcsFail(-1, "Failed to retrieve group information.");
    if (LoadSuite(suiteId) != 0)
        return -2;
    if (CheckPermissionCount() != 0)
        return -1;
    QzmsPermissionInfo g {};
    if (qzms_pcs_getGroupInfo(
            group, &g, kQzmsInfoCount | kQzmsInfoDefaultState | kQzmsInfoModes | kQzmsInfoTexts)
        != 0)
        return PcsFail(-1, "Failed to retrieve group information.");
    *info = QzmsPcsGroupInfo {};
    info->group = group;
    info->nameTextId = g.titleTextId;
    info->extra = g.messageTextId;
    // The structure was zeroed and one byte is held back, so a long title is cut but still
    // terminated. A missing title leaves the name empty and is no error.
    const char* name = nullptr;
    int32_t length = 0;
    if (qzms_pcs_getResourceString(g.titleTextId, &name, &length) == 0 && name && length > 0)
        std::memcpy(info->name, name,
            static_cast<size_t>(std::min<int32_t>(length, sizeof info->name - 1)));
    uint32_t states[kMaxPermissions] = {};
    // At least one element, so the read has a valid buffer even for an empty group, which is
    // turned down just below.
    std::vector<int32_t> permissions(static_cast<size_t>(std::max(g.permissionCount, 1)));
    if (qzms_pcs_loadStates(states) != 0
        || qzms_pcs_getGroupPermissions(group, permissions.data()) != 0)
        return PcsFail(-1, "Failed to load permission setting file.");
    if (g.permissionCount <= 0)
        return PcsFail(-1, "Corrupt PCS permanent setting date.");
    // The first permission speaks for the whole group, as qzms_pcs_setGroupValue gives all
    // permissions of a group the same mode.
    const uint32_t first = states[permissions[0]];
    // 256 lies outside the four mode bits and so cannot be mistaken for a mode; 4096 does the same
    // job for the allowed modes of a fixed group.
    info->current = (first & kQzmsFixedState) ? 256 : static_cast<int32_t>(first & 0xF);
    info->allowed
        = (static_cast<uint32_t>(g.defaultState) & kQzmsFixedGroup) ? 4096 : g.interactionModes;
    qzms_pcs_unloadDomain();
    return 0;
}

// The rule is both input and output: group and mode select it, and the related group and state are
// filled in. Only one rule is asked for, and on -1 the caller's structure is unchanged.
int32_t qzms_pcs_findBindingRule(QzmsGroupRule* rule)
{
    if (!rule || qzms_pcs_getDomainGroupCount() < 0)
        return -1;
    QzmsGroupRule found {};
    if (qzms_pcs_getGroupRules(rule->group, rule->mode & 0xFF, &found, 1) < 1)
        return -1;
    rule->relatedGroup = found.relatedGroup;
    rule->relatedState = found.relatedState;
    return 0;
}

// The value holds the mode in bits 0-3 and flags in bits 4-5. All changes are made in a local copy
// of the states, so a refusal at any check before the save writes nothing.
int32_t qzms_pcs_setGroupValue(int32_t suiteId, int32_t group, int32_t value)
{
    QzmsStoreLock lock;
    if (LoadSuite(suiteId) != 0)
        return -2;
    const int32_t groups = qzms_pcs_getDomainGroupCount();
    if (groups < 0)
        return PcsFail(-1, "Incorrect PCS data with %d total groups.", groups);
    if (CheckPermissionCount() != 0)
        return -1;
    uint32_t states[kMaxPermissions] = {};
    if (qzms_pcs_loadStates(states) != 0)
        return PcsFail(-1, "Failed to load permission setting file.");
    QzmsPermissionInfo g {};
    if (qzms_pcs_getGroupInfo(group, &g, kQzmsInfoModes) != 0)
        return PcsFail(-1, "Failed to retrieve group information.");
    // With value 0x12 the mode is 2. It must lie within the group's mode mask: a mask of 6 accepts
    // 2 and 4 but refuses 1 and 8.
    const uint32_t mode = static_cast<uint32_t>(value) & 0xF;
    // The dialog offers only the allowed modes; the store holds every caller to them.
    if (mode & ~static_cast<uint32_t>(g.interactionModes))
        return PcsFail(-1, "Mode %u not allowed for group %d.", mode, group);

    // Compares the new mode with the present mode of each other group. The first excluded pair
    // refuses the change with -3, which lets a caller tell a conflict from a failure.
    for (int32_t other = 0; other < groups; ++other) {
        if (other == group)
            continue;
        const std::vector<int32_t> permissions = GroupPermissions(other);
        if (permissions.empty())
            continue;
        QzmsExclusiveRule rule {};
        rule.firstGroup = group;
        rule.firstMode = static_cast<int32_t>(mode);
        rule.secondGroup = other;
        rule.secondMode = static_cast<int32_t>(states[permissions[0]] & 0xF);
        if (qzms_pcs_findExclusiveRule(&rule) == 0)
            return PcsFail(-3, "Restriction for group %d and %d.", group, other);
    }

    QzmsGroupRule binding {};
    binding.group = group;
    binding.mode = static_cast<int32_t>(mode);
    // A binding rule makes another group follow this one. No rule is the normal case, but a rule
    // whose group has no readable permissions is an error.
    if (qzms_pcs_findBindingRule(&binding) == 0) {
        const std::vector<int32_t> bound = GroupPermissions(binding.relatedGroup);
        if (bound.empty())
            return PcsFail(-1, "Corrupt PCS permanent setting date.");
        // Only the mode bits change: state 0x32 with related state 1 becomes 0x31.
        for (int32_t p : bound)
            states[p] = (states[p] & ~0xFu) | (static_cast<uint32_t>(binding.relatedState) & 0xF);
    }
    // Written after the bound group, so the requested mode wins for a permission that is in both.
    const std::vector<int32_t> own = GroupPermissions(group);
    if (own.empty())
        return PcsFail(-1, "Corrupt PCS permanent setting date.");
    // Zero flags mean keep the old ones. For state 0x24, value 0x12 gives 0x12, while value 0x02
    // gives 0x22.
    const uint32_t flags = static_cast<uint32_t>(value) & 0x30;
    for (int32_t p : own) {
        states[p] = (states[p] & ~0xFu) | mode;
        if (flags)
            states[p] = (states[p] & ~0x30u) | flags;
    }
    if (qzms_pcs_saveStates(states) != 0)
        return PcsFail(-1, "Failed to save permission setting file.");
    qzms_pcs_unloadDomain();
    // Reached only after the states were saved; every failing return above leaves the lock
    // uncommitted.
    lock.Commit();
    return 0;
}

// ---- domain names

std::u16string GetDomainNameById(int32_t domainId)
{
    // The table is loaded at the first request. If it is still empty after that, the loop finds
    // nothing and the fallback name is returned, as for an unknown id.
    if (CertificateTable().empty())
        LoadCertificateTable();
    for (const CertificateTableEntry& entry : CertificateTable()) {
        if (entry.domainId == domainId)
            return entry.label;
    }
    return u"untrusted";
}
