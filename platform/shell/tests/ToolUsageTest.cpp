// Every tool of the simulated handset answers --help with its usage on standard output and exit
// code 0, --version with its name and the release, and bad usage with exit code 2 (its usage
// then goes to standard error).
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;

namespace {

struct Tool {
    const char* name;
    const char* path;
    std::vector<std::string> badUsage; // empty: every command line is good (peghelp's page)
};

const Tool kTools[] = {
    { "peghelp", MIVREL_PEGHELP_TOOL, {} },
    { "mivrel-shell", MIVREL_SHELL_TOOL, { "--bogus" } },
    { "mivrel-reg", MIVREL_REG_TOOL, { "get" } },
    { "mivrel-platform-check", MIVREL_PLATFORM_CHECK_TOOL, { "--bogus" } },
    { "mivrel-device", MIVREL_DEVICE_TOOL, { "prepare" } },
    { "mivrel-sim", MIVREL_SIM_TOOL, { "rotate" } },
    { "mivrel-screen", MIVREL_SCREEN_TOOL, { "tap", "1" } },
    { "mivrel-java", MIVREL_JAVA_TOOL, { "-cp" } },
    { "mivrel-rc", MIVREL_RC_TOOL, { "source.resources" } },
    { "mivrel-gdi-fontgen", MIVREL_GDI_FONTGEN_TOOL, { "a.ttf", "b.ttf" } },
};

TEST(ToolUsage, HelpGoesToStandardOutputAndBadUsageExitsWith2)
{
    TestDeviceRoot root;
    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.name);
        auto help = RunCommand({ tool.path, "--help" });
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.output.rfind(std::string("usage: ") + tool.name, 0), 0u) << help.output;
        auto version = RunCommand({ tool.path, "--version" });
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.output.rfind(std::string(tool.name) + " (Mivrel) ", 0), 0u)
            << version.output;
        if (tool.badUsage.empty())
            continue;
        std::vector<std::string> args { tool.path };
        args.insert(args.end(), tool.badUsage.begin(), tool.badUsage.end());
        auto bad = RunCommand(args);
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_EQ(bad.output, "");
    }
}

} // namespace
