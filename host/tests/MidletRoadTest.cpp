// The MIDlet start road with real programs: a manager window of this process installs a suite
// with the store's own functions, starts Mivrel_VM, asks it to start a MIDlet of the suite's
// JAR and to stop it, and reads what the host reports back.
#include "host/PrivateMessages.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/testsupport/Text.h"
#include "platform/ui/Dialogs.h"
#include "platform/user/User.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Windows.h"
#include "qzc/src/qzms.h"
#include "qzc/src/tests/QzfsTestHelpers.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Installs one suite (id 0) of the test MIDlets: index record, descriptor file with the two
// MIDlets, data file with the descriptor text, and the JAR under the suites' directory.
void InstallTestSuite(const TestDeviceRoot& root)
{
    RegUtil::SetString(
        HKEY_CURRENT_USER, kSettingsKeyPath, u"Gfs_Java_PhysicalPath", u"\\Storage\\X\\java", 1);
    InitGfsPhysicalRoots();
    qzfs_init();
    std::string seed(4096, '\0');
    seed[10] = 1; // one page, no suites
    qzfstest::BuildOverlay(
        { { "midlet/_suites.idx", seed } }, root.FsPath("Program Files/Mivrel/QZFS2_Rom.bin"));
    ASSERT_EQ(kjava_fs_romExtFile_init(qzfstest::kOverlayPath), 0);
    ASSERT_EQ(qzms_init(0), 0);
    const std::string jar = ReadFileBytes(MIVREL_TESTMIDLET_JAR);
    ASSERT_FALSE(jar.empty());
    SuiteRecord record {};
    std::strcpy(record.name, "Road");
    std::strcpy(record.vendor, "Mivrel Tests");
    std::strcpy(record.version, "1.0");
    std::strcpy(record.storageRoot, "gfs://java/");
    record.jarSize = static_cast<int32_t>(jar.size());
    record.midletCount = 2;
    int32_t id = -1;
    {
        QzmsStoreLock lock;
        ASSERT_EQ(qzms_idx_addSuite(&record, &id), 0);
        ASSERT_TRUE(lock.Commit());
    }
    ASSERT_EQ(id, 0);
    const std::string jad = "MIDlet-Name: Road\nMIDlet-Vendor: Mivrel Tests\n"
                            "MIDlet-Version: 1.0\nMIDlet-1: Stays, , Stays\n"
                            "MIDlet-2: Ends, , Ends\n";
    const std::string manifest = "Manifest-Version: 1.0\n" + jad;
    const uint32_t lengths[2]
        = { static_cast<uint32_t>(manifest.size()), static_cast<uint32_t>(jad.size()) };
    ASSERT_EQ(qzms_raw_create(id, 2, lengths), 0);
    ASSERT_EQ(qzms_raw_writeItem(0, "META-INF/MANIFEST.MF", manifest.data(), nullptr, 0), 0);
    ASSERT_EQ(qzms_raw_writeItem(1, "__JAD__", jad.data(), nullptr, 0), 0);
    ASSERT_EQ(qzms_raw_commit(1), 0);
    ASSERT_EQ(qzms_jdx_open(id), 0);
    SuiteDescriptorInfo info {};
    std::strcpy(info.jarLocation, "gfs://java/0.jar");
    info.jadSize = static_cast<uint32_t>(jad.size());
    info.jarSize = static_cast<uint32_t>(jar.size());
    info.midletCount = 2;
    ASSERT_EQ(qzms_jdx_setSuiteInfo(&info), 0);
    for (int32_t n = 0; n < 2; ++n) {
        MidletInfo midlet {};
        const char* name = n == 0 ? "Stays" : "Ends";
        std::strcpy(midlet.midletName, name);
        std::strcpy(midlet.className, name);
        ASSERT_EQ(qzms_jdx_setMidletInfo(n, &midlet), 0);
    }
    ASSERT_EQ(qzms_jdx_close(1), 0);
    qzfstest::WriteHost(root.FsPath("Storage/X/java/0.jar"), jar);
    qzms_uninit();
    qzfs_fin();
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
        // The core's scheduler and the ROM's classes want more than the handset's 2 MB.
        RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"JavaHeapSize", 0x1000000, 1);
        ASSERT_NO_FATAL_FAILURE(InstallTestSuite(m_root));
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
        std::string bytes
            = ReadFileBytes(platform::win::InstallDirHostPath() + "/Mivrel_VM.trace.txt");
        return ToUtf8(FromUtf16LeBytes(bytes));
    }

    TestDeviceRoot m_root;
    HWND m_manager = nullptr;
    PROCESS_INFORMATION m_process {};
};

} // namespace

// The suite's JAR runs on the core: its MIDlet starts, the manager's stop ends it, and the
// manager learns of the end.
TEST_F(MidletRoad, ManagersStartRunsTheSuitesJarOnTheCoreAndTheEndIsReported)
{
    HWND vm = StartHost();
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 0), 0));
    ASSERT_TRUE(WaitFor(VM_NOTIFY_START_MIDLET)) << Trace();
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_STOP_MIDLET, 0, VM_STOP_SHOW_LIST | VM_STOP_REPORT));
    std::optional<Notice> stopped = WaitFor(VM_NOTIFY_STOP_MIDLET);
    ASSERT_TRUE(stopped) << Trace();
    EXPECT_EQ(stopped->lParam & VM_STOP_NOT_STARTED, 0u);
    const std::string trace = Trace();
    EXPECT_NE(trace.find("jarSize:" + std::to_string(ReadFileBytes(MIVREL_TESTMIDLET_JAR).size())),
        std::string::npos);
    // The manager's kill ends the host.
    PostMessageW(vm, VM_CMD_KILL_VM_PROCESS, 0, 0);
    ASSERT_TRUE(WaitFor(VM_NOTIFY_KILL_VM_PROCESS));
    EXPECT_EQ(ExitCode(), 0u);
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
