// The toolkit on the port's real table over a started services core: it starts on the virtual
// screen and the port's fonts, its objects live in the core's movable memory, and a misuse ends
// the VM run through the error slot with the port's log line, leaving nothing for the next run.
#include "graphics/GUIToolKitPortTable.h"
#include "graphics/QmFont.h"
#include "graphics/VirtualScreen.h"
#include "platform/gdi/Fonts.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/vm/VmCore.h"
#include "toolkit/Qgin.h"
#include "toolkit/QginArray.h"
#include "toolkit/QginComponent.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginObject.h"
#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// One VM run's port: the core, the virtual screen and the font table.
class PortRun {
public:
    PortRun()
    {
        platform::gdi::SetFontBackendForTests(platform::gdi::FontBackend::Bitmap);
        m_core.emplace();
        kjava_gfx_init();
        const QmVideoProperty screen = QmVideoGetPropertyRecord();
        KJFimplFont_Init(screen.width, screen.height);
        initialize_qm_font();
    }
    ~PortRun()
    {
        finalize_qm_font();
        KJFimplFont_Fin();
        kjava_gfx_fin();
        m_core.reset();
        platform::gdi::SetFontBackendForTests(std::nullopt);
    }
    bool Started() const { return m_core && m_core->Started(); }

private:
    std::optional<services_core::ServicesCore> m_core;
};

// The exit code when the call left the run, else 0.
template <class F> int LeftRunWith(F call)
{
    try {
        call();
    } catch (const platform::vm::RunExit& exit) {
        return exit.ExitCode();
    }
    return 0;
}

TEST(QginOnThePort, StartsOnTheVirtualScreenAndEndsTheRunOnMisuse)
{
    platform::testsupport::TestDeviceRoot root;
    int32_t array = -1;
    {
        PortRun run;
        ASSERT_TRUE(run.Started());
        const GUIToolKitPortTable* port = QmGetGUIToolKitPortTable();
        ASSERT_EQ(QginInitialize(0, nullptr, port), 0);
        const QmVideoProperty screen = QmVideoGetPropertyRecord();
        EXPECT_EQ(QginGetScreenWidth(), screen.width);
        EXPECT_EQ(QginGetScreenHeight(), screen.height);
        EXPECT_EQ(QginGetScreenLayoutMode(), screen.screenMode);
        EXPECT_NE(QginGetGraphics(), -1);
        EXPECT_EQ(QginGetDefaultFont(), QmFontGetDefaultFont(0)->index + 1);
        EXPECT_GT(QginFontGetHeight(QginGetDefaultFont()), 0);
        array = QginArrayCreate();
        ASSERT_NE(array, -1);
        for (int32_t i = 0; i < 20; ++i)
            ASSERT_EQ(QginArrayAppend(array, i * 3), 0);
        EXPECT_EQ(QginArrayGetAt(array, 19), 57);
        console_recorder::Take();
        EXPECT_NE(LeftRunWith([&] { QginArrayGetAt(array, 20); }), 0);
        EXPECT_NE(
            console_recorder::Take().find("GUIToolKit throws exception 3"), std::string::npos);
    }
    PortRun next;
    ASSERT_TRUE(next.Started());
    ASSERT_EQ(QginInitialize(0, nullptr, QmGetGUIToolKitPortTable()), 0);
    EXPECT_EQ(QginHandleCount(), 0);
    EXPECT_NE(LeftRunWith([&] { QginArrayGetCount(array); }), 0);
    EXPECT_NE(console_recorder::Take().find("GUIToolKit throws exception 4"), std::string::npos);
    EXPECT_EQ(QginFinalize(), 0);
}

} // namespace
