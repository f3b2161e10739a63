// The device tools given what a new user gives them: a device root that is not there, is a file
// or is not prepared, a folder that is no build, a key or an argument a command cannot take, a
// second shell. Each answers with its exit code and a line on standard error that names the
// cause in words, and makes nothing.
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using platform::testsupport::CommandResult;
using platform::testsupport::RunCommandWithErrors;
using platform::testsupport::ScopedEnvironment;
using platform::testsupport::TestDeviceRoot;

namespace {

namespace fs = std::filesystem;

struct Case {
    std::vector<std::string> argv;
    int exitCode;
    const char* error; // a part of standard error
};

void Expect(const Case& c)
{
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : c.argv[0]);
    const CommandResult result = RunCommandWithErrors(c.argv);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output << result.errors;
    EXPECT_NE(result.errors.find(c.error), std::string::npos) << result.errors;
}

// The build folder the tools were built in (build/test/platform/tools/TOOL).
std::string BuildDir()
{
    return fs::path(MIVREL_DEVICE_TOOL).parent_path().parent_path().parent_path();
}

} // namespace

TEST(CarelessToolInput, AnUnpreparedRootIsRefusedByEveryToolAndInfoMakesNothing)
{
    TestDeviceRoot root;
    const std::string missing = root.Path() + "/mistyped/device";
    const std::string file = root.Path() + "/afile";
    std::ofstream(file) << "x";
    for (const std::string& named : { missing, file }) {
        ScopedEnvironment env("MIVREL_DEVICE", named);
        const char* error = named == file ? "is not a directory"
                                          : "is not prepared: run mivrel-device prepare build/run";
        for (const Case& c : {
                 Case { { MIVREL_SCREEN_TOOL, "capture", root.Path() + "/x.png" }, 1, error },
                 Case { { MIVREL_SCREEN_TOOL, "key", "VK_LEFT" }, 1, error },
                 Case { { MIVREL_SIM_TOOL, "state" }, 1, error },
                 Case { { MIVREL_REG_TOOL, "list", "HKCU", "Software" }, 3, error },
                 Case { { MIVREL_SHELL_TOOL }, 1, error },
             })
            Expect(c);
        const CommandResult info = RunCommandWithErrors({ MIVREL_DEVICE_TOOL, "info" });
        EXPECT_EQ(info.exitCode, 0);
        EXPECT_NE(info.output.find(error), std::string::npos) << info.output;
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(root.Path() + "/mistyped"));
}

TEST(CarelessToolInput, PrepareTakesOnlyABuildFolderAndMakesADeviceTheStoreOpens)
{
    TestDeviceRoot root;
    const std::string device = root.Path() + "/fresh";
    ScopedEnvironment env("MIVREL_DEVICE", device);
    Expect({ { MIVREL_DEVICE_TOOL, "prepare", "no/such/build" }, 1,
        "mivrel-device: no/such/build/host/Mivrel_VM not found: BUILD_DIR must be a build folder "
        "such as build/run" });
    EXPECT_FALSE(fs::exists(device));
    const CommandResult prepared
        = RunCommandWithErrors({ MIVREL_DEVICE_TOOL, "prepare", BuildDir() });
    ASSERT_EQ(prepared.exitCode, 0) << prepared.errors;
    EXPECT_TRUE(fs::is_regular_file(device + "/fs/Program Files/Mivrel/QZFS2_Rom.bin"));
    EXPECT_EQ(RunCommandWithErrors({ MIVREL_DEVICE_TOOL, "info" }).output.find("state:"),
        std::string::npos);
    // The keypad repeats on a prepared device
    const CommandResult rate = RunCommandWithErrors(
        { MIVREL_REG_TOOL, "get", "HKCU", "ControlPanel\\Keybd", "RepeatRate" });
    EXPECT_EQ(rate.output, "8\n");
}

TEST(CarelessToolInput, ArgumentsACommandCannotTakeAreNamed)
{
    TestDeviceRoot root;
    const std::string dir = root.Path() + "/shots";
    fs::create_directories(dir);
    ASSERT_EQ(RunCommandWithErrors(
                  { MIVREL_REG_TOOL, "set", "HKCU", "Software\\Mivrel", "TraceLog", "dword", "0" })
                  .exitCode,
        0);
    for (const Case& c : {
             Case { { MIVREL_SIM_TOOL, "rotate", "45" }, 2,
                 "mivrel-sim: rotate takes 0, 90, 180 or 270" },
             Case { { MIVREL_SIM_TOOL, "proxy", "nocolon" }, 2,
                 "mivrel-sim: proxy takes HOST:PORT or none" },
             Case { { MIVREL_REG_TOOL, "get", "HKCU", "Software\\Mivrel", "Nope" }, 1,
                 "mivrel-reg: no value \"Nope\" under HKCU\\Software\\Mivrel" },
             Case { { MIVREL_SCREEN_TOOL, "key", "VK_NOPE" }, 2,
                 "unknown key \"VK_NOPE\" (mivrel-screen keys lists the names)" },
             Case { { MIVREL_SCREEN_TOOL, "key", "VK_LEFT" }, 1, "has the focus (no program runs" },
             Case { { MIVREL_SCREEN_TOOL, "capture", dir + "/no/such/x.png" }, 1,
                 "x.png failed: No such file or directory" },
             Case { { MIVREL_SCREEN_TOOL, "capture", dir }, 1, "shots failed: Is a directory" },
             Case { { MIVREL_SCREEN_TOOL, "capture", dir + "/x.png" }, 0,
                 "warning: no program of this device is running; this is the last frame shown" },
         })
        Expect(c);
    {
        // The screen, made 240 x 320 by the captures above, keeps its size
        ScopedEnvironment other("MIVREL_SCREEN", std::string("176x208"));
        Expect({ { MIVREL_SCREEN_TOOL, "capture", dir + "/y.png" }, 0,
            "warning: this device's screen is 240x320; MIVREL_SCREEN=176x208 is ignored" });
    }
    const CommandResult keys = RunCommandWithErrors({ MIVREL_SCREEN_TOOL, "keys" });
    EXPECT_EQ(keys.exitCode, 0);
    EXPECT_NE(keys.output.find("VK_TSOFT1\n"), std::string::npos) << keys.output;
}

TEST(CarelessToolInput, ASecondShellOnADeviceIsRefused)
{
    TestDeviceRoot root;
    // The first shell up (its task bar listed), then a second one, whose exit code is the run's
    const std::string script = "\"$0\" & first=$!; "
                               "until \"$1\" windows | grep -q HHTaskBar; do sleep 0.05; done; "
                               "\"$0\"; code=$?; kill $first; wait $first; exit $code";
    Expect({ { "timeout", "60", "sh", "-c", script, MIVREL_SHELL_TOOL, MIVREL_SCREEN_TOOL }, 1,
        "mivrel-shell: a shell already runs on this device (pid " });
}
