// Protection domains and saved permission states (see qzms_pcs.h). A domain file is checked
// against its size when it is loaded and a text when it is looked up, since both lie in an image
// that comes from outside; every entry is then read field by field where it lies.
#include "qzc/src/qzms_pcs.h"

#include "platform/win/Bytes.h"
#include "platform/win/ModuleState.h"
#include "qzc/src/qzfs2_rom.h"
#include "qzc/src/qzms.h"

#include <algorithm>
#include <cstring>
#include <string>

using platform::win::ByteReader;

namespace {

// Sizes of the packed entries in the image, with no padding between fields. A permission is a
// 32-bit name text id and a group byte (5), a group six 32-bit words (24), a rule byte, word,
// byte, word (10), and an exclusive rule two byte-and-word pairs, a byte and five words (31). They
// must match the order of the reads below.
constexpr size_t kDomainNameBytes = 256;
constexpr size_t kPermissionBytes = 5;
constexpr size_t kGroupBytes = 24;
constexpr size_t kRuleBytes = 10;
constexpr size_t kExclusiveBytes = 31;

// The one loaded domain. The pointers lead into the read-only image and own nothing, so clearing
// the structure is all that unloading takes. The counts are in entries, and suiteId stays -1 when
// the domain was loaded without a suite.
struct DomainState {
    bool loaded = false;
    const uint8_t* permissions = nullptr;
    const uint8_t* groups = nullptr;
    const uint8_t* rules = nullptr;
    const uint8_t* exclusive = nullptr;
    int32_t permissionCount = 0, groupCount = 0, ruleCount = 0, exclusiveCount = 0;
    const uint8_t* texts = nullptr;
    uint32_t textBytes = 0;
    int32_t textCount = 0;
    int32_t suiteId = -1;
};

DomainState& Domain() { return platform::win::Module<DomainState>(); }

void ResetDomainForTests() { Domain() = DomainState {}; }

// A reader over a single entry, since packed entries need not be aligned: permission 1 starts at
// byte 4 + 5 = 9 of the file. The index is not checked here, so callers must keep it below the
// table's count.
ByteReader Entry(const uint8_t* table, size_t entryBytes, int32_t index)
{
    return ByteReader(table + entryBytes * static_cast<size_t>(index), entryBytes);
}

struct Group {
    uint32_t defaultState, modes, title, message, further;
};

Group ReadGroup(const DomainState& d, int32_t group)
{
    ByteReader in = Entry(d.groups, kGroupBytes, group);
    in.U32(); // reserved
    Group g {};
    g.defaultState = in.U32();
    g.modes = in.U32();
    g.title = in.U32();
    g.message = in.U32();
    g.further = in.U32();
    return g;
}

// Writes only the fields whose mask bits are set. A group outside the table leaves all of them as
// the caller had them, because a permission's group byte may name a group the domain lacks.
void FillGroup(const DomainState& d, int32_t group, QzmsPermissionInfo* info, int32_t mask)
{
    if (group < 0 || group >= d.groupCount)
        return;
    const Group g = ReadGroup(d, group);
    if (mask & kQzmsInfoDefaultState)
        info->defaultState = static_cast<int32_t>(g.defaultState);
    if (mask & kQzmsInfoModes)
        info->interactionModes = static_cast<int32_t>(g.modes);
    if (mask & kQzmsInfoTexts) {
        info->titleTextId = static_cast<int32_t>(g.title);
        info->messageTextId = static_cast<int32_t>(g.message);
        info->furtherTextId = static_cast<int32_t>(g.further);
    }
}

int32_t PermissionGroup(const DomainState& d, int32_t permission)
{
    ByteReader in = Entry(d.permissions, kPermissionBytes, permission);
    // Steps over the name text id to reach the group byte.
    in.U32();
    return in.U8();
}

// The base name of domain `id` from the domain list, or empty.
std::string DomainBaseName(int32_t id)
{
    uint32_t size = 0;
    const uint8_t* list = qzfs_rom_getFileDataPointer(kQzmsDomainList, &size);
    if (!list || size < 1)
        return {};
    const uint32_t count = list[0];
    // The list is one count byte followed by 256-byte slots, and all counted slots must fit, not
    // just the one asked for. With 3 domains it needs at least 1 + 768 = 769 bytes, and id 2
    // starts at byte 513.
    if (id < 0 || static_cast<uint32_t>(id) >= count || 1 + count * kDomainNameBytes > size)
        return {};
    const auto* name = reinterpret_cast<const char*>(list + 1 + kDomainNameBytes * id);
    // A name that fills its slot without a terminator is cut at 255 bytes.
    return std::string(name, strnlen(name, kDomainNameBytes - 1));
}

// May leave the state half filled when it fails; the caller then clears it.
bool LoadTables(DomainState& d, const std::string& base)
{
    uint32_t size = 0;
    const std::string path = std::string(kQzmsDomainDirectory) + base + ".adi";
    const uint8_t* file = qzfs_rom_getFileDataPointer(path.c_str(), &size);
    if (!file || size < 4)
        return false;
    d.permissionCount = file[0];
    d.groupCount = file[1];
    d.ruleCount = file[2];
    d.exclusiveCount = file[3];
    // The four tables follow the count bytes back to back, so each offset rests on the counts
    // before it. Counts of 2, 1, 1 and 0 put permissions at 4, groups at 14 and rules at 38, and
    // the file needs at least 48 bytes.
    const size_t groups = 4 + kPermissionBytes * d.permissionCount;
    const size_t rules = groups + kGroupBytes * d.groupCount;
    const size_t exclusive = rules + kRuleBytes * d.ruleCount;
    if (exclusive + kExclusiveBytes * d.exclusiveCount > size)
        return false;
    d.permissions = file + 4;
    d.groups = file + groups;
    d.rules = file + rules;
    d.exclusive = file + exclusive;

    const uint8_t* texts = qzfs_rom_getFileDataPointer(kQzmsDomainTexts, &size);
    if (!texts || size < 4)
        return false;
    const uint32_t count = ByteReader(texts, 4).U32();
    // Dividing the size keeps a huge count from wrapping, as count x 4 could in 32 bits.
    if (count > (size - 4) / 4)
        return false;
    d.texts = texts;
    d.textBytes = size;
    d.textCount = static_cast<int32_t>(count);
    return true;
}

bool Ready(const DomainState& d) { return d.loaded; }

} // namespace

MIVREL_TEST_RESET(Services, ResetDomainForTests);

int32_t qzms_pcs_loadDomain(int32_t id, int32_t mode)
{
    DomainState& d = Domain();
    // The old domain goes first, so a failed load leaves none loaded rather than the previous one.
    d = DomainState {};
    int32_t domainId = id;
    if (mode == 1) {
        if (qzms_mss_open(id) != 0)
            return -1;
        // The suite's settings file names its domain, which replaces the suite id in domainId. The
        // file is closed before the result is tested, so both outcomes release it.
        int32_t count = 0;
        const bool ok = qzms_mss_getHeader(&domainId, &count) == 0;
        qzms_mss_close(0);
        if (!ok)
            return -1;
    }
    const std::string base = DomainBaseName(domainId);
    if (base.empty() || !LoadTables(d, base)) {
        d = DomainState {};
        return -1;
    }
    // Remembers the suite for loadStates and saveStates; without one, they give the defaults and
    // save nothing.
    d.suiteId = mode == 1 ? id : -1;
    d.loaded = true;
    return 0;
}

int32_t qzms_pcs_unloadDomain()
{
    Domain() = DomainState {};
    return 0;
}

int32_t qzms_pcs_getDomainPermissionCount()
{
    const DomainState& d = Domain();
    return Ready(d) ? d.permissionCount : -1;
}

int32_t qzms_pcs_getDomainGroupCount()
{
    const DomainState& d = Domain();
    return Ready(d) ? d.groupCount : -1;
}

int32_t qzms_pcs_getResourceString(int32_t textId, const char** text, int32_t* lengthBytes)
{
    const DomainState& d = Domain();
    if (!Ready(d) || !d.texts || !text || !lengthBytes || textId < 0 || textId >= d.textCount)
        return -1;
    // Offsets count from byte 4, just after the text count, and lead to a 32-bit length with the
    // text behind it. The sums are in 64 bits so that large values cannot wrap. In a 100-byte
    // file, offset 92 passes the first check, its length is read from bytes 96 to 99, and only
    // length 0 passes the second.
    const uint64_t offset = ByteReader(d.texts + 4 + 4 * static_cast<size_t>(textId), 4).U32();
    if (8 + offset > d.textBytes)
        return -1;
    const uint64_t length = ByteReader(d.texts + 4 + offset, 4).U32();
    if (8 + offset + length > d.textBytes)
        return -1;
    *text = reinterpret_cast<const char*>(d.texts + 8 + offset);
    *lengthBytes = static_cast<int32_t>(length);
    return 0;
}

int32_t qzms_pcs_getPermissionInfo(int32_t permission, QzmsPermissionInfo* info, int32_t mask)
{
    const DomainState& d = Domain();
    if (!Ready(d) || !info || permission < 0 || permission >= d.permissionCount)
        return -1;
    ByteReader in = Entry(d.permissions, kPermissionBytes, permission);
    const uint32_t nameId = in.U32();
    const int32_t group = in.U8();
    if (mask & kQzmsInfoName)
        info->nameTextId = static_cast<int32_t>(nameId);
    if (mask & kQzmsInfoGroup)
        info->group = group;
    // Still succeeds when the group is not in the table; the group's fields then stay unwritten.
    FillGroup(d, group, info, mask);
    return 0;
}

int32_t qzms_pcs_getGroupInfo(int32_t group, QzmsPermissionInfo* info, int32_t mask)
{
    const DomainState& d = Domain();
    if (!Ready(d) || !info || group < 0 || group >= d.groupCount)
        return -1;
    if (mask & kQzmsInfoCount) {
        info->permissionCount = 0;
        // The file stores no count per group, so the permissions are scanned for it.
        for (int32_t p = 0; p < d.permissionCount; ++p)
            info->permissionCount += PermissionGroup(d, p) == group ? 1 : 0;
    }
    FillGroup(d, group, info, mask);
    return 0;
}

int32_t qzms_pcs_getGroupPermissions(int32_t group, int32_t* permissions)
{
    const DomainState& d = Domain();
    if (!Ready(d) || !permissions || group < 0 || group >= d.groupCount)
        return -1;
    int32_t n = 0;
    for (int32_t p = 0; p < d.permissionCount; ++p) {
        if (PermissionGroup(d, p) == group)
            permissions[n++] = p;
    }
    return 0;
}

int32_t qzms_pcs_getGroupRules(int32_t group, int32_t mode, QzmsGroupRule* rules, int32_t capacity)
{
    const DomainState& d = Domain();
    if (!Ready(d) || group < 0 || group >= d.groupCount)
        return -1;
    int32_t n = 0;
    for (int32_t r = 0; r < d.ruleCount; ++r) {
        ByteReader in = Entry(d.rules, kRuleBytes, r);
        QzmsGroupRule rule {};
        rule.group = in.U8();
        rule.mode = static_cast<int32_t>(in.U32());
        rule.relatedGroup = in.U8();
        rule.relatedState = static_cast<int32_t>(in.U32());
        // Only the low 8 bits of the caller's mode count, while the stored mode is compared whole:
        // 0x104 finds rules stored with mode 4.
        if (rule.group != group || rule.mode != (mode & 0xFF))
            continue;
        if (rules && n < capacity)
            rules[n] = rule;
        // Counts matches beyond the capacity too, so a call with null rules gives the size a
        // second call needs.
        ++n;
    }
    return n;
}

int32_t qzms_pcs_findExclusiveRule(QzmsExclusiveRule* rule)
{
    const DomainState& d = Domain();
    if (!Ready(d) || !rule)
        return -1;
    for (int32_t x = 0; x < d.exclusiveCount; ++x) {
        ByteReader in = Entry(d.exclusive, kExclusiveBytes, x);
        const int32_t g1 = in.U8();
        const uint32_t mode1 = in.U32();
        const int32_t g2 = in.U8();
        const uint32_t mode2 = in.U32();
        // The order of the pair matters: a rule stored for groups 1 and 2 does not answer a
        // question about 2 and 1. The first match wins, and without one the answer fields stay
        // untouched.
        if (g1 != rule->firstGroup || mode1 != (static_cast<uint32_t>(rule->firstMode) & 0xFF)
            || g2 != rule->secondGroup || mode2 != (static_cast<uint32_t>(rule->secondMode) & 0xFF))
            continue;
        // Reading goes on where the four compared fields ended, at byte 10 of the entry.
        rule->kind = in.U8();
        rule->stateToApply = static_cast<int32_t>(in.U32());
        rule->alertTitleTextId = static_cast<int32_t>(in.U32());
        rule->alertMessageTextId = static_cast<int32_t>(in.U32());
        rule->firstChoiceTextId = static_cast<int32_t>(in.U32());
        rule->secondChoiceTextId = static_cast<int32_t>(in.U32());
        return 0;
    }
    return -1;
}

int32_t qzms_pcs_getDefaultStates(uint32_t* states)
{
    const DomainState& d = Domain();
    if (!Ready(d) || !states)
        return -1;
    for (int32_t p = 0; p < d.permissionCount; ++p) {
        const int32_t group = PermissionGroup(d, p);
        // With 3 groups, a group byte of 3 or more gives kQzmsNoGroupState instead of a read past
        // the table.
        states[p] = group < d.groupCount ? ReadGroup(d, group).defaultState : kQzmsNoGroupState;
    }
    return 0;
}

int32_t qzms_pcs_loadStates(uint32_t* states)
{
    const DomainState& d = Domain();
    if (!Ready(d) || !states)
        return -1;
    if (d.suiteId < 0)
        return qzms_pcs_getDefaultStates(states);
    if (qzms_mss_open(d.suiteId) != 0)
        return -1;
    int32_t domainId = 0, count = 0;
    // The states are read into a local list first, so a failure leaves the caller's untouched.
    uint32_t saved[kQzmsMaxStates] = {};
    const bool ok = qzms_mss_getHeader(&domainId, &count) == 0 && qzms_mss_getStates(saved) == 0;
    qzms_mss_close(0);
    if (!ok)
        return -1;
    // The file's count may exceed the domain's: the caller's list holds the domain's.
    std::copy(saved, saved + std::min(count, d.permissionCount), states);
    return 0;
}

int32_t qzms_pcs_saveStates(const uint32_t* states)
{
    const DomainState& d = Domain();
    if (!Ready(d) || !states)
        return -1;
    // No suite means no settings file to write, which counts as success.
    if (d.suiteId < 0)
        return 0;
    if (qzms_mss_open(d.suiteId) != 0)
        return -1;
    int32_t domainId = 0, count = 0;
    bool ok = qzms_mss_getHeader(&domainId, &count) == 0;
    // Writes only the indexes that both the file and the domain have, and stops at the first
    // failure.
    for (int32_t i = 0; ok && i < std::min(count, d.permissionCount); ++i)
        ok = qzms_mss_setState(i, states[i]) == 0;
    if (!ok) {
        qzms_mss_close(0);
        return -1;
    }
    // Closes with 1 only after every state was set; the failure path above closes with 0. A
    // failing close makes the whole save fail.
    return qzms_mss_close(1) == 0 ? 0 : -1;
}

// Looks at the number alone and needs no loaded domain.
int32_t qzms_isTrustedDomain(int32_t domainId) { return domainId != 0 ? 1 : 0; }
