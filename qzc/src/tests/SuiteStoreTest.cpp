/*
 * Checks the suite index and the category table as files: seeding at the first start, slots and
 * pages, sorting, failed or interrupted writes, and changes from several processes or threads. A
 * Store supplies the seed files, qzms_init opens the store over them, and Add makes its changes
 * under a QzmsStoreLock that must be committed. Results are read back through the store's own
 * calls and often also through a separate Python reader, so that a mistake shared by writer and
 * reader still shows. The two child programs defined here run as further processes on the same
 * files.
 */
#include "platform/win/Errors.h"
#include "platform/win/FaultSwitch.h"
#include "qzc/src/qzms.h"
#include "qzc/src/tests/QzfsTestHelpers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>

using namespace qzfstest;
using platform::testsupport::ChildProcess;
using platform::testsupport::RunCommand;

namespace {

// Also the first free id after seeding, since the seeded suites take 0 and 1. The loops that fill
// the page start from it.
constexpr int kPreinstalled = 2;

std::string Script()
{
    // MIVREL_SOURCE_DIR must be set in the environment, as a string cannot be built from a null
    // pointer.
    return std::string(std::getenv("MIVREL_SOURCE_DIR")) + "/qzc/src/tests/suite_files.py";
}

// The independent reader's view of a store file: its lines.
std::vector<std::string> Oracle(const std::string& what, const std::string& hostPath)
{
    return SuiteFilesOracle(what, hostPath);
}

// A device whose overlay holds a seed index of two preinstalled suites and their settings files.
struct Store {
    // Does not start the store, so that a test can first put its own index or category file in
    // place. There is no destructor to close it either: a test that calls qzms_init also calls
    // qzms_uninit before its Store goes.
    Store()
    {
        const std::string seedPath = fs.root.Path() + "/seed.idx";
        EXPECT_EQ(
            RunCommand({ "python3", Script(), "seed", seedPath, std::to_string(kPreinstalled) })
                .exitCode,
            0);
        seed = ReadHost(seedPath);
        EXPECT_EQ(fs.LoadOverlay({ { "midlet/_suites.idx", seed },
                      { "midlet/0.mss", "settings zero" }, { "midlet/1.mss", "settings one" } }),
            0);
    }
    std::string Host(const std::string& name) const
    {
        return fs.root.FsPath("Storage/X/java/" + name);
    }
    FileSystem fs;
    std::string seed;
};

SuiteRecord Record(const std::string& name, const std::string& vendor, int32_t category = 0)
{
    SuiteRecord r {};
    // Copies at most one byte less than the field. The record starts zeroed, so the text stays
    // terminated and the unused bytes are equal in a memcmp.
    std::strncpy(r.name, name.c_str(), sizeof r.name - 1);
    std::strncpy(r.vendor, vendor.c_str(), sizeof r.vendor - 1);
    std::strcpy(r.version, "2.1.3");
    std::strcpy(r.storageRoot, "gfs://java/");
    r.domainId = 4;
    r.category = category;
    // Four different bytes, so a wrong byte order in the file would show; the reader prints the
    // value as 16909060.
    r.jarSize = 0x01020304;
    r.midletCount = 3;
    r.deletionRefused = 1;
    return r;
}

// Takes and releases the store lock for one suite, so other threads and processes can get in
// between two calls. Gives -1 if the insertion or the commit fails.
int32_t Add(const SuiteRecord& record)
{
    QzmsStoreLock lock;
    int32_t id = -1;
    if (qzms_idx_addSuite(&record, &id) != 0 || !lock.Commit())
        return -1;
    return id;
}

} // namespace

// The offsets follow from the field sizes: 4 + 64 = 68 for the vendor, 68 + 64 = 132 for the
// version, 132 + 16 = 148 for the storage root and 148 + 64 = 212 for the domain. From there the
// fields lie four bytes apart. Changing a size or the order breaks the exchange with the host.
TEST(SuiteRecord, KeepsTheLayoutTheHostWritesToTheRegistry)
{
    EXPECT_EQ(offsetof(SuiteRecord, name), 4u);
    EXPECT_EQ(offsetof(SuiteRecord, vendor), 68u);
    EXPECT_EQ(offsetof(SuiteRecord, version), 132u);
    EXPECT_EQ(offsetof(SuiteRecord, storageRoot), 148u);
    EXPECT_EQ(offsetof(SuiteRecord, domainId), 212u);
    EXPECT_EQ(offsetof(SuiteRecord, category), 216u);
    EXPECT_EQ(offsetof(SuiteRecord, romSuite), 220u);
    EXPECT_EQ(offsetof(SuiteRecord, spare), 224u);
    EXPECT_EQ(offsetof(SuiteRecord, jarSize), 228u);
    EXPECT_EQ(offsetof(SuiteRecord, midletCount), 232u);
    EXPECT_EQ(offsetof(SuiteRecord, deletionRefused), 236u);
}

TEST(SuiteStore, FirstStartSeedsTheIndexAndCopiesThePreinstalledSettings)
{
    Store store;
    ASSERT_EQ(qzms_init(0), 0);
    EXPECT_EQ(ReadHost(store.Host("suites.idx")), store.seed);
    EXPECT_EQ(ReadHost(store.Host("0.mss")), "settings zero");
    EXPECT_EQ(ReadHost(store.Host("1.mss")), "settings one");
    EXPECT_EQ(qzms_getSuiteCount(-1), kPreinstalled);
    EXPECT_EQ(qzms_getSuiteCount(1), kPreinstalled);
    EXPECT_EQ(qzms_findSuite("Pre1", "Maker"), 1);
    EXPECT_EQ(qzms_findSuite("pre1", "Maker"), -1); // case counts
    EXPECT_EQ(qzms_getLastError(), QZMS_ERR_NO_SUITE);
    // Read before qzms_uninit: the category table is already on disk once the start has succeeded.
    EXPECT_EQ(Oracle("categories", store.Host("category.dat")),
        (std::vector<std::string> { "sig=QZMSCATSIG mode=0 all=", "0|unfiled", "1|preinstalled" }));
    EXPECT_EQ(qzms_uninit(), 0);
}

TEST(SuiteStore, AnIndexTooShortIsSeededAgainAndAFullOneIsKept)
{
    // 4096 is the smallest whole index: a 256-byte header and a page of 15 * 256 = 3840 bytes. One
    // byte less and the seed replaces it. A whole index without suites stays as it is, so
    // preinstalled suites do not come back.
    for (size_t size : { size_t { 4095 }, size_t { 4096 } }) {
        SCOPED_TRACE(size);
        Store store;
        std::string present(size, '\0');
        present[10] = 1; // one page, no suite
        WriteHost(store.Host("suites.idx"), present);
        ASSERT_EQ(qzms_init(0), 0);
        EXPECT_EQ(ReadHost(store.Host("suites.idx")), size < 4096 ? store.seed : present);
        qzms_uninit();
    }
}

TEST(SuiteStore, SuitesAddedGoToFreeSlotsAndTheSixteenthAppendsAPage)
{
    Store store;
    ASSERT_EQ(qzms_init(0), 0);
    // Fills ids 2 to 14. With the two seeded suites all fifteen slots of the first page are taken,
    // and the file has not grown.
    for (int i = kPreinstalled; i < 15; ++i)
        ASSERT_EQ(Add(Record("S" + std::to_string(i), "V")), i);
    EXPECT_EQ(ReadHost(store.Host("suites.idx")).size(), 4096u);
    ASSERT_EQ(Add(Record("S15", "V", 1)), 15);
    EXPECT_EQ(ReadHost(store.Host("suites.idx")).size(), 256u + 2 * 3840u);

    const auto lines = Oracle("index", store.Host("suites.idx"));
    // One header line and sixteen suites. The size in the header line is 256 + 2 * 3840 = 7936.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], "pages=2 inuse=16 next=16 size=7936");
    EXPECT_EQ(lines[16], "15|S15|V|2.1.3|gfs://java/|4|1|16909060|0|0|3|15|1");

    SuiteRecord got {};
    ASSERT_EQ(qzms_getSuiteInfo(15, &got), 0);
    SuiteRecord want = Record("S15", "V", 1);
    // The store fills in the id, which the added record did not carry. With it set, every byte
    // must come back as it was given.
    want.suiteId = 15;
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);

    // Freed ids are reused; a free id cannot be read or freed again.
    {
        // The block releases the lock at its end, before the reads that follow and before Add
        // takes a lock of its own.
        QzmsStoreLock lock;
        ASSERT_EQ(qzms_idx_deleteSuite(4), 0);
        ASSERT_TRUE(lock.Commit());
    }
    EXPECT_EQ(qzms_getSuiteInfo(4, &got), -1);
    EXPECT_EQ(qzms_getLastError(), QZMS_ERR_NO_SUITE);
    {
        QzmsStoreLock lock;
        EXPECT_EQ(qzms_idx_deleteSuite(4), -1);
        EXPECT_EQ(qzms_getLastError(), QZMS_ERR_NOT_IN_USE);
    }
    // Slot 4 is taken although the second page has free slots too: the lowest free id wins.
    EXPECT_EQ(Add(Record("Again", "V")), 4);
    // Ids with the second file's bit are refused.
    EXPECT_EQ(qzms_getSuiteInfo(16384, &got), -1);
    EXPECT_EQ(qzms_getLastError(), QZMS_ERR_FILE);
    qzms_uninit();
}

TEST(SuiteStore, IdNineHundredNinetyNineIsNeverHandedOut)
{
    Store store;
    // An index of 67 pages whose slots are all taken up to id 998.
    std::string index(256 + 67 * 3840, '\0');
    index[10] = 67;
    // The count is stored low byte first: 999 is 0x3E7, so byte 12 gets 0xE7 and byte 13 gets 3.
    index[12] = static_cast<char>(999 & 0xFF);
    index[13] = static_cast<char>(999 >> 8);
    for (int id = 0; id < 999; ++id)
        index[256 + static_cast<size_t>(id) * 256] = 1;
    WriteHost(store.Host("suites.idx"), index);
    ASSERT_EQ(qzms_init(0), 0);
    // 67 pages have 67 * 15 = 1005 slots, so slot 999 exists and is free. It is passed over and
    // the next one, 1000, is used.
    EXPECT_EQ(Add(Record("A", "V")), 1000);
    qzms_uninit();
}

TEST(SuiteStore, ListsSortByEachKeyAndHonourTheCallersRoom)
{
    Store store;
    ASSERT_EQ(qzms_init(0), 0);
    SuiteRecord c = Record("c", "x", 0);
    c.jarSize = -1; // the largest when compared unsigned
    SuiteRecord a = Record("a", "z", 1);
    a.jarSize = 5;
    ASSERT_GE(Add(c), 0);
    ASSERT_GE(Add(a), 0);
    struct Case {
        int32_t key;
        std::vector<std::string> names;
    };
    // Key 0 sorts by id, 1 by name, 2 by vendor, 3 by category and 6 by JAR size. Names compare by
    // character code, so "Pre0" comes before "a". For key 3 the three suites of category 1 come
    // out as Pre1, Pre0, a: equal keys do not keep their id order.
    for (const Case& k : std::vector<Case> { { 0, { "Pre0", "Pre1", "c", "a" } },
             { 1, { "Pre0", "Pre1", "a", "c" } }, { 2, { "Pre0", "Pre1", "c", "a" } },
             { 3, { "c", "Pre1", "Pre0", "a" } }, { 6, { "a", "Pre0", "Pre1", "c" } } }) {
        SCOPED_TRACE(k.key);
        SuiteRecord records[4] {};
        ASSERT_EQ(qzms_getSuiteList(-1, records, k.key, 4), 0);
        std::vector<std::string> names;
        for (const auto& r : records)
            names.emplace_back(r.name);
        EXPECT_EQ(names, k.names);
    }
    // A header whose count is below the records in use fills no more than the room given.
    SuiteRecord two[3] {};
    // Fills the third record with a pattern. The call is told of room for two, so the pattern must
    // still be there afterwards although four suites match.
    std::memset(&two[2], 0x5A, sizeof two[2]);
    ASSERT_EQ(qzms_getSuiteList(-1, two, 0, 2), 0);
    EXPECT_EQ(two[2].suiteId, 0x5A5A5A5A);
    qzms_uninit();
}

TEST(SuiteStore, AFailedWriteLeavesTheIndexAsItWasAndTheNextChangeWorks)
{
    Store store;
    ASSERT_EQ(qzms_init(0), 0);
    for (int i = kPreinstalled; i < 15; ++i)
        ASSERT_GE(Add(Record("S" + std::to_string(i), "V")), 0);
    // The sixteenth suite appends a page: the page's write and then the header's can fail.
    for (int nth : { 1, 2 }) {
        SCOPED_TRACE(nth);
        const std::string before = ReadHost(store.Host("suites.idx"));
        // Makes the nth write from here on fail as if the disk were full.
        platform::win::SetFaultForTests(platform::win::FaultPoint::WriteFile, nth, ERROR_DISK_FULL);
        EXPECT_EQ(Add(Record("S15", "V")), -1);
        EXPECT_EQ(qzms_getLastError(), QZMS_ERR_FILE);
        platform::win::ClearFaultsForTests();
        // In the second round the page had already been written when the header failed, so the
        // comparison also proves that the file is back at its old length.
        EXPECT_EQ(ReadHost(store.Host("suites.idx")), before);
        // The count is taken from the running store, so the failed suite must be gone from there
        // as well as from the file.
        EXPECT_EQ(qzms_getSuiteCount(-1), 15);
    }
    // And a change in place.
    for (int nth : { 1, 2 }) {
        SCOPED_TRACE(nth);
        const std::string before = ReadHost(store.Host("suites.idx"));
        platform::win::SetFaultForTests(platform::win::FaultPoint::WriteFile, nth, ERROR_DISK_FULL);
        // Changing a category takes two writes as well, though the file does not grow. A failure
        // of either must leave the old bytes.
        EXPECT_EQ(qzms_setSuiteCategory(3, 1), -1);
        platform::win::ClearFaultsForTests();
        EXPECT_EQ(ReadHost(store.Host("suites.idx")), before);
    }
    // The same changes succeed once the faults are cleared, and the id is still 15: the failed
    // attempts used up no slot.
    EXPECT_EQ(Add(Record("S15", "V")), 15);
    EXPECT_EQ(qzms_setSuiteCategory(3, 1), 0);
    EXPECT_EQ(qzms_getSuiteCount(1), kPreinstalled + 1);
    qzms_uninit();
}

TEST(SuiteCategories, CountsListsAndFindsInBothModes)
{
    {
        Store store;
        ASSERT_EQ(qzms_init(0), 0);
        EXPECT_EQ(qzms_getCategoryCount(), 2);
        EXPECT_EQ(qzms_findCategory("preinstalled"), 1);
        EXPECT_EQ(qzms_findCategory("games"), -1);
        EXPECT_EQ(qzms_getLastError(), QZMS_ERR_NO_CATEGORY);
        qzms_uninit();
    }
    {
        // A category in slot 5 is number 4, whatever the slots before it hold.
        Store store;
        std::string table(4096, '\0');
        // Eleven bytes are the ten letters of the signature and the zero that ends them.
        std::memcpy(table.data(), "QZMSCATSIG", 11);
        // Slot 0 of the table is its header, so the slot at 5 * 256 is category 4. The first byte
        // marks it as used and the name follows.
        table[5 * 256] = 1;
        std::memcpy(table.data() + 5 * 256 + 1, "tools", 5);
        WriteHost(store.Host("category.dat"), table);
        ASSERT_EQ(qzms_init(0), 0);
        QzmsCategory entries[1] {};
        ASSERT_EQ(qzms_getCategoryList(entries, 1), 0);
        EXPECT_EQ(entries[0].number, 4);
        EXPECT_STREQ(entries[0].name, "tools");
        EXPECT_EQ(entries[0].preset, 0);
        qzms_uninit();
        // The table read and not changed is not written back.
        EXPECT_EQ(ReadHost(store.Host("category.dat")), table);
    }
    // A whole table is exactly 4096 bytes, so an empty file, one byte too few and one too many are
    // all rejected.
    for (const size_t size : { size_t { 0 }, size_t { 4095 }, size_t { 4097 } }) {
        SCOPED_TRACE(size);
        // A table that does not read is made again: it keeps no process from the store.
        Store store;
        WriteHost(store.Host("category.dat"), std::string(size, 'x'));
        ASSERT_EQ(qzms_init(0), 0);
        EXPECT_EQ(qzms_getCategoryCount(), 2);
        EXPECT_EQ(qzms_findCategory("preinstalled"), 1);
        qzms_uninit();
        EXPECT_EQ(Oracle("categories", store.Host("category.dat")),
            (std::vector<std::string> {
                "sig=QZMSCATSIG mode=0 all=", "0|unfiled", "1|preinstalled" }));
    }
    {
        Store store;
        // Set before qzms_init, like the callback below, because the start builds the table from
        // both.
        RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"AppCategory", 1, 1);
        qzms_setCategoryNameCallback([](int32_t n, char16_t* buffer, int32_t sizeChars) -> int32_t {
            static const char16_t* names[] = { u"all", u"undefined", u"preinstall", u"game",
                u"media", u"communication", u"tool" };
            // Numbers run from -1 for "all" to 5, and 0 as the result says there is no such
            // category. As the names start at -1, number 2 is names[3], "game".
            if (n > 5)
                return 0;
            std::u16string name = names[n + 1];
            if (n == 5)
                name.append(100, u'x'); // longer than a field: cut
            // Leaves room for the closing zero. "tool" with a hundred letters added is 104
            // characters long and ends up as 63 in its 64-byte field.
            name.resize(std::min<size_t>(name.size(), static_cast<size_t>(sizeChars) - 1));
            std::copy(name.begin(), name.end(), buffer);
            buffer[name.size()] = 0;
            return 1;
        });
        ASSERT_EQ(qzms_init(0), 0);
        ASSERT_EQ(qzms_getCategoryCount(), 7);
        QzmsCategory entries[7] {};
        ASSERT_EQ(qzms_getCategoryList(entries, 7), 0);
        // "all" is number -1 but comes last in the list, after 0 to 5.
        EXPECT_EQ(entries[6].number, -1);
        EXPECT_STREQ(entries[6].name, "all");
        EXPECT_EQ(entries[6].preset, 1);
        EXPECT_STREQ(entries[2].name, "game");
        EXPECT_EQ(std::strlen(entries[5].name), 63u);
        qzms_uninit();
        const auto lines = Oracle("categories", store.Host("category.dat"));
        // The header line and six categories: "all" has no line of its own but stands in the
        // header.
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[0], "sig=QZMSCATSIG mode=-1 all=all");
        EXPECT_EQ(lines[3], "2|game");
    }
}

// A second process of the handset: starts its store, adds suites and a category.
MIVREL_TEST_CHILD(suite_adder)
{
    // The child has no FileSystem object to prepare the storage roots, so it does this itself
    // before it opens the store.
    InitGfsPhysicalRoots();
    if (qzms_init(0) != 0)
        return 2;
    const int count = std::stoi(args.at(1));
    for (int i = 0; i < count; ++i) {
        if (Add(Record(args.at(0) + std::to_string(i), "V")) < 0)
            return 3;
        // Adds the category halfway, between the suites, so that changes to both files mix with
        // those of another process. With a count of 20 this is after the eleventh suite, with 1
        // after the only one.
        if (i == count / 2 && qzms_addCategory(args.at(0).c_str()) < 0)
            return 4;
    }
    return qzms_uninit() == 0 ? 0 : 5;
}

// Renames category args[0] to args[1] in a store of its own start.
MIVREL_TEST_CHILD(category_renamer)
{
    InitGfsPhysicalRoots();
    if (qzms_init(0) != 0)
        return 2;
    if (qzms_renameCategory(std::stoi(args.at(0)), args.at(1).c_str()) != 0)
        return 3;
    return qzms_uninit() == 0 ? 0 : 4;
}

TEST(SuiteCategories, AKilledOrFailedWriteOfTheTableLeavesAWholeOne)
{
    using platform::testsupport::ScopedEnvironment;
    Store store;
    ASSERT_EQ(qzms_init(0), 0);
    const int32_t tools = qzms_addCategory("tools");
    ASSERT_GE(tools, 0);
    // Unfiled and preinstalled are entries 0 and 1, so the category added here is entry 2.
    auto name = [&]() {
        QzmsCategory entries[3] {};
        EXPECT_EQ(qzms_getCategoryCount(), 3);
        EXPECT_EQ(qzms_getCategoryList(entries, 3), 0);
        return std::string(entries[2].name);
    };
    platform::win::SetFaultForTests(platform::win::FaultPoint::WriteFile, 1, ERROR_DISK_FULL);
    EXPECT_EQ(qzms_renameCategory(tools, "games"), -1);
    platform::win::ClearFaultsForTests();
    // The failed write must not leave the new name in the running store either.
    EXPECT_EQ(name(), "tools");
    int kills = 0;
    for (const char* point : { "CreateFile", "WriteFile", "MoveFile" }) {
        // Stops the child at its first call of the given kind, then at its second, and so on,
        // until it makes fewer calls than n and finishes with exit code 0. This covers each moment
        // at which the rename could be cut off.
        for (int n = 1; n < 40; ++n) {
            SCOPED_TRACE(std::string(point) + ":" + std::to_string(n));
            int exitCode = -1;
            {
                // The variable is set only while the child is started and awaited.
                ScopedEnvironment faults(
                    "MIVREL_FAULTS", std::string(point) + ":" + std::to_string(n) + ":exit");
                ChildProcess child("category_renamer", { std::to_string(tools), "games" });
                exitCode = child.Wait();
            }
            // Every later start takes the store, with the old table or the new one.
            ASSERT_EQ(qzms_uninit(), 0);
            ASSERT_EQ(qzms_init(0), 0);
            const std::string now = name();
            EXPECT_TRUE(now == "tools" || now == "games") << now;
            // Puts the old name back, so that the next round again tells the old table from the
            // new one.
            ASSERT_EQ(qzms_renameCategory(tools, "tools"), 0);
            if (exitCode == 0)
                break;
            // 137 marks a child ended by the fault. Any other code, such as 3 for a rename that
            // failed, is an error here.
            ASSERT_EQ(exitCode, 137);
            ++kills;
        }
    }
    // Guards the test itself: without this, faults that never took effect would let every round
    // pass.
    EXPECT_GE(kills, 5);
    qzms_uninit();
}

TEST(SuiteStore, TwoProcessesChangingTheStoreAtOnceLoseNothing)
{
    Store store;
    ASSERT_EQ(qzms_init(0), 0);
    SuiteRecord seen[64] {};
    ASSERT_EQ(qzms_getSuiteList(-1, seen, 0, 64), 0); // this process holds a cached page
    constexpr int kEach = 20;
    {
        ChildProcess a("suite_adder", { "A", std::to_string(kEach) });
        ChildProcess b("suite_adder", { "B", std::to_string(kEach) });
        EXPECT_EQ(a.Wait(), 0);
        EXPECT_EQ(b.Wait(), 0);
    }
    // What they added is seen here at the next call, and survives this process's own end.
    EXPECT_EQ(qzms_getSuiteCount(-1), kPreinstalled + 2 * kEach);
    EXPECT_GE(qzms_findSuite("B19", "V"), 0);
    // The two preset categories and one from each child.
    EXPECT_EQ(qzms_getCategoryCount(), 4);
    EXPECT_EQ(qzms_uninit(), 0);

    const auto lines = Oracle("index", store.Host("suites.idx"));
    std::set<std::string> names;
    for (size_t i = 1; i < lines.size(); ++i)
        names.insert(lines[i].substr(lines[i].find('|') + 1,
            lines[i].find('|', lines[i].find('|') + 1) - lines[i].find('|') - 1));
    EXPECT_EQ(names.size(), static_cast<size_t>(kPreinstalled + 2 * kEach));
    // 2 + 2 * 20 = 42 suites need three pages of fifteen slots. Only the first 17 characters are
    // compared, which leaves out the fields after the count.
    EXPECT_EQ(lines[0].substr(0, 17), "pages=3 inuse=42 ");
    const auto categories = Oracle("categories", store.Host("category.dat"));
    EXPECT_EQ(categories.size(), 5u);
}

TEST(SuiteStore, TwoThreadsOfOneProcessAddingAtOnceLoseNothing)
{
    Store store;
    ASSERT_EQ(qzms_init(0), 0);
    constexpr int kEach = 20;
    // Each Add takes its own lock, so the two threads can alternate from suite to suite.
    auto adder = [](const char* prefix) {
        for (int i = 0; i < kEach; ++i)
            EXPECT_GE(Add(Record(prefix + std::to_string(i), "V")), 0);
    };
    std::thread a(adder, "A");
    std::thread b(adder, "B");
    // Both threads must have ended before the suites are counted.
    a.join();
    b.join();
    EXPECT_EQ(qzms_getSuiteCount(-1), kPreinstalled + 2 * kEach);
    // The header line and 42 suites, so the file agrees with the count the store gives.
    EXPECT_EQ(Oracle("index", store.Host("suites.idx")).size(), 1u + kPreinstalled + 2 * kEach);
    qzms_uninit();
}
