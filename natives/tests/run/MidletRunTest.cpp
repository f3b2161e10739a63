// MIDlets of a JAR made at test time run through the start call on our VM with the real hooks:
// the life cycle's events at the host's handler as the command thread pauses, resumes and
// destroys the MIDlet, a second start in the same process, a key posted from another thread
// that wakes the UI event thread and reaches the canvas's keyPressed, and the heap a MIDlet
// finds free and gets back from a decoded picture.
#include "graphics/VirtualScreen.h"
#include "platform/gdi/Gdi.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/Java.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/User.h"
#include "platform/vm/Runtime.h"
#include "platform/win/Debug.h"
#include "platform/win/VmBlock.h"
#include "vmservices/AmUiNotify.h"
#include "vmservices/AmVmApi.h"
#include "vmservices/mvVm.h"
#include "vmservices/mvVmCallback.h"
#include "wbx/src/kjava/kjava_core.h"

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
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

    // A JAR of the test MIDlets (compiled against the ROM at build time) under the manifest,
    // with these resources at its root.
    std::vector<uint8_t> Jar(const std::string& name, const std::string& manifest,
        const std::vector<std::pair<std::string, std::string>>& resources = {})
    {
        const std::string manifestPath = m_dir / (name + ".mf");
        std::ofstream(manifestPath) << manifest;
        const std::string jar = m_dir / (name + ".jar");
        std::vector<std::string> command { "jar", "cfm", jar, manifestPath, "-C",
            MIVREL_MIDLETS_CLASSES, "." };
        if (!resources.empty()) {
            const std::string dir = m_dir / (name + "-resources");
            std::filesystem::create_directories(dir);
            for (const auto& [file, bytes] : resources)
                std::ofstream(dir + "/" + file, std::ios::binary) << bytes;
            command.insert(command.end(), { "-C", dir, "." });
        }
        platform::testsupport::RunTool(command);
        return ReadFileBytes(jar);
    }
    // The run's result; a run that has not ended within the deadline is killed (and so fails
    // with -11) rather than hanging the test.
    int32_t Start(const std::vector<uint8_t>& jar)
    {
        QMT_MIDP_Application app {};
        app.jarSize = static_cast<int32_t>(jar.size());
        app.jarAddr = jar.data();
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock guard(lock);
            if (!ended.wait_for(guard, std::chrono::seconds(60), [&] { return done; })) {
                ADD_FAILURE() << "the run did not end";
                AmVmKill(kHostVmId);
            }
        });
        const int32_t result
            = AmVmStartMIDP(kHostVmId, m_blockBytes, m_block, &app, Handler, 0, nullptr, nullptr);
        {
            std::lock_guard guard(lock);
            done = true;
        }
        ended.notify_all();
        watchdog.join();
        return result;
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
    int32_t m_blockBytes = kBlockBytes; // of the block, given to the start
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
            if (event == kMvVmEventStarted) {
                // From here every object moves at every allocation: a reference a native keeps
                // outside its roots shows at once
                platform::vm::SetStressCollection(true);
            } else if (event == 20) {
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
        platform::vm::SetStressCollection(false);
    }
    EXPECT_EQ(Events(),
        (std::vector<int32_t> {
            kMvVmEventStarted, kMvVmEventPaintReady, 20, 23, kMvVmEventStopped }));
}

// How a run ends, as the start's result and the stopped event's parameter say: the MIDlet's own
// destroy (0), an exception out of startApp (1), an exit code above 1 (-127), and a kill in a
// busy loop or a long sleep (-11; the kill comes at paint ready, before startApp).
TEST_F(MidletRun, EachWayOfEndingGivesItsResult)
{
    const struct {
        const char* how;
        bool kill;
        int32_t result;
        std::vector<int32_t> events;
    } cases[] = {
        { "destroy", false, 0, { 1, 10, 23, 4 } },
        { "throw", false, 1, { 1, 10, 4 } },
        { "exit", false, kAmVmOtherExit, { 1, 10, 4 } },
        { "busy", true, kAmVmKilled, { 1, 10, 4 } },
        { "sleep", true, kAmVmKilled, { 1, 10, 4 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        {
            std::lock_guard guard(g_host.lock);
            g_host.events.clear();
            g_host.stoppedWith.clear();
        }
        const std::vector<uint8_t> jar = Jar(
            c.how, std::string("MIDlet-1: Ends, , com.example.Ends\nEnds-How: ") + c.how + "\n");
        {
            CommandThread command;
            OnEvent([&](int32_t event) {
                if (c.kill && event == kMvVmEventPaintReady)
                    command.Post([] { AmVmKill(kHostVmId); });
            });
            EXPECT_EQ(Start(jar), c.result);
            OnEvent(nullptr);
        }
        EXPECT_EQ(Events(), c.events);
        EXPECT_EQ(g_host.stoppedWith, (std::vector<int32_t> { c.result }));
    }
}

// A MIDlet whose first startApp says "not now" stays paused, and the host's resume starts it.
TEST_F(MidletRun, AMidletThatRefusesItsFirstStartIsPausedUntilTheResume)
{
    const std::vector<uint8_t> jar
        = Jar("refuse", "MIDlet-1: Ends, , com.example.Ends\nEnds-How: refuse\n");
    {
        CommandThread command;
        OnEvent([&](int32_t event) {
            if (event == kMvVmEventSuspended)
                command.Post([] { EXPECT_EQ(AmVmResumeApp(kHostVmId), 0); });
        });
        EXPECT_EQ(Start(jar), 0);
        OnEvent(nullptr);
    }
    EXPECT_EQ(Events(),
        (std::vector<int32_t> { kMvVmEventStarted, kMvVmEventPaintReady, 21, kMvVmEventSuspended,
            kMvVmEventResumed, 23, kMvVmEventStopped }))
        << "paused, not stopped: the resume's startApp destroys the MIDlet";
    EXPECT_EQ(g_host.stoppedWith, (std::vector<int32_t> { 0 }));
}

// The canvas events in one run of a probe MIDlet (see Probe.java): a callback that throws, the
// Back key's code, a paint asked for during a key callback, a release after a switch, a
// repaint after a visit to another canvas, a GameCanvas that suppresses game keys, and the
// answers of the display, images, layers and properties; all held when the MIDlet destroys
// itself.
TEST_F(MidletRun, CanvasEventsComeAsMidpOrdersThem)
{
    // A red pixel as a PNG, which the probe loads by a name without '/'.
    const std::string dot("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00"
                          "\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00"
                          "\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9"
                          "\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        69);
    const std::vector<uint8_t> jar
        = Jar("probe", "MIDlet-1: Probe, , com.example.Probe\n", { { "dot.png", dot } });
    platform::win::StartDebugCapture(); // the probe prints what failed
    {
        CommandThread input;
        OnEvent([&](int32_t event) {
            if (event == 20) {
                input.Post([] {
                    // The key queue holds few events: each waits until the queue takes it
                    // 256: the first extra key, as the host posts Back
                    const int32_t keys[] = { '1', 256, '4', '9', '3', '7', '2', '0', '5' };
                    for (const int32_t key : keys) {
                        for (const int32_t kind : { 0, 1 }) {
                            while (!AmNotifyKeyEvent(kind, key, 0))
                                std::this_thread::yield();
                        }
                    }
                });
            } else if (event == 21) {
                input.Post([] { AmVmKill(kHostVmId); }); // the probe's checks failed
            }
        });
        EXPECT_EQ(Start(jar), 0);
        OnEvent(nullptr);
    }
    const std::u16string output = platform::win::CapturedDebugOutput();
    platform::win::StopDebugCapture();
    EXPECT_EQ(Events(),
        (std::vector<int32_t> {
            kMvVmEventStarted, kMvVmEventPaintReady, 20, 23, kMvVmEventStopped }))
        << std::string(output.begin(), output.end());
}

// The host's pause that comes while startApp still runs is carried out once it has returned;
// a destroy while the VM is suspended resumes it first.
TEST_F(MidletRun, APauseDuringStartAppWaitsForItsEnd)
{
    const std::vector<uint8_t> jar
        = Jar("nap", "MIDlet-1: Ends, , com.example.Ends\nEnds-How: nap\n");
    {
        CommandThread command;
        OnEvent([&](int32_t event) {
            if (event == kMvVmEventPaintReady)
                command.Post([] { EXPECT_EQ(AmVmPauseApp(kHostVmId), 0); });
            else if (event == kMvVmEventSuspended)
                command.Post([] { EXPECT_EQ(AmVmDestroyApp(kHostVmId), 0); });
        });
        EXPECT_EQ(Start(jar), 0);
        OnEvent(nullptr);
    }
    EXPECT_EQ(Events(),
        (std::vector<int32_t> { kMvVmEventStarted, kMvVmEventPaintReady, 20, 21,
            kMvVmEventSuspended, kMvVmEventResumed, 23, kMvVmEventStopped }));
}

// In the handset's 2 MiB block the MIDlet's constructor finds at least 1.6 MB of the heap free:
// the ROM's classes are trusted, not checked again, and the check of the JAR's classes takes
// no heap.
TEST_F(MidletRun, AMidletFindsMostOfA2MiBHeapFreeAtItsConstructor)
{
    m_blockBytes = 2 << 20;
    EXPECT_EQ(Start(Jar("room", "MIDlet-1: Room, , com.example.Room\nRoom-Free: 1600000\n")), 0);
}

// A game paced by flushGraphics gets at most one flush a paint: the window's paints come from
// the test's thread, as from the window thread's tick, until the run ends; a key midway stops
// the game (see Flushes.java).
TEST_F(MidletRun, AFlushReturnsOnlyOnceAPaintHasCopiedItsFrame)
{
    const std::vector<uint8_t> jar = Jar("flushes", "MIDlet-1: Flushes, , com.example.Flushes\n");
    WNDCLASSW wc {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"FlushesTestWindow";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
        nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    std::atomic<int32_t> frame { 0 };
    std::atomic<int32_t> countdown { 0 };
    VideoWindowLink link {};
    link.frameCounter = &frame;
    link.deferredFlushCountdown = &countdown;
    link.flushWaitMs = 600000; // no paint is ever late enough to let a flush go unshown
    wm_gfx_SetWindowLink(link);
    ASSERT_EQ(wm_gfx_Create(window), 1);
    constexpr int kPaintsBeforeTheKey = 40;
    std::atomic<bool> running { true };
    std::atomic<int> paints { 0 };
    std::thread windowThread([&] {
        bool keyPosted = false;
        while (running) {
            HDC dc = GetDC(window);
            wm_gfx_Paint(dc, 1);
            ReleaseDC(window, dc);
            if (++paints >= kPaintsBeforeTheKey && !keyPosted)
                keyPosted = AmNotifyKeyEvent(0, '5', 0) != 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    platform::win::StartDebugCapture();
    EXPECT_EQ(Start(jar), 0);
    running = false;
    windowThread.join();
    const std::u16string captured = platform::win::CapturedDebugOutput();
    platform::win::StopDebugCapture();
    const std::string output(captured.begin(), captured.end());
    const size_t at = output.find("flushes ");
    ASSERT_NE(at, std::string::npos) << output;
    const int flushes = std::atoi(output.c_str() + at + 8);
    EXPECT_GE(flushes, 1);
    EXPECT_LE(flushes, paints + 1) << "paints " << paints;
    wm_gfx_Destroy();
    DestroyWindow(window);
}

// A 300 x 300 PNG decoded and dropped gives its decoder's memory back: in the handset's 2 MiB
// block, after three decodes, an array of nearly all the heap free before them still fits (see
// PngKeep.java).
TEST_F(MidletRun, ADroppedDecodedPngLeavesItsRoomToTheHeap)
{
    constexpr int kSide = 300;
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i * 7 + i / 1201);
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::string png(size, '\0');
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr));
    m_blockBytes = 2 << 20;
    EXPECT_EQ(
        Start(Jar("pngkeep", "MIDlet-1: PngKeep, , com.example.PngKeep\n", { { "big.png", png } })),
        0);
}

// A scheme that no class serves gets ConnectionNotFoundException (the served ones are the
// network tests', natives/tests/net).
TEST_F(MidletRun, ConnectorFindsNoProtocolClassForAnUnservedScheme)
{
    for (const char* name : { "nosuch:x", "no.such:x" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            Start(Jar("connect",
                std::string("MIDlet-1: Room, , com.example.Room\nRoom-Free: 0\nRoom-Connect: ")
                    + name + "\n")),
            0);
    }
}

// A class first used with the heap full of garbage and little room at its top loads after a
// collection, as an object does.
TEST_F(MidletRun, ClassesFirstUsedOnAHeapFullOfGarbageLoad)
{
    m_blockBytes = 2 << 20;
    EXPECT_EQ(Start(Jar("first",
                  "MIDlet-1: Room, , com.example.Room\nRoom-Free: 0\nRoom-FirstUse: yes\n")),
        0);
}

} // namespace
