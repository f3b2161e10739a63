// The manager's main window in this process against the real Mivrel_VM: starts that wait for
// the host, the end-code messages and the stop flags, the running suite's record, and the
// free-space check before a start.
#include "port/ams/AmsWindow.h"

#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/testsupport/Text.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Scripted.h"
#include "platform/user/User.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Process.h"
#include "platform/win/Utf.h"
#include "platform/win/Windows.h"
#include "qzc/src/SuiteRecord.h"
#include "utils/LocaleMgr.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

using namespace platform::testsupport;
using platform::win::ToUtf8;
using usertest::PumpUntil;

namespace {

namespace fs = std::filesystem;

// Texts of the message boxes recorded so far, oldest first. The records pile up, so callers
// compare counts or look at the last entry.
std::vector<std::string> BoxTexts()
{
    std::vector<std::string> texts;
    for (const platform::user::MessageBoxRecord& record : platform::user::MessageBoxRecords())
        texts.push_back(ToUtf8(record.text));
    return texts;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// The manager's window lives in the test process, while the host is a real second process started
// from the prepared device root. The two talk through window messages, so waiting here means
// pumping messages.
class AmsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::win::PrepareDeviceRoot({
            { "Mivrel_VM.exe", MIVREL_VM_PROGRAM },
            { "Mivrel_VM.exe.0409.mui", MIVREL_VM_LANGUAGE_MODULE },
        }));
        // The settings are written before the main window is made. Ams_Run_Vm lets the manager
        // start the host, and TraceLog gives the trace that VmTrace() reads.
        RegUtil::SetString(
            HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
        RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"TraceLog", 1, 1);
        RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"Ams_Run_Vm", 1, 1);
        LocaleMgr_Init(platform::win::ProgramModule());
        // Answers are queued ahead so that no message box waits for a user. The end-code test
        // alone uses five of them.
        for (int i = 0; i < 8; ++i)
            platform::user::QueueMessageBoxAnswer(IDOK);
        m_main = AMS_CreateMainWindow(platform::win::ProgramModule());
        ASSERT_NE(m_main, nullptr);
    }

    void TearDown() override
    {
        // The host ends with its window; the next test starts its own.
        if (HWND vm = FindWindowW(u"Mivrel_VM", nullptr)) {
            // The host is another process, so it is asked to close and the wait goes on until its
            // window is gone. This comes before the main window is destroyed, so the manager can
            // still handle messages meanwhile.
            PostMessageW(vm, WM_CLOSE, 0, 0);
            EXPECT_TRUE(PumpUntil([] { return FindWindowW(u"Mivrel_VM", nullptr) == nullptr; },
                std::chrono::seconds(30)));
        }
        // A test may already have made the window close itself.
        if (IsWindow(m_main))
            DestroyWindow(m_main);
        // The next test registers the class again, which would fail while the old registration
        // stands.
        UnregisterClassW(u"Mivrel_AMS", nullptr);
        LocaleMgr_ResetForTests();
    }

    // The host this window started, once it has announced itself.
    HWND WaitForHost()
    {
        // The announcement arrives as a message to the main window, so it is seen only while
        // messages are pumped. After 30 seconds the result is null, which callers check.
        EXPECT_TRUE(
            PumpUntil([] { return Ams_GetVmWindow() != nullptr; }, std::chrono::seconds(30)));
        return Ams_GetVmWindow();
    }

    // Reads the host's own trace file, UTF-16LE on disk, as UTF-8. A file that cannot be opened
    // gives an empty string.
    std::string VmTrace() const
    {
        std::ifstream file(
            platform::win::InstallDirHostPath() + "/Mivrel_VM.trace.txt", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), {});
        return ToUtf8(FromUtf16LeBytes(bytes));
    }

    // Looks through all recorded boxes, not only the latest, so a text from an earlier step also
    // counts.
    bool BoxShown(const std::string& text)
    {
        return PumpUntil(
            [&] {
                for (const std::string& shown : BoxTexts())
                    if (shown == text)
                        return true;
                return false;
            },
            std::chrono::seconds(30));
    }

    TestDeviceRoot m_root;
    HWND m_main = nullptr;
};

} // namespace

TEST_F(AmsWindow, TwoStartsBeforeTheHostExistsStartOneMidletOnceItAnnouncesItself)
{
    // Suite 5, MIDlet 2, in the manager's packing; the store has no suite 5, so the host ends
    // the start with -4 and the manager names the suite.
    const WPARAM word = (5 << 16) | 2;
    // Both starts are posted, not sent, so they wait in the queue until WaitForHost() pumps
    // messages, and no host exists when they are handled.
    PostMessageW(m_main, AMS_LIST_RUN_MIDLET, word, 0);
    PostMessageW(m_main, AMS_LIST_RUN_MIDLET, word, 0);
    HWND vm = WaitForHost();
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(BoxShown("no application 5"));
    // Everything posted to the host before this answer has been handled by now.
    SendMessageW(vm, VM_CMD_GET_STATE, 0, 0);
    const std::string trace = VmTrace();
    // The halves change places on the way: the manager packs suite 5 and MIDlet 2 as 0x00050002,
    // and the host receives 0x00020005. The second count shows that no start with other values was
    // sent either.
    EXPECT_EQ(Count(trace, "VM_CMD_START_MIDLET(0x0499, 0x00020005"), 1u) << trace;
    EXPECT_EQ(Count(trace, "VM_CMD_START_MIDLET"), 1u);
    EXPECT_EQ(Ams_GetState(), kAmsStateList);
    EXPECT_EQ(Ams_GetRunningSuite(), -1);
}

// Plays the host by sending its stop notification directly to the main window, once for each end
// code and then with each of the two flags.
TEST_F(AmsWindow, EndCodesShowTheirMessagesAndFlagsCloseOrShowTheList)
{
    struct Case {
        int endCode;
        const char* text;
    };
    const Case cases[] = {
        { -1, "out of memory" },
        { -2, "class not found" },
        { -3, "illegal call" },
        { -4, "no application -1" }, // no MIDlet ran: the remembered suite is none
        { -5, "stopped with an error" },
        { 7, nullptr },
    };
    // The list shown after each end starts no host here.
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"Ams_Run_Vm", 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endCode);
        // The boxes of earlier cases are still on record, so each case checks that exactly one was
        // added, or none for a code without a message.
        const size_t before = BoxTexts().size();
        SendMessageW(m_main, VM_NOTIFY_STOP_MIDLET, static_cast<WPARAM>(c.endCode), 0x20);
        std::vector<std::string> texts = BoxTexts();
        if (!c.text) {
            EXPECT_EQ(texts.size(), before);
            continue;
        }
        ASSERT_EQ(texts.size(), before + 1);
        EXPECT_EQ(texts.back(), c.text);
        // Style 0 is MB_OK with no icon.
        EXPECT_EQ(platform::user::MessageBoxRecords().back().style, 0u);
        EXPECT_EQ(ToUtf8(platform::user::MessageBoxRecords().back().caption), "Java");
    }

    // Hidden first, so that the window being visible afterwards can only come from the flag.
    ShowWindow(m_main, SW_HIDE);
    SendMessageW(m_main, VM_NOTIFY_STOP_MIDLET, 0, VM_STOP_SHOW_LIST);
    EXPECT_EQ(Ams_GetState(), kAmsStateList);
    EXPECT_TRUE(IsWindowVisible(m_main));

    PostMessageW(m_main, VM_NOTIFY_STOP_MIDLET, 0, VM_STOP_CLOSE_AMS);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(m_main); }));
}

TEST_F(AmsWindow, RunningSuiteInfoIsReadFromTheHostAndDeleted)
{
    SuiteRecord record {};
    // The pattern shows whether a failed call touched the caller's record: the first byte of the
    // name must still be 0x5A.
    std::memset(&record, 0x5A, sizeof record);
    EXPECT_EQ(Ams_GetRunningSuiteInfo(&record), 0) << "no host: nothing read";
    EXPECT_EQ(static_cast<unsigned char>(record.name[0]), 0x5Au);

    // Starts the host with no MIDlet, so it stays idle.
    PostMessageW(m_main, AMS_LOAD_VM, 0, 0);
    ASSERT_NE(WaitForHost(), nullptr);
    // A stale record of an earlier run must not be what is read.
    const std::vector<unsigned char> stale(kRunningSuiteInfoSizeBytes, 0xEE);
    // The leftover has the full size of a real record, so its length does not give it away. Were
    // it read, the suite id would be made of 0xEE bytes and not 0.
    RegUtil::SetBinary(HKEY_CURRENT_USER, kSettingsKeyPath, kValueRunningSuiteInfo, stale.data(),
        kRunningSuiteInfoSizeBytes, 0);
    EXPECT_EQ(Ams_GetRunningSuiteInfo(&record), 1);
    EXPECT_EQ(record.suiteId, 0) << "the idle host's record, written while it answered";
    EXPECT_FALSE(SettingExists(kValueRunningSuiteInfo));
}

// The first handle is a live window of the wrong kind, the second a made-up number. Neither may be
// kept as the host.
TEST_F(AmsWindow, AnnouncementOfAWindowThatIsNoHostIsRefused)
{
    SendMessageW(m_main, VM_NOTIFY_CREATE_VM_PROCESS, reinterpret_cast<WPARAM>(m_main), 0);
    EXPECT_EQ(Ams_GetVmWindow(), nullptr);
    SendMessageW(m_main, VM_NOTIFY_CREATE_VM_PROCESS, 0xDEAD0, 0);
    EXPECT_EQ(Ams_GetVmWindow(), nullptr);
}

TEST_F(AmsWindow, WaitCursorComesBackAsItWasAndTheSplashShowsOncePerProcess)
{
    const HCURSOR before = GetCursor();
    SendMessageW(m_main, AMS_ANIMATION, 1, 0);
    const HCURSOR wait = GetCursor();
    // A second request while already waiting must not save the wait cursor as the one to restore,
    // or the single switch-off below would bring back the wrong one.
    SendMessageW(m_main, AMS_ANIMATION, 1, 0);
    EXPECT_EQ(GetCursor(), wait);
    SendMessageW(m_main, AMS_ANIMATION, 0, 0);
    EXPECT_EQ(GetCursor(), before);

    // Returns the text of the first child window only, as the callback stops the enumeration by
    // returning FALSE. With no child window the result is empty, which is how a hidden splash
    // shows.
    auto splashText = [&] {
        std::u16string found;
        EnumChildWindows(
            m_main,
            [](HWND child, LPARAM out) -> BOOL {
                char16_t text[32] {};
                GetWindowTextW(child, text, 32);
                *reinterpret_cast<std::u16string*>(out) = text;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
        return ToUtf8(found);
    };
    SendMessageW(m_main, AMS_SHOW_JAVA_LOGO, 1, 0);
    EXPECT_EQ(splashText(), "Now loading") << "no java_logo.png: the text";
    SendMessageW(m_main, AMS_SHOW_JAVA_LOGO, 0, 0);
    EXPECT_EQ(splashText(), "");
    SendMessageW(m_main, AMS_SHOW_JAVA_LOGO, 1, 0);
    EXPECT_EQ(splashText(), "") << "shown once per process";
}

namespace {

// Guards g_debug, so that the trace sink and DebugHas() may run on different threads.
std::mutex g_debugLock;
std::string g_debug;

// Appends each piece of trace text, so a search also finds words that arrived over several calls.
void KeepDebug(const char16_t* text)
{
    std::lock_guard<std::mutex> guard(g_debugLock);
    g_debug += ToUtf8(text);
}

bool DebugHas(const std::string& piece)
{
    std::lock_guard<std::mutex> guard(g_debugLock);
    return g_debug.find(piece) != std::string::npos;
}

} // namespace

// Does not use the fixture, because it needs a device root where the host's name leads to a
// program that only exits.
TEST(AmsLaunch, HostThatEndsWithoutAnnouncingItselfNoLongerBlocksTheNextLaunch)
{
    TestDeviceRoot root;
    // A "host" that ends at once and never makes its window.
    ASSERT_TRUE(platform::win::PrepareDeviceRoot({ { "Mivrel_VM.exe", "/bin/true" } }));
    RegUtil::SetString(
        HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"Ams_Run_Vm", 1, 1);
    // The buffer is emptied before the sink is set, so it holds only this test's trace.
    g_debug.clear();
    SetTraceDebugSinkForTests(KeepDebug);
    HWND main = AMS_CreateMainWindow(platform::win::ProgramModule());
    ASSERT_NE(main, nullptr);
    // Each launch while one is pending only reports success, until the pending one is seen to
    // have ended; then a new process is started.
    EXPECT_TRUE(PumpUntil([&] {
        // The condition runs again on each round of the wait, so a new launch request is posted
        // every time until the trace line appears.
        PostMessageW(main, AMS_LOAD_VM, 0, 0);
        return DebugHas("ended without announcing its window");
    }));
    // The sink is taken out before the window goes, so later trace output no longer reaches the
    // buffer.
    SetTraceDebugSinkForTests(nullptr);
    DestroyWindow(main);
    UnregisterClassW(u"Mivrel_AMS", nullptr);
}
