// The installer thread end to end in this process: the manager's real main window and progress
// screen, the real suite store, and the loopback server serving the suite and taking the
// reports. The user's answers are soft keys pressed when the screen shows the question.
#include "port/ota/OtaInstThread.h"

#include "port/ams/AmsInstaller.h"
#include "port/ams/AmsModule.h"
#include "port/ams/AmsWindow.h"
#include "port/ams/CmdLineUtil.h"
#include "port/ams/MidletList.h"
#include "port/ams/tests/ManagerStore.h"
#include "port/ota/tests/OtaPeer.h"
#include "qzc/src/tests/SuitePki.h"

#include "host/VmWindow.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/user/Keys.h"
#include "platform/user/User.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzms.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace platform::testsupport;
using usertest::PumpUntil;
namespace fs = std::filesystem;

namespace {

std::string Ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// What the installer told the main window, in order.
std::vector<std::pair<UINT, WPARAM>> g_seen;
WNDPROC g_route = nullptr;
// The installer's poll for a cancel at which the user presses Cancel (0: never).
int g_cancelAtQuery = 0;
int g_queries = 0;

LRESULT CALLBACK Recording(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == AMS_LIST_EXIT || message == AMS_INST_COMPLETE || message == AMS_DL_COMPLETE
        || message == WM_CLOSE)
        g_seen.emplace_back(message, wParam);
    if (message == WM_CLOSE)
        return 0; // the manager would close: the test keeps the window to see what follows
    if (message == kMidletListQuery && ++g_queries == g_cancelAtQuery)
        CallWindowProcW(g_route, hwnd, WM_KEYUP, VK_F2, 0);
    return CallWindowProcW(g_route, hwnd, message, wParam, lParam);
}

class OtaInstall : public amstest::ManagerStore {
protected:
    void SetUp() override
    {
        amstest::ManagerStore::SetUp();
        RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"NetworkTimeout", 5, 1);
        fs::create_directories(Served());
        m_peer = std::make_unique<ota_test::Peer>(m_root.Path(), Served());
        PrepareRom();
        Start();
        g_seen.clear();
        g_cancelAtQuery = g_queries = 0;
        Ams_SetInstallerFactory(Ota_MakeInstaller);
        m_main = AMS_CreateMainWindow(platform::win::ProgramModule());
        ASSERT_NE(m_main, nullptr);
        g_route = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(m_main, GWLP_WNDPROC));
        SetWindowLongPtrW(m_main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Recording));
    }

    void TearDown() override
    {
        if (IsWindow(m_main))
            DestroyWindow(m_main);
        UnregisterClassW(u"Mivrel_AMS", nullptr);
        Ams_SetInstallerFactory(nullptr);
        amstest::ManagerStore::TearDown();
    }

    // The served directory, on the device as "\\served".
    std::string Served() const { return m_root.FsPath("served"); }
    std::u16string Url(const std::string& name) const { return m_peer->Url("/suite/" + name); }
    virtual void PrepareRom() { }

    // game.jar (one MIDlet) and game.jad beside it in the served directory; the descriptor's
    // size is the archive's plus `sizeDelta`; signed by `signer`'s key when given.
    void MakeSuite(const std::string& jarUrl, long sizeDelta = 0,
        const std::string& version = "1.0", const std::string& signer = "")
    {
        const fs::path dir = m_root.Path() + "/build";
        fs::create_directories(dir / "files");
        std::ofstream(dir / "files/Run.class") << "not run here";
        const std::string attributes = "MIDlet-Name: Game\nMIDlet-Vendor: Maker\nMIDlet-Version: "
            + version + "\nMIDlet-1: Game, , Run\n";
        std::ofstream(dir / "manifest.mf") << attributes
                                           << "MicroEdition-Profile: MIDP-2.0\n"
                                              "MicroEdition-Configuration: CLDC-1.1\n";
        const std::string jar = Served() + "/game.jar";
        fs::remove(jar);
        ASSERT_EQ(RunCommand({ "jar", "cfm", jar, (dir / "manifest.mf").string(), "-C",
                                 (dir / "files").string(), "." })
                      .exitCode,
            0);
        std::ofstream(Served() + "/game.jad")
            << attributes << "MIDlet-Jar-URL: " << jarUrl
            << "\nMIDlet-Jar-Size: " << static_cast<long>(fs::file_size(jar)) + sizeDelta
            << "\nMIDlet-Install-Notify: " << m_peer->NarrowUrl("/notify") << "\n"
            << (signer.empty() ? "" : SignatureLines(signer, jar));
    }

    static std::string SignatureLines(const std::string& signer, const std::string& jar)
    {
        suitepki::Pki& pki = suitepki::Pki::Get();
        return "MIDlet-Jar-RSA-SHA1: " + pki.Sign(signer, jar)
            + "\nMIDlet-Certificate-1-1: " + pki.CertBase64(signer) + "\n";
    }

    // A path on the device or an address.
    void Install(const std::u16string& input)
    {
        g_seen.clear();
        PendingCmdLine_Push(u"-I <" + input + u">");
        PostMessageW(m_main, AMS_COMMANDLINE, 0, 0);
    }

    // Presses the left (VK_F1) or right (VK_F2) soft key once the installer waits on a text
    // holding `part`; false when that question never came.
    bool Answer(const std::u16string& part, UINT key)
    {
        const bool asked = PumpUntil([&] {
            return MidletList_IsWaiting()
                && MidletList_GetText().find(part) != std::u16string::npos;
        });
        EXPECT_TRUE(asked) << "never asked \"" << Ascii(part) << "\", the screen shows \""
                           << Ascii(MidletList_GetText()) << "\"";
        if (!asked)
            return false;
        m_question = MidletList_GetText();
        PostMessageW(m_main, WM_KEYUP, key, 0);
        // The installer may put its next question before the screen is seen idle
        return PumpUntil(
            [&] { return !MidletList_IsWaiting() || MidletList_GetText() != m_question; });
    }

    // AMS_INST_COMPLETE's wParam once the window has handled it; -1 when it never came.
    long Completed()
    {
        const bool done = PumpUntil([] {
            for (const auto& [message, wParam] : g_seen)
                if (message == AMS_INST_COMPLETE)
                    return !MidletList_IsShown();
            return false;
        });
        if (!done)
            return -1;
        for (const auto& [message, wParam] : g_seen)
            if (message == AMS_INST_COMPLETE)
                return static_cast<long>(wParam);
        return -1;
    }

    std::vector<std::string> Reports() const
    {
        std::vector<std::string> out;
        for (const ota_test::LoggedRequest& r : m_peer->Requests())
            if (r.method == "POST")
                out.push_back(r.path + " " + r.body);
        return out;
    }
    std::vector<ota_test::LoggedRequest> Gets() const
    {
        std::vector<ota_test::LoggedRequest> out;
        for (const ota_test::LoggedRequest& r : m_peer->Requests())
            if (r.method == "GET")
                out.push_back(r);
        return out;
    }

    std::unique_ptr<ota_test::Peer> m_peer;
    HWND m_main = nullptr;
    std::u16string m_question; // the last one answered
};

} // namespace

TEST_F(OtaInstall, DownloadsAsksInstallsReportsAndOffersTheRun)
{
    MakeSuite("game.jar");
    Install(Url("game.jad"));
    ASSERT_TRUE(Answer(u"Would you like to install?", VK_F1));
    EXPECT_NE(m_question.find(u"Application name: Game"), std::u16string::npos);
    ASSERT_TRUE(Answer(u"Installation complete. Would you like to run Game?", VK_F2));
    EXPECT_EQ(Completed(), 0x105);

    // The descriptor, then the archive at the descriptor's directory with the Accept header.
    const auto gets = Gets();
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[0].path, "/suite/game.jad");
    EXPECT_EQ(gets[1].path, "/suite/game.jar");
    EXPECT_EQ(gets[1].headers.at("Accept"), "application/java, application/java-archive,*/*");
    EXPECT_EQ(Reports(), std::vector<std::string> { "/notify 900 Success" });
    EXPECT_EQ(SoftwareReg::GetString(u"RelativeURL"), u"");
    // The manager's copy of the descriptor is gone.
    EXPECT_FALSE(fs::exists(m_root.FsPath("Program Files/Mivrel/java/temp/game.jad")));
    const int32_t id = qzms_findSuite("Game", "Maker");
    EXPECT_GE(id, 0);
    EXPECT_GE(cQzmsList::FindIndexBySuiteId(id), 0); // the list was rebuilt
    ASSERT_GE(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].first, AMS_DL_COMPLETE);
}

TEST_F(OtaInstall, ChoosingToRunPostsTheSuitesPosition)
{
    MakeSuite("game.jar");
    Install(Url("game.jad"));
    ASSERT_TRUE(Answer(u"Would you like to install?", VK_F1));
    ASSERT_TRUE(Answer(u"Would you like to run Game?", VK_F1));
    EXPECT_EQ(Completed(), 0x102);
    const int32_t position = cQzmsList::FindIndexBySuiteId(qzms_findSuite("Game", "Maker"));
    EXPECT_GE(position, 0);
}

TEST_F(OtaInstall, ALocalArchiveInstallsWithoutDownloadAndWithoutReport)
{
    MakeSuite("game.jar");
    Install(u"\\served\\game.jad");
    ASSERT_TRUE(Answer(u"Would you like to install?", VK_F1));
    ASSERT_TRUE(Answer(u"Would you like to run", VK_F2));
    EXPECT_EQ(Completed(), 0x105);
    EXPECT_TRUE(m_peer->Requests().empty());
    // The user's own files stay.
    EXPECT_TRUE(fs::exists(Served() + "/game.jad"));
    EXPECT_TRUE(fs::exists(Served() + "/game.jar"));
    EXPECT_GE(qzms_findSuite("Game", "Maker"), 0);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen[0].first, AMS_DL_COMPLETE); // posted also without a download
}

// Each refusal: what the screen shows, what the server got, and that nothing was installed.
TEST_F(OtaInstall, RefusalsShowTheirTextsAndSendTheirReports)
{
    struct Case {
        const char* name;
        std::string jarUrl;
        long sizeDelta;
        std::string free; // disk.conf's free bytes, empty: plenty
        bool confirm; // the install question is asked
        std::u16string shown;
        std::vector<std::string> reports;
        size_t gets;
    };
    const std::vector<Case> cases = {
        { "404", "missing.jar", 0, "", true, u"Installation failed, errno=907",
            { "/notify 907 Invalid JAR" }, 2 },
        { "smaller", "game.jar", 1, "", true, u"Installation failed, errno=904",
            { "/notify 904 JAR size mismatch" }, 2 },
        { "larger", "game.jar", -1, "", true, u"Installation failed, errno=904",
            { "/notify 904 JAR size mismatch" }, 2 },
        { "low memory", "game.jar", 0, "small", false, u"memory is dangerously low", {}, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSuite(c.jarUrl, c.sizeDelta);
        // The archive's size + 0x201000 needs one byte more than there is.
        const uint64_t needed = fs::file_size(Served() + "/game.jar") + 0x201000;
        std::ofstream(m_root.Path() + "/disk.conf")
            << "free_bytes=" << (c.free.empty() ? 5000000000ull : needed - 1) << "\n";
        fs::remove(m_root.Path() + "/peer.log");
        Install(Url("game.jad"));
        if (c.confirm) {
            ASSERT_TRUE(Answer(u"Would you like to install?", VK_F1));
        }
        ASSERT_TRUE(Answer(c.shown, VK_F1));
        EXPECT_EQ(Completed(), 5);
        EXPECT_EQ(Reports(), c.reports);
        EXPECT_EQ(Gets().size(), c.gets);
        EXPECT_LT(qzms_findSuite("Game", "Maker"), 0);
    }
    // Exactly enough room passes.
    MakeSuite("game.jar");
    std::ofstream(m_root.Path() + "/disk.conf")
        << "free_bytes=" << fs::file_size(Served() + "/game.jar") + 0x201000 << "\n";
    Install(Url("game.jad"));
    ASSERT_TRUE(Answer(u"Would you like to install?", VK_F2));
    EXPECT_EQ(Completed(), 5);
    EXPECT_EQ(Reports().back(), "/notify 902 User Cancelled");
}

TEST_F(OtaInstall, CancelDuringTheCheckGives902AndTheCheckFailure)
{
    MakeSuite("game.jar");
    // Cancel pressed while the check offers it, just before its second poll.
    g_cancelAtQuery = 2;
    Install(u"\\served\\game.jad");
    ASSERT_TRUE(Answer(u"JAD Checking failed, errno=902", VK_F1));
    EXPECT_EQ(Completed(), 5);
    EXPECT_EQ(Reports(), std::vector<std::string> { "/notify 902 User Cancelled" });
}

// The second install of the same suite is an update whose old suite comes from the store, even
// when the manager's list does not know it yet.
TEST_F(OtaInstall, AnUpdateTakesTheOldSuiteFromTheStore)
{
    MakeSuite("game.jar");
    Install(Url("game.jad"));
    ASSERT_TRUE(Answer(u"Would you like to install?", VK_F1));
    ASSERT_TRUE(Answer(u"Would you like to run", VK_F2));
    ASSERT_EQ(Completed(), 0x105);
    const int32_t first = qzms_findSuite("Game", "Maker");
    cQzmsList::Uninit();
    ASSERT_TRUE(InitAppManager()); // an empty list until its next update

    MakeSuite("game.jar", 0, "1.1");
    Install(Url("game.jad"));
    ASSERT_TRUE(Answer(u"There is already a Java application with older version", VK_F1));
    EXPECT_NE(m_question.find(u"Downloaded version: 1.1"), std::u16string::npos);
    EXPECT_NE(m_question.find(u"Stored version: 1.0"), std::u16string::npos);
    ASSERT_TRUE(Answer(u"Would you like to run", VK_F2));
    EXPECT_EQ(Completed(), 0x105);
    SuiteRecord record {};
    ASSERT_EQ(qzms_getSuiteInfo(qzms_findSuite("Game", "Maker"), &record), 0);
    EXPECT_STREQ(record.version, "1.1");
    EXPECT_EQ(qzms_findSuite("Game", "Maker"), first);
    EXPECT_EQ(Reports().back(), "/notify 900 Success");
}

// Two queued inputs of one new suite: the second finds it installed by the store while the
// manager's list, rebuilt only after the last input, does not know it yet.
TEST_F(OtaInstall, ASecondQueuedInputOfTheSameSuiteIsAnUpdate)
{
    MakeSuite("game.jar");
    Install(Url("game.jad"));
    ASSERT_TRUE(PumpUntil([] { return MidletList_IsWaiting(); }));
    cOtaInstThread::QueueInput(Url("game.jad"));
    ASSERT_TRUE(Answer(u"Would you like to install?", VK_F1));
    ASSERT_TRUE(Answer(u"Would you like to run", VK_F2));
    ASSERT_TRUE(Answer(u"There is already a Java application with same version", VK_F1));
    ASSERT_TRUE(Answer(u"Would you like to run", VK_F2));
    EXPECT_EQ(Completed(), 0x105);
    EXPECT_EQ(
        Reports(), (std::vector<std::string> { "/notify 900 Success", "/notify 900 Success" }));
}

// A bare archive: its descriptor is written from its manifest to the store's temporary
// descriptor, as python writes it, and installed without any report.
TEST_F(OtaInstall, ABareArchiveInstallsFromTheDescriptorItsManifestGives)
{
    MakeSuite("game.jar");
    fs::remove(Served() + "/game.jad");
    Install(u"\\served\\game.jar");
    ASSERT_TRUE(Answer(u"Would you like to install?", VK_F1));
    ASSERT_TRUE(Answer(u"Would you like to run", VK_F2));
    EXPECT_EQ(Completed(), 0x105);
    EXPECT_GE(qzms_findSuite("Game", "Maker"), 0);
    EXPECT_TRUE(m_peer->Requests().empty());
    const QzfsOpenMode mode { 1, 0x40 };
    const int32_t d = qzfs_open("gfs://java/tempjad.jad", &mode);
    ASSERT_GE(d, 0);
    std::string written(8192, '\0');
    written.resize(static_cast<size_t>(std::max(0, qzfs_read(d, written.data(), 8192))));
    qzfs_close(d);
    const auto expected
        = RunCommand({ "python3", (fs::path(__FILE__).parent_path() / "tempjad.py").string(),
            Served() + "/game.jar", "\\served\\game.jar" });
    ASSERT_EQ(expected.exitCode, 0);
    EXPECT_EQ(written, expected.output);
}

// A download the user cancels is reported 902; any other download error is queued as 903 and
// sent with the next report.
TEST_F(OtaInstall, ADownloadCancelledOrLostGivesItsStatus)
{
    MakeSuite(m_peer->NarrowUrl("/stall"));
    fs::remove(Served() + "/game.jar"); // else the same-named archive beside it is taken
    Install(u"\\served\\game.jad");
    ASSERT_TRUE(Answer(u"Would you like to install?", VK_F1));
    // Once Cancel is offered: a key before that answers the question that was up.
    ASSERT_TRUE(PumpUntil([] {
        return MidletList_GetText() == u"Downloading"
            && MidletList_GetKeysInForce() == kSoftKeyCancel;
    }));
    PostMessageW(m_main, WM_KEYUP, VK_F2, 0);
    ASSERT_TRUE(Answer(u"Installation failed, errno=902", VK_F1));
    EXPECT_EQ(Completed(), 5);
    EXPECT_EQ(Reports(), std::vector<std::string> { "/notify 902 User Cancelled" });

    MakeSuite("http://127.0.0.1:1/game.jar"); // nothing listens there
    fs::remove(Served() + "/game.jar");
    fs::remove(m_root.Path() + "/peer.log");
    Install(u"\\served\\game.jad");
    ASSERT_TRUE(Answer(u"Would you like to install?", VK_F1));
    ASSERT_TRUE(Answer(u"Installation failed, errno=903", VK_F1));
    EXPECT_EQ(Completed(), 5);
    EXPECT_TRUE(Reports().empty());
    const std::string queued
        = amstest::ReadBytes(m_root.FsPath("Program Files/Mivrel/notify_record"));
    EXPECT_NE(
        queued.find(m_peer->NarrowUrl("/notify") + "\t903 Loss of Service\t"), std::string::npos)
        << queued;
}

// A browser in front when the input starts: after the last input the user is asked to go back;
// Yes closes the manager, and AMS_LIST_EXIT comes before AMS_INST_COMPLETE.
TEST_F(OtaInstall, ABrowserInFrontIsOfferedAndTheExitComesBeforeTheEnd)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"IEMobile";
    RegisterClassW(&wc);
    HWND browser = CreateWindowExW(WS_EX_TOPMOST, u"IEMobile", u"Browser", WS_VISIBLE, 0, 0, 10, 10,
        nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(browser, nullptr);
    MakeSuite("game.jar");
    Install(Url("game.jad"));
    ASSERT_TRUE(Answer(u"Would you like to install?", VK_F1));
    ASSERT_TRUE(Answer(u"Would you like to run", VK_F2));
    ASSERT_TRUE(Answer(u"Do you want to back to Browser?", VK_F1));
    ASSERT_TRUE(PumpUntil([] { return g_seen.size() >= 4; }));
    EXPECT_EQ(g_seen[1], std::make_pair(AMS_LIST_EXIT, WPARAM { 0 }));
    EXPECT_EQ(g_seen[2], std::make_pair(static_cast<UINT>(WM_CLOSE), WPARAM { 0 }));
    EXPECT_EQ(g_seen[3], std::make_pair(AMS_INST_COMPLETE, WPARAM { 0x303 }));
    DestroyWindow(browser);
    UnregisterClassW(u"IEMobile", nullptr);
}

TEST(OtaInstThread, ReturnWindowsAndProgressArithmetic)
{
    const std::vector<std::pair<const char16_t*, int>> names = { { u"IExplore", 1 },
        { u"IEMobile", 1 }, { u"Opera_MainWndClass", 1 }, { u"OperaNetwork", 1 },
        { u"FEXPLORE", 2 }, { u"FILEEXPLORERAPP", 2 }, { u"iemobile", 0 }, { u"Mivrel_AMS", 0 } };
    for (const auto& [name, target] : names) {
        EXPECT_EQ(ClassifyReturnWindow(static_cast<int>(std::u16string(name).size()), name), target)
            << Ascii(name);
    }
    EXPECT_EQ(ClassifyReturnWindow(0, u"IEMobile"), 0);
    EXPECT_EQ(ClassifyReturnWindow(8, nullptr), 0);
    // 30 MB: done x 100 passes 32 bits.
    EXPECT_EQ(OtaDownloadPercent(15'000'000, 30'000'000), 50);
    EXPECT_EQ(OtaDownloadPercent(4'000'000'000u, 4'000'000'000u), 100);
    EXPECT_EQ(OtaDownloadPercent(5, 0), 0);
}

namespace {

// A host with a MIDlet running: it names the running suite and, when asked to stop, reports the
// stop to the manager or stays silent.
bool g_vmRunning = false;
bool g_vmReportsStop = false;
int g_vmStops = 0;

LRESULT CALLBACK FakeVm(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case VM_CMD_GET_STATE:
        return g_vmRunning ? 1 : 0;
    case VM_CMD_GET_RUNNING_MIDLET_SUITE_INFO: {
        SuiteRecord running {};
        std::strcpy(running.name, "Other");
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, 0, &key) == ERROR_SUCCESS) {
            RegSetValueExW(key, kValueRunningSuiteInfo, 0, REG_BINARY,
                reinterpret_cast<const BYTE*>(&running), sizeof running);
            RegCloseKey(key);
        }
        return 1;
    }
    case VM_CMD_STOP_MIDLET:
        ++g_vmStops;
        if (g_vmReportsStop) {
            g_vmRunning = false;
            PostMessageW(Ams_GetMainWindow(), VM_NOTIFY_STOP_MIDLET, 0, 0);
        }
        return 1;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace

// A running MIDlet: No keeps it and reports 902; Yes stops it and goes on once the host reports
// the stop; a host that never reports it ends the wait after the time-out, as a No.
TEST_F(OtaInstall, ARunningMidletIsStoppedOnlyWithTheUsersYes)
{
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"NetworkTimeout", 1, 1);
    WNDCLASSW wc {};
    wc.lpfnWndProc = FakeVm;
    wc.lpszClassName = kVmWindowClassName;
    RegisterClassW(&wc);
    HWND vm = CreateWindowExW(
        0, kVmWindowClassName, u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(vm, nullptr);
    struct Case {
        const char* name;
        UINT answer;
        bool reports;
        int stops;
        bool asked; // the install question came
    };
    for (const Case& c :
        { Case { "no", VK_F2, true, 0, false }, Case { "yes, stopped", VK_F1, true, 1, true },
            Case { "yes, never stopped", VK_F1, false, 1, false } }) {
        SCOPED_TRACE(c.name);
        g_vmRunning = true;
        g_vmReportsStop = c.reports;
        g_vmStops = 0;
        MakeSuite("game.jar");
        fs::remove(m_root.Path() + "/peer.log");
        Install(u"\\served\\game.jad");
        ASSERT_TRUE(Answer(u"Do you want to stop application Other ?", c.answer));
        if (c.asked) {
            ASSERT_TRUE(Answer(u"Would you like to install?", VK_F2));
        }
        EXPECT_EQ(Completed(), 5);
        EXPECT_EQ(g_vmStops, c.stops);
        EXPECT_EQ(Reports(), std::vector<std::string> { "/notify 902 User Cancelled" });
        EXPECT_TRUE(Gets().empty());
    }
    DestroyWindow(vm);
    UnregisterClassW(kVmWindowClassName, nullptr);
}

namespace {

// The store's ROM with a certificate table that puts the test root's suites into "trusted"
// (domain 1, above "untrusted" 0: the installer compares domain ids as trust levels), and the
// root in the device's trust store.
class OtaSignedInstall : public OtaInstall {
protected:
    void PrepareRom() override
    {
        const std::string overlay = m_root.Path() + "/overlay";
        fs::create_directories(overlay + "/midlet/permission");
        std::string seed(4096, '\0');
        seed[10] = 1;
        std::ofstream(overlay + "/midlet/_suites.idx", std::ios::binary) << seed;
        const std::string source = std::getenv("MIVREL_SOURCE_DIR");
        ASSERT_EQ(RunCommand({ source + "/scripts/device-domains", overlay }).exitCode, 0);
        std::ofstream(overlay + "/midlet/permission/CertificateTable.txt", std::ios::binary)
            << suitepki::CertificateTableFile("1\ttrusted\tO=Mivrel Test\n");
        ASSERT_EQ(RunCommand({ source + "/scripts/rom-overlay", overlay,
                                 m_root.FsPath("Program Files/Mivrel/QZFS2_Rom.bin") })
                      .exitCode,
            0);
        suitepki::TrustRoots(m_root.Path(), { "root" });
    }
};

} // namespace

TEST_F(OtaSignedInstall, AnExpiredSignerIsRefusedWith909)
{
    MakeSuite("game.jar", 0, "1.0", "expired");
    Install(u"\\served\\game.jad");
    ASSERT_TRUE(Answer(u"Game cannot be installed. The trusted certificate used to authorize the "
                       u"application has expired.",
        VK_F1));
    ASSERT_TRUE(Answer(u"Installation failed, errno=909", VK_F1));
    EXPECT_EQ(Completed(), 5);
    EXPECT_EQ(
        Reports(), std::vector<std::string> { "/notify 909 Application authentication failure" });
    EXPECT_TRUE(Gets().empty());
}

TEST_F(OtaSignedInstall, AnUnsignedUpdateOfATrustedSuiteIsRefusedWith910)
{
    MakeSuite("game.jar", 0, "1.0", "signer");
    Install(u"\\served\\game.jad");
    ASSERT_TRUE(Answer(u"This Java application comes from the domain of \"trusted\"", VK_F1));
    ASSERT_TRUE(Answer(u"Would you like to run", VK_F2));
    ASSERT_EQ(Completed(), 0x105);
    SuiteRecord record {};
    ASSERT_EQ(qzms_getSuiteInfo(qzms_findSuite("Game", "Maker"), &record), 0);
    EXPECT_EQ(record.domainId, 1);

    MakeSuite("game.jar", 0, "1.1");
    fs::remove(m_root.Path() + "/peer.log");
    Install(u"\\served\\game.jad");
    ASSERT_TRUE(Answer(u"Unsafe installation attempted.", VK_F1));
    ASSERT_TRUE(Answer(u"Installation failed, errno=910", VK_F1));
    EXPECT_EQ(Completed(), 5);
    EXPECT_EQ(
        Reports(), std::vector<std::string> { "/notify 910 Application authorization failure" });
    EXPECT_TRUE(Gets().empty());
    ASSERT_EQ(qzms_getSuiteInfo(qzms_findSuite("Game", "Maker"), &record), 0);
    EXPECT_STREQ(record.version, "1.0");
}
