// The record-store files: the quota, names and commit entries, the commit bracket, the write-back
// cache and its growth, and the bytes that reach the disk, read back as plain host files.
#include "qzc/src/qm_file_fs.h"

#include "platform/win/FaultSwitch.h"
#include "qzc/src/tests/RunningSuite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace qzfstest;

namespace {

// The calls below pass the lengths 5 and 4 by hand, so a change to either name must change them
// too. A shorter length, such as 3 for "Gam", is how the tests ask for a name that merely begins
// alike.
const std::u16string kVendor = u"Maker";
const std::u16string kSuite = u"Game";

class RecordStore : public ::testing::Test {
protected:
    // The suite's descriptor and, when given, the volume's free bytes, before the run's set-up.
    void Start(const std::string& jad = "", int64_t freeBytes = 1 << 30)
    {
        // The order matters: descriptor and disk.conf have to be in place before
        // initialize_qm_fs(), which works out the run's quota from them.
        m_suite = std::make_unique<RunningSuite>(jad);
        SetFree(freeBytes);
        initialize_qm_fs();
    }
    // Some tests have already ended the run, or dropped the suite, when this is called, so
    // finalize_qm_fs() has to bear a second call.
    void TearDown() override
    {
        finalize_qm_fs();
        m_suite.reset();
    }
    void SetFree(int64_t freeBytes)
    {
        WriteHost(m_suite->fs.root.Path() + "/disk.conf",
            "free_bytes=" + std::to_string(freeBytes) + "\n");
    }
    // Asking with a buffer does more than spell the name: it also makes the suite's commit entry,
    // without which Begin() fails. Open() goes through here, so opening a file is enough
    // preparation for a bracket.
    std::u16string Name(int32_t type)
    {
        char16_t name[64] = {};
        EXPECT_EQ(QmFileGetNameBySuite(kVendor.data(), 5, kSuite.data(), 4, type, name), 0);
        return name;
    }
    QmFileHandle Open(int32_t type, int32_t mode)
    {
        const std::u16string name = Name(type);
        return QmFileOpen(name.data(), static_cast<int32_t>(name.size()), mode);
    }
    void Begin() { ASSERT_EQ(QmFileBeginCommit(kVendor.data(), 5, kSuite.data(), 4), 0); }
    void End() { ASSERT_EQ(QmFileEndCommit(kVendor.data(), 5, kSuite.data(), 4), 0); }
    // Reads the host file directly, past the cache, so it shows what has been written back and not
    // what a handle would read.
    std::string Disk(const std::string& name) { return ReadHost(m_suite->Host(name)); }

    std::unique_ptr<RunningSuite> m_suite;
};

// Steps of 7 pass through all 26 letters before repeating, so lost, shifted or zero-filled bytes
// show up in a comparison. Seed 1 starts "bip"; another seed starts elsewhere, which tells two
// blocks apart.
std::string Pattern(size_t n, int seed)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + static_cast<size_t>(seed)) % 26);
    return bytes;
}

} // namespace

TEST_F(RecordStore, QuotaComesFromDataSizeAndTheVolume)
{
    struct Case {
        const char* jad;
        int64_t freeBytes;
        int32_t stored; // bytes already in 0.rs1
        int32_t quota;
    };
    // The default is 0x200000 bytes; a larger MIDlet-Data-Size raises it, a smaller one does not
    // lower it. Bytes already stored are taken off. The volume sets a limit too, after 204800
    // bytes are held back: 274800 free leaves 70000, and 1000 free leaves 0, not a negative
    // number.
    for (const Case& c : {
             Case { "", 1 << 30, 0, 0x200000 },
             Case { "", 1 << 30, 1000, 0x200000 - 1000 },
             Case { "MIDlet-Data-Size: 3000000\n", 1 << 30, 500, 3000000 - 500 },
             Case { "MIDlet-Data-Size: 1000\n", 1 << 30, 0, 0x200000 },
             Case { "", 204800 + 70000, 0, 70000 },
             Case { "", 1000, 0, 0 },
         }) {
        SCOPED_TRACE(std::string(c.jad) + " free " + std::to_string(c.freeBytes));
        // Start() is not used, because the stored file has to be written between making the suite
        // and setting up the run.
        m_suite = std::make_unique<RunningSuite>(c.jad);
        SetFree(c.freeBytes);
        if (c.stored)
            WriteHost(m_suite->Host("0.rs1"), std::string(static_cast<size_t>(c.stored), 'x'));
        initialize_qm_fs();
        EXPECT_EQ(QmFileGetFreeSpace(), c.quota);
        finalize_qm_fs();
        m_suite.reset();
    }
}

TEST_F(RecordStore, NamesFollowTheSuiteAndItsType)
{
    Start();
    EXPECT_EQ(QmFileGetNameBySuite(kVendor.data(), 5, kSuite.data(), 4, 0, nullptr), 16);
    EXPECT_EQ(Name(0), u"gfs://java/0.rs1");
    EXPECT_EQ(Name(2), u"gfs://java/0.rs3");
    char16_t name[64];
    // Types run from 0 to 2 and the extension's digit is one higher, so type 3 has no name.
    EXPECT_EQ(QmFileGetNameBySuite(kVendor.data(), 5, kSuite.data(), 4, 3, name), -1);
    // A longer name and a mere beginning of the right one are both unknown suites.
    EXPECT_EQ(QmFileGetNameBySuite(kVendor.data(), 5, u"Games", 5, 0, name), -1);
    EXPECT_EQ(QmFileGetNameBySuite(kVendor.data(), 5, kSuite.data(), 3, 0, name), -1);
}

TEST_F(RecordStore, CommitEntriesAreMadeByNamingWithABufferAndMatchWholeNames)
{
    Start();
    EXPECT_EQ(QmFileGetNameBySuite(kVendor.data(), 5, kSuite.data(), 4, 0, nullptr), 16);
    EXPECT_EQ(QmFileBeginCommit(kVendor.data(), 5, kSuite.data(), 4), -1)
        << "counting the length makes no entry";
    Name(0);
    EXPECT_EQ(QmFileBeginCommit(kVendor.data(), 5, kSuite.data(), 3), -1) << "\"Gam\"";
    EXPECT_EQ(QmFileBeginCommit(kVendor.data(), 4, kSuite.data(), 4), -1) << "\"Make\"";
    EXPECT_EQ(QmFileBeginCommit(kVendor.data(), 5, kSuite.data(), 4), 0);
    // Every open names its file again; the pool does not fill with entries.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(Name(i % 3), i % 3 == 2 ? u"gfs://java/0.rs3" : Name(i % 3));
    // After 2000 namings a file can still be opened, which needs the name once more.
    EXPECT_GT(Open(1, QM_FILE_CREATE), 0);
}

TEST_F(RecordStore, OpenModesAndTheSameNameTwice)
{
    Start();
    // Neither reading nor read-write makes a missing file; that takes QM_FILE_CREATE.
    EXPECT_EQ(Open(0, QM_FILE_R), kQmFileNoHandle);
    EXPECT_EQ(Open(0, QM_FILE_RW), kQmFileNoHandle);
    EXPECT_EQ(Open(0, 3), kQmFileNoHandle);
    EXPECT_EQ(QmFileOpen(nullptr, 3, QM_FILE_R), kQmFileNoHandle);
    const QmFileHandle h = Open(0, QM_FILE_CREATE);
    ASSERT_GT(h, 0);
    EXPECT_TRUE(std::filesystem::exists(m_suite->Host("0.rs1")));
    // A second open gives the same handle and is not counted: the single close below ends it for
    // both.
    EXPECT_EQ(Open(0, QM_FILE_RW), h);
    EXPECT_EQ(QmFileClose(h), 0);
    EXPECT_EQ(QmFileClose(h), -1) << "a closed handle names nothing";
    EXPECT_EQ(QmFileRead(h, nullptr, 0), -1);
    const QmFileHandle again = Open(0, QM_FILE_RW);
    EXPECT_GT(again, 0);
    // The new handle has another value, so a stale copy of the old one cannot reach the reopened
    // file.
    EXPECT_NE(again, h);
}

TEST_F(RecordStore, WritesAndTruncatesOnlyInsideTheCommitBracket)
{
    Start();
    // Type 0 goes through the cache and type 2 straight to the file. A successful write tells them
    // apart: the cached one returns 0, the uncached one the number of bytes.
    for (int32_t type : { 0, 2 }) {
        SCOPED_TRACE(type);
        const QmFileHandle h = Open(type, QM_FILE_CREATE);
        ASSERT_GT(h, 0);
        EXPECT_EQ(QmFileWrite(h, "abc", 3), kQmFileNotCommitted);
        EXPECT_EQ(QmFileTruncate(h, 0), kQmFileNotCommitted);
        Begin();
        EXPECT_EQ(QmFileWrite(h, "abc", 3), type == 2 ? 3 : 0);
        End();
        EXPECT_EQ(QmFileWrite(h, "def", 3), kQmFileNotCommitted);
        // The end is still at 3, so the refused "def" left no trace in the length.
        EXPECT_EQ(QmFileSeek(h, 0, 2), 3);
        EXPECT_EQ(QmFileClose(h), 0);
    }
    EXPECT_EQ(Disk("0.rs1"), "abc");
    EXPECT_EQ(Disk("0.rs3"), "abc");
}

TEST_F(RecordStore, CachedReadsAreWholeAndSeeksStopAtTheEnd)
{
    Start();
    WriteHost(m_suite->Host("0.rs2"), "0123456789");
    const QmFileHandle h = Open(1, QM_FILE_RW);
    ASSERT_GT(h, 0);
    char buffer[8] = {};
    EXPECT_EQ(QmFileSeek(h, 8, 0), 8);
    // From position 8 of 10 two bytes are left. A request for 5 gets none of them, because a
    // cached read gives the whole amount or nothing.
    EXPECT_EQ(QmFileRead(h, buffer, 5), 0);
    EXPECT_EQ(QmFileSeek(h, 0, 1), 8) << "nothing read, nothing moved";
    EXPECT_EQ(QmFileRead(h, buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
    // A seek beyond the end stops at it: 10 + 5 gives 10. An unknown origin, as in the last check,
    // is an error.
    EXPECT_EQ(QmFileSeek(h, 5, 2), 10);
    EXPECT_EQ(QmFileSeek(h, -4, 2), 6);
    EXPECT_EQ(QmFileSeek(h, 0, 3), -1);
}

TEST_F(RecordStore, TheCacheGrowsInUnitsAndTheDiskHoldsTheDataAfterClose)
{
    Start();
    const int32_t quota = QmFileGetFreeSpace();
    const QmFileHandle h = Open(0, QM_FILE_CREATE);
    ASSERT_GT(h, 0);
    Begin();
    // The first block fits into the 1024 bytes the cache starts with; the second brings the total
    // to 1100 and forces it to grow.
    const std::string first = Pattern(1000, 1), second = Pattern(100, 2);
    ASSERT_EQ(QmFileWrite(h, first.data(), 1000), 0);
    EXPECT_EQ(Disk("0.rs1"), "") << "the 1024-byte cache holds it";
    ASSERT_EQ(QmFileWrite(h, second.data(), 100), 0);
    EXPECT_EQ(Disk("0.rs1"), "") << "growing to 2048 writes nothing: no zero-filled room on disk";
    // The quota is charged when the write is made, not when the bytes reach the disk.
    EXPECT_EQ(QmFileGetFreeSpace(), quota - 1100);
    ASSERT_EQ(QmFileFlush(h), 0);
    EXPECT_EQ(Disk("0.rs1"), first + second) << "a flush writes the content, and only it";
    ASSERT_EQ(QmFileClose(h), 0);
    EXPECT_EQ(Disk("0.rs1"), first + second);

    // Reopened: the cache is filled from the file.
    const QmFileHandle again = Open(0, QM_FILE_CREATE);
    char buffer[1100];
    // QM_FILE_CREATE on a file that exists keeps its content and starts at position 0.
    EXPECT_EQ(QmFileRead(again, buffer, 1100), 1100);
    EXPECT_EQ(std::string(buffer, 1100), first + second);
}

TEST_F(RecordStore, TheThousandthCachedWriteWritesBack)
{
    Start();
    const QmFileHandle h = Open(0, QM_FILE_CREATE);
    Begin();
    const std::string data = Pattern(1000, 3);
    // One byte at a time, 1000 in total, stays below the 1024-byte capacity, so the write-back at
    // the end comes from the number of writes and not from growth.
    for (int i = 0; i < 999; ++i)
        ASSERT_EQ(QmFileWrite(h, &data[static_cast<size_t>(i)], 1), 0);
    EXPECT_EQ(Disk("0.rs1"), "");
    ASSERT_EQ(QmFileWrite(h, &data[999], 1), 0);
    EXPECT_EQ(Disk("0.rs1"), data);
}

TEST_F(RecordStore, CachedTruncateAboveTheCapacityGrowsTheCache)
{
    Start();
    const QmFileHandle h = Open(0, QM_FILE_CREATE);
    Begin();
    ASSERT_EQ(QmFileWrite(h, "abc", 3), 0);
    // Lengthening to 3000 takes the cache past its first 1024 bytes. After the cut to 2, neither
    // the added room nor the "c" may reach the disk.
    ASSERT_EQ(QmFileTruncate(h, 3000), 0);
    EXPECT_EQ(QmFileSeek(h, 0, 2), 3000);
    ASSERT_EQ(QmFileTruncate(h, 2), 0);
    ASSERT_EQ(QmFileClose(h), 0);
    EXPECT_EQ(Disk("0.rs1"), "ab");
}

TEST_F(RecordStore, TheQuotaHoldsOnTheCachedAndTheUncachedPath)
{
    // The 204800 bytes held back leave a quota of 1500, small enough for a few writes to reach its
    // limit.
    Start("", 204800 + 1500);
    ASSERT_EQ(QmFileGetFreeSpace(), 1500);
    for (int32_t type : { 0, 2 }) {
        SCOPED_TRACE(type);
        const std::string bytes = Pattern(1000, type);
        const QmFileHandle h = Open(type, QM_FILE_CREATE);
        Begin();
        // Zero from the cached path and 1000 from the uncached one both mean success.
        ASSERT_GE(QmFileWrite(h, bytes.data(), 1000), 0);
        EXPECT_EQ(QmFileWrite(h, bytes.data(), 1000), -1) << "beyond the quota";
        EXPECT_EQ(QmFileGetFreeSpace(), 500);
        EXPECT_EQ(QmFileReserveSpace(h, 600), -1);
        // A reserve is taken from the quota at once, 500 - 400 = 100, and is kept for this
        // handle's later writes.
        EXPECT_EQ(QmFileReserveSpace(h, 400), 0);
        EXPECT_EQ(QmFileGetFreeSpace(), 100);
        // A write may use the reserve and the free quota together, 400 + 100 = 500, so 550 is too
        // much. The 300 that follow fit into the reserve alone: 100 of it remain and the free
        // quota stays at 100.
        EXPECT_EQ(QmFileWrite(h, bytes.data(), 550), -1) << "reserve and quota hold 500";
        EXPECT_GE(QmFileWrite(h, bytes.data(), 300), 0) << "taken from the reserve";
        EXPECT_EQ(QmFileGetFreeSpace(), 100);
        QmFileUnreserveSpace(h, 1000);
        EXPECT_EQ(QmFileGetFreeSpace(), 200) << "only the reserve left comes back";
        // The file has 1300 bytes and 200 are free, so a length of 1501 is one byte too many.
        // Growing to 1350 costs 50 and leaves 150.
        EXPECT_EQ(QmFileTruncate(h, 1301 + 200), -1) << "a truncate may not lengthen past it";
        ASSERT_EQ(QmFileTruncate(h, 1300 + 50), 0);
        EXPECT_EQ(QmFileGetFreeSpace(), 150);
        ASSERT_EQ(QmFileTruncate(h, 0), 0);
        ASSERT_EQ(QmFileClose(h), 0);
        EXPECT_EQ(Disk(type == 0 ? "0.rs1" : "0.rs3"), "");
        // For the uncached file the 1350 bytes cut off come back: 150 + 1350 = 1500.
        if (type == 0)
            EXPECT_EQ(QmFileGetFreeSpace(), 150) << "a cached truncate gives nothing back";
        else
            EXPECT_EQ(QmFileGetFreeSpace(), 1500) << "an uncached truncate gives its bytes back";
        // The second type needs the full 1500 again, so the run is ended and set up anew over an
        // empty file. The old bracket is gone with it, which is why the loop calls Begin() each
        // time round.
        finalize_qm_fs();
        WriteHost(m_suite->Host("0.rs1"), "");
        initialize_qm_fs();
    }
}

TEST_F(RecordStore, TheEndOfTheRunWritesBackWhatIsStillOpen)
{
    Start();
    const QmFileHandle h = Open(0, QM_FILE_CREATE);
    Begin();
    ASSERT_EQ(QmFileWrite(h, "kept", 4), 0);
    // The handle is still open and its bracket was not ended; the run's end has to write the
    // cached bytes back all the same.
    finalize_qm_fs();
    EXPECT_EQ(Disk("0.rs1"), "kept");
    EXPECT_EQ(QmFileClose(h), -1);
    EXPECT_EQ(QmFileBeginCommit(kVendor.data(), 5, kSuite.data(), 4), -1)
        << "the commit entries are gone";
}

TEST_F(RecordStore, OnlyTheRunningSuitesRecordStoreFilesOpen)
{
    Start();
    WriteHost(m_suite->Host("0.jar"), "PK");
    WriteHost(m_suite->Host("1.rs2"), "other");
    // In turn: the suite's own JAR, another suite's file, a detour in the path, another case and a
    // longer extension. Names are matched exactly, since a lenient comparison would let one file
    // go by several names.
    for (const std::u16string& name : { std::u16string(u"gfs://java/0.jar"),
             std::u16string(u"gfs://java/1.rs2"), std::u16string(u"gfs://java/./0.rs2"),
             std::u16string(u"gfs://java/0.RS2"), std::u16string(u"gfs://java/0.rs2x") }) {
        for (int32_t mode : { QM_FILE_R, QM_FILE_CREATE, QM_FILE_RW })
            EXPECT_EQ(
                QmFileOpen(name.data(), static_cast<int32_t>(name.size()), mode), kQmFileNoHandle);
    }
    // The create mode was tried on the JAR as well, and it must not have emptied it.
    EXPECT_EQ(Disk("0.jar"), "PK");
    // A control: the suite's own three names do open, so the refusals above come from the names
    // and not from the set-up.
    for (int32_t type : { 0, 1, 2 }) {
        const QmFileHandle h = Open(type, QM_FILE_CREATE);
        EXPECT_GT(h, 0) << type;
        EXPECT_EQ(QmFileClose(h), 0);
    }
}

TEST_F(RecordStore, AnotherSuitesLogOpensForReadingOnlyByItsVendorAndName)
{
    Start();
    // The running suite is number 0, so the added ones get 1 and 2. "Board" is given a log below
    // and "Blank" none, to tell a suite without a log from an unknown one.
    const int32_t other = m_suite->AddSuite("Board", "Other");
    const int32_t empty = m_suite->AddSuite("Blank", "Other");
    ASSERT_EQ(other, 1);
    ASSERT_EQ(empty, 2);
    WriteHost(m_suite->Host("1.rs2"), "owner's log");
    WriteHost(m_suite->Host("1.rs3"), "spare");
    const std::u16string vendor = u"Other", board = u"Board", blank = u"Blank", game = kSuite;
    // Takes vendor and name in that order, with lengths from the strings themselves.
    const auto shared = [&](const std::u16string& v, const std::u16string& n) {
        return QmFileOpenShared(
            v.data(), static_cast<int32_t>(v.size()), n.data(), static_cast<int32_t>(n.size()));
    };
    EXPECT_EQ(shared(kVendor, game), kQmFileNoHandle) << "the running suite opens by name";
    EXPECT_EQ(shared(vendor, blank), kQmFileNoHandle) << "no log";
    EXPECT_EQ(shared(vendor, game), kQmFileNoHandle) << "no such suite";
    EXPECT_EQ(shared(u"Oth", board), kQmFileNoHandle);

    const QmFileHandle h = shared(vendor, board);
    ASSERT_GT(h, 0);
    // As with an ordinary open, asking twice gives the same handle.
    EXPECT_EQ(shared(vendor, board), h) << "open already";
    char bytes[16] = {};
    EXPECT_EQ(QmFileRead(h, bytes, 11), 11);
    EXPECT_EQ(std::string(bytes, 11), "owner's log");
    // Even inside the owner's own bracket, nothing goes through the handle.
    char16_t name[64] = {};
    // Naming with a buffer makes the other suite's commit entry, so its bracket can be opened; the
    // running suite's is opened as well. The refusals below are therefore due to the shared
    // handle, not to a missing bracket.
    ASSERT_EQ(QmFileGetNameBySuite(vendor.data(), 5, board.data(), 5, 1, name), 0);
    ASSERT_EQ(QmFileBeginCommit(vendor.data(), 5, board.data(), 5), 0);
    Name(1);
    Begin();
    EXPECT_EQ(QmFileSeek(h, 0, 0), 0);
    EXPECT_EQ(QmFileWrite(h, "spy", 3), -1);
    EXPECT_EQ(QmFileTruncate(h, 0), -1);
    EXPECT_EQ(QmFileReserveSpace(h, 10), -1);
    // With nothing changed there is nothing to write, so a flush succeeds even on a handle that
    // may only read.
    EXPECT_EQ(QmFileFlush(h), 0);
    // Closed before the removal is tried, so that the refusal cannot be put down to an open file.
    EXPECT_EQ(QmFileClose(h), 0);
    EXPECT_EQ(QmFileRemove(name, static_cast<int32_t>(std::u16string(name).size())), -1);
    // Even with the exact name and no handle open, the ordinary open refuses another suite's file;
    // the shared open by vendor and name is the way to read its log.
    for (int32_t mode : { QM_FILE_R, QM_FILE_CREATE, QM_FILE_RW })
        EXPECT_EQ(QmFileOpen(name, static_cast<int32_t>(std::u16string(name).size()), mode),
            kQmFileNoHandle);
    EXPECT_EQ(Disk("1.rs2"), "owner's log");
    EXPECT_EQ(Disk("1.rs3"), "spare");
}

namespace {

// One entry of the record stores' log as the ROM's manager writes it.
std::string LogEntry(char op, const std::string& name, int32_t id, const std::string* data)
{
    // An entry is the operation byte, the name's length in two bytes, the name, the id, two zero
    // words, the data's length and the data. For "open" that is 23 bytes without data, and 24 with
    // "1".
    std::string out(1, op);
    // Appends the value with its most significant byte first: 4 in two bytes becomes 00 04.
    const auto be = [&out](uint32_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    };
    be(static_cast<uint32_t>(name.size()), 2);
    out += name;
    be(static_cast<uint32_t>(id), 4);
    be(0, 4);
    be(0, 4);
    // A missing value is marked by a length of 0xFFFFFFFF, which keeps it apart from an empty one
    // of length 0.
    be(data ? static_cast<uint32_t>(data->size()) : 0xFFFFFFFFu, 4);
    if (data)
        out += *data;
    return out;
}

} // namespace

TEST_F(RecordStore, AnotherSuiteAppendsOnlyRecordChangesOfAStoreItsOwnerMadeWritable)
{
    Start();
    ASSERT_EQ(m_suite->AddSuite("Board", "Other"), 1);
    // As long as the whole minimum allowance, so that it cannot fit beside what the log already
    // holds.
    const std::string one = "1", big(kQmFileMinimumAllowance, 'b');
    const auto put = [](const char* name, int32_t id, const std::string& data) {
        return LogEntry(2, name, id, &data);
    };
    // Three stores with record 1 in each, which differ in the mode that operation 6 puts in the id
    // field: 3 lets others write, 1 lets them only read, and 2 is writable but private. Operation
    // 1 makes a store, 2 puts a record, 3 deletes one and 4 drops the store.
    const std::string log = LogEntry(1, "open", 0, nullptr) + put("open", 1, one)
        + LogEntry(6, "open", 3, nullptr) + LogEntry(1, "seen", 0, nullptr) + put("seen", 1, one)
        + LogEntry(6, "seen", 1, nullptr) + LogEntry(1, "mine", 0, nullptr)
        + LogEntry(6, "mine", 2, nullptr) + put("mine", 1, one);
    WriteHost(m_suite->Host("1.rs2"), log);
    const std::u16string vendor = u"Other", board = u"Board";
    // The last argument is the log's length as the caller last read it. An append is accepted only
    // if the file still has that length, so an entry based on an outdated view is turned away.
    const auto append = [&](const std::u16string& v, const std::u16string& n,
                            const std::string& entry, size_t at) {
        return QmFileAppendShared(v.data(), static_cast<int32_t>(v.size()), n.data(),
            static_cast<int32_t>(n.size()), entry.data(), static_cast<int32_t>(entry.size()),
            static_cast<int32_t>(at));
    };
    // Opened before the appends, so that the reads at the end show whether an older handle sees
    // the new bytes.
    const QmFileHandle h = QmFileOpenShared(vendor.data(), 5, board.data(), 5);
    ASSERT_GT(h, 0);
    const struct {
        const char* what;
        std::string entry;
        int32_t result;
    } refused[] = {
        { "read-only", put("seen", 2, one), kQmFileSharedRefused },
        { "private and writable", put("mine", 2, one), kQmFileSharedRefused },
        { "the mode", LogEntry(6, "open", 0, nullptr), kQmFileSharedRefused },
        { "a new store", LogEntry(1, "new", 0, nullptr), kQmFileSharedRefused },
        { "the store dropped", LogEntry(4, "open", 0, nullptr), kQmFileSharedRefused },
        { "an id not next", put("open", 5, one), kQmFileSharedRefused },
        { "no such record", LogEntry(3, "open", 7, nullptr), kQmFileSharedRefused },
        { "no such store", put("absent", 1, one), kQmFileSharedRefused },
        { "bytes beyond the entry", put("open", 2, one) + "x", kQmFileSharedRefused },
        { "beyond the owner's allowance", put("open", 2, big), kQmFileSharedFull },
    };
    // The offset is right in each case, so the entry itself is what is refused. Lack of room has a
    // result of its own, which lets a caller tell "full" from "not allowed".
    for (const auto& c : refused)
        EXPECT_EQ(append(vendor, board, c.entry, log.size()), c.result) << c.what;
    EXPECT_EQ(append(vendor, board, put("open", 2, one), log.size() - 1), kQmFileSharedRefused)
        << "the log is not as the caller read it";
    EXPECT_EQ(append(kVendor, kSuite, put("open", 2, one), log.size()), kQmFileSharedRefused)
        << "the running suite";
    // A lone operation byte is an entry cut short. The offset below counts it, so the length
    // agrees and the tail alone is the reason for the refusal.
    WriteHost(m_suite->Host("1.rs2"), log + "\x02");
    EXPECT_EQ(append(vendor, board, put("open", 2, one), log.size() + 1), kQmFileSharedRefused)
        << "a damaged tail is the owner's to cut";
    WriteHost(m_suite->Host("1.rs2"), log);
    EXPECT_EQ(Disk("1.rs2"), log);

    const std::string added = put("open", 2, "two"), gone = LogEntry(3, "open", 1, nullptr);
    const int32_t room = QmFileGetSharedFreeSpace(vendor.data(), 5, board.data(), 5);
    EXPECT_GT(room, 0);
    EXPECT_EQ(QmFileGetSharedFreeSpace(kVendor.data(), 5, kSuite.data(), 4), 0) << "running";
    ASSERT_EQ(append(vendor, board, added, log.size()), kQmFileSharedAppended);
    // Each append lengthens the log, so the next one must name the new end.
    ASSERT_EQ(append(vendor, board, gone, log.size() + added.size()), kQmFileSharedAppended);
    EXPECT_EQ(append(vendor, board, put("open", 1, one), log.size() + added.size() + gone.size()),
        kQmFileSharedRefused)
        << "a deleted id is not given again";
    EXPECT_EQ(Disk("1.rs2"), log + added + gone);
    // The deletion uses up room too, since it is one more entry in the log: 26 bytes for the added
    // record and 23 for the deletion, 49 in all.
    EXPECT_EQ(QmFileGetSharedFreeSpace(vendor.data(), 5, board.data(), 5),
        room - static_cast<int32_t>(added.size() + gone.size()));
    // The shared handle reads what was appended.
    const auto total = static_cast<int32_t>(log.size() + added.size() + gone.size());
    // The end has moved for the handle opened before the appends, so its view of the file is
    // brought up to date.
    EXPECT_EQ(QmFileSeek(h, 0, 2), total);
    char bytes[64] = {};
    ASSERT_EQ(QmFileSeek(h, static_cast<int32_t>(log.size()), 0), static_cast<int32_t>(log.size()));
    ASSERT_EQ(QmFileRead(h, bytes, static_cast<int32_t>(added.size())),
        static_cast<int32_t>(added.size()));
    EXPECT_EQ(std::string(bytes, added.size()), added);
    EXPECT_EQ(QmFileClose(h), 0);
}

TEST_F(RecordStore, AFailedWriteBackIsReportedAndLeavesTheFileAsItWas)
{
    Start();
    QmFileHandle h = Open(1, QM_FILE_CREATE);
    Begin();
    ASSERT_EQ(QmFileWrite(h, "whole", 5), 0);
    ASSERT_EQ(QmFileClose(h), 0);
    for (const bool flush : { true, false }) {
        SCOPED_TRACE(flush ? "flush" : "close");
        h = Open(1, QM_FILE_CREATE);
        ASSERT_EQ(QmFileSeek(h, 0, 2), 5);
        // The 2005 bytes outgrow the first 1024 but stay in the cache, so the first file write is
        // the one that the flush or close below makes, and that is the one set to fail.
        ASSERT_EQ(QmFileWrite(h, std::string(2000, 'x').data(), 2000), 0);
        platform::win::SetFaultForTests(platform::win::FaultPoint::WriteFile, 1, 112);
        EXPECT_EQ(flush ? QmFileFlush(h) : QmFileClose(h), -1);
        platform::win::ClearFaultsForTests();
        EXPECT_EQ(Disk("0.rs2"), "whole");
        if (flush) {
            // A failed flush must leave the cached bytes marked as changed. The close then writes
            // 5 + 2000 bytes, and the short file is put back for the second round.
            EXPECT_EQ(QmFileClose(h), 0) << "the next write-back succeeds";
            EXPECT_EQ(Disk("0.rs2").size(), 2005u);
            WriteHost(m_suite->Host("0.rs2"), "whole");
        }
    }
}

TEST_F(RecordStore, RemoveAndRenameTakeOnlyClosedFilesOfTheSuiteInsideTheBracket)
{
    Start();
    // Naming the two files also makes the commit entry that Begin() needs further down.
    const std::u16string log = Name(1), spare = Name(2);
    const auto remove = [](const std::u16string& n) {
        return QmFileRemove(n.data(), static_cast<int32_t>(n.size()));
    };
    const auto rename = [](const std::u16string& from, const std::u16string& to) {
        return QmFileRename(from.data(), static_cast<int32_t>(from.size()), to.data(),
            static_cast<int32_t>(to.size()));
    };
    WriteHost(m_suite->Host("0.rs3"), "spare");
    WriteHost(m_suite->Host("0.jar"), "PK");
    EXPECT_EQ(rename(spare, log), -1) << "outside the bracket";
    Begin();
    const std::u16string jar = u"gfs://java/0.jar";
    // The bracket is open by now, so these three fail because of the JAR's name, whether it is the
    // file removed, the target or the source.
    EXPECT_EQ(remove(jar), -1);
    EXPECT_EQ(rename(spare, jar), -1);
    EXPECT_EQ(rename(jar, log), -1);
    // Even a handle opened for reading alone holds the file in place.
    const QmFileHandle h = Open(2, QM_FILE_R);
    EXPECT_EQ(rename(spare, log), -1) << "an open file";
    ASSERT_EQ(QmFileClose(h), 0);
    const int32_t quota = QmFileGetFreeSpace();
    ASSERT_EQ(rename(spare, log), 0);
    EXPECT_EQ(Disk("0.rs2"), "spare");
    WriteHost(m_suite->Host("0.rs3"), "again");
    EXPECT_EQ(rename(spare, log), -1) << "onto a file that exists";
    ASSERT_EQ(remove(log), 0);
    EXPECT_FALSE(std::filesystem::exists(m_suite->Host("0.rs2")));
    // Renaming leaves the quota as it is; the removal gives back the five bytes of "spare".
    EXPECT_EQ(QmFileGetFreeSpace(), quota + 5) << "the removed bytes go back to the quota";
    EXPECT_EQ(remove(log), 0) << "absent already";
    EXPECT_EQ(Disk("0.jar"), "PK");
}

TEST_F(RecordStore, AWriteBackWritesFromTheFirstChangedByteOnly)
{
    Start();
    QmFileHandle h = Open(1, QM_FILE_CREATE);
    Begin();
    ASSERT_EQ(QmFileWrite(h, "whole", 5), 0);
    ASSERT_EQ(QmFileFlush(h), 0);
    // Bytes the cache does not know of show what the next write-back leaves alone
    WriteHost(m_suite->Host("0.rs2"), "WHOLE");
    // The position is still 5 after the flush, so the two bytes go behind the word, and 5 is the
    // first changed byte.
    ASSERT_EQ(QmFileWrite(h, "+1", 2), 0);
    ASSERT_EQ(QmFileFlush(h), 0);
    EXPECT_EQ(Disk("0.rs2"), "WHOLE+1") << "only the appended bytes";
    // The cache now holds "whole+1" with byte 1 as the first change. Cut to 4, it writes "hol"
    // from there on, so the "W" on disk stays and the file reads "Whol".
    ASSERT_EQ(QmFileSeek(h, 1, 0), 1);
    ASSERT_EQ(QmFileWrite(h, "h", 1), 0);
    ASSERT_EQ(QmFileTruncate(h, 4), 0);
    ASSERT_EQ(QmFileClose(h), 0);
    EXPECT_EQ(Disk("0.rs2"), "Whol") << "from the changed byte, cut at the size";
}
