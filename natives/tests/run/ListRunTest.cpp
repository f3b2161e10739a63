// A List installed by mivrel-install and started in a real Mivrel_VM, drawn by the toolkit and
// driven by mivrel-screen's keys: an implicit list runs its select command on the element the
// user chose, an exclusive one keeps the one chosen, a multiple one each one toggled. A
// permission check made inside startApp knows it is under the MIDlet's start; an alert of a
// timeout gives way to the displayable after it.
#include "natives/tests/run/DeviceScreen.h"
#include "platform/shell/ShellService.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/Java.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Process.h"
#include "platform/win/Sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char16_t* kVmPath = u"\\Program Files\\Mivrel\\Mivrel_VM.exe";

class ListHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(run_test::PrepareHostDevice(m_root));
        ASSERT_TRUE(platform::shell::StartShell());
    }
    void TearDown() override
    {
        if (m_process.hProcess) {
            TerminateProcess(m_process.hProcess, 1);
            WaitForSingleObject(m_process.hProcess, 10000);
            CloseHandle(m_process.hProcess);
            CloseHandle(m_process.hThread);
        }
        platform::shell::StopShell();
    }

    // Installs the MIDlet (Lists with "Lists-Kind: kind") and starts it.
    void Run(const std::string& kind, const std::string& midlet = "Lists")
    {
        const std::string name = "Lists";
        const std::string descriptor = "MIDlet-Name: " + name
            + "\nMIDlet-Vendor: Mivrel Tests\nMIDlet-Version: 1.0\nMIDlet-1: " + name
            + ", , com.example." + midlet
            + "\nMicroEdition-Profile: MIDP-2.0\n"
              "MicroEdition-Configuration: CLDC-1.1\nLists-Kind: "
            + kind + "\n";
        const std::string manifest = m_dir / (name + ".mf");
        platform::testsupport::WriteTextFile(manifest, descriptor);
        const std::string jar = m_dir / (name + ".jar");
        platform::testsupport::RunTool(
            { "jar", "cfm", jar, manifest, "-C", MIVREL_LISTS_CLASSES, "." });
        const std::string jad = m_dir / (name + ".jad");
        platform::testsupport::WriteTextFile(jad,
            descriptor + "MIDlet-Jar-URL: " + name + ".jar\nMIDlet-Jar-Size: "
                + std::to_string(std::filesystem::file_size(jar)) + "\n");
        const auto installed = platform::testsupport::RunCommand({ MIVREL_INSTALL_TOOL, jad });
        ASSERT_EQ(installed.exitCode, 0) << installed.output;
        std::u16string line = u"-SuiteName Lists -VendorName \"Mivrel Tests\"";
        ASSERT_TRUE(CreateProcessW(kVmPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
            nullptr, nullptr, &m_process));
    }

    std::string Trace()
    {
        return platform::testsupport::RunCommand(
            { "sh", "-c",
                "iconv -f UTF-16LE -t UTF-8 '" + platform::win::InstallDirHostPath()
                    + "/Mivrel_VM.trace.txt'" })
            .output;
    }
    bool Shows(const std::string& text)
    {
        return platform::testsupport::WaitUntil(
            [&] { return Trace().find(text) != std::string::npos; }, std::chrono::seconds(30));
    }
    // Presses and releases each key in turn; the first once the MIDlet's window has the focus,
    // which may come after the list is current.
    void Keys(const std::vector<std::string>& keys)
    {
        auto press = [](const std::string& key) {
            return platform::testsupport::RunCommand({ MIVREL_SCREEN_TOOL, "key", key, "press" })
                       .exitCode
                == 0;
        };
        ASSERT_TRUE(platform::testsupport::WaitUntil(
            [&] { return press(keys.front()); }, std::chrono::seconds(30)));
        for (std::size_t i = 1; i < keys.size(); ++i)
            ASSERT_TRUE(press(keys[i])) << keys[i];
    }

    // Starts the list of the kind, presses the keys once it is current and waits for the answer.
    void Choose(const std::string& kind, const std::string& shown,
        const std::vector<std::string>& keys, const std::string& answer)
    {
        Run(kind);
        ASSERT_TRUE(Shows(shown)) << Trace();
        Keys(keys);
        EXPECT_TRUE(Shows(answer)) << Trace();
    }

    platform::testsupport::TestDeviceRoot m_root;
    platform::testsupport::ScratchDir m_dir;
    PROCESS_INFORMATION m_process {};
};

// Each on a device of its own: after a host ends, the shell has the focus.
TEST_F(ListHost, AnImplicitListRunsItsSelectCommandOnTheChosenElement)
{
    Choose("implicit", "shown 3 0", { "down", "down", "VK_RETURN" }, "select 2 Blue");
}

TEST_F(ListHost, AnExclusiveListKeepsTheOneChosen)
{
    Choose("exclusive", "shown 3 0", { "down", "VK_RETURN", "VK_TSOFT1" }, "selected 1");
}

TEST_F(ListHost, AMultipleListKeepsEachOneToggled)
{
    Choose("multiple", "shown 3 -1", { "VK_RETURN", "down", "down", "VK_RETURN", "VK_TSOFT1" },
        "flags 1 0 1");
}

TEST_F(ListHost, AnAlertOfATimeoutGivesWayToTheNextDisplayable)
{
    Run("", "Alerts");
    EXPECT_TRUE(Shows("alert shown")) << Trace();
    EXPECT_TRUE(Shows("next shown")) << Trace();
}

TEST_F(ListHost, APermissionCheckInsideStartAppIsOfCallerKindTwo)
{
    Run("", "CallerKind");
    EXPECT_TRUE(Shows("caller kind in startApp 2")) << Trace();
    EXPECT_TRUE(Shows("caller kind in a thread 0")) << Trace();
}

} // namespace
