/*
 * Tests push alarms from registration to the start of the host program. An alarm is stored as an
 * 8-byte registry value named suite##vendor##class, and the run-at-time service is asked for the
 * earliest alarm. Once started, the host calls OnAlarmLaunched, which picks one alarm, removes it
 * and asks the service again for those left. AlarmDevice provides a recording host and, if wanted,
 * the scheduler; Register goes through the C interface, while RawAlarm and HostRequests look past
 * it at the stored bytes and the pending requests.
 */
#include "qzc/src/PushRegistry.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "platform/win/RunAtTime.h"
#include "platform/win/Time.h"
#include "platform/win/Utf.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "wbx/src/QmPushRegistry_Sms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using platform::testsupport::RunCommand;
using platform::testsupport::ScopedEnvironment;
using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;
namespace fs = std::filesystem;

namespace {

const std::u16string kAlarmKey = u"Software\\Mivrel\\PushRegistry\\Alarm";

// A device whose host program is a recorder: started, it writes its arguments and then its
// local start time ("%Y-%m-%d %H:%M:%S") to started().
struct AlarmDevice {
    explicit AlarmDevice(bool withScheduler = true)
    {
        RegUtil::SetString(
            HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", u"\\Program Files\\Mivrel", 1);
        const std::string host = root.FsPath("Program Files/Mivrel/Mivrel_VM.exe");
        fs::create_directories(fs::path(host).parent_path());
        const std::string out = started();
        // The script writes to a .tmp file and then renames it, so that a waiter who sees the file
        // finds it complete. The ofstream is a temporary, closed at the end of this statement; the
        // host could not be run while still open for writing.
        std::ofstream(host)
            << "#!/bin/sh\n{ printf '%s\\n' \"$@\"; date '+%Y-%m-%d %H:%M:%S'; } > '" << out
            << ".tmp'\nmv '" << out << ".tmp' '" << out << "'\n";
        fs::permissions(host, fs::perms::owner_all);
        // Without this link the service cannot be reached, and registering an alarm reports a
        // failure.
        if (withScheduler) {
            fs::create_directories(root.FsPath("Windows"));
            fs::create_symlink(MIVREL_SCHEDULER_TOOL, root.FsPath("Windows/mivrel-scheduler.exe"));
        }
    }
    // The body runs before root is destroyed, so the registry is still in place. It covers Demo of
    // Acme alone; a test with another suite has to remove that itself.
    ~AlarmDevice() { PushRegistry::RemoveSuite(u"Demo", u"Acme"); } // no request outlives it
    std::string started() const { return root.Path() + "/host.started"; }
    std::vector<std::string> StartLines() const
    {
        std::ifstream in(started());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    TestDeviceRoot root;
};

// Sends the time as two 32-bit halves and puts the previous time together from two more. Both low
// halves pass through uint32_t: a low half of 0x80000000 would otherwise be extended with ones and
// spoil the high half. The lengths 4 and 4 fit Demo and Acme exactly and must change with them.
int32_t Register(const std::u16string& midletClass, int64_t timeMs, int64_t& previousMs)
{
    const std::u16string suite = u"Demo", vendor = u"Acme";
    const QmPushAlarmArgs args { midletClass.c_str(), static_cast<int32_t>(midletClass.size()),
        static_cast<int32_t>(static_cast<uint64_t>(timeMs) >> 32),
        static_cast<int32_t>(static_cast<uint32_t>(timeMs)), suite.c_str(), 4, vendor.c_str(), 4 };
    QmPushAlarmResult previous { -1, -1 };
    const int32_t result = QmPushRegisterAlarm(&args, &previous);
    previousMs = static_cast<int64_t>(
        (static_cast<uint64_t>(static_cast<uint32_t>(previous.previousHigh)) << 32)
        | static_cast<uint32_t>(previous.previousLow));
    return result;
}

std::vector<uint8_t> RawAlarm(const std::u16string& name, DWORD& type)
{
    HKEY key = nullptr;
    // Twice the expected 8 bytes, so a value of up to 16 would show its true length. A longer one
    // makes the query fail and, like a missing value, comes back empty.
    std::vector<uint8_t> bytes(16);
    DWORD size = static_cast<DWORD>(bytes.size());
    type = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kAlarmKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS)
        size = 0;
    RegCloseKey(key);
    bytes.resize(size);
    return bytes;
}

std::vector<std::u16string> HostRequests()
{
    std::vector<std::u16string> programs;
    for (const auto& request : platform::win::PendingRunAtTimeRequests())
        programs.push_back(request.program);
    return programs;
}

} // namespace

TEST(PushAlarms, AnAlarmStartsTheHostWithAppRunAtTimeAtItsLocalTime)
{
    // A zone without daylight saving: the conversion to local time must still succeed.
    ScopedEnvironment zone("TZ", "Asia/Tokyo");
    AlarmDevice device;
    const int64_t due = platform::win::UnixTimeMs() + 2500;
    int64_t previous = -1;
    ASSERT_EQ(Register(u"demo.Alarm", due, previous), QM_PUSH_OK);
    EXPECT_EQ(previous, 0);
    DWORD type = 0;
    std::vector<uint8_t> expected(8);
    // Lowest byte first: a time of 0x0102 would be stored as 02 01 and six zero bytes.
    for (int i = 0; i < 8; ++i)
        expected[i] = static_cast<uint8_t>(static_cast<uint64_t>(due) >> (8 * i));
    EXPECT_EQ(RawAlarm(u"Demo##Acme##demo.Alarm", type), expected);
    EXPECT_EQ(type, REG_BINARY);

    const auto local
        = RunCommand({ "date", "-d", "@" + std::to_string(due / 1000), "+%Y-%m-%d %H:%M:%S" });
    ASSERT_EQ(local.exitCode, 0);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(device.started()); }, std::chrono::seconds(20)));
    const auto lines = device.StartLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "AppRunAtTime");
    // The fields run from year to second with fixed widths, so comparing the text compares the
    // times. The 19 characters are the time without the line end of date's output.
    EXPECT_GE(lines[1], local.output.substr(0, 19)); // not before the alarm's local time

    // The host finds the alarm it was started for.
    std::u16string suite, vendor, midletClass;
    EXPECT_EQ(PushRegistry::OnAlarmLaunched(suite, vendor, midletClass), S_OK);
    EXPECT_EQ(midletClass, u"demo.Alarm");
    EXPECT_TRUE(HostRequests().empty());
}

TEST(PushAlarms, TheServiceIsAlwaysAskedForTheEarliestAlarm)
{
    AlarmDevice device;
    const int64_t now = platform::win::UnixTimeMs();
    const int64_t hour = 3600 * 1000;
    int64_t previous = -1;
    ASSERT_EQ(Register(u"a.A", now + hour, previous), QM_PUSH_OK);
    ASSERT_EQ(Register(u"b.B", now + 2 * hour, previous), QM_PUSH_OK);
    auto pending = platform::win::PendingRunAtTimeRequests();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].program, u"\\Program Files\\Mivrel\\Mivrel_VM.exe");
    EXPECT_NEAR(static_cast<double>(pending[0].dueMs), static_cast<double>(now + hour), 1000);

    // A's alarm moved later: B's is now the earliest.
    ASSERT_EQ(Register(u"a.A", now + 3 * hour, previous), QM_PUSH_OK);
    // The old time comes back in previous, and the request moves from one hour ahead to B's two,
    // not to A's new three.
    EXPECT_EQ(previous, now + hour);
    pending = platform::win::PendingRunAtTimeRequests();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_NEAR(static_cast<double>(pending[0].dueMs), static_cast<double>(now + 2 * hour), 1000);

    // Removing the suite leaves no request behind.
    EXPECT_EQ(PushRegistry::RemoveSuite(u"Demo", u"Acme"), S_OK);
    EXPECT_TRUE(HostRequests().empty());
}

TEST(PushAlarms, WithoutTheServiceTheAlarmIsKeptAndFoundByTheNextStart)
{
    AlarmDevice device(false);
    int64_t previous = -1;
    const int64_t later = platform::win::UnixTimeMs() + 3600 * 1000;
    // A failure here concerns the request to the service, not the storing: the alarm is already in
    // the registry and stays there.
    EXPECT_EQ(Register(u"demo.Alarm", later, previous), QM_PUSH_FAILED);
    std::vector<PushAlarmEntry> alarms;
    PushRegistry::EnumerateAlarms(alarms);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0].timeMs, later);
    // The only alarm is started whatever its time.
    std::u16string suite, vendor, midletClass;
    EXPECT_EQ(PushRegistry::OnAlarmLaunched(suite, vendor, midletClass), S_OK);
    EXPECT_EQ(suite + u"|" + vendor + u"|" + midletClass, u"Demo|Acme|demo.Alarm");
    // The first call took the alarm out, so a second start finds none; the code is the HRESULT
    // form of ERROR_NOT_FOUND.
    EXPECT_EQ(PushRegistry::OnAlarmLaunched(suite, vendor, midletClass),
        static_cast<HRESULT>(0x80070490u));
}

TEST(PushAlarms, OfSeveralDueAlarmsOneIsStartedAndTheOthersAreKeptAndAskedForAgain)
{
    AlarmDevice device;
    const int64_t now = platform::win::UnixTimeMs();
    const int64_t hour = 3600 * 1000;
    int64_t previous = 0;
    for (const auto& [midletClass, time] : { std::pair { u"ten.A", now - 2 * hour },
             std::pair { u"ten05.B", now - hour }, std::pair { u"eleven.C", now + hour } })
        ASSERT_EQ(PushRegistry::SetAlarm(u"Demo", u"Acme", midletClass, time, previous), S_OK);

    std::u16string suite, vendor, midletClass;
    ASSERT_EQ(PushRegistry::OnAlarmLaunched(suite, vendor, midletClass), S_OK);
    // Two alarms are due, by two hours and by one; the one due most recently wins. The older one
    // and the future one stay.
    EXPECT_EQ(midletClass, u"ten05.B");
    std::vector<PushAlarmEntry> alarms;
    PushRegistry::EnumerateAlarms(alarms);
    ASSERT_EQ(alarms.size(), 2u);
    // The due alarm left is asked for at once: the service starts the host again.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(device.started()); }));
    EXPECT_EQ(device.StartLines().front(), "AppRunAtTime");
}

TEST(PushAlarms, NamesSplitAtTheExactDelimiterAndMalformedValuesAreSkipped)
{
    const std::u16string d = u"##";
    using Pieces = std::vector<std::u16string>;
    EXPECT_EQ(SplitAtDelimiter(u"s#x##v##k#", d), (Pieces { u"s#x", u"v", u"k#" }));
    // A delimiter at the start gives an empty first piece, but one at the end gives no empty last
    // piece.
    EXPECT_EQ(SplitAtDelimiter(u"##v##k##", d), (Pieces { u"", u"v", u"k" }));
    EXPECT_EQ(SplitAtDelimiter(u"s####k", d), (Pieces { u"s", u"", u"k" }));
    EXPECT_EQ(SplitAtDelimiter(u"", d), Pieces {});
    EXPECT_EQ(SplitAtDelimiter(u"plain", d), (Pieces { u"plain" }));

    TestDeviceRoot root;
    int64_t previous = 0;
    ASSERT_EQ(PushRegistry::SetAlarm(u"My#Suite", u"A#B", u"c.D", 42, previous), S_OK);
    const uint8_t eight[8] = { 1 };
    const uint8_t four[4] = { 1 };
    // Four values that the enumeration must step over without failing: two pieces, four pieces, 4
    // bytes instead of 8, and a string instead of binary data.
    RegUtil::SetBinary(HKEY_CURRENT_USER, kAlarmKey, u"two##pieces", eight, 8, 1);
    RegUtil::SetBinary(HKEY_CURRENT_USER, kAlarmKey, u"a##b##c##d", eight, 8, 1);
    RegUtil::SetBinary(HKEY_CURRENT_USER, kAlarmKey, u"short##b##c", four, 4, 1);
    RegUtil::SetString(HKEY_CURRENT_USER, kAlarmKey, u"text##b##c", u"12345678", 1);
    std::vector<PushAlarmEntry> alarms;
    EXPECT_EQ(PushRegistry::EnumerateAlarms(alarms), S_OK);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0].suite, u"My#Suite");
    EXPECT_EQ(alarms[0].vendor, u"A#B");
    EXPECT_EQ(alarms[0].timeMs, 42);
}

TEST(PushAlarms, NamesThatWouldNotSplitBackAreRefused)
{
    TestDeviceRoot root;
    struct Case {
        std::u16string suite, vendor, midletClass;
    };
    // Acme# would give Game##Acme###app.Main, which splits from the left into Game, Acme and
    // #app.Main. The rule is wider than that: # at the start of the suite or the end of the class
    // is refused too, while one inside a name, as in My#Suite above, is accepted.
    for (const Case& c :
        { Case { u"Game", u"Acme#", u"app.Main" }, Case { u"Hash##Suite", u"Acme", u"app.Main" },
            Case { u"#Game", u"Acme", u"app.M" }, Case { u"Game", u"Acme", u"app.Main#" } }) {
        const QmPushAlarmArgs args { c.midletClass.c_str(),
            static_cast<int32_t>(c.midletClass.size()), 0, 1000, c.suite.c_str(),
            static_cast<int32_t>(c.suite.size()), c.vendor.c_str(),
            static_cast<int32_t>(c.vendor.size()) };
        QmPushAlarmResult previous {};
        EXPECT_EQ(QmPushRegisterAlarm(&args, &previous), QM_PUSH_FAILED);
    }
    std::vector<PushAlarmEntry> alarms;
    EXPECT_EQ(PushRegistry::EnumerateAlarms(alarms), S_OK);
    EXPECT_TRUE(alarms.empty());
    DWORD type = 0;
    EXPECT_TRUE(RawAlarm(u"Hash##Suite##Acme##app.Main", type).empty());
}
