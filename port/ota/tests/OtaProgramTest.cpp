// The install from a web server as the user sees it: the real manager started with the
// descriptor's address, the real host, the loopback server serving the demo suite, and the soft
// keys pressed on the device.
#include "port/ota/tests/OtaPeer.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/testsupport/Text.h"
#include "platform/user/User.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Process.h"
#include "platform/win/Utf.h"
#include "platform/win/Windows.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace platform::testsupport;
using platform::win::ToUtf8;
namespace fs = std::filesystem;

namespace {

// Starts the manager as a separate process on a prepared device root and follows it from outside:
// its questions are read from its trace file, its answers go in as key presses from a screen tool,
// and its traffic is read from the loopback server's log. SetUp writes the settings and the ROM
// before any process starts, and ServeDemo must run before Start because the manager fetches the
// descriptor at once. The manager starts the host itself, so TearDown closes the manager's window
// and waits for the host's window to go before it terminates what Start launched.
class OtaProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::win::PrepareDeviceRoot({
            { "Mivrel_AMS.exe", MIVREL_AMS_PROGRAM },
            { "Mivrel_AMS.exe.0409.mui", MIVREL_AMS_LANGUAGE_MODULE },
            { "Mivrel_VM.exe", MIVREL_VM_PROGRAM },
            { "Mivrel_VM.exe.0409.mui", MIVREL_VM_LANGUAGE_MODULE },
        }));
        for (const char16_t* name :
            { u"Volume", u"BackLightAlways", u"JavaHeapSize", u"AmsListIconSize", u"AMS_Font_Size",
                u"VM_Font_Size0", u"VM_Font_Size1", u"VM_Font_Size2" })
            RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, name, 0, 1);
        RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"Ams_Run_Vm", 1, 1);
        RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"TraceLog", 1, 1);
        RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"NetworkTimeout", 10, 1);
        for (const char16_t* name : { u"DEFAULT_DOWNLOAD_URL", u"ConnMgr_DestNet" })
            RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, name, u"x", 1);
        RegUtil::SetString(
            HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
        ASSERT_TRUE(WriteRomOverlay(m_root));
        std::ofstream(m_root.Path() + "/disk.conf") << "free_bytes=5000000000\n";
        fs::create_directories(m_served);
        // The served directory exists by now, and ServeDemo needs the peer's port for the notify
        // address.
        m_peer = std::make_unique<ota_test::Peer>(m_root.Path(), m_served);
    }

    void TearDown() override
    {
        // The manager's end ends the host it started.
        if (HWND manager = FindWindowW(u"Mivrel_AMS", nullptr))
            PostMessageW(manager, WM_CLOSE, 0, 0);
        // m_processes holds just what Start created, so the host cannot be terminated below; it
        // has to leave through the manager's own close.
        EXPECT_TRUE(WaitUntil([] { return FindWindowW(u"Mivrel_VM", nullptr) == nullptr; },
            std::chrono::seconds(30)));
        // A process that has already ended makes TerminateProcess fail without effect; the wait
        // then returns at once and both handles are still closed.
        for (PROCESS_INFORMATION& process : m_processes) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 10000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }

    // The demo suite served as game.jad beside Demo.jar, its archive named relative to the
    // descriptor and its reports to the server.
    void ServeDemo()
    {
        const fs::path demo = MIVREL_DEMO_JAD;
        std::ifstream in(demo);
        std::ostringstream jad;
        std::string line, jar;
        while (std::getline(in, line)) {
            // rfind with position 0 tests only the start of the line, so the attribute's name
            // inside another value does not match.
            if (line.rfind("MIDlet-Jar-URL:", 0) == 0) {
                // The cut is at the first colon, so an address keeps its own. " Demo.jar\r" from a
                // file with CRLF ends becomes "Demo.jar"; a blank value ends up empty and fails
                // the assertion below.
                jar = line.substr(line.find(':') + 1);
                jar.erase(0, jar.find_first_not_of(" \t"));
                jar.erase(jar.find_last_not_of(" \t\r") + 1);
                // Resolved against /suite/game.jad this becomes /suite/Demo.jar, the path the test
                // expects in the log.
                jad << "MIDlet-Jar-URL: Demo.jar\n";
            } else if (line.rfind("MIDlet-Install-Notify:", 0) != 0) {
                // Other attributes pass unchanged, MIDlet-Jar-Size among them, so the copied
                // archive must still have the size the demo's descriptor states. A notify address
                // of the demo's own is dropped, which leaves the one appended below as the only
                // one.
                jad << line << "\n";
            }
        }
        jad << "MIDlet-Install-Notify: " << m_peer->NarrowUrl("/notify") << "\n";
        ASSERT_FALSE(jar.empty());
        // A relative archive name counts from the demo descriptor's directory, not from the
        // working directory.
        const fs::path jarPath
            = fs::path(jar).is_absolute() ? fs::path(jar) : demo.parent_path() / jar;
        fs::copy_file(jarPath, m_served + "/Demo.jar", fs::copy_options::overwrite_existing);
        std::ofstream(m_served + "/game.jad") << jad.str();
    }

    HANDLE Start(const std::u16string& commandLine)
    {
        // CreateProcessW may write into its command line buffer, so it gets a modifiable copy.
        std::u16string line = commandLine;
        PROCESS_INFORMATION process {};
        EXPECT_TRUE(CreateProcessW(u"\\Program Files\\Mivrel\\Mivrel_AMS.exe", line.data(), nullptr,
            nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process));
        // The fixture owns the handles from here: TearDown closes them, and a caller must not
        // close the one returned.
        m_processes.push_back(process);
        return process.hProcess;
    }

    std::string Trace() const
    {
        // The file is read whole at each call because the manager keeps adding to it; before it
        // exists the result is empty.
        std::ifstream file(
            platform::win::InstallDirHostPath() + "/Mivrel_ams.trace.txt", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), {});
        return ToUtf8(FromUtf16LeBytes(bytes));
    }

    // The left soft key once the installer waits on a question holding `part`.
    bool AnswerYes(const std::string& part)
    {
        // Only text from the last "Ask: " on counts, so a question already answered cannot match
        // again while the next one is still to come.
        auto asked = [&] {
            const std::string trace = Trace();
            const size_t last = trace.rfind("Ask: ");
            return last != std::string::npos && trace.find(part, last) != std::string::npos;
        };
        if (!WaitUntil(asked, std::chrono::seconds(60))) {
            const std::string trace = Trace();
            ADD_FAILURE() << "never asked \"" << part << "\"; the manager's trace ends: "
                          << trace.substr(trace.size() > 3000 ? trace.size() - 3000 : 0);
            return false;
        }
        // The exit code tells that the tool ran, not that the manager took the key; the next
        // question or the host's window shows that.
        return RunCommand({ MIVREL_SCREEN_TOOL, "key", "VK_TSOFT1" }).exitCode == 0;
    }

    // m_served is built from m_root, so the root comes first. Members are destroyed in reverse
    // order, so the peer goes before the directory it serves from.
    TestDeviceRoot m_root;
    std::string m_served = m_root.Path() + "/served";
    std::unique_ptr<ota_test::Peer> m_peer;
    std::vector<PROCESS_INFORMATION> m_processes;
};

} // namespace

TEST_F(OtaProgram, AnInstallFromTheServerAsksReportsAndRunsTheSuite)
{
    ServeDemo();
    Start(u"-I <" + m_peer->Url("/suite/game.jad") + u">");
    ASSERT_TRUE(AnswerYes("Would you like to install?"));
    ASSERT_TRUE(AnswerYes("Installation complete. Would you like to run"));
    EXPECT_TRUE(WaitUntil(
        [] {
            // The window may exist before it is shown or titled, so all three conditions are
            // polled together.
            HWND vm = FindWindowW(u"Mivrel_VM", nullptr);
            char16_t title[32] {};
            return vm && IsWindowVisible(vm) && GetWindowTextW(vm, title, 32) > 0
                && std::u16string(title) == u"Demo";
        },
        std::chrono::seconds(60)))
        << "the installed demo runs in the host";

    std::vector<std::string> gets, posts;
    for (const ota_test::LoggedRequest& r : m_peer->Requests()) {
        // Any method other than GET lands in posts, where an unexpected request breaks the
        // comparison below. A GET without an Accept header gets an empty one, as at() would throw.
        if (r.method == "GET")
            gets.push_back(
                r.path + " " + (r.headers.count("Accept") ? r.headers.at("Accept") : ""));
        else
            posts.push_back(r.path + " " + r.body);
    }
    // The descriptor is fetched first and the archive second, so back() is the archive's request.
    EXPECT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets.back(), "/suite/Demo.jar application/java, application/java-archive,*/*");
    // Comparing the whole list also catches a report sent twice.
    EXPECT_EQ(posts, std::vector<std::string> { "/notify 900 Success" });
    EXPECT_NE(RunCommand({ MIVREL_INSTALL_TOOL, "--list" }).output.find("Demo"), std::string::npos);
}
