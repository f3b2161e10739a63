/*
 * Answers permission-domain, push-table and push-registration calls from one in-memory Fakes
 * object reached through Get(), so a test can fill it beforehand and look at it afterwards.
 * Permission queries need a successful qzms_pcs_loadDomain first and fail again after the unload.
 * Push data lives in two separate places: table holds the entries of the qzms_push functions,
 * registry those of the kjava_push functions, and qzms_push_removeSuite is the one call that
 * clears a suite from both. Snapshots copy registry entries out and put them back later.
 */
#include "qzc/src/tests/InstallFakes.h"

#include "platform/win/ModuleState.h"
#include "qzc/src/kjava_push.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_pcs.h"

#include <cstring>

using installfakes::Fakes;

namespace installfakes {

Fakes& Get() { return platform::win::Module<Fakes>(); }

} // namespace installfakes

namespace {

// Assigning a fresh Fakes puts its members back to their defaults at once, the startConn counter
// included, so a member added later needs no line here.
void ResetFakes() { installfakes::Get() = Fakes {}; }

} // namespace

MIVREL_TEST_RESET(Services, ResetFakes);

int32_t qzms_pcs_loadDomain(int32_t, int32_t)
{
    // An empty permission list counts as a failed load, which is how a test reaches the -1 path;
    // both arguments are ignored.
    installfakes::Get().loaded = !installfakes::Get().permissions.empty();
    return installfakes::Get().loaded ? 0 : -1;
}
int32_t qzms_pcs_unloadDomain()
{
    installfakes::Get().loaded = false;
    return 0;
}
int32_t qzms_pcs_getDomainPermissionCount()
{
    return installfakes::Get().loaded ? static_cast<int32_t>(installfakes::Get().permissions.size())
                                      : -1;
}
int32_t qzms_pcs_getPermissionInfo(int32_t permission, QzmsPcsPermissionInfo* info, int32_t)
{
    const auto& list = installfakes::Get().permissions;
    if (!installfakes::Get().loaded || permission < 0
        || permission >= static_cast<int32_t>(list.size()))
        return -1;
    *info = {};
    // The list index doubles as the text id, so qzms_pcs_getResourceString finds the name in the
    // same list, and as the group, so no two permissions share one.
    info->nameTextId = permission;
    info->group = permission;
    info->defaultState = list[static_cast<size_t>(permission)].defaultState;
    info->interactionModes = list[static_cast<size_t>(permission)].interactionModes;
    return 0;
}
// The text is handed out as a pointer, not a copy, so it must not be used after the permissions
// change or are reset.
int32_t qzms_pcs_getResourceString(int32_t textId, const char** text, int32_t* length)
{
    const auto& list = installfakes::Get().permissions;
    if (!installfakes::Get().loaded || textId < 0 || textId >= static_cast<int32_t>(list.size()))
        return -1;
    *text = list[static_cast<size_t>(textId)].name.data();
    *length = static_cast<int32_t>(list[static_cast<size_t>(textId)].name.size());
    return 0;
}
int32_t qzms_isTrustedDomain(int32_t domainId) { return domainId != 0; }

int32_t qzms_push_add(
    int32_t suiteId, int32_t midletIndex, const char* scheme, int32_t port, const char* filter)
{
    auto& table = installfakes::Get().table;
    // Scheme and port alone are the key: a second suite asking for a pair already in the table
    // gets 1024 too.
    for (const auto& e : table) {
        if (std::strcmp(e.scheme, scheme) == 0 && e.port == static_cast<uint32_t>(port))
            return 1024;
    }
    QzmsPushEntry entry {};
    entry.suiteId = suiteId;
    entry.midletIndex = midletIndex;
    // The entry starts zeroed and the copy stops one byte short, so a longer text is cut but stays
    // terminated.
    std::strncpy(entry.scheme, scheme, sizeof entry.scheme - 1);
    entry.port = static_cast<uint32_t>(port);
    std::strncpy(entry.filter, filter, sizeof entry.filter - 1);
    table.push_back(entry);
    return 0;
}
int32_t qzms_push_removeConnection(const char* scheme, int32_t port)
{
    auto& table = installfakes::Get().table;
    for (auto e = table.begin(); e != table.end(); ++e) {
        if (std::strcmp(e->scheme, scheme) == 0 && e->port == static_cast<uint32_t>(port)) {
            table.erase(e);
            return 0;
        }
    }
    return 1025;
}
int32_t qzms_push_removeSuite(int32_t suiteId)
{
    auto& f = installfakes::Get();
    std::erase_if(f.table, [&](const QzmsPushEntry& e) { return e.suiteId == suiteId; });
    std::erase_if(f.registry, [&](const auto& r) { return r.second.suiteId == suiteId; });
    return 0;
}
int32_t qzms_push_list(int32_t kind, int32_t key, int32_t, const char*, QzmsPushEntry* entries)
{
    int32_t n = 0;
    for (const auto& e : installfakes::Get().table) {
        if (kind == kQzmsPushListSuite && e.suiteId != key)
            continue;
        // With null entries the call just counts, so a caller can size its buffer first and then
        // call again to fill it.
        if (entries)
            entries[n] = e;
        ++n;
    }
    return n;
}

int32_t kjava_push_isAvailable(const char* scheme, int32_t port)
{
    return std::strcmp(scheme, "sms://:") == 0
            && !installfakes::Get().registry.count({ scheme, port })
        ? 1
        : 0;
}
int32_t kjava_push_startConn(int32_t suiteId, int32_t midletIndex, const char* scheme, int32_t port,
    const char*, const char* midletClass, const char* suiteName, const char* vendor)
{
    auto& f = installfakes::Get();
    // The call is counted before the test, so from a counter of 0 a failStartConnAt of 2 fails the
    // second call and no other, leaving the registry untouched.
    if (++f.startConnCalls == f.failStartConnAt)
        return -1;
    // emplace does not replace: a pair already registered keeps its owner and the call fails.
    if (!f.registry
             .emplace(std::make_pair(std::string(scheme), port),
                 installfakes::FakeRegistration {
                     suiteId, midletIndex, midletClass, suiteName, vendor })
             .second)
        return -1;
    return 0;
}
int32_t kjava_push_stopConn(const char* scheme, int32_t port)
{
    return installfakes::Get().registry.erase({ scheme, port }) ? 0 : -1;
}

struct KjavaPushSnapshot {
    std::map<std::pair<std::string, int32_t>, installfakes::FakeRegistration> entries;
};
KjavaPushSnapshot* kjava_push_saveSuiteEntries(const char* suiteName, const char* vendor)
{
    auto* snapshot = new KjavaPushSnapshot;
    for (const auto& [key, r] : installfakes::Get().registry) {
        if (r.suite == suiteName && r.vendor == vendor)
            snapshot->entries.emplace(key, r);
    }
    return snapshot;
}
int32_t kjava_push_restoreSuiteEntries(const KjavaPushSnapshot* snapshot)
{
    // insert skips a key that is present again, so a registration made since the snapshot wins
    // over the saved one.
    for (const auto& entry : snapshot->entries)
        installfakes::Get().registry.insert(entry);
    return 0;
}
void kjava_push_freeSnapshot(KjavaPushSnapshot* snapshot) { delete snapshot; }
