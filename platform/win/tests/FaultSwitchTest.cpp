// Faults asked for by a test: each point fails at its Nth call with the chosen error, a read
// comes back short, and a child process armed through MIVREL_FAULTS meets a full disk at its
// third write while the writes around it go through, or only once it opens a named file.
#include "platform/win/FaultSwitch.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace platform::win;
using platform::testsupport::ChildProcess;
using platform::testsupport::ScopedEnvironment;
using platform::testsupport::TestDeviceRoot;

namespace {

HANDLE OpenForWriting(const char16_t* path)
{
    return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
}

class FaultSwitch : public ::testing::Test {
protected:
    TestDeviceRoot m_root;
};

TEST_F(FaultSwitch, EachPointFailsAtItsNthCallWithTheChosenErrorAndOnlyThen)
{
    HANDLE file = OpenForWriting(u"\\data.bin");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(
                  HKEY_CURRENT_USER, u"Software\\Faults", 0, nullptr, 0, 0, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const DWORD word = 1;
    const char bytes[4] = { 1, 2, 3, 4 };
    DWORD done = 0;
    char buffer[4];
    struct Case {
        const char* what;
        FaultPoint point;
        DWORD error;
        std::function<DWORD()> call; // 0 on success, else the error it failed with
    };
    bool moved = false;
    auto lastError = [](bool ok) { return ok ? DWORD(0) : GetLastError(); };
    const Case cases[] = {
        { "write", FaultPoint::WriteFile, ERROR_DISK_FULL,
            [&] { return lastError(WriteFile(file, bytes, 4, &done, nullptr)); } },
        { "read", FaultPoint::ReadFile, ERROR_READ_FAULT,
            [&] { return lastError(ReadFile(file, buffer, 4, &done, nullptr)); } },
        { "flush", FaultPoint::FlushFileBuffers, ERROR_WRITE_FAULT,
            [&] { return lastError(FlushFileBuffers(file)); } },
        { "open", FaultPoint::CreateFile, ERROR_ACCESS_DENIED,
            [&] {
                HANDLE h = CreateFileW(
                    u"\\other.bin", GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
                if (h == INVALID_HANDLE_VALUE)
                    return GetLastError();
                CloseHandle(h);
                return DWORD(0);
            } },
        { "move", FaultPoint::MoveFile, ERROR_WRITE_FAULT,
            [&] {
                // back and forth, one move a call
                const bool ok
                    = moved ? MoveFileW(u"\\b.txt", u"\\a.txt") : MoveFileW(u"\\a.txt", u"\\b.txt");
                moved = ok ? !moved : moved;
                return lastError(ok);
            } },
        { "registry value", FaultPoint::RegistryWrite, ERROR_DISK_FULL,
            [&] {
                return static_cast<DWORD>(RegSetValueExW(
                    key, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word), sizeof word));
            } },
    };
    CloseHandle(CreateFileW(u"\\a.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFaultForTests(c.point, 2, c.error);
        EXPECT_EQ(c.call(), 0u) << "the first call goes through";
        EXPECT_EQ(c.call(), c.error) << "the second fails";
        EXPECT_EQ(c.call(), 0u) << "and only that one";
    }
    RegCloseKey(key);
    CloseHandle(file);
}

TEST_F(FaultSwitch, AShortReadReturnsFewerBytesAndTheRestFollows)
{
    HANDLE file = OpenForWriting(u"\\short.bin");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done, nullptr));
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    SetShortReadForTests(1, 3);
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(file, buffer, 10, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "012");
    ASSERT_TRUE(ReadFile(file, buffer, 10, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "3456789");
    CloseHandle(file);
}

TEST_F(FaultSwitch, TheEnvironmentsTextIsCheckedBeforeAnythingIsArmed)
{
    for (const char* bad : { "WriteFile", "WriteFile:0:112", "WriteFile:1:", "Nothing:1:112",
             "WriteFile:1:ERROR_NO_SUCH", "WriteFile:1:short=3", "ReadFile:1:short=-1",
             "WriteFile:1:112;Bad" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ArmFaultsFromText(bad));
        EXPECT_EQ(TakeFault(FaultPoint::WriteFile), 0u) << "nothing armed";
    }
    EXPECT_TRUE(ArmFaultsFromText("WriteFile:1:112;ReadFile:2:ERROR_READ_FAULT"));
    EXPECT_EQ(TakeFault(FaultPoint::WriteFile), ERROR_DISK_FULL);
    EXPECT_EQ(TakeFault(FaultPoint::ReadFile), 0u);
    EXPECT_EQ(TakeFault(FaultPoint::ReadFile), ERROR_READ_FAULT);
}

// Five writes of one byte each; the exit code has bit i set when write i failed with a full
// disk, and 0x80 for any other outcome.
MIVREL_TEST_CHILD(FiveWrites)
{
    HANDLE file = OpenForWriting(u"\\five.bin");
    if (file == INVALID_HANDLE_VALUE)
        return 0x80;
    int failed = 0;
    for (int i = 0; i < 5; ++i) {
        DWORD done = 0;
        if (!WriteFile(file, "x", 1, &done, nullptr)) {
            if (GetLastError() != ERROR_DISK_FULL)
                return 0x80;
            failed |= 1 << i;
        }
    }
    CloseHandle(file);
    return failed;
}

TEST_F(FaultSwitch, AChildArmedThroughTheEnvironmentMeetsAFullDiskAtItsThirdWrite)
{
    ScopedEnvironment faults("MIVREL_FAULTS", "WriteFile:3:ERROR_DISK_FULL");
    ChildProcess child("FiveWrites");
    EXPECT_EQ(child.Wait(), 1 << 2);
    HANDLE file = CreateFileW(u"\\five.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(file, nullptr), 4u) << "the other four writes landed";
    CloseHandle(file);
}

// Two writes to one file, then a file whose path names "marker" and three writes to it; the exit
// code has bit i set when write i of all five failed with a full disk, 0x80 for anything else.
MIVREL_TEST_CHILD(WritesAroundAMarker)
{
    int failed = 0;
    int write = 0;
    for (const char16_t* path : { u"\\first.bin", u"\\marker.bin" }) {
        HANDLE file = OpenForWriting(path);
        if (file == INVALID_HANDLE_VALUE)
            return 0x80;
        const int writes = write == 0 ? 2 : 3;
        for (int i = 0; i < writes; ++i, ++write) {
            DWORD done = 0;
            if (!WriteFile(file, "x", 1, &done, nullptr)) {
                if (GetLastError() != ERROR_DISK_FULL)
                    return 0x80;
                failed |= 1 << write;
            }
        }
        CloseHandle(file);
    }
    return failed;
}

// With MIVREL_FAULTS_FROM the faults are counted from the first CreateFile of a path holding the
// text, and MIVREL_FAULTS_LOG lists every counted call from there on.
TEST_F(FaultSwitch, FaultsAndTheirLogStartAtTheFileTheyWaitFor)
{
    const std::string log = m_root.Path() + "/faults.log";
    ScopedEnvironment faults("MIVREL_FAULTS", "WriteFile:2:ERROR_DISK_FULL");
    ScopedEnvironment from("MIVREL_FAULTS_FROM", "marker");
    ScopedEnvironment logged("MIVREL_FAULTS_LOG", log.c_str());
    ChildProcess child("WritesAroundAMarker");
    EXPECT_EQ(child.Wait(), 1 << 3) << "the second write after the marker's open";
    std::ifstream in(log);
    std::stringstream calls;
    calls << in.rdbuf();
    EXPECT_EQ(calls.str(), "CreateFile\nWriteFile\nWriteFile\nWriteFile\n");
}

} // namespace
