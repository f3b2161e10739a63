// The free-space check before a MIDlet start, against a suite installed with a data size and a
// host window of the test's own that records the starts it is asked for.
#include "port/ams/AmsWindow.h"

#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Scripted.h"
#include "platform/user/User.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Utf.h"
#include "platform/win/Windows.h"
#include "qzc/src/qzms_list.h"
#include "utils/LocaleMgr.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace platform::testsupport;
using usertest::PumpUntil;

namespace {

namespace fs = std::filesystem;

// Checks that a MIDlet start goes through or is refused depending on the free space the device
// reports. The fixture installs one suite with a data size of 1000000, then creates a stand-by
// host window and the manager's main window and introduces the first to the second. A test
// rewrites the free-byte setting, sends the run command to the main window and looks at this list,
// which the host's window procedure fills with the packed ids of the starts it receives.
std::vector<WPARAM> g_starts;

// Answers 0 to the state and special-mode queries, and records a start without running anything.
// Other messages, and the start itself, go on to the default procedure.
LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == VM_CMD_START_MIDLET)
        g_starts.push_back(wParam);
    if (message == VM_CMD_GET_STATE || message == VM_CMD_GET_SPECIAL_MODE)
        return 0;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class FreeSpace : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::win::PrepareDeviceRoot({}));
        RegUtil::SetString(
            HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
        ASSERT_TRUE(WriteRomOverlay(m_root));
        SetFreeBytes("5000000000"); // the store's own check before it installs
        InstallWithDataSize("1000000");
        ASSERT_TRUE(InitAppManager());
        cQzmsList::Update();
        // The tests run suite 0, so the list must hold exactly this one suite.
        ASSERT_EQ(cQzmsList::Suites().size(), 1u);

        LocaleMgr_Init(platform::win::ProgramModule());
        // The list is a global and outlives a fixture, so starts from an earlier test must go.
        g_starts.clear();
        WNDCLASSW wc {};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = u"Mivrel_VM";
        RegisterClassW(&wc);
        m_host = CreateWindowExW(
            0, u"Mivrel_VM", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        m_main = AMS_CreateMainWindow(platform::win::ProgramModule());
        ASSERT_NE(m_main, nullptr);
        // The message is sent, not posted, so the main window has handled it by the time the next
        // line checks the result.
        SendMessageW(m_main, VM_NOTIFY_CREATE_VM_PROCESS, reinterpret_cast<WPARAM>(m_host), 0);
        ASSERT_EQ(Ams_GetVmWindow(), m_host);
    }

    void TearDown() override
    {
        // Both windows go before their classes, because Windows refuses to unregister a class that
        // still has a window.
        DestroyWindow(m_main);
        DestroyWindow(m_host);
        UnregisterClassW(u"Mivrel_AMS", nullptr);
        UnregisterClassW(u"Mivrel_VM", nullptr);
        LocaleMgr_ResetForTests();
    }

    void InstallWithDataSize(const std::string& dataSize)
    {
        const fs::path dir = m_root.Path() + "/suite";
        fs::create_directories(dir / "classes");
        std::ofstream(dir / "classes/Stays.class") << "not run here";
        const std::string manifest = (dir / "manifest.mf").string();
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the jar tool reads it.
        std::ofstream(manifest) << "MIDlet-Name: Big\nMIDlet-Vendor: Tests\nMIDlet-Version: 1.0\n"
                                   "MIDlet-1: Stays, , Stays\nMicroEdition-Profile: MIDP-2.0\n"
                                   "MicroEdition-Configuration: CLDC-1.1\n";
        const std::string jar = (dir / "Big.jar").string();
        ASSERT_EQ(RunCommand({ "jar", "cfm", jar, manifest, "-C", (dir / "classes").string(), "." })
                      .exitCode,
            0);
        const std::string jad = (dir / "Big.jad").string();
        // Written after the archive is built, because the descriptor states the archive's real
        // size.
        std::ofstream(jad) << "MIDlet-Name: Big\nMIDlet-Vendor: Tests\nMIDlet-Version: 1.0\n"
                              "MIDlet-1: Stays, , Stays\nMIDlet-Jar-URL: Big.jar\n"
                              "MIDlet-Data-Size: "
                           << dataSize << "\nMIDlet-Jar-Size: " << fs::file_size(jar) << "\n";
        const CommandResult installed = RunCommandWithErrors({ MIVREL_INSTALL_TOOL, jad });
        ASSERT_EQ(installed.exitCode, 0) << installed.errors;
    }

    void SetFreeBytes(const std::string& bytes)
    {
        // Opening the stream truncates the file, so the new figure replaces the old one instead of
        // joining it.
        std::ofstream(m_root.Path() + "/disk.conf") << "free_bytes=" << bytes << "\n";
    }

    TestDeviceRoot m_root;
    HWND m_host = nullptr;
    HWND m_main = nullptr;
};

} // namespace

TEST_F(FreeSpace, MoreThanFourGigabytesFreeLetsASuiteWithADataSizeRun)
{
    // The figure is above 4294967296, so it does not fit in 32 bits.
    SetFreeBytes("5000000000");
    SendMessageW(m_main, AMS_LIST_RUN_MIDLET, 0, 0);
    ASSERT_TRUE(PumpUntil([] { return !g_starts.empty(); }));
    // The first suite and its first MIDlet, both counted from 0.
    EXPECT_EQ(g_starts.front(), PackMidletIds(0, 0));
    EXPECT_EQ(Ams_GetState(), kAmsStateMidletRuns);
    EXPECT_TRUE(platform::user::MessageBoxRecords().empty());
}

TEST_F(FreeSpace, TooLittleFreeSpaceRefusesTheStartWithTheMemoryMessage)
{
    // One byte less than the suite's declared 1000000.
    SetFreeBytes("999999");
    // Queued before the command, since the box comes up while SendMessageW is still running and
    // nobody is there to press a key.
    platform::user::QueueMessageBoxAnswer(IDOK);
    SendMessageW(m_main, AMS_LIST_RUN_MIDLET, 0, 0);
    const auto boxes = platform::user::MessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    // A result of 0 from rfind with start 0 means the text begins with this phrase; what follows
    // it is left open.
    EXPECT_EQ(
        platform::win::ToUtf8(boxes[0].text).rfind("Mivrel failed to run the application", 0), 0u);
    EXPECT_EQ(boxes[0].style, MB_ICONEXCLAMATION);
    // The condition is never true and the limit is zero, so this is just a brief pump that lets an
    // already posted start reach the host before the list is expected to be empty.
    PumpUntil([] { return false; }, std::chrono::milliseconds(0));
    EXPECT_TRUE(g_starts.empty());
    EXPECT_NE(Ams_GetState(), kAmsStateMidletRuns);
    EXPECT_EQ(Ams_GetRunningSuite(), -1);
}
