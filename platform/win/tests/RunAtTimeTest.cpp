/*
 * Exercises requests that start a program at a given time, made either through CeRunAppAtTime,
 * which takes local time, or through RunAppAtUtcTime, which takes UTC milliseconds. Each test
 * works in its own device root, and the scheduler tool has to be linked into it before a request
 * can succeed. Results are read back through PendingRunAtTimeRequests, or through a file that the
 * started program writes with its arguments.
 */
#include "platform/win/RunAtTime.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Time.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;
namespace fs = std::filesystem;

namespace {

constexpr char16_t kProgram[] = u"\\Program Files\\Mivrel\\Recorder.exe";

// Until this link exists requests are refused with ERROR_FILE_NOT_FOUND, so a test decides by its
// call order when the service is there.
void InstallScheduler(const TestDeviceRoot& root)
{
    fs::create_directories(root.FsPath("Windows"));
    fs::create_symlink(MIVREL_SCHEDULER_TOOL, root.FsPath("Windows/mivrel-scheduler.exe"));
}

// A program that writes its arguments to `out` when it starts.
void InstallRecorder(const TestDeviceRoot& root, const std::string& out)
{
    const std::string path = root.FsPath("Program Files/Mivrel/Recorder.exe");
    fs::create_directories(fs::path(path).parent_path());
    // The script writes under a .tmp name and renames it, because the test polls for `out` to
    // exist and would otherwise read it half written.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out << ".tmp'\nmv '" << out
                        << ".tmp' '" << out << "'\n";
    fs::permissions(path, fs::perms::owner_all);
}

// Gives the local time `offsetMs` from now; a negative offset gives a past time.
SYSTEMTIME LocalIn(std::int64_t offsetMs)
{
    FILETIME now {}, local {};
    GetSystemTimeAsFileTime(&now);
    // FILETIME counts units of 100 ns, 10000 to the millisecond, so an hour adds 36000000000. A
    // negative offset wraps as unsigned, and the addition wraps back to the earlier time.
    const std::uint64_t value
        = ((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime)
        + static_cast<std::uint64_t>(offsetMs * 10000);
    now.dwLowDateTime = static_cast<DWORD>(value);
    now.dwHighDateTime = static_cast<DWORD>(value >> 32);
    FileTimeToLocalFileTime(&now, &local);
    SYSTEMTIME t {};
    FileTimeToSystemTime(&local, &t);
    return t;
}

} // namespace

TEST(RunAtTime, OneRequestPerProgramReplacedOrCancelledAndOnlyWithTheService)
{
    TestDeviceRoot root;
    const SYSTEMTIME inAnHour = LocalIn(3600 * 1000);
    SetLastError(0);
    EXPECT_FALSE(CeRunAppAtTime(kProgram, &inAnHour));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(platform::win::PendingRunAtTimeRequests().empty());

    InstallScheduler(root);
    const std::int64_t now = platform::win::UnixTimeMs();
    ASSERT_TRUE(CeRunAppAtTime(kProgram, &inAnHour));
    // Replaces the request just made for kProgram, which is why two requests are pending below and
    // not three.
    ASSERT_TRUE(platform::win::RunAppAtUtcTime(kProgram, now + 7200 * 1000));
    ASSERT_TRUE(platform::win::RunAppAtUtcTime(u"\\Windows\\Other.exe", now + 1800 * 1000));
    auto pending = platform::win::PendingRunAtTimeRequests();
    ASSERT_EQ(pending.size(), 2u);
    // Requests come back in order of due time: Other.exe at 1800 s precedes kProgram at 7200 s
    // though it was asked for last.
    EXPECT_EQ(pending[0].program, u"\\Windows\\Other.exe");
    EXPECT_EQ(pending[1].program, kProgram);
    EXPECT_NEAR(
        static_cast<double>(pending[1].dueMs), static_cast<double>(now + 7200 * 1000), 5000);

    // The same program by another spelling, then cancelled.
    ASSERT_TRUE(CeRunAppAtTime(u"\\program files\\mivrel\\RECORDER.EXE", nullptr));
    ASSERT_TRUE(CeRunAppAtTime(u"\\Windows\\Other.exe", nullptr));
    EXPECT_TRUE(platform::win::PendingRunAtTimeRequests().empty());

    SYSTEMTIME bad = inAnHour;
    bad.wMonth = 13;
    SetLastError(0);
    EXPECT_FALSE(CeRunAppAtTime(kProgram, &bad));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(CeRunAppAtTime(u"", &inAnHour));
}

TEST(RunAtTime, TheSchedulerStartsTheProgramWithAppRunAtTimeAtItsTime)
{
    TestDeviceRoot root;
    InstallScheduler(root);
    const std::string early = root.Path() + "/early.args", late = root.Path() + "/late.args";
    InstallRecorder(root, early);
    // A time already past starts the program at once.
    const SYSTEMTIME past = LocalIn(-60 * 1000);
    ASSERT_TRUE(CeRunAppAtTime(kProgram, &past));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(early); }));
    std::ifstream args(early);
    std::string line;
    std::getline(args, line);
    EXPECT_EQ(line, "AppRunAtTime");
    EXPECT_TRUE(platform::win::PendingRunAtTimeRequests().empty());

    // A scheduler that waits for a later request sees an earlier one come and starts it then.
    InstallRecorder(root, late);
    const std::int64_t now = platform::win::UnixTimeMs();
    ASSERT_TRUE(platform::win::RunAppAtUtcTime(u"\\Windows\\Other.exe", now + 3600 * 1000));
    const std::int64_t due = now + 1500;
    ASSERT_TRUE(platform::win::RunAppAtUtcTime(kProgram, due));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(late); }));
    EXPECT_GE(platform::win::UnixTimeMs(), due);
    const auto pending = platform::win::PendingRunAtTimeRequests();
    // The started request is gone, while the one an hour ahead stays pending until it is cancelled
    // here.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].program, u"\\Windows\\Other.exe");
    EXPECT_TRUE(CeRunAppAtTime(u"\\Windows\\Other.exe", nullptr));
}
