// The record-store natives over the suite store's record-store files: a store written in one run
// of the VM and read back in a second with its sizes and version, up to the suite's quota; and
// the natives' own answers: the mode and origin checks, the length's three seeks, ranges outside
// the array, writes outside the commit bracket and files left open at the VM's stop.
#include "natives/mvNatives.h"
#include "natives/tests/JavaRun.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/vm/testhooks/TestHooks.h"
#include "platform/win/FaultSwitch.h"

#include "platform/vm/Bindings.h"
#include "platform/vm/Runtime.h"
#include "qzc/src/qm_file_fs.h"
#include "qzc/src/tests/RunningSuite.h"
#include "vmservices/mvConnection.h"
#include "vmservices/mvDescriptor.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

namespace {

using namespace platform::vm;

// The descriptors the attributes come from in the VM runs: this JAD over the JAR's manifest.
const std::string kJad = "MIDlet-Name: Game\nMIDlet-Vendor: Maker\nMIDlet-Version: 1.0\n";
// A second suite's, for the stores one suite shares with another.
const std::string kOtherJad = "MIDlet-Name: Board\nMIDlet-Vendor: Other\nMIDlet-Version: 1.0\n";
// Read afresh by SetRunningApplication in each run, so a test changes the running suite's
// descriptor by pointing this elsewhere before RunOnce. The test that does so must set it back to
// kJad, or later tests run under the wrong suite name and vendor.
const std::string* g_jad = &kJad;

// Passed to RunJavaMain as its hook. The structure holds raw pointers into the JAR bytes and the
// JAD text, so both have to outlive this call: the JAR is a function static and the JAD is one of
// the namespace constants.
void SetRunningApplication()
{
    static const std::vector<uint8_t> jar
        = platform::testsupport::ReadFileBytes(MIVREL_RECORDS_JAR);
    // Static, so that the address handed to mvTck_setApplication stays valid after return. The
    // fields are filled again on each call because g_jad may have moved since the last run.
    static QMT_MIDP_Application app {};
    app.jarSize = static_cast<int32_t>(jar.size());
    app.jarAddr = jar.data();
    app.jadSize = static_cast<int32_t>(g_jad->size());
    app.jadAddr = g_jad->data();
    mvTck_setApplication(&app);
}

// One complete VM run with the file layer brought up before it and shut down after it. Two calls
// in a row therefore share what is on disk, which is what the read-back tests rely on. The default
// area is 16 MB; a test that needs a tight heap passes a smaller one.
natives_test::JavaRunResult RunOnce(const char* mainClass, std::int32_t areaBytes = 16 << 20)
{
    initialize_qm_fs();
    auto result = natives_test::RunJavaMain(
        MIVREL_RECORDS_JAR, mainClass, SetRunningApplication, areaBytes);
    finalize_qm_fs();
    return result;
}

TEST(RecordStoreRun, AStoreWrittenInOneRunIsReadBackInTheNextUpToTheQuota)
{
    qzfstest::RunningSuite suite;
    // 6000 bytes of quota: the volume's free space less its reserve.
    qzfstest::WriteHost(suite.fs.root.Path() + "/disk.conf",
        "free_bytes=" + std::to_string(kQmFileVolumeReserve + 6000) + "\n");
    const auto write = RunOnce("com.example.RecordsWrite");
    ASSERT_EQ(write.exitCode, 0) << write.vmOutput << write.out;
    // The sizes in these lines fit 32 bytes for an empty store plus 8 bytes and the data for each
    // record: two records of 6 and 5 bytes give 32 + 2 * 8 + 11 = 59. Ids 1 to 3 are used up,
    // deleted one included, so the last figure is 4.
    EXPECT_EQ(write.out,
        "new 0 0 32 1\n"
        "ids 1 2 3\n"
        // Two records of 6 and 5 bytes, five changes.
        "written 2 5 59 4\n"
        "range refused\n"
        "closed\n");
    EXPECT_NE(qzfstest::ReadHost(suite.Host("0.rs2")), "");

    const auto read = RunOnce("com.example.RecordsRead");
    ASSERT_EQ(read.exitCode, 0) << read.vmOutput << read.out;
    EXPECT_EQ(read.out,
        "missing not found\n"
        "stores 1 scores\n"
        "reopened 2 5 59 4\n"
        "record 1 ALPHA! 6\n"
        "record 2 gamma\n"
        "record 3 deleted\n"
        "full after 5 true true\n"
        "kept 7 9\n");
}

// The ids a writer's "ADDED n" lines acknowledge.
std::set<int> Acknowledged(const std::string& out)
{
    // Takes the number after the six characters of "ADDED ", so "ADDED 12" gives 12. The prefix is
    // matched only at the start of a line, and all other output is skipped.
    std::set<int> ids;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("ADDED ", 0) == 0)
            ids.insert(std::stoi(line.substr(6)));
    }
    return ids;
}

// The ids of the checker's "ids ..." line; -1 stands for a record with the wrong bytes.
std::set<int> Kept(const std::string& out)
{
    std::set<int> ids;
    // Cuts the text from "ids" up to the line's end and drops those three letters, so "ids 1 2 3"
    // becomes {1, 2, 3}. The line has to be there: without it the position is npos and substr
    // throws.
    const size_t at = out.find("ids");
    std::istringstream words(out.substr(at, out.find('\n', at) - at).substr(3));
    for (std::string word; words >> word;)
        ids.insert(word.find("WRONG") != std::string::npos ? -1 : std::atoi(word.c_str()));
    return ids;
}

// The checker over what a writer left: the store opens, holds every acknowledged record and
// only whole ones with ids in order from 1, and takes one more.
void ExpectStoreWhole(const std::set<int>& acknowledged)
{
    // The check runs as a program of its own and adds a record to the store, so the log is longer
    // afterwards than the caller left it. A failed ASSERT here returns only from this helper; the
    // calling test goes on.
    const auto check = RunOnce("com.example.RecordsCheck");
    ASSERT_EQ(check.exitCode, 0) << check.vmOutput << check.out;
    const std::set<int> kept = Kept(check.out);
    EXPECT_EQ(check.out.find("WRONG"), std::string::npos) << check.out;
    for (int id : acknowledged)
        EXPECT_TRUE(kept.count(id)) << "acknowledged record " << id << " lost: " << check.out;
    // The set holds distinct ids, so with none below 1 its size equals its largest id only when
    // there is no gap: {1, 2, 4} has size 3 but last 4 and fails. A -1 from a damaged record
    // upsets the count in the same way. An empty store gives 0, and the next id must then be 1.
    const int last = kept.empty() ? 0 : *kept.rbegin();
    EXPECT_EQ(static_cast<int>(kept.size()), last) << "ids 1.." << last << ": " << check.out;
    EXPECT_NE(check.out.find("added " + std::to_string(last + 1)), std::string::npos) << check.out;
}

// Round n ends the writer at its nth WriteFile and then checks what is on disk. The rounds go on
// until a writer gets through all its writes and exits with 0, so the test needs no fixed number
// of writes.
TEST(RecordStoreRun, AKillAtEachWriteLosesOnlyTheChangeInFlight)
{
    qzfstest::RunningSuite suite;
    const std::string out = suite.fs.root.Path() + "/writer.out";
    int kills = 0;
    for (int n = 1; n < 40; ++n) {
        SCOPED_TRACE("WriteFile:" + std::to_string(n));
        // The suite is shared by all rounds, and the checker of the round before has added its own
        // record. Both files go, so that each writer starts with no store.
        std::filesystem::remove(suite.Host("0.rs2"));
        std::filesystem::remove(suite.Host("0.rs3"));
        // The writer runs in a child process because the armed fault ends the whole process. Only
        // the child has the fault armed, so the checker below runs in the parent with its writes
        // intact.
        const int exitCode = platform::testsupport::RunForked(
            [n] {
                // A child that is killed never returns its JavaRunResult, so its lines must be
                // echoed as they are printed and are then read from the output file.
                platform::vm::testhooks::SetEcho(true);
                platform::win::ArmFaultsFromText("WriteFile:" + std::to_string(n) + ":exit");
                return RunOnce("com.example.RecordsKill").exitCode;
            },
            out);
        const std::string printed = qzfstest::ReadHost(out);
        if (exitCode == 0)
            break; // the run makes fewer writes
        // 137 is 128 + 9, the usual status for a process ended by SIGKILL. Any other non-zero
        // status means that the writer failed for a different reason than the armed fault.
        ASSERT_EQ(exitCode, 137) << printed;
        ++kills;
        // The change under way at the kill may or may not have reached the disk. The checker
        // therefore demands the acknowledged ids and allows a further one, provided that it is
        // whole and leaves no gap.
        ExpectStoreWhole(Acknowledged(printed));
    }
    // Without this floor the test would pass having proved nothing if the fault stopped firing:
    // the first round would exit with 0 and end the loop.
    EXPECT_GE(kills, 10);
}

// The counterpart of the kill test, in which the nth write returns an error and the program
// carries on. The fault needs no child process here, since nothing ends the VM.
TEST(RecordStoreRun, AFailedWriteIsReportedAndNothingAcknowledgedIsLost)
{
    qzfstest::RunningSuite suite;
    int failures = 0;
    for (int n = 1; n < 40; ++n) {
        SCOPED_TRACE("WriteFile:" + std::to_string(n) + ":ERROR_DISK_FULL");
        std::filesystem::remove(suite.Host("0.rs2"));
        // 112 is the Windows code ERROR_DISK_FULL, given to the nth WriteFile.
        platform::win::SetFaultForTests(platform::win::FaultPoint::WriteFile, n, 112);
        const auto write = RunOnce("com.example.RecordsKill");
        // Cleared before the first ASSERT and before the checker runs, so that an armed fault can
        // hit neither the checker's writes nor a later test.
        platform::win::ClearFaultsForTests();
        ASSERT_EQ(write.exitCode, 0) << write.vmOutput << write.out;
        const std::set<int> acknowledged = Acknowledged(write.out);
        const bool openFailed = write.out.find("FAILED open") != std::string::npos;
        const bool addFailed
            = write.out.find("FAILED add javax.microedition.rms.RecordStoreException")
            != std::string::npos;
        if (!openFailed && !addFailed) {
            EXPECT_EQ(acknowledged.size(), 10u) << write.out;
            break; // the fault came after the last write
        }
        ++failures;
        // The writer acknowledges ten records when all goes well. A failed add costs one of them,
        // leaving nine; a failure reported for the open alone costs none.
        EXPECT_EQ(acknowledged.size(), addFailed ? 9u : 10u)
            << "one change fails, the others go on: " << write.out;
        // This also checks the ids after a failed add: the records kept must still run from 1
        // without a gap.
        ExpectStoreWhole(acknowledged);
    }
    EXPECT_GE(failures, 5);
}

// One log entry as the record stores write it.
std::string Entry(std::uint8_t op, const std::string& name, std::int32_t id, std::int32_t length,
    const std::string& data = "")
{
    // Layout, with numbers high byte first: op (1 byte), name length (2), name, id (4), time (8),
    // data length (4), data. Entry(2, "kill", 1, 4, "rec1") takes 1 + 2 + 4 + 4 + 8 + 4 + 4 = 27
    // bytes. The length is a parameter of its own and isn't taken from data, so that a test can
    // write an entry whose length is false; -1 marks an entry without data.
    std::string bytes(1, static_cast<char>(op));
    bytes += static_cast<char>(name.size() >> 8);
    bytes += static_cast<char>(name.size());
    bytes += name;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>(id >> shift);
    bytes += std::string(8, '\0'); // the time
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>(length >> shift);
    return bytes + data;
}

TEST(RecordStoreRun, ALogWithADamagedTailOpensWithItsWholeEntriesAndIsCutThere)
{
    // A store entry of 23 bytes and two record entries of 27 each, 77 bytes in all. Each tail
    // below is put after this sound part, which must come through unchanged.
    const std::string log
        = Entry(1, "kill", 0, -1) + Entry(2, "kill", 1, 4, "rec1") + Entry(2, "kill", 2, 4, "rec2");
    // A sound entry for record 3. Cut short it serves as a torn tail, and its full size is the
    // measure of what the checker's own add appends.
    const std::string more = Entry(2, "kill", 3, 4, "more");
    // The cut at 12 bytes falls one byte into the time field, after 1 + 2 + 4 + 4 = 11 bytes. The
    // length 0x7FFFFFF0 has three bytes behind it and is close enough to the 32-bit limit that
    // adding a file position of 16 or more to it would overflow. The name of 33 characters is one
    // over the 32 that MIDP allows.
    const std::pair<const char*, std::string> tails[] = {
        { "the room a grown cache took, zero-filled", std::string(1024, '\0') },
        { "a torn entry", more.substr(0, 12) },
        { "an entry torn in its data", more.substr(0, more.size() - 1) },
        { "a name that is no UTF", Entry(2, std::string("\xFF\xFF\xFF\xFF"), 3, 0) },
        { "a length past the end", Entry(2, "kill", 3, 0x7FFFFFF0, "abc") },
        { "a record without data", Entry(2, "kill", 3, -1) },
        { "a store named by nothing", Entry(1, "", 0, -1) },
        { "a store name of 33 characters", Entry(1, std::string(33, 'n'), 0, -1) },
        { "an unknown store", Entry(2, "other", 1, 1, "x") },
        { "an unknown change", Entry(9, "kill", 1, -1) },
        { "a delete of no record", Entry(3, "kill", 7, -1) },
    };
    for (const auto& [what, tail] : tails) {
        SCOPED_TRACE(what);
        qzfstest::RunningSuite suite;
        qzfstest::WriteHost(suite.Host("0.rs2"), log + tail);
        ExpectStoreWhole({ 1, 2 });
        const std::string kept = qzfstest::ReadHost(suite.Host("0.rs2"));
        EXPECT_EQ(kept.substr(0, log.size()), log);
        // 77 + 27 = 104 bytes. A larger file would mean that some of the damage stayed in front of
        // the new record, a smaller one that a sound entry or the add was lost.
        EXPECT_EQ(kept.size(), log.size() + more.size()) << "the damage cut, the next add after";
    }
}

// A log whose records come in any order of ids (a compaction of an older manager wrote them as
// its table held them) opens with every record.
TEST(RecordStoreRun, ALogOfRecordsInAnyOrderOfIdsOpensWhole)
{
    constexpr int kRecords = 700;
    // Two orders that contain each id from 1 to 700 once: 700 down to 1, and 2, 4, ... 700
    // followed by 699, 697, ... 1. In the second, the odd ids must find their places between ids
    // already read.
    std::vector<int> falling, interleaved;
    for (int id = kRecords; id >= 1; --id)
        falling.push_back(id);
    for (int id = 2; id <= kRecords; id += 2)
        interleaved.push_back(id);
    for (int id = kRecords - 1; id >= 1; id -= 2)
        interleaved.push_back(id);
    for (const auto& [what, ids] : { std::pair { "falling", falling },
             std::pair { "even rising, then odd falling", interleaved } }) {
        SCOPED_TRACE(what);
        qzfstest::RunningSuite suite;
        std::string log = Entry(1, "kill", 0, -1);
        std::set<int> all;
        for (int id : ids) {
            // The data is "rec" and the id in decimal, so its length depends on the digits: id 7
            // gives 4 bytes and id 700 gives 6.
            log += Entry(
                2, "kill", id, 3 + int(std::to_string(id).size()), "rec" + std::to_string(id));
            all.insert(id);
        }
        qzfstest::WriteHost(suite.Host("0.rs2"), log);
        ExpectStoreWhole(all);
    }
}

// Thousands of records added, changed and deleted, whole ranges of ids among them, hold what a
// model says in the run that made them and in the next, which reads the log back.
TEST(RecordStoreRun, ManyChangesReadBackAsTheModelHasThem)
{
    qzfstest::RunningSuite suite;
    // The same class runs twice. The first run prints a line starting with "made", the second,
    // which finds the store already there, one starting with "read".
    const auto made = RunOnce("com.example.RecordsIndex");
    ASSERT_EQ(made.exitCode, 0) << made.vmOutput << made.out;
    ASSERT_EQ(made.out.rfind("made ", 0), 0u) << made.out;
    EXPECT_NE(made.out.find(" wrong 0\n"), std::string::npos) << made.out;
    const auto read = RunOnce("com.example.RecordsIndex");
    ASSERT_EQ(read.exitCode, 0) << read.vmOutput << read.out;
    // Dropping the five characters of "made " leaves the figures of the first run, and the second
    // must print exactly the same ones. The ASSERT on that prefix above ensures that substr has
    // those characters to skip.
    EXPECT_EQ(read.out, "read " + made.out.substr(5));
}

TEST(RecordStoreRun, ARecordSavedThousandsOfTimesKeepsTheLogSmall)
{
    qzfstest::RunningSuite suite;
    const auto save = RunOnce("com.example.RecordsSave");
    ASSERT_EQ(save.exitCode, 0) << save.vmOutput << save.out;
    EXPECT_EQ(save.out, "saved 3001 1 true\n");
    // The log is a sequence of entries, so without compaction it would grow with each save. The
    // bound on its size shows that superseded entries are dropped, and the missing 0.rs3 that no
    // compaction was left half done.
    EXPECT_LT(std::filesystem::file_size(suite.Host("0.rs2")), 64u * 1024);
    EXPECT_FALSE(std::filesystem::exists(suite.Host("0.rs3")));
}

TEST(RecordStoreRun, ACompactionCutShortLeavesTheStoresWhole)
{
    const std::string log = Entry(1, "kill", 0, -1) + Entry(2, "kill", 1, 4, "rec1");
    // The explicit count of 4 is needed: built from the literal alone, the string would end at its
    // first zero byte and be empty.
    const std::string compacted = Entry(1, "kill", 0, -1) + Entry(2, "kill", 1, 4, "rec1")
        + Entry(5, "kill", 2, 4, std::string("\0\0\0\1", 4));
    // The two states an interrupted compaction can leave. With the old log still there, the new
    // file is only a fragment of 20 bytes, less than its first entry of 23, and the log must be
    // used. With the log gone, the new file is complete and is the only copy, so it must be taken
    // over. In both cases record 1 survives and 0.rs3 is gone afterwards.
    for (const bool logGone : { false, true }) {
        SCOPED_TRACE(logGone ? "the log removed" : "the new file written");
        qzfstest::RunningSuite suite;
        if (!logGone)
            qzfstest::WriteHost(suite.Host("0.rs2"), log);
        qzfstest::WriteHost(suite.Host("0.rs3"), logGone ? compacted : compacted.substr(0, 20));
        ExpectStoreWhole({ 1 });
        EXPECT_FALSE(std::filesystem::exists(suite.Host("0.rs3")));
    }
}

TEST(RecordStoreRun, AStoreLargerThanTheJavaHeapIsWrittenAndReadBack)
{
    qzfstest::RunningSuite suite;
    // 1 MB of native memory and a Java heap of about 2 MB, the handset's default; the store's
    // 1.2 MB of records would not fit in it as arrays.
    constexpr std::int32_t kArea = 3 << 20;
    // 4000 records of 300 bytes make 1200000 bytes of data; with 8 bytes for each record and 32
    // for the store, the size is 1200000 + 32000 + 32 = 1232032. Both programs must print the same
    // line, the second from the files alone.
    const std::string expected = "records 4000 bytes 1200000 wrong 0 size 1232032\n";
    const auto write = RunOnce("com.example.RecordsBigWrite", kArea);
    ASSERT_EQ(write.exitCode, 0) << write.vmOutput << write.out;
    EXPECT_EQ(write.out, expected);
    const auto read = RunOnce("com.example.RecordsBig", kArea);
    ASSERT_EQ(read.exitCode, 0) << read.vmOutput << read.out;
    EXPECT_EQ(read.out, expected);
}

// Each log entry carries its store's name, so the stores of one suite share one log and the two
// threads append to the same file. All 400 records of each store must survive that.
TEST(RecordStoreRun, TwoThreadsWritingTwoStoresBothSucceed)
{
    qzfstest::RunningSuite suite;
    const auto race = RunOnce("com.example.RecordsRace");
    ASSERT_EQ(race.exitCode, 0) << race.vmOutput << race.out;
    EXPECT_EQ(race.out, "failed 0 0 kept 400 400\n");
}

TEST(RecordStoreRun, EnumerationsListenersAndModes)
{
    qzfstest::RunningSuite suite;
    const auto api = RunOnce("com.example.RecordsApi");
    ASSERT_EQ(api.exitCode, 0) << api.vmOutput << api.out;
    // The whole output is compared, so the order of the listener's events counts as well as their
    // number: four adds, a change and a delete.
    EXPECT_EQ(api.out,
        "all 3 pear,xenon,apple,\n"
        "sorted 2 apple,pear,\n"
        "last pear true\n"
        "updated banana,fig, stale 3\n"
        "rebuilt banana,xenon,fig,\n"
        "end\n"
        "destroyed\n"
        "heard added 1 added 2 added 3 added 4 changed 1 deleted 3\n"
        "mode refused\n"
        "same suite true 4\n"
        "other suite not found\n"
        "heard after removaltrue\n");
}

TEST(RecordStoreRun, AnotherSuiteChangesOnlyTheRecordsOfAStoreItsOwnerMadeWritable)
{
    qzfstest::RunningSuite suite;
    const auto owner = RunOnce("com.example.RecordsShare");
    ASSERT_EQ(owner.exitCode, 0) << owner.vmOutput << owner.out;
    ASSERT_EQ(owner.out, "shared 4\n");
    // Taken before the other suite runs, to show later that its changes were only appended and
    // that the owner's bytes were not rewritten.
    const std::string log = qzfstest::ReadHost(suite.Host("0.rs2"));

    // Two things make a suite the running one here: the launched record, and the descriptor its
    // attributes come from. They have to be switched together, or the natives and the Java code
    // would disagree about who is running.
    suite.Launch(suite.AddSuite("Board", "Other"));
    g_jad = &kOtherJad;
    const auto reader = RunOnce("com.example.RecordsShared");
    // Set back before the ASSERT below, which would otherwise leave the test early with the other
    // descriptor still in place.
    g_jad = &kJad;
    ASSERT_EQ(reader.exitCode, 0) << reader.vmOutput << reader.out;
    // The answers on the first line come in pairs, writable store first: the adds, the set and the
    // delete each give "changed refused", and setMode gives "refused refused", since even a
    // writable store's mode belongs to its owner.
    EXPECT_EQ(reader.out,
        // Two adds, a set, a delete and setMode, on the writable store and on the read-only one.
        "changes changed refused changed refused changed refused changed refused refused "
        "refused\n"
        "open 2 2 set added 4 true look 1 true 0\n"
        "mine refused\n"
        "later now\n"
        "absent not found\n"
        "open not found\n"
        "open not found\n"
        "no vendor\n"
        "own true own set 1\n");
    // The owner's own entries stay as they were; the changes follow them.
    const std::string changed = qzfstest::ReadHost(suite.Host("0.rs2"));
    EXPECT_GT(changed.size(), log.size());
    EXPECT_EQ(changed.substr(0, log.size()), log);
    EXPECT_NE(qzfstest::ReadHost(suite.Host("1.rs2")), "");

    // The owner runs again, with kJad already back in place, and must find in its own store the
    // changes that the other suite made.
    suite.Launch(suite.record.suiteId);
    const auto back = RunOnce("com.example.RecordsShare");
    ASSERT_EQ(back.exitCode, 0) << back.vmOutput << back.out;
    EXPECT_EQ(back.out, "back 2 set added 4 5 1 look\nadded 5\n");
}

TEST(RecordStoreRun, AMidletCannotMakeTheSuiteStoresOwnManager)
{
    qzfstest::RunningSuite suite;
    const auto spy = RunOnce("com.example.RecordsSpy");
    ASSERT_EQ(spy.exitCode, 0) << spy.vmOutput << spy.out;
    EXPECT_EQ(spy.out, "refused\n");
}

} // namespace

namespace {

// The suite is installed before the core starts, as the VM runner has it.
class RecordFileNatives : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_core.Started());
        m_thread = CurrentThread();
        SetStressCollection(true);
        initialize_qm_fs();
        mvNatives_registerBindings();
    }
    void TearDown() override
    {
        SetStressCollection(false);
        finalize_qm_fs();
    }
    vmNativeFunction Native(const char* className, const char* name, const char* descriptor)
    {
        const vmNativeFunction native = FindNativeBinding(className, name, descriptor);
        EXPECT_NE(native, nullptr) << name << descriptor;
        return native;
    }
    // Calls a static native over the words pushed already; its int result or the outcome.
    std::int32_t IntResult(vmNativeFunction native, std::int32_t words, char kind = 'I')
    {
        // The native takes its arguments from the VM stack. An int or reference result is left
        // there as one word, which is read and then popped to keep the stack balanced for the next
        // call; a void native leaves nothing to pop.
        const NativeOutcome outcome = InvokeNative(m_thread, native, words, false, kind);
        if (outcome != NativeOutcome::Returned)
            return outcome == NativeOutcome::Threw ? kThrew : kBlocked;
        if (kind == 'V')
            return 0;
        const auto result = static_cast<std::int32_t>(PeekWord(m_thread, 0));
        PopWords(m_thread, 1);
        return result;
    }
    std::int32_t Open(const std::u16string& name, std::int32_t mode)
    {
        PushRef(m_thread, testhooks::MakeString(name));
        PushInt(m_thread, mode);
        return IntResult(Native(kFile, "nativeOpen", "(Ljava/lang/String;B)I"), 2);
    }
    std::u16string FileName(std::int32_t type)
    {
        // Each string is pushed before the next one is made. Making a string can start a
        // collection, above all with stress collection on, and a reference held only in a C++
        // variable would not keep the first string alive.
        PushRef(m_thread, testhooks::MakeString(u"Maker"));
        PushRef(m_thread, testhooks::MakeString(u"Game"));
        PushInt(m_thread, type);
        const auto name = static_cast<JavaRef>(
            IntResult(Native(kManager, "nativeGetFileName",
                          "(Ljava/lang/String;Ljava/lang/String;B)Ljava/lang/String;"),
                3, 'L'));
        return name ? testhooks::StringText(name) : u"";
    }
    // (handle, byte[length], offset, count) to nativeRead or nativeWrite.
    std::int32_t Transfer(const char* name, std::int32_t handle, std::int32_t length,
        std::int32_t offset, std::int32_t count)
    {
        // Each call gets a new array, which is dropped afterwards, so callers test the returned
        // count or code and not the bytes. The array goes on the stack directly after it is made,
        // in its place as the second of the four argument words.
        PushInt(m_thread, handle);
        JavaRef array = 0;
        vmNewArray(kVmArrayByte, length, &array);
        PushRef(m_thread, array);
        PushInt(m_thread, offset);
        PushInt(m_thread, count);
        return IntResult(Native(kFile, name, "(I[BII)I"), 4);
    }
    std::int32_t Seek(std::int32_t handle, std::int32_t position, std::int32_t origin)
    {
        PushInt(m_thread, handle);
        PushInt(m_thread, position);
        PushInt(m_thread, origin);
        return IntResult(Native(kFile, "nativeSeek", "(IIB)I"), 3);
    }

    static constexpr const char* kFile = "com/mivrel/rms/RandomAccessFile";
    static constexpr const char* kManager = "com/mivrel/rms/IndexedRecordStoreManager";
    // Outcomes that are no answer of the native share the int result with real answers, so they
    // take the two lowest ints, well away from the small codes such as -1 and -2 that the tests
    // expect.
    static constexpr std::int32_t kThrew = INT32_MIN;
    static constexpr std::int32_t kBlocked = INT32_MIN + 1;
    // Declared before m_core on purpose: members are constructed in the order of declaration, so
    // the suite is in place when the core starts, and it is destroyed only after the core.
    qzfstest::RunningSuite m_suite;
    services_core::ServicesCore m_core;
    VmThread* m_thread = nullptr;
};

TEST_F(RecordFileNatives, ModesOriginsLengthRangesAndTheCommitBracket)
{
    const std::u16string name = FileName(0);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(Open(name, 3), -1) << "mode 3 opens nothing";
    EXPECT_EQ(Open(name, 0), -1) << "and so the file is still absent for reading";
    const std::int32_t handle = Open(name, 1);
    ASSERT_NE(handle, -1);

    // Outside the commit bracket nothing is written.
    EXPECT_EQ(Transfer("nativeWrite", handle, 10, 0, 10), -2);
    PushRef(m_thread, testhooks::MakeString(u"Maker"));
    PushRef(m_thread, testhooks::MakeString(u"Game"));
    IntResult(
        Native(kManager, "nativeBeginCommit", "(Ljava/lang/String;Ljava/lang/String;)V"), 2, 'V');
    // This write puts 10 bytes at the start and the next one adds 6 from offset 4 of its array.
    // The length of 16 checked further down thus also proves that the refused writes added
    // nothing.
    EXPECT_GE(Transfer("nativeWrite", handle, 10, 0, 10), 0);
    EXPECT_EQ(Transfer("nativeWrite", handle, 10, 4, 6), 0) << "cached: all of it";

    // A range outside the array throws before the port sees it.
    for (const auto& [offset, count] : { std::pair { -1, 2 }, std::pair { 0, 11 },
             std::pair { 8, 3 }, std::pair { 2, -1 }, std::pair { 1, INT32_MAX } }) {
        // For a 10-byte array these are a negative offset, a count one too large, a range ending
        // at 8 + 3 = 11, a negative count, and a sum that overflows 32 bits. The last would pass a
        // check that simply compared offset + count with the length.
        SCOPED_TRACE(std::to_string(offset) + "," + std::to_string(count));
        EXPECT_EQ(Transfer("nativeRead", handle, 10, offset, count), kThrew);
        EXPECT_STREQ(m_thread->pendingClass, "java/lang/ArrayIndexOutOfBoundsException");
        // The exception stays pending on the thread until it is cleared, and would otherwise be
        // carried into the next native call.
        ClearPendingException(m_thread);
        EXPECT_EQ(Transfer("nativeWrite", handle, 10, offset, count), kThrew);
        ClearPendingException(m_thread);
    }

    // The length leaves the position where it was.
    EXPECT_EQ(Seek(handle, 3, 0), 3);
    EXPECT_EQ(Seek(handle, 0, 3), -1) << "origin 3";
    PushInt(m_thread, handle);
    EXPECT_EQ(IntResult(Native(kFile, "nativeLength", "(I)I"), 1), 16);
    // A seek of 0 from the current position moves nothing and only returns it, so 3 shows that
    // measuring the length put the position back.
    EXPECT_EQ(Seek(handle, 0, 1), 3);
    // 13 of the 16 bytes lie beyond position 3, so all 8 can be read. The range 2 + 8 = 10 ends
    // exactly at the array's end, the largest that is accepted.
    EXPECT_EQ(Transfer("nativeRead", handle, 10, 2, 8), 8);

    PushInt(m_thread, handle);
    EXPECT_EQ(IntResult(Native(kFile, "nativeClose", "(I)B"), 1), 0);
    EXPECT_EQ(IntResult(Native(kFile, "nativeGetCacheUnit", "()I"), 0), 1024);
}

TEST_F(RecordFileNatives, OnlyTheRunningSuitesRecordStoreFilesOpen)
{
    // The suite's own JAR and JAD, the record file of suite 1, a path that reaches the right file
    // by way of "..", an extension outside the set, and a number that merely ends in the suite's
    // digit. Mode 1 is tried as well, since it would create a missing file.
    for (const std::u16string& name :
        { std::u16string(u"gfs://java/0.jar"), std::u16string(u"gfs://java/0.jad"),
            std::u16string(u"gfs://java/1.rs2"), std::u16string(u"gfs://java/../java/0.rs2"),
            std::u16string(u"gfs://java/0.rs4"), std::u16string(u"gfs://java/10.rs2") }) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        for (std::int32_t mode : { 0, 1, 2 })
            EXPECT_EQ(Open(name, mode), -1);
    }
    for (std::int32_t type : { 0, 1, 2 }) {
        const std::int32_t handle = Open(FileName(type), 1);
        EXPECT_NE(handle, -1) << type;
        PushInt(m_thread, handle);
        EXPECT_EQ(IntResult(Native(kFile, "nativeClose", "(I)B"), 1), 0);
    }
}

TEST_F(RecordFileNatives, AFileLeftOpenIsClosedWhenTheVmStops)
{
    const std::int32_t handle = Open(FileName(2), 1);
    ASSERT_NE(handle, -1);
    // One handle stands for both opens, so a single close has to be enough to release the file.
    EXPECT_EQ(Open(FileName(2), 1), handle) << "the same name opened twice";
    mvRms_closeAllOpenFiles();
    // The port is asked directly, past the natives, to show that the file itself was closed and
    // not merely dropped from the natives' own list.
    EXPECT_EQ(QmFileClose(handle), -1) << "closed already";
    mvRms_closeAllOpenFiles(); // nothing left
}

} // namespace
