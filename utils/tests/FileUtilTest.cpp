/*
 * Checks path existence and free disk space under a temporary device root. Disk figures are first
 * dictated through a disk.conf file, to reach the 32-bit limits, and then compared with what
 * Python's statvfs reports for the real volume.
 */
#include "utils/FileUtil.h"

#include "platform/win/Debug.h"
#include "utils/tests/UtilsTestHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <sstream>

namespace {

using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;
using namespace utilstest;

TEST(PathUtil, FilesAndDirectoriesExistAMissingPathIsTraced)
{
    TestDeviceRoot root;
    std::filesystem::create_directories(root.FsPath("dir"));
    std::ofstream(root.FsPath("dir/file.txt")) << "x";
    EXPECT_EQ(PathUtil::CheckFileExistence(u"\\dir"), 1);
    // A different letter case finds the same file, as on Windows.
    EXPECT_EQ(PathUtil::CheckFileExistence(u"\\DIR\\File.txt"), 1);
    platform::win::StartDebugCapture();
    EXPECT_EQ(PathUtil::CheckFileExistence(u"\\dir\\none.txt"), 0);
    EXPECT_EQ(platform::win::CapturedDebugOutput(),
        u"[ERROR][PathUtil::CheckFileExistence]GetFileAttributes(\\dir\\none.txt) "
        u"failed,dwErr=2\n");
    platform::win::StopDebugCapture();
}

TEST(GetFreeDiskSpace, LargeVolumesSaturateAtInt32Max)
{
    TestDeviceRoot root;
    const long long gib = 1LL << 30;
    struct Case {
        long long freeBytes, totalBytes;
        // Used is total minus free, and each result is capped separately. With 3 of 4 GiB free,
        // free saturates and used is exactly 1 GiB. Plain truncation to 32 bits would turn 101 GiB
        // into a believable 1 GiB.
        int expectedFree, expectedUsed;
    } cases[] = {
        { 100000, 500000, 100000, 400000 },
        { 3 * gib, 4 * gib, INT_MAX, static_cast<int>(gib) },
        { gib, 8 * gib, static_cast<int>(gib), INT_MAX },
        { 101 * gib, 200 * gib, INT_MAX, INT_MAX },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.totalBytes);
        // The temporary stream closes at the end of the statement, so the figures are on disk
        // before the call reads them.
        std::ofstream(root.Path() + "/disk.conf")
            << "free_bytes=" << c.freeBytes << "\ntotal_bytes=" << c.totalBytes << "\n";
        // Neither output can legitimately be -7, so a result left unwritten shows up.
        int freeBytes = -7;
        int usedBytes = -7;
        ASSERT_EQ(GetFreeDiskSpace(&freeBytes, &usedBytes), 1);
        EXPECT_EQ(freeBytes, c.expectedFree);
        EXPECT_EQ(usedBytes, c.expectedUsed);
    }
}

TEST(GetFreeDiskSpace, RealVolumeAgreesWithStatvfs)
{
    TestDeviceRoot root;
    int freeBytes = 0;
    int usedBytes = 0;
    ASSERT_EQ(GetFreeDiskSpace(&freeBytes, &usedBytes), 1);
    auto oracle = RunCommand({ "python3", "-c",
        "import os,sys; s=os.statvfs(sys.argv[1]); print(s.f_bavail*s.f_frsize, "
        "s.f_blocks*s.f_frsize)",
        root.FsPath() });
    ASSERT_EQ(oracle.exitCode, 0);
    long long available = 0;
    long long total = 0;
    std::istringstream(oracle.output) >> available >> total;
    // The reference figures need the same cap, because a real disk usually exceeds 2 GiB.
    auto saturate = [](long long v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); };
    // Other processes write to the same disk meanwhile: allow 64 MiB of drift.
    EXPECT_NEAR(freeBytes, saturate(available), 64 << 20);
    // Blocks reserved for the superuser are absent from f_bavail, so they count as used here.
    EXPECT_NEAR(usedBytes, saturate(total - available), 64 << 20);
}

} // namespace
