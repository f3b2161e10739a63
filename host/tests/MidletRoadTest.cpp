// The MIDlet start road with real programs: a manager window of this process installs a suite
// with the store's own functions, starts Mivrel_VM, asks it to start a MIDlet of the suite's
// JAR and to stop it, and reads what the host reports back.
#include "host/PrivateMessages.h"
#include "host/tests/TestSuite.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/ShellState.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/testsupport/Text.h"
#include "platform/ui/Dialogs.h"
#include "platform/user/User.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Windows.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace platform::testsupport;
using usertest::PumpUntil;

namespace {

constexpr const char16_t* kVmPath = u"\\Program Files\\Mivrel\\Mivrel_VM.exe";

struct Notice {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Notice&) const = default;
};

std::vector<Notice>& Notices()
{
    static std::vector<Notice> notices;
    return notices;
}

LRESULT ManagerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= VM_NOTIFY_CREATE_VM_PROCESS && message <= VM_COMMAND_LINE)
        Notices().push_back({ message, wParam, lParam });
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class MidletRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::win::PrepareDeviceRoot({
            { "Mivrel_VM.exe", MIVREL_VM_PROGRAM },
            { "Mivrel_VM.exe.0409.mui", MIVREL_VM_LANGUAGE_MODULE },
        }));
        RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"TraceLog", 1, 1);
        RegUtil::SetString(
            HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
        ASSERT_NO_FATAL_FAILURE(host_test::InstallTestSuite(m_root));
        Notices().clear();
        WNDCLASSW wc {};
        wc.lpfnWndProc = ManagerProc;
        wc.lpszClassName = u"Mivrel_AMS";
        RegisterClassW(&wc);
        m_manager = CreateWindowExW(
            0, u"Mivrel_AMS", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_manager, nullptr);
    }

    void TearDown() override
    {
        if (m_process.hProcess) {
            TerminateProcess(m_process.hProcess, 1);
            WaitForSingleObject(m_process.hProcess, 10000);
            CloseHandle(m_process.hProcess);
            CloseHandle(m_process.hThread);
        }
        if (m_manager)
            DestroyWindow(m_manager);
        UnregisterClassW(u"Mivrel_AMS", nullptr);
    }

    // Starts the host and returns its VM window once it has announced it.
    HWND StartHost(const std::u16string& commandLine = u"")
    {
        std::u16string line = commandLine;
        EXPECT_TRUE(CreateProcessW(kVmPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
            nullptr, nullptr, &m_process));
        const Notice* created = nullptr;
        PumpUntil([&] { return (created = Find(VM_NOTIFY_CREATE_VM_PROCESS)) != nullptr; },
            std::chrono::seconds(30));
        return created ? reinterpret_cast<HWND>(created->wParam) : nullptr;
    }

    const Notice* Find(UINT message, size_t nth = 0)
    {
        size_t seen = 0;
        for (const Notice& n : Notices())
            if (n.message == message && seen++ == nth)
                return &n;
        return nullptr;
    }

    // The notice, serving this thread's messages until it came (null on time-out). The box of
    // an uncaught exception in the host's window is answered on the way.
    std::optional<Notice> WaitFor(UINT message, size_t nth = 0)
    {
        const Notice* found = nullptr;
        PumpUntil(
            [&] {
                if (HWND box = FindWindowW(u"Dialog", u"Java"))
                    PostMessageW(box, WM_COMMAND, IDOK, 0);
                return (found = Find(message, nth)) != nullptr;
            },
            std::chrono::seconds(60));
        return found ? std::optional<Notice>(*found) : std::nullopt;
    }

    DWORD ExitCode()
    {
        DWORD code = STILL_ACTIVE;
        PumpUntil(
            [&] { return GetExitCodeProcess(m_process.hProcess, &code) && code != STILL_ACTIVE; },
            std::chrono::seconds(40));
        return code;
    }

    std::string Trace() const
    {
        std::string bytes = host_test::ReadFileBytes(
            platform::win::InstallDirHostPath() + "/Mivrel_VM.trace.txt");
        return ToUtf8(FromUtf16LeBytes(bytes));
    }

    TestDeviceRoot m_root;
    HWND m_manager = nullptr;
    PROCESS_INFORMATION m_process {};
};

} // namespace

TEST_F(MidletRoad, ManagersStartRunsTheMidletAndItsStopIsReported)
{
    HWND vm = StartHost();
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 0), 0));
    ASSERT_TRUE(WaitFor(VM_NOTIFY_START_MIDLET)) << Trace();
    EXPECT_TRUE(IsWindowVisible(vm));
    // The manager's pause and resume go through the MIDlet.
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_SUSPEND_MIDLET, 0, 0));
    ASSERT_TRUE(WaitFor(VM_NOTIFY_SUSPEND_MIDLET)) << Trace();
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_RESUME_MIDLET, 0, 0));
    ASSERT_TRUE(WaitFor(VM_NOTIFY_RESUME_MIDLET)) << Trace();
    EXPECT_EQ(SendMessageW(vm, VM_CMD_GET_STATE, 0, 0), 1);
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_STOP_MIDLET, kStopByManagerClear, kStopByManagerSet));
    std::optional<Notice> stopped = WaitFor(VM_NOTIFY_STOP_MIDLET);
    ASSERT_TRUE(stopped) << Trace();
    EXPECT_EQ(*stopped, (Notice { VM_NOTIFY_STOP_MIDLET, 0, VM_STOP_SHOW_LIST }));
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Stays started"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Stays paused"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Stays destroyed"), std::string::npos) << trace;
    EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(vm); }));
    // The manager's kill ends the host once no MIDlet is left.
    PostMessageW(vm, VM_CMD_KILL_VM_PROCESS, 0, 0);
    ASSERT_TRUE(WaitFor(VM_NOTIFY_KILL_VM_PROCESS));
    EXPECT_EQ(ExitCode(), 0u);
}

TEST_F(MidletRoad, MidletThatEndsByItselfIsReportedWithEndCodeZeroAndRunsAgain)
{
    HWND vm = StartHost();
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 1), 0));
    std::optional<Notice> stopped = WaitFor(VM_NOTIFY_STOP_MIDLET);
    ASSERT_TRUE(stopped) << Trace();
    EXPECT_EQ(*stopped,
        (Notice { VM_NOTIFY_STOP_MIDLET, static_cast<WPARAM>(VM_END_CODE_OK), VM_STOP_SHOW_LIST }));
    EXPECT_NE(Trace().find("Ends started"), std::string::npos);
    // A second start in the same host reuses the heap: no memory check, however little is free.
    std::ofstream(m_root.Path() + "/memory.conf") << "avail_phys_bytes=4096\n";
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 1), 0));
    std::optional<Notice> again = WaitFor(VM_NOTIFY_STOP_MIDLET, 1);
    ASSERT_TRUE(again) << Trace();
    EXPECT_EQ(*again, *stopped);
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Ends started", trace.find("Ends started") + 1), std::string::npos);
    PostMessageW(vm, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
}

// A start while a MIDlet runs stops it (unreported: the stop was not the manager's) and starts
// the new one after its end.
TEST_F(MidletRoad, StartDuringARunStartsThePendingMidletAfterTheEnd)
{
    HWND vm = StartHost();
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 0), 0));
    ASSERT_TRUE(WaitFor(VM_NOTIFY_START_MIDLET)) << Trace();
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 1), 0));
    std::optional<Notice> stopped = WaitFor(VM_NOTIFY_STOP_MIDLET);
    ASSERT_TRUE(stopped) << Trace();
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Stays destroyed"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Ends started"), std::string::npos) << trace;
    EXPECT_LT(trace.find("Stays destroyed"), trace.find("Ends started"));
    EXPECT_EQ(std::count_if(Notices().begin(), Notices().end(),
                  [](const Notice& n) { return n.message == VM_NOTIFY_STOP_MIDLET; }),
        1);
    PostMessageW(vm, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
}

// Too little free memory for the heap and the pool before the first run: a box, the manager
// told with lParam 1, and the run skipped (its end reported as one that never started).
TEST_F(MidletRoad, FirstStartWithoutTheMemoryForTheHeapIsRefused)
{
    std::ofstream(m_root.Path() + "/memory.conf")
        << "avail_phys_bytes=" << (0x200000 + 204800 - 1) << "\n";
    HWND vm = StartHost();
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 1), 0));
    std::optional<Notice> refused = WaitFor(VM_NOTIFY_STOP_MIDLET);
    ASSERT_TRUE(refused) << Trace();
    EXPECT_EQ(*refused, (Notice { VM_NOTIFY_STOP_MIDLET, 0, 1 }));
    std::optional<Notice> ended = WaitFor(VM_NOTIFY_STOP_MIDLET, 1);
    ASSERT_TRUE(ended) << Trace();
    EXPECT_EQ(
        *ended, (Notice { VM_NOTIFY_STOP_MIDLET, 0, VM_STOP_SHOW_LIST | VM_STOP_NOT_STARTED }));
    EXPECT_EQ(Trace().find("Ends started"), std::string::npos);
    PostMessageW(vm, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
}

// Keys sent to the handset's foreground window with mivrel-screen reach the MIDlet's canvas.
TEST_F(MidletRoad, KeysFromTheScreenToolReachTheCanvas)
{
    HWND vm = StartHost();
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 2), 0));
    ASSERT_TRUE(WaitFor(VM_NOTIFY_START_MIDLET)) << Trace();
    ASSERT_TRUE(PumpUntil([&] { return Trace().find("Keys shown") != std::string::npos; }));
    for (std::vector<std::string> key :
        { std::vector<std::string> { "5", "press" }, { "VK_RIGHT", "down", "--repeat", "3" },
            { "VK_RIGHT", "up" }, { "VK_ESCAPE", "press" }, { "VK_TSOFT1", "press" } }) {
        key.insert(key.begin(), { MIVREL_SCREEN_TOOL, "key" });
        EXPECT_EQ(RunCommand(key).exitCode, 0) << key[2];
    }
    // The port's rows in the key table (5, right 18, back 256, left soft key 21) reach the
    // canvas as their MIDP codes: KEY_NUM5, the table's right and soft key codes, back as it is.
    const std::string expected
        = "key pressed 53|key released 53|key pressed -5|key released -5|"
          "key pressed 256|key released 256|key pressed -21|key released -21|";
    std::string keys;
    PumpUntil([&] {
        std::string trace = Trace();
        keys.clear();
        for (size_t at = trace.find("key "); at != std::string::npos;
             at = trace.find("key ", at + 1))
            keys += trace.substr(at, trace.find('\n', at) - at) + "|";
        return keys == expected;
    });
    EXPECT_EQ(keys, expected);
    PostMessageW(vm, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
}

// The commands of the MIDlet's canvas on the VM window's menu bar, read as the shell records it
// for every process: the labels follow the command set as it changes, a soft key sent with
// mivrel-screen runs the command it shows, and a key without a command reaches the canvas.
TEST_F(MidletRoad, CommandsTakeTheSoftKeysAndRunFromThem)
{
    HWND vm = StartHost();
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 3), 0));
    ASSERT_TRUE(WaitFor(VM_NOTIFY_START_MIDLET)) << Trace();
    ASSERT_TRUE(PumpUntil([&] { return Trace().find("Commands shown") != std::string::npos; }))
        << Trace();
    auto labels = [&] {
        std::u16string shown[2] = { u"(none)", u"(none)" };
        if (auto bar = platform::shell::FindMenuBarRecord(SHFindMenuBar(vm)))
            for (const platform::shell::SoftKeyRecord& button : bar->buttons)
                if (button.command == 401 || button.command == 402)
                    shown[button.command - 401] = button.label;
        return ToUtf8(shown[0]) + "|" + ToUtf8(shown[1]);
    };
    struct Step {
        const char* key; // sent before the step's trace and labels are awaited
        const char* trace;
        const char* labels; // soft key 1, then soft key 2
    };
    // The long label where it fits in ten characters, else the short one cut to ten; OK before
    // the screen command whatever their priorities, the dismissing command on the right key
    const Step steps[] = {
        { nullptr, "Commands shown", "Go ahead|Back to th" },
        { "VK_TSOFT1", "Commands changed", "Help|Back to th" },
        { "VK_TSOFT2", "Commands removed", " | " },
        { "VK_TSOFT1", "key pressed -21", " | " },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.trace);
        if (step.key) {
            ASSERT_EQ(RunCommand({ MIVREL_SCREEN_TOOL, "key", step.key, "press" }).exitCode, 0);
        }
        EXPECT_TRUE(PumpUntil([&] {
            return Trace().find(step.trace) != std::string::npos && labels() == step.labels;
        })) << labels()
            << "\n"
            << Trace();
    }
    // Each soft key with a command ran it once, and only the last key reached the canvas
    std::string seen;
    const std::string trace = Trace();
    for (size_t at = trace.find("command "); at != std::string::npos;
         at = trace.find("command ", at + 1))
        if (trace.compare(at, 13, "command line=") != 0)
            seen += trace.substr(at, trace.find('\n', at) - at) + "|";
    EXPECT_EQ(seen, "command Go on the canvas|command Back to the menu on the canvas|");
    EXPECT_EQ(trace.find("key pressed"), trace.rfind("key pressed"));
    // A command without a label or of an unknown type is refused, and so is adding none
    EXPECT_NE(trace.find("Refused: NPE IAE IAE NPE"), std::string::npos) << trace;
    PostMessageW(vm, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
}

// The host's own command line starts a MIDlet: by number with the manager there, and in the
// daemon's push form without one, after which the host quits by itself.
TEST_F(MidletRoad, CommandLineStartsTheMidletItNames)
{
    HWND vm = StartHost(u"-R 0_1");
    ASSERT_NE(vm, nullptr);
    std::optional<Notice> stopped = WaitFor(VM_NOTIFY_STOP_MIDLET);
    ASSERT_TRUE(stopped) << Trace();
    EXPECT_EQ(*stopped, (Notice { VM_NOTIFY_STOP_MIDLET, 0, VM_STOP_SHOW_LIST }));
    EXPECT_NE(Trace().find("Ends started"), std::string::npos);
    PostMessageW(vm, WM_CLOSE, 0, 0);
    ASSERT_EQ(ExitCode(), 0u);
    CloseHandle(m_process.hProcess);
    CloseHandle(m_process.hThread);
    m_process = {};

    DestroyWindow(m_manager);
    m_manager = nullptr;
    std::u16string line = u"-SuiteName \"Road\" -VendorName \"Mivrel Tests\" -MIDletClass \"Ends\"";
    ASSERT_TRUE(CreateProcessW(
        kVmPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &m_process));
    EXPECT_EQ(ExitCode(), 0u);
    const std::string trace = Trace();
    const size_t handed = trace.find("command line='-SuiteName");
    ASSERT_NE(handed, std::string::npos) << trace;
    EXPECT_NE(trace.find("Ends started", handed), std::string::npos) << trace;
}

namespace {

// The installed suite's descriptor information now claims this much attribute data.
void ClaimAttributeBytes(uint32_t sizeBytes)
{
    InitGfsPhysicalRoots();
    qzfs_init();
    ASSERT_EQ(kjava_fs_romExtFile_init(qzfstest::kOverlayPath), 0);
    ASSERT_EQ(qzms_init(0), 0);
    ASSERT_EQ(qzms_jdx_open(0), 0);
    SuiteDescriptorInfo info {};
    ASSERT_EQ(qzms_jdx_getSuiteInfo(&info), 0);
    info.jadSize = sizeBytes;
    ASSERT_EQ(qzms_jdx_setSuiteInfo(&info), 0);
    ASSERT_EQ(qzms_jdx_close(1), 0);
    qzms_uninit();
    qzfs_fin();
}

} // namespace

// A run whose JAR cannot be opened, or whose attribute data the pool cannot hold, is skipped
// with a trace and ends as one that never started.
TEST_F(MidletRoad, RunWithoutItsJarOrRoomForItsAttributesIsSkipped)
{
    struct Case {
        const char* what;
        bool removeJar;
        const char* trace;
    };
    for (const Case& c : { Case { "no JAR", true, "cannot be opened" },
             Case { "attributes larger than the pool", false, "no room for 300000 bytes" } }) {
        SCOPED_TRACE(c.what);
        Notices().clear();
        if (c.removeJar) {
            std::filesystem::remove(m_root.FsPath("Storage/X/java/0.jar"));
        } else {
            qzfstest::WriteHost(m_root.FsPath("Storage/X/java/0.jar"),
                host_test::ReadFileBytes(MIVREL_TESTMIDLET_JAR));
            ASSERT_NO_FATAL_FAILURE(ClaimAttributeBytes(300000));
        }
        HWND vm = StartHost();
        ASSERT_NE(vm, nullptr);
        ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 1), 0));
        std::optional<Notice> stopped = WaitFor(VM_NOTIFY_STOP_MIDLET);
        ASSERT_TRUE(stopped) << Trace();
        EXPECT_EQ(*stopped,
            (Notice { VM_NOTIFY_STOP_MIDLET, 0, VM_STOP_SHOW_LIST | VM_STOP_NOT_STARTED }));
        const std::string trace = Trace();
        EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
        EXPECT_EQ(trace.find("Ends started"), std::string::npos);
        PostMessageW(vm, WM_CLOSE, 0, 0);
        EXPECT_EQ(ExitCode(), 0u);
        CloseHandle(m_process.hProcess);
        CloseHandle(m_process.hThread);
        m_process = {};
    }
}

TEST_F(MidletRoad, StartOfAMissingPositionIsReportedWithItsCode)
{
    HWND vm = StartHost();
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(5, 0), 0));
    std::optional<Notice> stopped = WaitFor(VM_NOTIFY_STOP_MIDLET);
    ASSERT_TRUE(stopped) << Trace();
    EXPECT_EQ(*stopped,
        (Notice { VM_NOTIFY_STOP_MIDLET, static_cast<WPARAM>(VM_END_CODE_NO_SUITE),
            VM_STOP_SHOW_LIST | VM_STOP_NOT_STARTED }));
    EXPECT_EQ(Find(VM_NOTIFY_START_MIDLET), nullptr);
    PostMessageW(vm, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
}
