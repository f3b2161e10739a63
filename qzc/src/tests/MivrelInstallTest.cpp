// mivrel-install, run as the device tool it is over a device root with a store: a suite the
// checks refuse gives its install status and exit code 1 and leaves no suite file behind; bad
// usage is exit code 2.
#include "qzc/src/tests/QzfsTestHelpers.h"
#include "qzc/src/tests/SuitePki.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace qzfstest;

namespace {

struct Device {
    Device()
    {
        std::string seed(4096, '\0');
        seed[10] = 1;
        EXPECT_EQ(fs.LoadOverlay({ { "midlet/_suites.idx", seed } }), 0);
    }
    // The store's files, with no suite's among them.
    bool HoldsNoSuite() const
    {
        for (const auto& e :
            std::filesystem::directory_iterator(fs.root.FsPath("Storage/X/java"))) {
            const std::string name = e.path().filename().string();
            if (name != "suites.idx" && name != "category.dat")
                return false;
        }
        return true;
    }
    platform::testsupport::CommandResult Install(const std::string& file)
    {
        return platform::testsupport::RunCommand({ MIVREL_INSTALL_TOOL, file });
    }
    FileSystem fs;
};

TEST(MivrelInstall, ARefusedSuiteGivesItsStatusAndLeavesNoSuiteBehind)
{
    Device device;
    const std::string dir = device.fs.root.Path() + "/suite";
    const std::string jar = suitepki::MakeJar(dir + "/src",
        { { "META-INF/MANIFEST.MF", "MIDlet-Name: Game\nMIDlet-Vendor: Maker\n" },
            { "game/Main.class", "\xCA\xFE\xBA\xBE" } });
    WriteHost(dir + "/app.jar", jar);
    struct Case {
        const char* name;
        std::string descriptor;
        const char* status;
    } cases[] = {
        // No version and no MIDlet: the descriptor check refuses it before the JAR is read
        { "app.jad", "MIDlet-Name: Game\nMIDlet-Vendor: Maker\nMIDlet-Jar-URL: app.jar\n",
            "status 906" },
        { "gone.jad",
            "MIDlet-Name: Game\nMIDlet-Vendor: Maker\nMIDlet-Version: 1.0\n"
            "MIDlet-1: Game, , game.Main\nMIDlet-Jar-URL: missing.jar\nMIDlet-Jar-Size: 10\n",
            "status 907" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHost(dir + "/" + c.name, c.descriptor);
        const auto result = device.Install(dir + "/" + c.name);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.output.find(c.status), std::string::npos) << result.output;
        EXPECT_TRUE(device.HoldsNoSuite());
    }
    // A JAR alone whose manifest lacks what a descriptor needs
    const auto alone = device.Install(dir + "/app.jar");
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_NE(alone.output.find("install status"), std::string::npos) << alone.output;
    EXPECT_TRUE(device.HoldsNoSuite());
}

TEST(MivrelInstall, BadUsageIsExitCodeTwo)
{
    EXPECT_EQ(platform::testsupport::RunCommand({ MIVREL_INSTALL_TOOL }).exitCode, 2);
    EXPECT_EQ(platform::testsupport::RunCommand({ MIVREL_INSTALL_TOOL, "a", "b" }).exitCode, 2);
}

} // namespace
