/*
 * Follows the active call count through the values the calls return, the registry value behind it
 * and a registry notification in a child process. The tool or IncomingCall and EndCall change the
 * count; the child's callback checks each change and signals a named event that the waiting side
 * needs before it goes on. Outgoing calls are tested apart, since they are recorded without
 * raising the count.
 */
#include "platform/device/Phone.h"
#include "platform/device/Simulator.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "platform/win/Sync.h"

#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace platform::device;
using platform::testsupport::ChildProcess;
using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;

namespace {

// An absent key, an absent value and a value of another type all give nullopt, so a removed count
// is told apart from a stored zero.
std::optional<DWORD> ActiveCallCount()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", 0, KEY_READ, &key)
        != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, value = 0, size = sizeof value;
    LONG result = RegQueryValueExW(
        key, u"Active Call Count", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    // Closed before the result is examined, so that neither return below leaks the key.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_DWORD)
        return std::nullopt;
    return value;
}

// What the watching child heard, one event per change: "1" for a count of 1, "-" for removed.
HANDLE g_heard[2];
// Number of callbacks so far; the callback also uses it as the index of the event to signal.
int g_changes = 0;
// Once set it stays set, so a later correct change cannot hide an earlier wrong one.
bool g_wrong = false;

// Expects exactly two changes: first a DWORD holding 1, then a removal with null data and size 0.
// A third change, or either one in another form, sets g_wrong.
void OnActiveCallCount(HREGNOTIFY, DWORD, const PBYTE data, const UINT size)
{
    int change = g_changes++;
    if (change == 0) {
        DWORD count = 0;
        // The size is checked before the copy, so data of another length is never read as a DWORD.
        g_wrong = size != sizeof count;
        if (!g_wrong)
            std::memcpy(&count, data, sizeof count);
        g_wrong = g_wrong || count != 1;
    } else {
        g_wrong = g_wrong || change != 1 || data != nullptr || size != 0;
    }
    // Signalled after the checks, so the waiter finds the verdict already stored. The bound keeps
    // a third change from indexing past the two events.
    if (change < 2)
        SetEvent(g_heard[change]);
}

// The exit code tells the parent what happened: 1 when registration failed, 2 when the second
// change did not come within 30 seconds, 3 when a change looked wrong, 0 otherwise.
MIVREL_TEST_CHILD(WatchCalls)
{
    // Both events must exist before the registration below, since the callback signals them.
    g_heard[0] = CreateEventW(nullptr, TRUE, FALSE, u"CallHeardIn");
    g_heard[1] = CreateEventW(nullptr, TRUE, FALSE, u"CallHeardEnd");
    HREGNOTIFY notify = nullptr;
    if (RegistryNotifyCallback(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Active Call Count",
            OnActiveCallCount, 0, nullptr, &notify)
        != S_OK)
        return 1;
    // Signalled only once the notification is registered; a call made earlier could go unheard.
    SetEvent(CreateEventW(nullptr, TRUE, FALSE, u"CallWatchReady"));
    if (WaitForSingleObject(g_heard[1], 30000) != WAIT_OBJECT_0)
        return 2;
    RegistryCloseNotification(notify);
    return g_wrong ? 3 : 0;
}

TEST(Phone, CallsDrivenByTheToolAreHeardByAWatcherInAnotherProcess)
{
    TestDeviceRoot root;
    // Parent and child create events under the same names and so share the same objects, whichever
    // comes first. They are manual-reset, so a signal sent before the other side waits is not
    // lost.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"CallWatchReady");
    HANDLE heardIn = CreateEventW(nullptr, TRUE, FALSE, u"CallHeardIn");
    ChildProcess watcher("WatchCalls");
    ASSERT_EQ(WaitForSingleObject(ready, 30000), WAIT_OBJECT_0);

    auto in = RunCommand({ MIVREL_SIM_TOOL, "call", "in" });
    ASSERT_EQ(in.exitCode, 0);
    EXPECT_EQ(in.output, "calls 1\n");
    // One change at a time, so that the watcher hears each one rather than the last.
    ASSERT_EQ(WaitForSingleObject(heardIn, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(RunCommand({ MIVREL_SIM_TOOL, "call", "end" }).exitCode, 0);
    // Zero here means that the child's own checks passed, not merely that it ended.
    EXPECT_EQ(watcher.Wait(), 0);
    EXPECT_EQ(ActiveCallCount(), std::nullopt);
    CloseHandle(ready);
    CloseHandle(heardIn);
}

TEST(Phone, CallCountRisesAndFallsAndIsRemovedWhenTheLastCallEnds)
{
    TestDeviceRoot root;
    EXPECT_EQ(IncomingCall(), 1u);
    EXPECT_EQ(IncomingCall(), 2u); // a second call waiting
    EXPECT_EQ(EndCall(), 1u);
    // The stored value must agree with what EndCall just returned.
    EXPECT_EQ(ActiveCallCount(), 1u);
    EXPECT_EQ(EndCall(), 0u);
    EXPECT_EQ(ActiveCallCount(), std::nullopt);
    EXPECT_EQ(EndCall(), 0u); // no call to end: nothing goes below none
    EXPECT_EQ(ActiveCallCount(), std::nullopt);
}

TEST(Phone, MakeCallRecordsTheNumberOfAHandsetSizedRequest)
{
    TestDeviceRoot root;
    PHONEMAKECALLINFO info {};
    info.cbSize = kHandsetPhoneMakeCallInfoSize; // as the host fills it
    info.dwFlags = PMCF_DEFAULT;
    info.pszDestAddress = u"+15551234";
    EXPECT_EQ(PhoneMakeCall(&info), 0);
    info.cbSize = sizeof info;
    info.pszDestAddress = u"911";
    EXPECT_EQ(PhoneMakeCall(&info), 0);
    DeviceState state = ReadDeviceState();
    // Both structure sizes were accepted; the count adds up while the last number replaces the one
    // before.
    EXPECT_EQ(state.callsMade, 2u);
    EXPECT_EQ(state.lastDialled, u"911");
    EXPECT_EQ(state.activeCalls, 0u); // placing a call is recorded, not connected

    info.cbSize = 27;
    EXPECT_EQ(PhoneMakeCall(&info), LONG(ERROR_INVALID_PARAMETER));
    info.cbSize = sizeof info;
    info.pszDestAddress = u"";
    EXPECT_EQ(PhoneMakeCall(&info), LONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(PhoneMakeCall(nullptr), LONG(ERROR_INVALID_PARAMETER));
    // The three refused requests above left the count at two.
    EXPECT_EQ(ReadDeviceState().callsMade, 2u);
}

} // namespace
