// System.currentTimeMillis of a MIDlet started through the start call with the real hooks lies
// on the platform's clock: between its reading before the start and the end of the run.
#include "graphics/VirtualScreen.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/Java.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/VmBlock.h"
#include "utils/TimeUtil.h"
#include "vmservices/AmVmApi.h"
#include "vmservices/mvVm.h"
#include "wbx/src/kjava/kjava_core.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs a one-MIDlet JAR through the in-process start call and checks the Java clock against the
// platform's. The host reads its clock first and hands that reading and a slack to the MIDlet
// through the manifest; the start call's result carries the verdict back. The core, graphics, VM
// block and VM sections are set up in that order before the start, and the block, graphics and
// core are given up in reverse.
void Ignore(int32_t, int32_t, int32_t) { }

TEST(ClockRun, CurrentTimeMillisIsThePlatformsClock)
{
    platform::testsupport::TestDeviceRoot root;
    platform::testsupport::ScratchDir dir;
    kjava_core_init();
    ASSERT_EQ(kjava_gfx_init(), 1);
    constexpr int32_t kBlockBytes = 4 << 20;
    void* block = platform::win::ReserveVmBlock(kBlockBytes);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(mvVm_initializeAllSections(), 0);

    // Taken before the JAR is built, so a MIDlet reading the same clock can't see a lower value;
    // the time spent building counts against the slack.
    const std::int64_t from = GetCurrentJavaMillis();
    const std::int64_t slack = 60000; // the run's own deadline
    const std::string manifestPath = dir / "clock.mf";
    // The temporary stream closes at the end of this statement, so the manifest is complete on
    // disk before the jar tool reads it.
    std::ofstream(manifestPath) << "MIDlet-1: Clock, , com.example.Clock\nClock-From: " << from
                                << "\nClock-Slack: " << slack << "\n";
    const std::string jarPath = dir / "clock.jar";
    platform::testsupport::RunTool(
        { "jar", "cfm", jarPath, manifestPath, "-C", MIVREL_CLOCK_CLASSES, "." });
    const std::vector<uint8_t> jar = platform::testsupport::ReadFileBytes(jarPath);
    QMT_MIDP_Application app {};
    app.jarSize = static_cast<int32_t>(jar.size());
    // Only a pointer into the vector is stored, so jar must stay alive and unchanged through the
    // start call.
    app.jarAddr = jar.data();
    EXPECT_EQ(AmVmStartMIDP(kHostVmId, kBlockBytes, block, &app, Ignore, 0, nullptr, nullptr), 0)
        << "the MIDlet found its clock outside the platform's";
    EXPECT_LE(GetCurrentJavaMillis() - from, slack);

    platform::win::ReleaseVmBlock(block);
    kjava_gfx_fin();
    kjava_core_fini();
}

} // namespace
