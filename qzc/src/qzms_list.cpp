// The suite list, the store's start inside the VM and the MIDlet launch requests.
#include "qzc/src/qzms_list.h"

#include "platform/shell/Sip.h"
#include "platform/win/ModuleState.h"
#include "qzc/src/kjava_fs_romExtFile.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzfs2_rom.h"
#include "qzc/src/qzfs_gfs.h"
#include "utils/LocaleMgr.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/VmQueues.h"
#include "wbx/src/kjava/kjava_ve_callback.h"

#include <cstring>
#include <string>

namespace {

// Shared by the functions of this file. Update refills the two vectors, Clear empties only those,
// and the running pair changes when a launch is posted, so emptying the list does not forget what
// was launched.
struct ListState {
    std::vector<SuiteRecord> suites;
    std::vector<QzmsCategory> categories;
    // Both stay -1 until the first qzms_midlet_postLaunch. They name the last launch requested,
    // and a stop request leaves them as they are.
    int32_t runningSuite = -1;
    int32_t runningMidlet = -1;
};

ListState& List() { return platform::win::Module<ListState>(); }

void ResetListForTests() { List() = ListState {}; }

constexpr uint32_t kCategoryStringBase = 1521;

// Accepts -1 to 5, giving string ids 1520 to 1526: for n = -1 the unsigned cast wraps, and the sum
// wraps back to 1520. Returns 0 with the buffer untouched when n is out of range or there is no
// room for a terminator.
int32_t CategoryName(int32_t n, char16_t* buffer, int32_t sizeChars)
{
    if (n < -1 || n > 5 || sizeChars < 1)
        return 0;
    const char16_t* text = LocaleMgr_LoadStr(kCategoryStringBase + static_cast<uint32_t>(n));
    int32_t i = 0;
    // Stops one unit short of the size so the terminator fits. A longer name is cut, and a size of
    // 1 yields an empty string.
    for (; i < sizeChars - 1 && text[i]; ++i)
        buffer[i] = text[i];
    buffer[i] = 0;
    return 1;
}

// A null pointer is converted as empty text, and a negative result from the converter becomes an
// empty string. The input length is passed in bytes, hence units * 2.
std::string Utf8(const char16_t* text)
{
    std::string out(512, '\0');
    int32_t units = 0;
    while (text && text[units])
        ++units;
    const int32_t n = GfsUtf16ToUtf8(
        text ? text : u"", units * 2, out.data(), static_cast<int32_t>(out.size()));
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
}

} // namespace

MIVREL_TEST_RESET(Services, ResetListForTests);

const std::vector<SuiteRecord>& cQzmsList::Suites() { return List().suites; }
const std::vector<QzmsCategory>& cQzmsList::Categories() { return List().categories; }

void cQzmsList::Clear()
{
    List().suites.clear();
    List().categories.clear();
}

namespace {

// Room for n records, each marked as not filled.
std::vector<SuiteRecord> Unfilled(int32_t n)
{
    SuiteRecord empty {};
    // The -1 lets a reader tell a slot that qzms_getSuiteList never wrote from a real suite.
    empty.suiteId = -1;
    return std::vector<SuiteRecord>(static_cast<size_t>(n), empty);
}

// Reads the categories first, because the orphan check compares every suite with them. The order
// built here matters: callers address suites by position.
void Rebuild()
{
    ListState& l = List();
    const int32_t n = qzms_getCategoryCount();
    l.categories.assign(static_cast<size_t>(std::max(n, 0)), QzmsCategory {});
    if (n < 1)
        return;
    qzms_getCategoryList(l.categories.data(), n);
    l.suites.clear();
    // Suites of a category the table no longer holds are filed as 0 in both modes: a list
    // built by category would not show them.
    const int32_t m = qzms_getSuiteCount(-1);
    std::vector<SuiteRecord> records = Unfilled(std::max(m, 0));
    if (m > 0 && qzms_getSuiteList(-1, records.data(), 0, m) != 0)
        records.clear();
    for (SuiteRecord& r : records) {
        if (r.suiteId < 0)
            break; // the header counted more suites than the pages hold
        bool known = false;
        for (const QzmsCategory& c : l.categories)
            known = known || c.number == r.category;
        if (!known) {
            // Changed in both places: the flat list below is built from these local copies, while
            // the grouped list reads the store again and needs the stored category.
            r.category = 0;
            qzms_setSuiteCategory(r.suiteId, 0);
        }
    }
    // With AppCategory set, the list keeps the order of the single read above. Otherwise it is
    // grouped by category.
    if (GetSettingDword(u"AppCategory") != 0) {
        for (const SuiteRecord& r : records) {
            if (r.suiteId < 0)
                break;
            l.suites.push_back(r);
        }
        return;
    }
    // Walks the category table backwards: with categories 0, 1, 2 in the table, the suites of 2
    // come first and those of 0 last.
    for (auto c = l.categories.rbegin(); c != l.categories.rend(); ++c) {
        // Counted afresh, since refiling orphans above may have added suites to category 0.
        const int32_t m = qzms_getSuiteCount(c->number);
        if (m <= 0)
            continue;
        std::vector<SuiteRecord> records = Unfilled(m);
        // A category that cannot be read is left out, and the others are still listed.
        if (qzms_getSuiteList(c->number, records.data(), 0, m) != 0)
            continue;
        for (const SuiteRecord& r : records) {
            if (r.suiteId >= 0)
                l.suites.push_back(r);
        }
    }
}

} // namespace

void cQzmsList::Update()
{
    // One hold of the store's lock: the view is of one state of the files, read afresh, and
    // the orphans it files as category 0 are written before another process looks.
    QzmsStoreLock lock;
    Rebuild();
    lock.Commit();
}

int cQzmsList::GetRecordByIndex(int32_t index, SuiteRecord* record)
{
    const ListState& l = List();
    if (index < 0 || static_cast<size_t>(index) >= l.suites.size())
        return 0;
    *record = l.suites[static_cast<size_t>(index)];
    return 1;
}

// The position holds only until the next Update or Clear, so keep the suite id rather than the
// index across them.
int32_t cQzmsList::FindIndexBySuiteId(int32_t suiteId)
{
    const ListState& l = List();
    for (size_t i = 0; i < l.suites.size(); ++i) {
        if (l.suites[i].suiteId == suiteId)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t cQzmsList::FindMidletIndexByClass(const SuiteRecord* record, const char* className)
{
    MidletInfo info {};
    // The first index that cannot be read ends the search, so a class after it would not be found.
    // The comparison is exact, including case.
    for (int32_t i = 0; i <= 32766 && qzms_getMidletInfo(record->suiteId, i, &info) == 0; ++i) {
        if (std::strcmp(info.className, className) == 0)
            return i;
    }
    return -1;
}

bool cQzmsList::ConvertSuiteVendorClassToID(const char16_t* suiteName, const char16_t* vendor,
    const char16_t* midletClass, int32_t* suiteId, int32_t* midletIndex)
{
    InitAppManager();
    // The temporary strings live until the end of this statement, which covers the call.
    const int32_t id = qzms_findSuite(Utf8(suiteName).c_str(), Utf8(vendor).c_str());
    *suiteId = id;
    if (id == -1) {
        TraceW(kTraceWarn, "cQzmsList::ConvertSuiteVendorClassToID", __LINE__, 1, 0,
            u"Warning: Suite\"%s\" VendorName\"%s\" is not installed in Mivrel", suiteName, vendor);
        return false;
    }
    SuiteRecord record {};
    if (qzms_getSuiteInfo(id, &record) != 0) {
        TraceW(kTraceError, "cQzmsList::ConvertSuiteVendorClassToID", __LINE__, 1, 0,
            u"suiteID=%d cannot be found in Mivrel", id);
        return false;
    }
    *midletIndex = 0;
    if (midletClass && midletClass[0]) {
        const int32_t found = FindMidletIndexByClass(&record, Utf8(midletClass).c_str());
        // An unknown class is not an error: the index stays 0 and the function still returns true.
        if (found >= 0)
            *midletIndex = found;
    }
    return true;
}

bool InitAppManager()
{
    InitGfsPhysicalRoots();
    EnsureJavaPhysicalPath();
    const std::u16string image = SoftwareReg::GetString(u"Mivrel_Dir") + u"\\QZFS2_Rom.bin";
    if (kjava_fs_romExtFile_init(image.c_str()) != 0) {
        TraceW(kTraceNone, nullptr, 0, 0, 0, u"kjava_fs_romExtFile_init failed\n");
        return false;
    }
    // Installed before qzms_init; a null callback is passed when AppCategory is 0.
    qzms_setCategoryNameCallback(GetSettingDword(u"AppCategory") != 0 ? CategoryName : nullptr);
    if (qzms_init(0) != 0) {
        TraceW(kTraceNone, nullptr, 0, 0, 0, u"qzms_init failed\n");
        return false;
    }
    cQzmsList::Update();
    return true;
}

// Returns 0 once the request is posted, which does not mean the MIDlet has started.
int32_t qzms_midlet_postLaunch(
    int32_t suiteId, int32_t midletIndex, int32_t domainOverride, KveStateCallback callback)
{
    VmRequest request {};
    // Set before posting, so it is in place when the command thread takes the request.
    kjava_ve_setStateCallback(callback);
    request.origin = VMREQ_ORIGIN_CALLER;
    request.code = VMREQ_START;
    request.data[0] = 0;
    // Offsets count bytes: after the zero byte at 0, the three 32-bit words lie at 1, 5 and 9.
    // qzms_midlet_getLaunchArgs reads the same offsets, so change both together.
    SetVmRequestWord(request, 1, static_cast<uint32_t>(suiteId));
    SetVmRequestWord(request, 5, static_cast<uint32_t>(midletIndex));
    SetVmRequestWord(request, 9, static_cast<uint32_t>(domainOverride));
    List().runningSuite = suiteId;
    List().runningMidlet = midletIndex;
    zvo_postMsg(kTargetCommandThread, &request);
    return 0;
}

int32_t qzms_midlet_launch(int32_t suiteId, int32_t midletIndex, KveStateCallback callback)
{
    return qzms_midlet_postLaunch(suiteId, midletIndex, -1, callback);
}

int32_t qzms_midlet_getLaunchArgs(
    const VmRequest* request, int32_t* suiteId, int32_t* midletIndex, int32_t* domainOverride)
{
    *suiteId = static_cast<int32_t>(VmRequestWord(*request, 1));
    *midletIndex = static_cast<int32_t>(VmRequestWord(*request, 5));
    *domainOverride = static_cast<int32_t>(VmRequestWord(*request, 9));
    return 0;
}

int32_t qzms_midlet_suspend(int32_t timeoutMs)
{
    VmRequest request {};
    request.origin = VMREQ_ORIGIN_CALLER;
    request.code = VMREQ_PAUSE;
    // The timeout sits at offset 0, without the leading byte that a start request has.
    SetVmRequestWord(request, 0, static_cast<uint32_t>(timeoutMs));
    zvo_postMsg(kTargetCommandThread, &request);
    return 0;
}

int32_t qzms_midlet_resume()
{
    zvo_postCode(kTargetCommandThread, VMREQ_RESUME);
    // Hides the on-screen input panel.
    SipShowIM(SIPF_OFF);
    return 0;
}

int32_t qzms_midlet_terminate()
{
    zvo_postCode(kTargetCommandThread, VMREQ_STOP);
    return 0;
}

int32_t qzms_getRunningSuiteId() { return List().runningSuite; }
int32_t qzms_getRunningMidletIndex() { return List().runningMidlet; }

std::u16string qzms_getRunningMidletName()
{
    MidletInfo info {};
    if (List().runningSuite < 0
        || qzms_getMidletInfo(List().runningSuite, List().runningMidlet, &info) != 0)
        return {};
    // Forces a terminator so that strlen below cannot run past the field.
    info.midletName[sizeof info.midletName - 1] = 0;
    char16_t name[130] = {};
    if (GfsUtf8ToUtf16(
            info.midletName, int32_t(std::strlen(info.midletName)), name, int32_t(sizeof name))
        < 0)
        return {};
    return name;
}

void qzms_deleteTemporarySuite(const VmRequest* request)
{
    // The suite id is read at the offset a start request stores it.
    if (static_cast<int32_t>(VmRequestWord(*request, 1)) != kQzmsTemporarySuiteId)
        return;
    char path[256];
    // The type 4 path is unmounted before the files are removed.
    if (qzms_util_getPath(kQzmsTemporarySuiteId, 4, path) == 0 && path[0])
        qzfs_rom_unmount(path);
    for (int32_t type : { 7, 8, 9, 5, 3 }) {
        // A type without a path is skipped, and the remaining files are still removed.
        if (qzms_util_getPath(kQzmsTemporarySuiteId, type, path) == 0)
            qzfs_remove(path);
    }
}
