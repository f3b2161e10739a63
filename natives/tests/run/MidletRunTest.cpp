// MIDlets of a JAR made at test time run through the start call on our VM with the real hooks:
// the life cycle's events at the host's handler as the command thread pauses, resumes and
// destroys the MIDlet, a second start in the same process, and a key posted from another thread
// that wakes the UI event thread and reaches the canvas's keyPressed.
#include "graphics/VirtualScreen.h"
#include "host/kjava_core.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/Java.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/VmBlock.h"
#include "vmservices/AmUiNotify.h"
#include "vmservices/AmVmApi.h"
#include "vmservices/mvVm.h"
#include "vmservices/mvVmCallback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::testsupport::ReadFileBytes;

// The host's handler: every event in order, and a hook the test hands work to.
struct Host {
    std::mutex lock;
    std::vector<int32_t> events;
    std::vector<int32_t> stoppedWith;
    std::function<void(int32_t)> onEvent;
};
Host g_host;

void Handler(int32_t, int32_t event, int32_t parameter)
{
    std::function<void(int32_t)> onEvent;
    {
        std::lock_guard guard(g_host.lock);
        g_host.events.push_back(event);
        if (event == kMvVmEventStopped)
            g_host.stoppedWith.push_back(parameter);
        onEvent = g_host.onEvent;
    }
    if (onEvent)
        onEvent(event);
}

// The command thread: runs the control calls the VM thread's events ask for, in order.
class CommandThread {
public:
    CommandThread()
        : m_thread([this] { Run(); })
    {
    }
    ~CommandThread()
    {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void Post(std::function<void()> call)
    {
        {
            std::lock_guard guard(m_lock);
            m_calls.push_back(std::move(call));
        }
        m_wake.notify_all();
    }

private:
    void Run()
    {
        std::unique_lock guard(m_lock);
        for (;;) {
            m_wake.wait(guard, [this] { return m_stop || !m_calls.empty(); });
            if (m_calls.empty())
                return;
            std::function<void()> call = std::move(m_calls.front());
            m_calls.erase(m_calls.begin());
            guard.unlock();
            call();
            guard.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::function<void()>> m_calls;
    bool m_stop = false;
    std::thread m_thread;
};

class MidletRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        kjava_core_init();
        ASSERT_EQ(kjava_gfx_init(), 1);
        m_block = platform::win::ReserveVmBlock(kBlockBytes);
        ASSERT_NE(m_block, nullptr);
        ASSERT_EQ(mvVm_initializeAllSections(), 0);
        std::lock_guard guard(g_host.lock);
        g_host.events.clear();
        g_host.stoppedWith.clear();
        g_host.onEvent = nullptr;
    }
    void TearDown() override
    {
        {
            std::lock_guard guard(g_host.lock);
            g_host.onEvent = nullptr;
        }
        platform::win::ReleaseVmBlock(m_block);
        kjava_gfx_fin();
        kjava_core_fini();
    }

    // A JAR of the test MIDlets (compiled against the ROM at build time) under the manifest.
    std::vector<uint8_t> Jar(const std::string& name, const std::string& manifest)
    {
        const std::string manifestPath = m_dir / (name + ".mf");
        std::ofstream(manifestPath) << manifest;
        const std::string jar = m_dir / (name + ".jar");
        platform::testsupport::RunTool(
            { "jar", "cfm", jar, manifestPath, "-C", MIVREL_MIDLETS_CLASSES, "." });
        return ReadFileBytes(jar);
    }
    int32_t Start(const std::vector<uint8_t>& jar)
    {
        QMT_MIDP_Application app {};
        app.jarSize = static_cast<int32_t>(jar.size());
        app.jarAddr = jar.data();
        return AmVmStartMIDP(kHostVmId, kBlockBytes, m_block, &app, Handler, 0, nullptr, nullptr);
    }
    void OnEvent(std::function<void(int32_t)> onEvent)
    {
        std::lock_guard guard(g_host.lock);
        g_host.onEvent = std::move(onEvent);
    }
    std::vector<int32_t> Events()
    {
        std::lock_guard guard(g_host.lock);
        return g_host.events;
    }

    static constexpr int32_t kBlockBytes = 4 << 20;
    platform::testsupport::TestDeviceRoot m_root;
    platform::testsupport::ScratchDir m_dir;
    void* m_block = nullptr;
};

TEST_F(MidletRun, TheHostPausesResumesAndDestroysAMidletThroughJava)
{
    const std::vector<uint8_t> jar = Jar("life", "MIDlet-1: Life, , com.example.Life\n");
    std::vector<int32_t> refusals;
    {
        CommandThread command;
        OnEvent([&](int32_t event) {
            // On the VM thread; the control calls come from the command thread, as the host's do
            if (event == 20) {
                command.Post([&] {
                    refusals.push_back(AmVmResumeApp(kHostVmId)); // not paused: refused
                    refusals.push_back(AmVmPauseApp(kHostVmId));
                });
            } else if (event == kMvVmEventSuspended) {
                // The VM thread waits in its suspension until the resume
                command.Post([&] { refusals.push_back(AmVmResumeApp(kHostVmId)); });
            } else if (event == 22) {
                command.Post([&] { refusals.push_back(AmVmDestroyApp(kHostVmId)); });
            }
        });
        EXPECT_EQ(Start(jar), 0);
        OnEvent(nullptr);
    }
    EXPECT_EQ(refusals, (std::vector<int32_t> { kAmVmBusy, 0, 0, 0 }));
    EXPECT_EQ(Events(),
        (std::vector<int32_t> { kMvVmEventStarted, kMvVmEventPaintReady, 20, 21,
            kMvVmEventSuspended, kMvVmEventResumed, 22, 23, kMvVmEventStopped }));
    EXPECT_EQ(g_host.stoppedWith, (std::vector<int32_t> { 0 }));

    // A second start in the same process begins afresh: started (20), not resumed (22)
    std::lock_guard guard(g_host.lock);
    g_host.events.clear();
    g_host.stoppedWith.clear();
    g_host.onEvent = [](int32_t event) {
        if (event == 20)
            std::thread([] { AmVmDestroyApp(kHostVmId); }).detach();
    };
    g_host.lock.unlock();
    EXPECT_EQ(Start(jar), 0);
    g_host.lock.lock();
    g_host.onEvent = nullptr;
    EXPECT_EQ(g_host.events,
        (std::vector<int32_t> {
            kMvVmEventStarted, kMvVmEventPaintReady, 20, 23, kMvVmEventStopped }));
}

TEST_F(MidletRun, AKeyFromAnotherThreadReachesTheCanvasKeyPressed)
{
    const std::vector<uint8_t> jar
        = Jar("keys", "MIDlet-1: Keys, , com.example.Keys\nKeys-Check: yes\n");
    {
        CommandThread input;
        OnEvent([&](int32_t event) {
            if (event == 20) {
                // As the VM window's thread posts them: another key first, then the 5 key
                input.Post([] {
                    AmNotifyKeyEvent(0, '1', 0);
                    AmNotifyKeyEvent(1, '1', 0);
                    AmNotifyKeyEvent(0, '5', 0);
                });
            } else if (event == 21) {
                input.Post([] { AmVmKill(kHostVmId); }); // the MIDlet's checks failed
            }
        });
        EXPECT_EQ(Start(jar), 0);
        OnEvent(nullptr);
    }
    EXPECT_EQ(Events(),
        (std::vector<int32_t> {
            kMvVmEventStarted, kMvVmEventPaintReady, 20, 23, kMvVmEventStopped }));
}

} // namespace
