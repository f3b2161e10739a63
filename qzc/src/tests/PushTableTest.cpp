/*
 * Checks the push connection table through its own calls and through a separate Python reader of
 * the file, so that a mistake shared by writing and listing still shows. The tests each start from
 * a new Table, whose file does not exist until the first addition. They cover the byte layout,
 * refused and failed writes, removal, damaged files and two processes adding at once. The last
 * test joins the table to the live registry and its alarms, and shows that removing a suite clears
 * both.
 */
#include "qzc/src/qzms_push.h"

#include "QzfsTestHelpers.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/FaultSwitch.h"
#include "qzc/src/PushRegistry.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_list.h"
#include "wbx/src/QmPushRegistry_Sms.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace qzfstest;
using platform::testsupport::ChildProcess;
using platform::testsupport::RunCommand;

namespace {

// The independent reader of "push_conn.dat": its size, n, then each valid entry as
// "suite midlet scheme port filter".
constexpr const char* kReader = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
n, = struct.unpack_from('<I', data, 20)
print(len(data), n)
for i in range(n):
    suite, midlet, scheme, port, filt = struct.unpack_from('<ii64sI256s', data, 24 + i * 332)
    print(suite, midlet, scheme.split(b'\0')[0].decode(), port, filt.split(b'\0')[0].decode())
)";

// Gives the file's size and entry count as the first line, then one line for each entry counted.
// The header takes 24 bytes with the count at offset 20, and an entry takes 4 + 4 + 64 + 4 + 256 =
// 332 bytes, so two entries make 24 + 2 * 332 = 688.
std::vector<std::string> Oracle(const std::string& hostPath)
{
    return OracleLines({ "python3", "-c", kReader, hostPath });
}

struct Table {
    std::string Host() const { return fs.root.FsPath("Storage/X/java/push_conn.dat"); }
    FileSystem fs;
};

} // namespace

TEST(PushTable, AddsInTheFileLayoutAndRefusesARepeatedConnection)
{
    Table table;
    EXPECT_EQ(qzms_push_list(QZMS_PUSH_LIST_ALL, 0, 0, nullptr, nullptr), 0); // no file yet
    ASSERT_EQ(qzms_push_add(3, 1, "sms://:", 5000, "+49*"), 0);
    ASSERT_EQ(qzms_push_add(4, 0, "sms://:", 5001, "*"), 0);
    // Scheme and port alone identify a connection: another suite, MIDlet and filter do not make
    // this one new.
    EXPECT_EQ(qzms_push_add(7, 2, "sms://:", 5000, "*"), QZMS_PUSH_EXISTS);
    EXPECT_EQ(Oracle(table.Host()),
        (std::vector<std::string> { "688 2", "3 1 sms://: 5000 +49*", "4 0 sms://: 5001 *" }));

    QzmsPushEntry found[2] {};
    EXPECT_EQ(qzms_push_list(QZMS_PUSH_LIST_PORT, 5001, 0, "sms://:", found), 1);
    EXPECT_EQ(found[0].suiteId, 4);
    // The two numbers change their meaning with the kind: here they are suite and MIDlet, while
    // the port listing above takes the port first and also needs the scheme.
    EXPECT_EQ(qzms_push_list(QZMS_PUSH_LIST_MIDLET, 3, 1, nullptr, found), 1);
    EXPECT_STREQ(found[0].filter, "+49*");
    EXPECT_EQ(qzms_push_list(QZMS_PUSH_LIST_MIDLET, 3, 0, nullptr, found), 0);
    // Without an array the call just counts, so a caller can learn the size first.
    EXPECT_EQ(qzms_push_list(QZMS_PUSH_LIST_ALL, 0, 0, nullptr, nullptr), 2);
    // An unknown kind gives an error code, not a count of 0 that would look like an empty table.
    EXPECT_EQ(qzms_push_list(995, 0, 0, nullptr, nullptr), QZMS_PUSH_BAD_KIND);
    EXPECT_EQ(qzms_push_list(1000, 0, 0, nullptr, nullptr), QZMS_PUSH_BAD_KIND);
}

TEST(PushTable, FieldsThatDoNotFitAreRefusedAndNothingIsWritten)
{
    Table table;
    ASSERT_EQ(qzms_push_add(1, 0, "sms://:", 1, "*"), 0);
    // A text needs room for its closing NUL: 256 characters overfill the 256-byte filter field,
    // and 255, added below, are the most that fit. The scheme's 64-byte field likewise refuses 64.
    EXPECT_EQ(qzms_push_add(1, 0, "sms://:", 2, std::string(256, '1').c_str()), QZMS_PUSH_INVALID);
    EXPECT_EQ(qzms_push_add(1, 0, std::string(64, 's').c_str(), 3, "*"), QZMS_PUSH_INVALID);
    // The file's port field has 32 bits, but the limit is that of a port number, 65535.
    EXPECT_EQ(qzms_push_add(1, 0, "sms://:", 65536, "*"), QZMS_PUSH_INVALID);
    EXPECT_EQ(qzms_push_add(1, 0, "sms://:", 4, std::string(255, '1').c_str()), 0);
    EXPECT_EQ(Oracle(table.Host()).front(), "688 2");
}

TEST(PushTable, AFailedWriteLeavesATableThatStillReads)
{
    Table table;
    // The first addition's entry cannot be written: no half-made file stays.
    platform::win::SetFaultForTests(platform::win::FaultPoint::WriteFile, 2, ERROR_DISK_FULL);
    // For a new file the second write is the entry, so the header is already written when this
    // fails, and the file has to be removed again.
    EXPECT_EQ(qzms_push_add(1, 0, "sms://:", 100, "*"), QZMS_PUSH_INVALID);
    EXPECT_FALSE(std::filesystem::exists(table.Host()));
    ASSERT_EQ(qzms_push_add(1, 0, "sms://:", 100, "*"), 0);
    // A later count that cannot be written leaves the old count over a longer file.
    platform::win::SetFaultForTests(platform::win::FaultPoint::WriteFile, 2, ERROR_DISK_FULL);
    EXPECT_EQ(qzms_push_add(2, 0, "sms://:", 200, "*"), QZMS_PUSH_INVALID);
    platform::win::ClearFaultsForTests();
    // The entry is written before the count. A failure between the two leaves 688 bytes with a
    // count of 1, which still reads as the old table; the other order would count an entry that is
    // not there.
    EXPECT_EQ(Oracle(table.Host()), (std::vector<std::string> { "688 1", "1 0 sms://: 100 *" }));
    EXPECT_EQ(qzms_push_add(2, 0, "sms://:", 200, "*"), 0);
}

TEST(PushTable, RemovalsMoveTheLastEntryAndNeverShortenTheFile)
{
    Table table;
    ASSERT_EQ(qzms_push_add(5, 0, "sms://:", 100, "*"), 0);
    ASSERT_EQ(qzms_push_add(6, 0, "sms://:", 200, "*"), 0);
    ASSERT_EQ(qzms_push_add(5, 1, "sms://:", 300, "*"), 0);
    EXPECT_EQ(qzms_push_list(QZMS_PUSH_LIST_SUITE, 5, 0, nullptr, nullptr), 2);

    // Suite 5 owns the first and the last: the middle one is left, at position 0.
    ASSERT_EQ(qzms_push_removeSuite(5), 0);
    // The size stays at 24 + 3 * 332 = 1020 although one entry is left: the count, not the length,
    // says where the table ends.
    EXPECT_EQ(Oracle(table.Host()), (std::vector<std::string> { "1020 1", "6 0 sms://: 200 *" }));

    ASSERT_EQ(qzms_push_add(7, 0, "sms://:", 400, "*"), 0); // takes the leftover slot 1
    ASSERT_EQ(qzms_push_add(8, 0, "sms://:", 500, "*"), 0);
    // The slots hold ports 200, 400 and 500. Removing the first moves the last into its place,
    // giving 500, 400, so a removal does not keep the order.
    EXPECT_EQ(qzms_push_removeConnection("sms://:", 200), 0);
    EXPECT_EQ(qzms_push_removeConnection("sms://:", 200), QZMS_PUSH_NOT_FOUND);
    EXPECT_EQ(qzms_push_removeConnection("sms://:", 400), 0); // now the last: nothing moves
    EXPECT_EQ(Oracle(table.Host()), (std::vector<std::string> { "1020 1", "8 0 sms://: 500 *" }));
}

TEST(PushTable, AFileOfAnotherSizeOrCountIsRefusedByEveryOperation)
{
    Table table;
    ASSERT_EQ(qzms_push_add(1, 0, "sms://:", 100, "*"), 0);
    const std::string good = ReadHost(table.Host());
    std::string tooMany = good;
    tooMany[20] = 2; // n = 2 with room for one entry
    // A good file has 24 + 332 = 356 bytes. The cuts leave one byte of the entry, or a header that
    // ends just before the count; the third keeps its size but would need 688 bytes for its count
    // of 2.
    for (const std::string& bytes : { good.substr(0, 25), good.substr(0, 20), tooMany }) {
        SCOPED_TRACE(bytes.size());
        WriteHost(table.Host(), bytes);
        EXPECT_EQ(qzms_push_add(2, 0, "sms://:", 200, "*"), QZMS_PUSH_INVALID);
        EXPECT_EQ(qzms_push_removeConnection("sms://:", 100), QZMS_PUSH_INVALID);
        EXPECT_EQ(qzms_push_removeSuite(1), QZMS_PUSH_INVALID);
        EXPECT_EQ(qzms_push_list(QZMS_PUSH_LIST_ALL, 0, 0, nullptr, nullptr), QZMS_PUSH_INVALID);
        EXPECT_EQ(ReadHost(table.Host()), bytes); // left as it was
    }
}

// Another process of the handset adding connections of its own.
MIVREL_TEST_CHILD(push_adder)
{
    // The child is a process of its own and shares no memory with the test, so it has to set up
    // its roots and file system itself.
    InitGfsPhysicalRoots();
    qzfs_init();
    // Suite 1 uses ports 100 to 119 and suite 2 ports 200 to 219. They cannot clash, so a failed
    // addition means trouble with the shared file and shows as exit code 1.
    const int suite = std::stoi(args.at(0));
    for (int i = 0; i < 20; ++i)
        if (qzms_push_add(suite, 0, "sms://:", static_cast<uint32_t>(suite * 100 + i), "*") != 0)
            return 1;
    return 0;
}

TEST(PushTable, TwoProcessesAddingAtOnceLoseNoEntry)
{
    Table table;
    {
        // Both children are started before either is waited for, so that their additions can
        // overlap.
        ChildProcess a("push_adder", { "1" });
        ChildProcess b("push_adder", { "2" });
        EXPECT_EQ(a.Wait(), 0);
        EXPECT_EQ(b.Wait(), 0);
    }
    EXPECT_EQ(qzms_push_list(QZMS_PUSH_LIST_SUITE, 1, 0, nullptr, nullptr), 20);
    EXPECT_EQ(qzms_push_list(QZMS_PUSH_LIST_SUITE, 2, 0, nullptr, nullptr), 20);
    const auto lines = Oracle(table.Host());
    // One line for size and count, then 40 entries.
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_EQ(lines.front(), std::to_string(24 + 40 * 332) + " 40");
}

TEST(PushTable, RemovingASuiteWithdrawsItsRegistrationsAndAlarmsFirst)
{
    Table table;
    const std::string seedPath = table.fs.root.Path() + "/seed.idx";
    const std::string script
        = std::string(std::getenv("MIVREL_SOURCE_DIR")) + "/qzc/src/tests/suite_files.py";
    ASSERT_EQ(RunCommand({ "python3", script, "seed", seedPath, "2" }).exitCode, 0);
    ASSERT_EQ(table.fs.LoadOverlay({ { "midlet/_suites.idx", ReadHost(seedPath) },
                  { "midlet/0.mss", "0" }, { "midlet/1.mss", "1" } }),
        0);
    ASSERT_EQ(qzms_init(0), 0);
    // Each connection is entered twice, in the live registry here and in the table file below, so
    // the removal can be checked on both sides.
    ASSERT_EQ(kjava_push_startConn(1, 0, "sms://:", 6000, "*", "p.A", "Pre1", "Maker"), 1);
    ASSERT_EQ(kjava_push_startConn(0, 0, "sms://:", 6001, "*", "p.B", "Pre0", "Maker"), 1);
    int64_t previous = 0;
    ASSERT_EQ(PushRegistry::SetAlarm(u"Pre1", u"Maker", u"p.A", 1, previous), S_OK);
    ASSERT_EQ(qzms_push_add(1, 0, "sms://:", 6000, "*"), 0);
    ASSERT_EQ(qzms_push_add(0, 0, "sms://:", 6001, "*"), 0);

    // While suite 1 runs, suite 0's registration is not its to drop or read.
    qzms_midlet_postLaunch(1, 0, 0, nullptr);
    ASSERT_EQ(qzms_getRunningSuiteId(), 1);
    EXPECT_EQ(QmPushUnregisterConnection(u"sms://:6001", 11), QM_PUSH_NOT_REGISTERED);
    EXPECT_EQ(QmPushQueryConnectionInfo(u"sms://:6001", 11, nullptr), QM_PUSH_NOT_REGISTERED);
    EXPECT_EQ(kjava_push_isAvailable("sms://:", 6001), 0);
    // Its own reaches the natives' callback (which, without natives, refuses).
    EXPECT_EQ(QmPushQueryConnectionInfo(u"sms://:6000", 11, nullptr), QM_PUSH_REFUSED);

    ASSERT_EQ(qzms_push_removeSuite(1), 0);
    // The answer 1 means that the port is free again, and 0 for 6001 that the other suite still
    // holds its own.
    EXPECT_EQ(kjava_push_isAvailable("sms://:", 6000), 1);
    EXPECT_EQ(kjava_push_isAvailable("sms://:", 6001), 0);
    std::vector<PushAlarmEntry> alarms;
    PushRegistry::EnumerateAlarms(alarms);
    EXPECT_TRUE(alarms.empty());
    EXPECT_EQ(Oracle(table.Host()), (std::vector<std::string> { "688 1", "0 0 sms://: 6001 *" }));

    // Without a file the registry is still withdrawn.
    std::filesystem::remove(table.Host());
    EXPECT_EQ(qzms_push_removeSuite(0), 0);
    EXPECT_EQ(kjava_push_isAvailable("sms://:", 6001), 1);
    EXPECT_EQ(qzms_uninit(), 0);
}
