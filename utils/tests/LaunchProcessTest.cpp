/*
 * Starts a real child process through LaunchProcess and checks what arrives on its command line,
 * then checks the failure path. The test program plays both parts: it is installed in the device
 * root as Helper.exe, and the child argument selects the function that writes the received
 * arguments to a file. The parent learns of the result through that file alone.
 */
#include "utils/LaunchProcess.h"

#include "platform/win/Debug.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "platform/win/Utf.h"
#include "utils/tests/UtilsTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;
using namespace utilstest;

// The launched helper: writes its arguments into the handset file named by the last one.
MIVREL_TEST_CHILD(launched)
{
    std::string text;
    for (const std::string& arg : args)
        text += "[" + arg + "]";
    HANDLE file = CreateFileW(
        FromUtf8(args.back()).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}

TEST(LaunchProcess, StartsAProgramOfTheInstallDirectoryWithItsCommandLine)
{
    TestDeviceRoot root;
    // The symlink resolves to the running test binary, so starting Helper.exe enters this same
    // program again.
    ASSERT_TRUE(platform::win::PrepareDeviceRoot(
        { { "Helper.exe", std::filesystem::read_symlink("/proc/self/exe").string() } }));
    EXPECT_TRUE(LaunchProcess(
        u"\\Program Files\\Mivrel\\Helper.exe", u"--child=launched \"two words\" \\done.txt"));
    std::string done = root.FsPath("done.txt");
    // The child writes from its own process, so the file is polled until the complete text is
    // there.
    EXPECT_TRUE(WaitUntil([&] { return ReadHostFile(done) == "[two words][\\done.txt]"; }))
        << ReadHostFile(done);
}

TEST(LaunchProcess, MissingProgramGivesFalseAndTracesPathAndCommandLine)
{
    TestDeviceRoot root;
    platform::win::StartDebugCapture();
    EXPECT_FALSE(LaunchProcess(u"\\Program Files\\Mivrel\\MivrelDaemon.exe", u"-x"));
    // The error must still be readable after the trace was written; it is the 3 shown there as
    // err.
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(platform::win::CapturedDebugOutput(),
        u"[ERROR][LaunchProcess]CreateProcess(strExeFile=\\Program "
        u"Files\\Mivrel\\MivrelDaemon.exe, strCmdLine=-x) "
        u"failed, err=3\n");
    platform::win::StopDebugCapture();
}

} // namespace
