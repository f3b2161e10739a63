// What the manager asks of the store beyond the VM's needs: its view category and the icons of
// a suite's MIDlets, taken from the suite's data file.
#include "qzc/src/qzms.h"

#include "platform/win/ModuleState.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzms_state.h"

#include <cstring>

namespace {

constexpr int32_t kErrBadArgument = 2;
constexpr int32_t kRawNameBytes = 200;

struct ManagerState {
    int32_t viewCategory = 0;
};

ManagerState& Manager() { return platform::win::Module<ManagerState>(); }
void ResetManagerForTests() { Manager() = ManagerState {}; }

int32_t Fail(int32_t code)
{
    qzms_detail::Store().lastError = code;
    return -1;
}

// The data-file item holding the icon of a MIDlet, or -1 with the error set.
int32_t IconItem(int32_t suiteId, int32_t midlet)
{
    if (midlet < 0 || midlet > kQzmsMaxMidlets)
        return Fail(kErrBadArgument);
    SuiteRecord record {};
    if (qzms_getSuiteInfo(suiteId, &record) != 0)
        return Fail(QZMS_ERR_NO_SUITE);
    if (midlet == 0)
        return 2;
    MidletInfo info {};
    if (qzms_getMidletInfo(suiteId, midlet - 1, &info) != 0)
        return Fail(kErrBadArgument);
    const int32_t item = qzms_findRawEntry(suiteId, info.iconPath);
    return item < 0 ? Fail(QZMS_ERR_FILE) : item;
}

} // namespace

MIVREL_TEST_RESET(Services, ResetManagerForTests);

void qzms_setViewCategory(int32_t category) { Manager().viewCategory = category; }
int32_t qzms_getViewCategory() { return Manager().viewCategory; }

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
    uint8_t count = 0;
    int32_t found = -1;
    if (qzfs_read(d, &count, 1) == 1) {
        for (int32_t i = 0; i < count && found < 0; ++i) {
            // A stored name may fill its whole field without a terminator.
            char stored[kRawNameBytes + 1] {};
            if (qzfs_seek(d, i * kQzmsRawEntryBytes + 5, 0) < 0
                || qzfs_read(d, stored, kRawNameBytes) != kRawNameBytes)
                break;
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
