/*
 * Checks which language ids count as right-to-left, and that the help launcher passes the right
 * page to its viewer, here a shell script in a test device root that writes its argument to
 * shown.txt.
 */
#include "utils/UiLanguage.h"

#include "platform/win/Text.h"
#include "utils/tests/UtilsTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;
using namespace utilstest;

TEST(IsRtlLanguage, OnlyTheTwentyRightToLeftLanguages)
{
    const LANGID rtl[] = { 0x0401, 0x040D, 0x0420, 0x0429, 0x0801, 0x0820, 0x0C01, 0x1001, 0x1401,
        0x1801, 0x1C01, 0x2001, 0x2401, 0x2801, 0x2C01, 0x3001, 0x3401, 0x3801, 0x3C01, 0x4001 };
    for (LANGID id : rtl)
        EXPECT_EQ(IsRtlLanguage(id), 1) << id;
    // 0x4401 has the same primary language, the low ten bits, as 0x4001 in the list above, yet
    // gives 0: the whole id decides.
    for (LANGID id : { 0x0000, 0x0400, 0x0409, 0x040C, 0x0411, 0x0802, 0x4401, 0xFFFF })
        EXPECT_EQ(IsRtlLanguage(static_cast<LANGID>(id)), 0) << id;
}

// A stand-in help viewer in \Windows that notes the page it was asked to show.
void InstallHelpViewer(const TestDeviceRoot& root)
{
    std::filesystem::create_directories(root.FsPath("Windows"));
    std::string viewer = root.FsPath("Windows/peghelp.exe");
    std::ofstream(viewer) << "#!/bin/sh\nprintf '%s' \"$1\" > \"$MIVREL_DEVICE/fs/shown.txt\"\n";
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
}

TEST(LaunchHelp, ShowsTheLanguagesPageOnlyWhenItExists)
{
    TestDeviceRoot root;
    InstallHelpViewer(root);
    platform::win::SetLanguageForTests(0x0409);
    // The result is 0 with or without the page, so only shown.txt tells the two cases apart.
    EXPECT_EQ(LaunchHelp(), 0);
    EXPECT_FALSE(HostFileExists(root.FsPath("shown.txt")));

    std::ofstream(root.FsPath("Windows/Mivrel0409.htm")) << "<html/>";
    EXPECT_EQ(LaunchHelp(), 0);
    // The viewer runs on its own, so its output has to be waited for.
    EXPECT_TRUE(WaitUntil([&] {
        return ReadHostFile(root.FsPath("shown.txt")) == "\\Windows\\Mivrel0409.htm";
    })) << ReadHostFile(root.FsPath("shown.txt"));
    platform::win::SetLanguageForTests(std::nullopt);
}

} // namespace
