/*
 * Exercises the VM core's services with real threads, timers and the program's own image. The
 * event, lock and clock tests call kjava_core_init and kjava_core_fini around their checks,
 * because those calls decide whether a wait blocks, a lock guards or the clock runs. Timer
 * handlers report through atomics and an event that the test waits on. The section tests compare
 * the reported table with what binutils prints for this same binary, then change the globals below
 * and restore them through that table.
 */
#include "host/PlatformRequests.h"
#include "wbx/src/kjava/kjava_core.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/vm/VmSections.h"
#include "platform/win/Debug.h"
#include "utils/Exceptions.h"
#include "utils/TraceLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

using platform::testsupport::RunCommand;
using platform::testsupport::ScopedHandle;
using platform::testsupport::WaitUntil;

// Resettable VM data of the test program, as the VM core would place its own.
MIVREL_VM_DATA int32_t g_vmCounter = 41;
MIVREL_VM_DATA char g_vmName[8] = "first";
// It has no stored initial value: a reset returns it to 0 by clearing its section, not by copying
// the image.
MIVREL_VM_BSS int32_t g_vmBssWord;

// A symbol whose link address nm reports, to find where the program was loaded.
extern "C" __attribute__((noinline, used)) int KjavaSectionsProbe() { return 7; }

namespace {

class KjavaCoreVm : public ::testing::Test {
protected:
    platform::testsupport::TestDeviceRoot m_root;
};

TEST_F(KjavaCoreVm, EventWaitSeesASignalFromAnotherThreadOnce)
{
    kjava_core_init();
    EXPECT_EQ(QmEventWait(0), -1);
    // The signal must come from a second thread, since one from the thread that waited would be
    // ignored, as the next test shows. It may arrive before or during the wait below; the event
    // stays set until a wait takes it.
    std::thread setter([] { kjava_core_setVmEvent(); });
    EXPECT_EQ(QmEventWait(10000), 0);
    setter.join();
    EXPECT_EQ(QmEventWait(0), -1); // the wait reset it
}

TEST_F(KjavaCoreVm, TheWaiterDoesNotWakeItselfButEveryOtherThreadDoes)
{
    kjava_core_init();
    // The VM thread records its position at its first wait, then signals close to it.
    std::thread vmThread([] {
        EXPECT_EQ(QmEventWait(0), -1);
        // This comes from the recorded waiter itself, so it must leave the event unset; otherwise
        // the next wait would return 0 instead of -1.
        kjava_core_setVmEvent();
        EXPECT_EQ(kjava_core_waitVmEvent(0), -1);
    });
    vmThread.join();
    // Another thread whose stack may lie anywhere always signals.
    kjava_core_setVmEvent();
    EXPECT_EQ(kjava_core_waitVmEvent(0), 0);
}

TEST_F(KjavaCoreVm, WithoutAnEventWaitsReturnAtOnce)
{
    // With no event to wait for, even an endless wait returns 0. Were it to block, the test would
    // hang here rather than fail.
    EXPECT_EQ(kjava_core_waitVmEvent(INFINITE), 0);
    kjava_core_init();
    kjava_core_fini();
    // After fini the event is gone again, so setting and clearing must do nothing, and the wait
    // behaves as it did before init.
    kjava_core_setVmEvent();
    kjava_core_clearVmEvent();
    EXPECT_EQ(QmEventWait(-1), 0);
}

// Runs lock + unlock on another thread; true when that finished within `waitMs`.
bool OtherThreadGetsTheLock(DWORD waitMs, std::thread& worker, HANDLE done)
{
    // The thread belongs to the caller because it may still be blocked in the lock when this
    // returns false. The caller then has to unlock, join before `done` is closed, and join before
    // passing the same thread object again.
    worker = std::thread([done] {
        kjava_core_lock();
        kjava_core_unlock();
        SetEvent(done);
    });
    return WaitForSingleObject(done, waitMs) == WAIT_OBJECT_0;
}

TEST_F(KjavaCoreVm, TheLockGuardsOnlyWhileARunIsActive)
{
    std::thread worker;
    {
        kjava_core_lock(); // before the first init: nothing to take
        ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        EXPECT_TRUE(OtherThreadGetsTheLock(10000, worker, done));
        worker.join();
        kjava_core_unlock();
    }
    kjava_core_init();
    {
        kjava_core_lock();
        ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        // The worker must still be waiting after 100 ms; the unlock that follows lets it through,
        // which the second wait on `done` confirms.
        EXPECT_FALSE(OtherThreadGetsTheLock(100, worker, done));
        kjava_core_unlock();
        EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
        worker.join();
    }
    {
        // Taken during one run and left after fini and a new init: still left.
        kjava_core_lock();
        // Ending the run while the lock is held must not lose track of it: if the unlock after the
        // new init did not release it, the worker would stay blocked.
        kjava_core_fini();
        kjava_core_init();
        kjava_core_unlock();
        ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        EXPECT_TRUE(OtherThreadGetsTheLock(10000, worker, done));
        worker.join();
    }
    kjava_core_fini();
    // Once the run is over, holding the lock no longer keeps others out, just as before the first
    // init.
    kjava_core_lock();
    ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_TRUE(OtherThreadGetsTheLock(10000, worker, done));
    worker.join();
    kjava_core_unlock();
}

uint64_t VmTime()
{
    // Both halves start as all ones, so a call that writes nothing cannot pass for the 0 expected
    // before the first init.
    uint32_t high = 0xFFFFFFFF, low = 0xFFFFFFFF;
    kjava_core_getTime(&high, &low);
    return (static_cast<uint64_t>(high) << 32) | low;
}

TEST_F(KjavaCoreVm, TheVmClockCountsFromTheFirstInitOnly)
{
    EXPECT_EQ(VmTime(), 0u);
    // Taken before init, so the elapsed time covers the whole life of the VM clock. The 100 ms
    // added below allows for the two clocks advancing in different steps.
    DWORD before = GetTickCount();
    kjava_core_init();
    ASSERT_TRUE(WaitUntil([] { return VmTime() >= 150; }));
    kjava_core_fini();
    // If this init set a new base, the clock would fall back to about 0 and miss the 150 already
    // reached.
    kjava_core_init(); // a later run keeps the base
    uint64_t now = VmTime();
    DWORD elapsed = GetTickCount() - before;
    EXPECT_GE(now, 150u);
    EXPECT_LE(now, static_cast<uint64_t>(elapsed) + 100);
}

TEST_F(KjavaCoreVm, SystemTimeIsJavaMillisecondsOfTheUtcClock)
{
    // The format prints seconds followed by three digits of milliseconds, here 1709210096789.
    // Split into halves that is high 397 and low 4108080277; the low half exceeds the signed
    // 32-bit range, so it must be joined as unsigned.
    auto date = RunCommand({ "date", "-u", "-d", "2024-02-29 12:34:56.789", "+%s%3N" });
    ASSERT_EQ(date.exitCode, 0);
    int64_t expected = std::stoll(date.output);
    platform::win::SetClockOverrideForTests(expected);
    uint32_t high = 0, low = 0;
    kjava_core_getSystemTime(&high, &low);
    platform::win::SetClockOverrideForTests(std::nullopt);
    EXPECT_EQ((static_cast<int64_t>(high) << 32) | low, expected);
}

// The fields are atomic because the handler writes them while the test's thread reads them.
// lastMessage starts at 99 so that the 0 expected later can only come from a tick. The `tick`
// handle is borrowed from the running test, which owns and closes it.
struct TimerTicks {
    std::atomic<int> count { 0 };
    std::atomic<uint32_t> lastId { 0 };
    std::atomic<uint32_t> lastMessage { 99 };
    std::atomic<HANDLE> tick { nullptr };
};
TimerTicks g_ticks;

void CountTick(uint32_t timerId, uint32_t message)
{
    g_ticks.lastId = timerId;
    g_ticks.lastMessage = message;
    ++g_ticks.count;
    // Signalled last, so a test woken by the event already sees the id, message and count of this
    // tick.
    SetEvent(g_ticks.tick.load());
}

TEST_F(KjavaCoreVm, TheVmTimerTicksUntilItIsStopped)
{
    ScopedHandle tick(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    g_ticks.tick = tick;
    EXPECT_EQ(QmSetVmTimerHandler(CountTick, 10), 10);
    ASSERT_TRUE(WaitUntil([] { return g_ticks.count >= 3; }));
    EXPECT_NE(g_ticks.lastId.load(), 0u);
    EXPECT_EQ(g_ticks.lastMessage.load(), 0u);

    // The result is the period in force, 10, and not the 25 passed along with the null handler.
    EXPECT_EQ(QmSetVmTimerHandler(nullptr, 25), 10); // stops, keeps the period
    int stopped = g_ticks.count;
    // Clears a signal left by a tick before the stop, which would end the wait below at once. That
    // wait spans ten periods, enough for a timer still running to show itself.
    ResetEvent(tick);
    EXPECT_EQ(WaitForSingleObject(tick, 100), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(g_ticks.count.load(), stopped);
    EXPECT_EQ(QmStopVmTimer(), 0);

    // Started again and stopped the way PortLayer_Stop does.
    EXPECT_EQ(QmSetVmTimerHandler(CountTick, 10), 10);
    ASSERT_EQ(WaitForSingleObject(tick, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(QmStopVmTimer(), 0);
    stopped = g_ticks.count;
    ResetEvent(tick);
    EXPECT_EQ(WaitForSingleObject(tick, 100), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(g_ticks.count.load(), stopped);
    // Drops the borrowed handle before its owner closes it at the end of the test.
    g_ticks.tick = nullptr;
}

std::atomic<int> g_failingTicks { 0 };
void FailingTick(uint32_t, uint32_t)
{
    ++g_failingTicks;
    throw IOException(u"tick failed", 5);
}

TEST_F(KjavaCoreVm, AVmTimerHandlerThatThrowsIsTracedAndTheTimerTicksOn)
{
    g_failingTicks = 0;
    platform::win::StartDebugCapture();
    EXPECT_EQ(QmSetVmTimerHandler(FailingTick, 10), 10);
    // Reaching three ticks proves that the exception of the first one did not end the timer.
    ASSERT_TRUE(WaitUntil([] { return g_failingTicks >= 3; }));
    EXPECT_EQ(QmStopVmTimer(), 0);
    std::u16string output = platform::win::CapturedDebugOutput();
    platform::win::StopDebugCapture();
    // Each failing tick may add a line, so only the first is compared. Error 5 shows up as the
    // HRESULT 0x80070005, which is -2147024891 as a signed number.
    EXPECT_EQ(output.substr(0, output.find(u'\n') + 1),
        u"[ERROR][VmTimerTrampoline]caught -2147024891\n");
}

std::atomic<int> g_timerTraces { 0 };
void WatchTrace(const char16_t* text)
{
    // Other traces may reach the sink too, so only the timer's own failure is counted.
    if (platform::win::ToUtf8(text).find("timeSetEvent failed") != std::string::npos)
        ++g_timerTraces;
}

TEST_F(KjavaCoreVm, ATimerThatCannotStartIsTracedAndThePeriodReturned)
{
    g_timerTraces = 0;
    SetTraceDebugSinkForTests(WatchTrace);
    // A period of 0 cannot start a timer: that must give one trace and the period back, and the
    // stop below still returns 0 with nothing running.
    EXPECT_EQ(QmSetVmTimerHandler(CountTick, 0), 0);
    SetTraceDebugSinkForTests(nullptr);
    EXPECT_EQ(g_timerTraces.load(), 1);
    EXPECT_EQ(QmStopVmTimer(), 0);
}

// Link address of `name` in the section table or symbol table output of binutils.
uint64_t SectionAddress(const std::string& readelf, const std::string& section, uint64_t* size)
{
    std::istringstream lines(readelf);
    std::string line;
    while (std::getline(lines, line)) {
        auto bracket = line.find(']');
        if (bracket == std::string::npos)
            continue;
        // Parsing starts after the bracket because readelf pads small numbers, as in "[ 1]", and
        // that space would shift the fields. The heading row "[Nr]" also gets this far but reads
        // as a section called "Name", which matches nothing asked for.
        std::istringstream fields(line.substr(bracket + 1));
        std::string name, type, address, offset, sizeHex;
        fields >> name >> type >> address >> offset >> sizeHex;
        if (name == section) {
            *size = std::stoull(sizeHex, nullptr, 16);
            return std::stoull(address, nullptr, 16);
        }
    }
    // 0 means the section was not found, and `size` is then left as it was; the caller checks for
    // this.
    return 0;
}

TEST(KjavaCoreSections, TheTableNamesTheProgramsSectionsAsReadelfShowsThem)
{
    int count = 0;
    const QMT_Section_Info* info = QmSectionGetInfoR2(&count);
    EXPECT_EQ(count, 1);
    // A repeated call must return the same table, not a new copy.
    EXPECT_EQ(QmSectionGetInfoR2(&count), info);
    EXPECT_EQ(info->type, 2);

    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    auto readelf = RunCommand({ "readelf", "-S", "-W", program });
    ASSERT_EQ(readelf.exitCode, 0);
    auto nm = RunCommand({ "nm", program });
    ASSERT_EQ(nm.exitCode, 0);
    auto probe = nm.output.find(" T KjavaSectionsProbe\n");
    ASSERT_NE(probe, std::string::npos);
    // The search hit is the space after the address, so the number starts just past the previous
    // line break, and stoull stops at that space.
    uint64_t probeLink
        = std::stoull(nm.output.substr(nm.output.rfind('\n', probe) + 1), nullptr, 16);
    // The probe's run-time address less its link address gives the load offset for the whole
    // program. For example, 0x555555566340 less 0x12340 is 0x555555554000, which is then added to
    // each section's link address.
    uint64_t loadBase = reinterpret_cast<uintptr_t>(&KjavaSectionsProbe) - probeLink;

    uint64_t dataSize = 0, bssSize = 0;
    uint64_t dataLink = SectionAddress(readelf.output, "vmdata", &dataSize);
    uint64_t bssLink = SectionAddress(readelf.output, "vmbss", &bssSize);
    ASSERT_NE(dataLink, 0u);
    ASSERT_NE(bssLink, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info->dataStart), loadBase + dataLink);
    EXPECT_EQ(info->dataSize, dataSize);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info->bssStart), loadBase + bssLink);
    EXPECT_EQ(info->bssSize, bssSize);
}

TEST(KjavaCoreSections, AResetFromTheTableRestoresTheInitialValues)
{
    int count = 0;
    // Fetched before the globals change, because the image has to hold 41 and "first".
    const QMT_Section_Info* info = QmSectionGetInfoR2(&count);
    // A run changes its state.
    g_vmCounter = 7;
    std::strcpy(g_vmName, "second");
    g_vmBssWord = 12345;
    // The reset the services layer makes before the next start.
    std::memcpy(info->dataStart, info->initialData, info->dataSize);
    std::memset(info->bssStart, 0, info->bssSize);
    EXPECT_EQ(g_vmCounter, 41);
    EXPECT_STREQ(g_vmName, "first");
    EXPECT_EQ(g_vmBssWord, 0);
    // Building the table again keeps the image of before the first run.
    g_vmCounter = 8;
    // The counter is 8 at this moment, so an image taken afresh would restore 8 and fail the last
    // check.
    QMT_Section_Info again = BuildVmDataSectionInfo(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(again.initialData, info->initialData);
    std::memcpy(again.dataStart, again.initialData, again.dataSize);
    EXPECT_EQ(g_vmCounter, 41);
}

TEST(KjavaCorePlatformRequest, TheUrlGoesToTheVmWindowsList)
{
    platform::testsupport::TestDeviceRoot root;
    // A zero length or a null text is accepted with 1 but adds nothing to the list.
    EXPECT_EQ(PostPlatformRequest(u"tel:123", 0), 1);
    EXPECT_EQ(PostPlatformRequest(nullptr, 7), 1);
    EXPECT_TRUE(PlatformRequestList_Empty());
    EXPECT_EQ(PostPlatformRequest(u"http://x/ytrailing", 10), 1);
    EXPECT_EQ(PlatformRequestList_Take(), std::optional<std::u16string>(u"http://x/y"));
    EXPECT_TRUE(PlatformRequestList_Empty());
}

} // namespace
