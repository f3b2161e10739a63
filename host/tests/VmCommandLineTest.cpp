// The VM command line: the parser's value forms, the kinds a line gives against an installed
// suite, and what the dispatch posts to the VM window in each window state.
#include "host/VmCommandLine.h"
#include "host/MidletLifecycle.h"
#include "host/VmWindow.h"
#include "host/tests/TestSuite.h"
#include "host/tests/fakes/PortStubs.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/User.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Utf.h"
#include "qzc/src/PushRegistry.h"
#include "qzc/src/qzms_list.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "wbx/src/kjava/PrivateMessages.h"
#include "wbx/src/kjava/TckMode.h"

#include <gtest/gtest.h>

#include <optional>

using namespace platform::testsupport;

TEST(VmCommandLineParser, ValuesInEachFormAndKeysWhereverAHyphenStandsAlone)
{
    struct Case {
        const char16_t* line;
        VmCmdLineMap map;
    };
    const Case cases[] = {
        // The daemon's push line: quoted values keep their inner blanks.
        { u"-SuiteName \"My Game\" -VendorName \"A  B\" -MIDletClass \"x.Y\"",
            { { u"SuiteName", u"My Game" }, { u"VendorName", u"A  B" },
                { u"MIDletClass", u"x.Y" } } },
        { u"-R <12_3>", { { u"R", u"12_3" } } },
        { u"-R   12_3 ", { { u"R", u"12_3" } } },
        // A hyphen inside a bracketed value starts no key; one inside a later word does.
        { u"-a <x -b y> w-c 5", { { u"a", u"x -b y" }, { u"c", u"5" } } },
        { u"-R <12_3", { { u"R", u"" } } },
        { u"-R \"12_3", { { u"R", u"" } } },
        { u"-R", { { u"R", u"" } } },
        { u"-k 1 -k 2", { { u"k", u"2" } } },
        { u"AppRunAtTime", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::win::ToUtf8(c.line));
        VmCmdLineMap map { { u"stale", u"x" } };
        ParseVmCommandLine(c.line, map);
        EXPECT_EQ(map, c.map);
    }
}

TEST(VmCommandLineParser, NumbersReadAsTheHandsetReadsThem)
{
    int32_t suite = -1, midlet = 0;
    EXPECT_EQ(ScanSuiteAndMidlet(u"12_3", &suite, &midlet), 2);
    EXPECT_EQ(suite, 12);
    EXPECT_EQ(midlet, 3);
    midlet = 0;
    EXPECT_EQ(ScanSuiteAndMidlet(u" 7", &suite, &midlet), 1);
    EXPECT_EQ(suite, 7);
    EXPECT_EQ(midlet, 0);
    EXPECT_EQ(ScanSuiteAndMidlet(u"x12_3", &suite, &midlet), 0);
    VmCmdLineMap map { { u"DomainID", u" 3x" }, { u"Bad", u"x3" } };
    EXPECT_EQ(GetIntOption(map, u"DomainID"), 3);
    EXPECT_EQ(GetIntOption(map, u"Bad"), 0);
    EXPECT_EQ(GetIntOption(map, u"Absent"), 0);
}

namespace {

// A device with the test suite installed and the host's settings.
class VmCommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegUtil::SetString(
            HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
        ASSERT_NO_FATAL_FAILURE(host_test::InstallTestSuite(m_root));
    }
    void TearDown() override { qzms_uninit(); }

    TestDeviceRoot m_root;
};

} // namespace

TEST_F(VmCommandLine, EachLineGivesItsKind)
{
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"DefaultDomainID", 4, 1);
    struct Case {
        const char16_t* line;
        int32_t kind, suiteId, midletIndex;
        uint32_t domainId;
    };
    const Case cases[] = {
        { u"", 0, -1, 0, 0 },
        { u"-R 12_3", 1, 12, 3, 0 },
        { u"-R <12_3>", 1, 12, 3, 0 },
        { u"-R 12", 1, 12, 0, 0 },
        { u"-R x12", 0, -1, 0, 0 },
        // A suite id beyond 32 bits is no number, not suite 0 or a wrapped id
        { u"-R 4294967296_0", 0, -1, 0, 0 },
        { u"-R -2147483649_0", 0, -1, 0, 0 },
        { u"-R 2147483647_2", 1, 2147483647, 2, 0 },
        { u"-tckauto http://127.0.0.1:8080/ -DomainID 2", 2, -1, 0, 2 },
        { u"-tckauto http://127.0.0.1:8080/", 2, -1, 0, 4 },
        // An empty harness address falls through to the other keys.
        { u"-tckauto \"\" -R 5_1", 1, 5, 1, 0 },
        { u"-SuiteName \"Road\" -VendorName \"Mivrel Tests\" -MIDletClass \"Ends\"", 1, 0, 1, 0 },
        { u"-SuiteName \"Road\" -VendorName \"Mivrel Tests\"", 1, 0, 0, 0 },
        { u"-SuiteName \"Road\" -VendorName \"Somebody Else\"", 0, -1, 0, 0 },
        // A name without a vendor is ignored; the line is then read for the alarm mark.
        { u"-SuiteName \"Road\"", 0, -1, 0, 0 },
        { u"AppRunAtTime", 0, -1, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::win::ToUtf8(c.line));
        MivrelVmCmdLine line(c.line);
        EXPECT_EQ(line.kind, c.kind);
        if (c.kind == 1) {
            EXPECT_EQ(line.suiteId, c.suiteId);
            EXPECT_EQ(line.midletIndex, c.midletIndex);
        }
        EXPECT_EQ(line.domainId, c.domainId);
        EXPECT_EQ(line.startParameter, 0u);
    }
}

// The run-at-time service's start: the stored alarm of the suite's MIDlet is the one started.
TEST_F(VmCommandLine, AlarmStartGivesTheAlarmsMidletAndTakesTheAlarm)
{
    int64_t previousMs = 0;
    ASSERT_EQ(PushRegistry::SetAlarm(u"Road", u"Mivrel Tests", u"Ends", 1000, previousMs), S_OK);
    MivrelVmCmdLine line(u"AppRunAtTime");
    EXPECT_EQ(line.kind, 1);
    EXPECT_EQ(line.suiteId, 0);
    EXPECT_EQ(line.midletIndex, 1);
    std::vector<PushAlarmEntry> left;
    PushRegistry::EnumerateAlarms(left);
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(MivrelVmCmdLine(u"AppRunAtTime").kind, 0) << "no alarm is left";
}

namespace {

// The messages the dispatch posted to the window, taken off its queue.
std::vector<MSG> Posted(HWND window)
{
    std::vector<MSG> posted;
    MSG msg {};
    while (PeekMessageW(&msg, window, VM_CMD_START_MIDLET, VM_CMD_RESUME_MIDLET, PM_REMOVE))
        posted.push_back(msg);
    return posted;
}

} // namespace

TEST_F(VmCommandLine, DispatchStartsResumesOrOnlyBringsTheManagerForward)
{
    ASSERT_EQ(CreateVmWindow(), 1);
    HWND window = VmWnd_GetHandle();

    // A fresh host: the suite list is built before the position is looked up.
    DispatchVmCommandLine(u"-R 0_1");
    std::vector<MSG> posted = Posted(window);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, VM_CMD_START_MIDLET);
    EXPECT_EQ(posted[0].wParam, PackMidletIds(0, 1));
    // No manager: the host quits when this MIDlet ends.
    EXPECT_TRUE(LifecycleForTests().stopFlags & VM_STOP_QUIT_HOST);

    // An unknown suite goes out as position 0xFFFF.
    DispatchVmCommandLine(u"-R 9_0");
    posted = Posted(window);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, PackMidletIds(0xFFFF, 0));

    // The MIDlet that runs is brought back, not started again; another is started.
    SetVmStateForTests(VmState::Run);
    port_stubs::SetRunningMidletIds(0, 1);
    DispatchVmCommandLine(u"-R 0_1");
    DispatchVmCommandLine(u"-R 0_0");
    DispatchVmCommandLine(u"");
    posted = Posted(window);
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].message, VM_CMD_RESUME_MIDLET);
    EXPECT_EQ(posted[1].message, VM_CMD_START_MIDLET);
    EXPECT_EQ(posted[1].wParam, PackMidletIds(0, 0));
    EXPECT_EQ(posted[2].message, VM_CMD_RESUME_MIDLET);

    // While the test harness runs, every line only resumes.
    SetTckMode(1);
    SetVmStateForTests(VmState::Stop);
    DispatchVmCommandLine(u"-R 0_0");
    posted = Posted(window);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, VM_CMD_RESUME_MIDLET);
    SetTckMode(0);

    // Nothing to start and no MIDlet: nothing is posted.
    DispatchVmCommandLine(u"");
    EXPECT_TRUE(Posted(window).empty());
    DestroyWindow(window);
    port_stubs::Reset();
}
