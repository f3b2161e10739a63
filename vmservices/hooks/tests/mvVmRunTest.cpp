// Runs of real class files on the core through the services layer's run and the real hooks:
// exit codes, the life-cycle events at the host's handler, a kill from another thread while Java
// computes, sleeps or waits, runs in a row over the reset sections, and a platform error reported
// where there is no run to leave.
#include "vmservices/mvVm.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/VmBlock.h"
#include "vmservices/mvAppState.h"
#include "vmservices/mvPlatformResource.h"
#include "vmservices/mvVmCallback.h"
#include "wbx/src/kjava/kjava_core.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Events {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int32_t, int32_t>> seen;

    bool WaitFor(int32_t event)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(60), [&] {
            for (auto& entry : seen) {
                if (entry.first == event)
                    return true;
            }
            return false;
        });
    }
};

Events* g_events = nullptr;
// What the VM thread does at an event, after the handler has noted it.
std::function<void(int32_t)> g_onEvent;
std::vector<std::string> g_order;

void Handler(int32_t vmId, int32_t event, int32_t parameter)
{
    EXPECT_EQ(vmId, 1);
    g_order.push_back("host " + std::to_string(event));
    {
        std::lock_guard guard(g_events->lock);
        g_events->seen.emplace_back(event, parameter);
        g_events->changed.notify_all();
    }
    if (g_onEvent)
        g_onEvent(event);
}

std::vector<uint8_t> Jar()
{
    std::ifstream in(MIVREL_RUNS_JAR, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

class VmRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_events = &m_events;
        kjava_core_init();
        m_block = platform::win::ReserveVmBlock(kBlockBytes);
        ASSERT_NE(m_block, nullptr);
        ASSERT_FALSE(m_jar.empty());
    }
    void TearDown() override
    {
        platform::win::ReleaseVmBlock(m_block);
        kjava_core_fini();
        g_events = nullptr;
        g_onEvent = nullptr;
    }

    // Under the lock: a thread may be waiting for the next run's events already.
    void ClearEvents()
    {
        std::lock_guard guard(m_events.lock);
        m_events.seen.clear();
    }

    int32_t Run(const char* mainClass, std::vector<std::string> arguments,
        std::vector<std::string> options = {})
    {
        if (mvVm_initializeVariables() != 0)
            return -1000;
        ClearEvents();
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char*> params;
        for (std::string& option : options)
            params.push_back(option.data());
        const mvVmStartRecord record { mainClass, argv.data(), static_cast<int32_t>(m_jar.size()),
            m_jar.data(), nullptr, static_cast<int32_t>(kBlockBytes), m_block, nullptr };
        return mvVmCore_run(
            1, &record, static_cast<int32_t>(params.size()), params.data(), Handler);
    }

    static constexpr std::size_t kBlockBytes = 2 << 20;
    platform::testsupport::TestDeviceRoot m_root;
    std::vector<uint8_t> m_jar = Jar();
    void* m_block = nullptr;
    Events m_events;
};

TEST_F(VmRun, ExitCodesReachTheCallerAndTheStoppedEvent)
{
    const struct {
        const char* mainClass;
        const char* argument;
        int32_t exitCode;
    } cases[] = {
        { "Exits", "0", 0 },
        { "Exits", "2", 2 },
        { "Exits", "-7", -7 },
        { "Throws", "", 1 },
        { "NoSuchClass", "", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mainClass) + " " + c.argument);
        EXPECT_EQ(Run(c.mainClass, { c.argument }), c.exitCode);
        ASSERT_EQ(m_events.seen.size(), 2u);
        EXPECT_EQ(m_events.seen[0], std::make_pair(kMvVmEventStarted, 0));
        EXPECT_EQ(m_events.seen[1], std::make_pair(kMvVmEventStopped, c.exitCode));
        EXPECT_EQ(mvVm_isInRun(), 0);
        EXPECT_EQ(mvVm_isActive(), 0);
    }
}

// Every registry the parts fill at each start would overflow within a few runs without the reset.
TEST_F(VmRun, RunsInARowFindTheirStateAsAtLoadTime)
{
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(Run("Exits", { "3" }), 3);
        EXPECT_EQ(mvVm_isAbortRequested(), 0);
    }
}

TEST_F(VmRun, AKillFromAnotherThreadEndsTheRunWhereverJavaIs)
{
    const struct {
        const char* mainClass;
        const char* argument;
    } cases[] = { { "Busy", "" }, { "Sleeps", "sleep" }, { "Sleeps", "wait" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mainClass) + " " + c.argument);
        // The killer waits for this run's start, not the one before (whose abort the new run's
        // start would clear, leaving a busy loop to run for ever).
        ClearEvents();
        std::thread killer([this] {
            if (m_events.WaitFor(kMvVmEventStarted))
                mvVm_requestAbort();
        });
        EXPECT_EQ(Run(c.mainClass, { c.argument }), -11);
        killer.join();
        ASSERT_FALSE(m_events.seen.empty());
        EXPECT_EQ(m_events.seen.back(), std::make_pair(kMvVmEventStopped, -11));
        EXPECT_EQ(mvVm_isAbortRequested(), 0);
    }
}

TEST_F(VmRun, FailuresBeforeTheCoreStartsReturnMinusOneWithoutEvents)
{
    EXPECT_EQ(Run(nullptr, { "0" }), -1);
    EXPECT_EQ(Run("Exits", { "0" }, { "-native_memory", "1024" }), -1) << "ratio too high";
    EXPECT_EQ(Run("Exits", { "0" }, { "-native_memory", "1" }), -1) << "native part too small";
    EXPECT_EQ(Run("Exits", { "0" }, { "-no-such-option" }), -1);
    EXPECT_TRUE(m_events.seen.empty());
    EXPECT_EQ(Run("Exits", { "0" }, { "-native_memory", "50" }), 0);
}

// The parts let go before the host hears of a suspension or the end, the host hears of the start
// first, and the platform resources are released once per run.
TEST_F(VmRun, LifeCycleEventsReachThePartsAndTheHostInTheirOrder)
{
    static const MvVmCallback part { [] { g_order.push_back("part started"); },
        [] { g_order.push_back("part suspended"); }, [] { g_order.push_back("part resumed"); },
        [] { g_order.push_back("part stopped"); } };
    static mvPlatformResourceRecord resource { nullptr, [] { g_order.push_back("resource off"); },
        [] { g_order.push_back("resource on"); }, [] { g_order.push_back("resource released"); } };
    g_order.clear();
    g_onEvent = [](int32_t event) {
        if (event != kMvVmEventStarted)
            return;
        g_onEvent = nullptr;
        EXPECT_EQ(mvVmCallback_registerFunction(&part), 1);
        mvPlatformResource_registerCallbacks();
        EXPECT_EQ(mvPlatformResource_register(&resource), 1);
        EXPECT_EQ(mvPlatformResource_register(&resource), 1);
        mvVm_setActive(1); // as the run does right after this event
        EXPECT_EQ(mvVm_resume(1), -1) << "active";
        EXPECT_EQ(mvVm_suspend(1), 0);
        EXPECT_EQ(mvVm_suspend(1), -1) << "already suspended";
        EXPECT_EQ(mvAppState_isVmSuspended(), 1);
        EXPECT_EQ(mvVm_resume(1), 0);
        EXPECT_EQ(mvAppState_isVmSuspended(), 0);
        mvVmCallback_notifyPaintReady();
        mvVmCallback_notifyAppStarted();
        mvVmCallback_notifyAppResumed();
        mvVmCallback_notifyAppDestroyed();
        g_order.push_back("end of started");
    };
    EXPECT_EQ(Run("Exits", { "0" }), 0);
    EXPECT_EQ(g_order,
        (std::vector<std::string> { "host 1", "part suspended", "resource off", "host 2",
            "part resumed", "resource on", "host 3", "host 10", "host 20", "host 22", "host 23",
            "end of started", "part started", "part stopped", "resource released", "host 4" }));
    EXPECT_EQ(mvVmCallback_convertEvents(12), 21);
    EXPECT_EQ(mvVmCallback_convertEvents(4), 4);
    EXPECT_EQ(mvVmCallback_convertEvents(10), 0);
}

TEST(VmState, APlatformErrorOutsideARunIsOnlyLoggedAndControlCallsAreRefused)
{
    platform::testsupport::TestDeviceRoot root;
    ASSERT_EQ(mvVm_initializeVariables(), 0);
    mvVm_platformError(5); // returns: there is no run to leave
    std::thread other([] { mvVm_platformError(5); });
    other.join();
    EXPECT_EQ(mvVm_abort(1), -1);
    EXPECT_EQ(mvVm_terminate(1), -1);
    EXPECT_EQ(mvVm_suspend(1), -1);
}

} // namespace
