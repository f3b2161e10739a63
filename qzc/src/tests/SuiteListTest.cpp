/*
 * Checks the suite list, the lookup of suites by name, the launch requests and the removal of a
 * temporary suite's files, against a store kept in a test file system. A Device prepares registry
 * settings and seed files, InitAppManager starts the store from them, and Add puts further suites
 * in through a locked transaction. The list is a snapshot, so the tests call cQzmsList::Update
 * after a change and then compare Names. The launch tests take the posted messages from the
 * command queue themselves.
 */
#include "qzc/src/qzms_list.h"
#include "qzc/src/tests/QzfsTestHelpers.h"
#include "wbx/src/kjava/VmQueues.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qzfstest;
using platform::testsupport::ChildProcess;

namespace {

// A device as the VM finds it: the install directory's ROM image holds a seed of two
// preinstalled suites (category 1) whose second has two MIDlets.
struct Device {
    // The settings have to be in the registry before the store starts, so a test builds its Device
    // first and calls InitAppManager afterwards. With 0 the AppCategory value is left unset, which
    // gives the default mode.
    explicit Device(DWORD appCategory = 0)
    {
        RegUtil::SetString(
            HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", u"\\Program Files\\Mivrel", 1);
        if (appCategory)
            RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"AppCategory", appCategory, 1);
        // 4096 bytes are a 256-byte header and one page of fifteen 256-byte slots. Slot n starts
        // at 256 + n * 256, so suite 1 is at 512. Its first byte marks it as used.
        std::string seed(4096, '\0');
        seed[10] = 1; // one page
        seed[12] = 2; // two suites
        seed[14] = 2;
        for (int id = 0; id < 2; ++id) {
            char* r = seed.data() + 256 + id * 256;
            r[0] = 1;
            std::snprintf(r + 1, 64, "Pre%d", id);
            std::strcpy(r + 65, "Maker");
            std::strcpy(r + 145, "gfs://java/");
            r[210] = 1;
            r[215] = 1; // descriptor and data file in the ROM image
            r[218] = 2;
        }
        // A 336-byte header whose last byte is the MIDlet count, then 384 bytes for each MIDlet
        // with the class name first. The zero fill ends the names.
        std::string jdx(336 + 2 * 384, '\0');
        jdx[335] = 2;
        std::strcpy(jdx.data() + 336, "pre.First");
        std::strcpy(jdx.data() + 336 + 384, "pre.Second");
        EXPECT_EQ(fs.LoadOverlay({ { "midlet/_suites.idx", seed }, { "midlet/0.mss", "m" },
                      { "midlet/1.mss", "m" }, { "midlet/1.jdx", jdx } }),
            0);
    }
    // The store is closed here while its files still exist: fs is destroyed only after this body
    // has run.
    ~Device() { qzms_uninit(); }
    std::string Host(const std::string& name) const
    {
        return fs.root.FsPath("Storage/X/java/" + name);
    }
    FileSystem fs;
};

// Returns the id the store chose, or -1 if either the insertion or the commit failed. An insertion
// counts only once Commit has succeeded under the lock.
int32_t Add(const char* name, int32_t category)
{
    SuiteRecord r {};
    std::strcpy(r.name, name);
    std::strcpy(r.vendor, "V");
    std::strcpy(r.storageRoot, "gfs://java/");
    r.category = category;
    QzmsStoreLock lock;
    int32_t id = -1;
    if (qzms_idx_addSuite(&r, &id) != 0 || !lock.Commit())
        return -1;
    return id;
}

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (const SuiteRecord& r : cQzmsList::Suites())
        names.emplace_back(r.name);
    return names;
}

} // namespace

TEST(SuiteList, DefaultModeListsTheLastCategoryFirst)
{
    Device device;
    ASSERT_TRUE(InitAppManager());
    // The seed takes ids 0 and 1, so the first suite added gets 2.
    ASSERT_EQ(Add("Mine", 0), 2);
    cQzmsList::Update();
    EXPECT_EQ(Names(), (std::vector<std::string> { "Pre0", "Pre1", "Mine" }));
    SuiteRecord r {};
    // Valid indexes run from 0 to 2 here. Both the index just past the end and a negative one give
    // 0.
    EXPECT_EQ(cQzmsList::GetRecordByIndex(2, &r), 1);
    EXPECT_EQ(r.suiteId, 2);
    EXPECT_EQ(cQzmsList::GetRecordByIndex(3, &r), 0);
    EXPECT_EQ(cQzmsList::GetRecordByIndex(-1, &r), 0);
    EXPECT_EQ(cQzmsList::FindIndexBySuiteId(1), 1);
    EXPECT_EQ(cQzmsList::FindIndexBySuiteId(7), -1);
}

TEST(SuiteList, TheSuitesOfARemovedCategoryStayInTheList)
{
    Device device;
    ASSERT_TRUE(InitAppManager());
    ASSERT_EQ(qzms_addCategory("games"), 2); // a preset number, kept
    const int32_t tools = qzms_addCategory("tools");
    ASSERT_EQ(tools, 3);
    ASSERT_EQ(Add("Beta", tools), 2);
    ASSERT_EQ(Add("Lost", 9), 3); // a category the table never had
    ASSERT_EQ(qzms_removeCategory(tools), 0);
    SuiteRecord stored {};
    // Read before Update: removing the category has itself moved Beta to category 0 in the store,
    // so no record keeps the number 3.
    ASSERT_EQ(qzms_getSuiteInfo(2, &stored), 0);
    EXPECT_EQ(stored.category, 0);
    cQzmsList::Update();
    EXPECT_EQ(Names(), (std::vector<std::string> { "Pre0", "Pre1", "Beta", "Lost" }));
    ASSERT_EQ(qzms_getSuiteInfo(3, &stored), 0);
    EXPECT_EQ(stored.category, 0);
}

TEST(SuiteList, CategoryModeKeepsIndexOrderAndFilesOrphansAsZero)
{
    Device device(1);
    ASSERT_TRUE(InitAppManager());
    EXPECT_EQ(qzms_getCategoryCount(), 7); // six named categories and "all"
    // Category 9 is none of the seven, so the suite is filed under 0. It keeps its place behind
    // the preinstalled suites, and both the list and the stored record show the 0.
    ASSERT_EQ(Add("Orphan", 9), 2);
    cQzmsList::Update();
    EXPECT_EQ(Names(), (std::vector<std::string> { "Pre0", "Pre1", "Orphan" }));
    EXPECT_EQ(cQzmsList::Suites()[2].category, 0);
    SuiteRecord stored {};
    ASSERT_EQ(qzms_getSuiteInfo(2, &stored), 0);
    EXPECT_EQ(stored.category, 0);
    EXPECT_EQ(cQzmsList::Categories().back().number, -1);
}

TEST(SuiteList, ASuiteAddedByAnotherProcessIsInTheNextUpdate)
{
    Device device;
    ASSERT_TRUE(InitAppManager());
    ASSERT_EQ(cQzmsList::Suites().size(), 2u);
    {
        // The child adds as many suites as its second argument says and numbers them from 0, hence
        // the name Other0. This process sees it after Update without starting its store again.
        ChildProcess adder("suite_adder", { "Other", "1" });
        ASSERT_EQ(adder.Wait(), 0);
    }
    cQzmsList::Update();
    EXPECT_EQ(Names(), (std::vector<std::string> { "Pre0", "Pre1", "Other0" }));
}

TEST(SuiteList, NamesMapToIdsAndAnUnknownClassStartsTheFirstMidlet)
{
    Device device;
    struct Case {
        const char16_t* suite;
        const char16_t* midletClass;
        bool found;
        int32_t id, midlet;
    };
    for (const Case& c :
        { Case { u"Pre1", u"pre.Second", true, 1, 1 }, Case { u"Pre1", u"pre.Nothing", true, 1, 0 },
            Case { u"Pre1", u"", true, 1, 0 }, Case { u"Absent", u"pre.First", false, -1, -7 } }) {
        SCOPED_TRACE(c.midletClass[0] ? "with a class" : "without");
        // The value -7 shows which outputs are written. For an unknown suite the id becomes -1 and
        // the MIDlet index is left alone, while an unknown or empty class in a known suite gives
        // index 0.
        int32_t id = -7;
        int32_t midlet = -7;
        EXPECT_EQ(
            cQzmsList::ConvertSuiteVendorClassToID(c.suite, u"Maker", c.midletClass, &id, &midlet),
            c.found);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(midlet, c.midlet);
    }
}

TEST(MidletLaunch, PostsTheStartRequestToTheCommandThreadAndRemembersIt)
{
    Device device;
    ResetVmQueues();
    EXPECT_EQ(qzms_getRunningSuiteId(), -1);
    EXPECT_EQ(qzms_getRunningMidletIndex(), -1);
    ASSERT_EQ(qzms_midlet_launch(0x01020304, 3, nullptr), 0);
    VmQueueMsg* message = nullptr;
    zvo_getMsg(kCommandQueue, &message);
    ASSERT_NE(message, nullptr);
    const VmRequest& r = message->request;
    EXPECT_EQ(r.origin, 1u);
    EXPECT_EQ(r.code, 1u);
    // After the leading zero byte come three 32-bit values, low byte first: suite id 0x01020304 as
    // 4, 3, 2, 1, then MIDlet 3, then the domain. The domain is -1 as none was passed.
    const uint8_t want[13] = { 0, 4, 3, 2, 1, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF };
    EXPECT_EQ(std::memcmp(r.data, want, sizeof want), 0);
    int32_t id = 0, midlet = 0, domain = 0;
    qzms_midlet_getLaunchArgs(&r, &id, &midlet, &domain);
    EXPECT_EQ(id, 0x01020304);
    EXPECT_EQ(midlet, 3);
    EXPECT_EQ(domain, -1);
    // r refers into the message, so the message may be freed only after the last use of r.
    zvo_freeMsg(message);
    EXPECT_EQ(qzms_getRunningSuiteId(), 0x01020304);
    EXPECT_EQ(qzms_getRunningMidletIndex(), 3);

    qzms_midlet_suspend(500);
    zvo_getMsg(kCommandQueue, &message);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->request.code, 2u);
    EXPECT_EQ(VmRequestWord(message->request, 0), 500u);
    zvo_freeMsg(message);
}

TEST(MidletLaunch, TheTemporarySuitesFilesGoAfterItsRunAndNoOtherSuites)
{
    Device device;
    ASSERT_TRUE(InitAppManager());
    for (const char* name : { "999.rs1", "999.raw", "999.jdx", "5.raw" })
        WriteHost(device.Host(name), "x");
    VmRequest request {};
    // Suite 5 is an ordinary suite, so this first call must leave everything in place, its own
    // file included. Only a request that names 999 removes files, and then just those of 999.
    SetVmRequestWord(request, 1, 5);
    qzms_deleteTemporarySuite(&request);
    EXPECT_TRUE(std::filesystem::exists(device.Host("999.raw")));
    SetVmRequestWord(request, 1, 999);
    qzms_deleteTemporarySuite(&request);
    for (const char* name : { "999.rs1", "999.raw", "999.jdx" })
        EXPECT_FALSE(std::filesystem::exists(device.Host(name))) << name;
    EXPECT_TRUE(std::filesystem::exists(device.Host("5.raw")));
}
