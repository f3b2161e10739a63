// The record-store natives over the suite store's record-store files: a store written in one run
// of the VM and read back in a second with its sizes and version, up to the suite's quota; and
// the natives' own answers: the mode and origin checks, the length's three seeks, ranges outside
// the array, writes outside the commit bracket and files left open at the VM's stop.
#include "natives/mvNatives.h"
#include "natives/tests/JavaRun.h"
#include "platform/testsupport/Files.h"

#include "platform/vm/Bindings.h"
#include "platform/vm/Runtime.h"
#include "qzc/src/qm_file_fs.h"
#include "qzc/src/tests/RunningSuite.h"
#include "vmservices/mvConnection.h"
#include "vmservices/mvDescriptor.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace platform::vm;

// The descriptors the attributes come from in the VM runs: this JAD over the JAR's manifest.
const std::string kJad = "MIDlet-Name: Game\nMIDlet-Vendor: Maker\nMIDlet-Version: 1.0\n";

void SetRunningApplication()
{
    static const std::vector<uint8_t> jar
        = platform::testsupport::ReadFileBytes(MIVREL_RECORDS_JAR);
    static QMT_MIDP_Application app {};
    app.jarSize = static_cast<int32_t>(jar.size());
    app.jarAddr = jar.data();
    app.jadSize = static_cast<int32_t>(kJad.size());
    app.jadAddr = kJad.data();
    mvTck_setApplication(&app);
}

natives_test::JavaRunResult RunOnce(const char* mainClass)
{
    initialize_qm_fs();
    auto result = natives_test::RunJavaMain(MIVREL_RECORDS_JAR, mainClass, SetRunningApplication);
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
    static constexpr std::int32_t kThrew = INT32_MIN;
    static constexpr std::int32_t kBlocked = INT32_MIN + 1;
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
    EXPECT_GE(Transfer("nativeWrite", handle, 10, 0, 10), 0);
    EXPECT_EQ(Transfer("nativeWrite", handle, 10, 4, 6), 0) << "cached: all of it";

    // A range outside the array throws before the port sees it.
    for (const auto& [offset, count] : { std::pair { -1, 2 }, std::pair { 0, 11 },
             std::pair { 8, 3 }, std::pair { 2, -1 }, std::pair { 1, INT32_MAX } }) {
        SCOPED_TRACE(std::to_string(offset) + "," + std::to_string(count));
        EXPECT_EQ(Transfer("nativeRead", handle, 10, offset, count), kThrew);
        EXPECT_STREQ(m_thread->pendingClass, "java/lang/ArrayIndexOutOfBoundsException");
        ClearPendingException(m_thread);
        EXPECT_EQ(Transfer("nativeWrite", handle, 10, offset, count), kThrew);
        ClearPendingException(m_thread);
    }

    // The length leaves the position where it was.
    EXPECT_EQ(Seek(handle, 3, 0), 3);
    EXPECT_EQ(Seek(handle, 0, 3), -1) << "origin 3";
    PushInt(m_thread, handle);
    EXPECT_EQ(IntResult(Native(kFile, "nativeLength", "(I)I"), 1), 16);
    EXPECT_EQ(Seek(handle, 0, 1), 3);
    EXPECT_EQ(Transfer("nativeRead", handle, 10, 2, 8), 8);

    PushInt(m_thread, handle);
    EXPECT_EQ(IntResult(Native(kFile, "nativeClose", "(I)B"), 1), 0);
    EXPECT_EQ(IntResult(Native(kFile, "nativeGetCacheUnit", "()I"), 0), 1024);
}

TEST_F(RecordFileNatives, AFileLeftOpenIsClosedWhenTheVmStops)
{
    const std::int32_t handle = Open(FileName(2), 1);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(Open(FileName(2), 1), handle) << "the same name opened twice";
    mvRms_closeAllOpenFiles();
    EXPECT_EQ(QmFileClose(handle), -1) << "closed already";
    mvRms_closeAllOpenFiles(); // nothing left
}

} // namespace
