// Mivrel_VM started by a person at the shell, as a real process on a prepared device root with a
// suite installed by mivrel-install: each command line it cannot act on, and each MIDlet that
// cannot start or fails, ends the host with its exit code and one line naming the cause on
// standard error, the MIDlet's own output on standard output; SIGINT ends a running MIDlet
// through its destroyApp before the host ends.
#include "platform/testsupport/Files.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/DeviceSetup.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace platform::testsupport;

namespace {

namespace fs = std::filesystem;

class HostCommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::win::PrepareDeviceRoot({
            { "Mivrel_VM.exe", MIVREL_VM_PROGRAM },
            { "Mivrel_VM.exe.0409.mui", MIVREL_VM_LANGUAGE_MODULE },
        }));
        RegUtil::SetString(
            HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
        RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"JavaHeapSize", 0x1000000, 1);
        ASSERT_TRUE(WriteRomOverlay(m_root));
        // The failing MIDlets, and a class compiled for Java 17 (its head is all the VM reads
        // of it), without the location stub they were compiled against
        const std::string classes = m_dir / "classes";
        fs::create_directories(classes + "/hello");
        for (const char* name : { "Boom.class", "Tone.class" })
            fs::copy_file(std::string(MIVREL_FAILING_CLASSES) + "/" + name, classes + "/" + name);
        std::ofstream(classes + "/hello/Hello.class", std::ios::binary)
            << std::string("\xCA\xFE\xBA\xBE\0\0\0\x3D", 8) << std::string(32, '\0');
        const std::string manifest = m_dir / "manifest.mf";
        std::ofstream(manifest) << "MIDlet-Name: Fail\nMIDlet-Vendor: Tests\nMIDlet-Version: 1.0\n"
                                   "MIDlet-1: Boom, , Boom\nMIDlet-2: Tone, , Tone\n"
                                   "MIDlet-3: Hello, , hello.Hello\n"
                                   "MicroEdition-Profile: MIDP-2.0\n"
                                   "MicroEdition-Configuration: CLDC-1.1\n";
        const std::string jar = m_dir / "Fail.jar";
        ASSERT_EQ(RunCommand({ "jar", "cfm", jar, manifest, "-C", classes, "." }).exitCode, 0);
        Install(jar, "Fail", "Tests",
            "MIDlet-1: Boom, , Boom\nMIDlet-2: Tone, , Tone\n"
            "MIDlet-3: Hello, , hello.Hello\n");
    }

    // The JAR installed through a descriptor beside it.
    void Install(const std::string& jar, const std::string& name, const std::string& vendor,
        const std::string& midlets)
    {
        const std::string jad = fs::path(jar).replace_extension(".jad").string();
        std::ofstream(jad) << "MIDlet-Name: " << name << "\nMIDlet-Vendor: " << vendor
                           << "\nMIDlet-Version: 1.0\n"
                           << midlets << "MIDlet-Jar-URL: " << fs::path(jar).filename().string()
                           << "\nMIDlet-Jar-Size: " << fs::file_size(jar) << "\n";
        const CommandResult installed = RunCommandWithErrors({ MIVREL_INSTALL_TOOL, jad });
        ASSERT_EQ(installed.exitCode, 0) << installed.errors;
    }

    // The suite "Stays" by "Tests", whose MIDlet prints "Stays started" and runs until destroyed.
    void InstallStays()
    {
        const std::string manifest = m_dir / "stays.mf";
        std::ofstream(manifest) << "MIDlet-Name: Stays\nMIDlet-Vendor: Tests\nMIDlet-Version: 1.0\n"
                                   "MIDlet-1: Stays, , Stays\nMicroEdition-Profile: MIDP-2.0\n"
                                   "MicroEdition-Configuration: CLDC-1.1\n";
        const std::string jar = m_dir / "Stays.jar";
        ASSERT_EQ(RunCommand({ "jar", "cfm", jar, manifest, "-C", MIVREL_TESTMIDLET_CLASSES,
                                 "Stays.class" })
                      .exitCode,
            0);
        Install(jar, "Stays", "Tests", "MIDlet-1: Stays, , Stays\n");
    }

    // The host run to its end (a minute at most).
    CommandResult Host(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv { "timeout", "60", MIVREL_VM_PROGRAM };
        argv.insert(argv.end(), args.begin(), args.end());
        return RunCommandWithErrors(argv);
    }

    TestDeviceRoot m_root;
    ScratchDir m_dir;
};

} // namespace

TEST_F(HostCommandLine, EachStartThatCannotHappenEndsTheHostWithItsCause)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* error; // a line of standard error
    } cases[] = {
        { { "--bogus" }, 2, "Mivrel_VM: unknown option --bogus" },
        { { "-SuiteName" }, 2, "Mivrel_VM: -SuiteName needs a value" },
        { { "App.jad" }, 2,
            "Mivrel_VM: App.jad is a file: install it with mivrel-install App.jad" },
        { { "-R", "99" }, 1, "Mivrel_VM: no suite 99 is installed (installed: Fail by Tests)" },
        { { "-SuiteName", "Nope", "-VendorName", "Nobody" }, 1,
            "Mivrel_VM: no suite \"Nope\" by \"Nobody\" is installed (installed: Fail by Tests)" },
        { { "-SuiteName", "Fail", "-VendorName", "Tests", "-MIDletClass", "hello.Nope" }, 1,
            "Mivrel_VM: no MIDlet hello.Nope in suite \"Fail\" (has Boom, Tone, hello.Hello)" },
        { { "-SuiteName", "Fail", "-VendorName", "Tests", "-MIDletClass", "hello.Hello" }, 1,
            "java.lang.Error: ClassFormatError: hello/Hello.class has class-file version 61 (Java "
            "17); this VM reads 45-52: compile with javac -source 8 -target 8 -bootclasspath "
            "build/run/platform/vm/rom/classes" },
        { { "-SuiteName", "Fail", "-VendorName", "Tests", "-MIDletClass", "Boom" }, 1,
            "java.lang.RuntimeException: boom in startApp" },
        { { "-SuiteName", "Fail", "-VendorName", "Tests", "-MIDletClass", "Tone" }, 1,
            "Mivrel_VM: the MIDlet needs javax.microedition.location.LocationProvider, which "
            "this runtime does not provide" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const CommandResult result = Host(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(("\n" + result.errors).find("\n" + std::string(c.error)), std::string::npos)
            << result.errors;
        if (c.exitCode == 2) {
            EXPECT_NE(result.errors.find("usage: Mivrel_VM"), std::string::npos);
        }
    }
    // The MIDlet's own lines: its standard output and error, the stack trace at once
    const CommandResult boom = Host({ "-R", "0_0" });
    EXPECT_EQ(boom.output, "Boom starting\n");
    EXPECT_NE(boom.errors.find("Boom on the error stream\njava.lang.RuntimeException: boom in "
                               "startApp\n\tat Boom.startApp(Boom.java:"),
        std::string::npos)
        << boom.errors;
    for (const char* answered : { "--help", "--version" }) {
        const CommandResult result = Host({ answered });
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(
            result.output.rfind(
                answered == std::string("--help") ? "usage: Mivrel_VM" : "Mivrel_VM (Mivrel) ", 0),
            0u)
            << result.output;
    }
}

// SIGINT to a host that runs a MIDlet: the MIDlet's destroyApp runs, then the host ends with
// 130, as a program a shell interrupted does.
TEST_F(HostCommandLine, AnInterruptDestroysTheMidletAndEndsTheHost)
{
    const std::string out = m_dir / "out.txt";
    ASSERT_NO_FATAL_FAILURE(InstallStays());
    const std::string run = "\"$0\" -SuiteName Stays -VendorName Tests > '" + out
        + "' & host=$!; until grep -q 'Stays started' '" + out
        + "' 2>/dev/null || ! kill -0 $host 2>/dev/null; do sleep 0.05; done; "
          "kill -INT $host; wait $host; echo \"exit $?\"";
    const CommandResult result
        = RunCommandWithErrors({ "timeout", "60", "sh", "-c", run, MIVREL_VM_PROGRAM });
    EXPECT_EQ(result.output, "exit 130\n") << result.errors;
    std::ifstream file(out);
    const std::string printed((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(printed, "Stays started\nStays destroyed\n");
}

// A second start while a host runs hands its line over and says where it went, with the running
// host's pid, before it ends.
TEST_F(HostCommandLine, ASecondStartSaysItHandedItsLineToTheRunningHost)
{
    const std::string out = m_dir / "out.txt";
    ASSERT_NO_FATAL_FAILURE(InstallStays());
    const std::string run = "\"$0\" -SuiteName Stays -VendorName Tests > '" + out
        + "' & host=$!; until grep -q 'Stays started' '" + out
        + "' 2>/dev/null || ! kill -0 $host 2>/dev/null; do sleep 0.05; done; "
          "\"$0\" -SuiteName Fail -VendorName Tests; echo \"second $? first $host\"; "
          "kill -INT $host; wait $host";
    const CommandResult result
        = RunCommandWithErrors({ "timeout", "60", "sh", "-c", run, MIVREL_VM_PROGRAM });
    const std::string first = result.output.substr(result.output.rfind(' ') + 1);
    EXPECT_EQ(result.output, "second 0 first " + first) << result.errors;
    EXPECT_NE(result.errors.find("Mivrel_VM: handed to the running host (pid "
                  + first.substr(0, first.size() - 1) + ")\n"),
        std::string::npos)
        << result.errors;
}

// The record stores of a suite across its updates, as its MIDlet reads them back: an update keeps
// them, an update with --replace-data starts the suite afresh.
TEST_F(HostCommandLine, AnUpdateKeepsTheSavesTheMidletReadsBack)
{
    const std::string classes = m_dir / "saves";
    fs::create_directories(classes);
    fs::copy_file(std::string(MIVREL_FAILING_CLASSES) + "/Saves.class", classes + "/Saves.class");
    const std::string manifest = m_dir / "saves.mf";
    std::ofstream(manifest) << "MIDlet-Name: Saves\nMIDlet-Vendor: Tests\nMIDlet-Version: 1.0\n"
                               "MIDlet-1: Saves, , Saves\nMicroEdition-Profile: MIDP-2.0\n"
                               "MicroEdition-Configuration: CLDC-1.1\n";
    const std::string jar = m_dir / "Saves.jar";
    ASSERT_EQ(RunCommand({ "jar", "cfm", jar, manifest, "-C", classes, "." }).exitCode, 0);
    Install(jar, "Saves", "Tests", "MIDlet-1: Saves, , Saves\n");
    const std::vector<std::string> start { "-SuiteName", "Saves", "-VendorName", "Tests" };
    EXPECT_EQ(Host(start).output, "saves 1\n");
    EXPECT_EQ(Host(start).output, "saves 2\n");
    const std::string jad = fs::path(jar).replace_extension(".jad").string();
    const CommandResult update = RunCommandWithErrors({ MIVREL_INSTALL_TOOL, jad });
    ASSERT_EQ(update.exitCode, 0) << update.errors;
    EXPECT_NE(update.output.find("its record stores were kept"), std::string::npos);
    EXPECT_EQ(Host(start).output, "saves 3\n");
    const CommandResult replaced
        = RunCommandWithErrors({ MIVREL_INSTALL_TOOL, "--replace-data", jad });
    ASSERT_EQ(replaced.exitCode, 0) << replaced.errors;
    EXPECT_EQ(Host(start).output, "saves 1\n");
}
