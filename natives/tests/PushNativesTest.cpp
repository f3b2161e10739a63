// The push natives on our VM over the real push port: a program registers, lists and queries
// connections and alarms of two suites; the registry then holds what the daemon reads.
#include "natives/tests/JavaRun.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "qzc/src/PushRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A REG_SZ or REG_BINARY value as the daemon reads it; empty when absent.
std::u16string ReadText(const char16_t* path, const char16_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, 0, &key) != ERROR_SUCCESS)
        return {};
    char16_t data[256] = {};
    DWORD type = 0;
    DWORD size = sizeof data - 2;
    const LONG result
        = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return {};
    std::u16string text(data, size / 2);
    if (type == REG_SZ && !text.empty() && text.back() == u'\0')
        text.pop_back();
    return text;
}

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c == u'\t' ? '|' : static_cast<char>(c);
    return out;
}

class PushNatives : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The run-at-time service that an alarm asks, as the handset has it in \Windows, and
        // the install directory the host is started from.
        const fs::path windows = m_root.FsPath("Windows");
        fs::create_directories(windows);
        fs::create_symlink(MIVREL_SCHEDULER_TOOL, windows / "mivrel-scheduler.exe");
        HKEY settings = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Mivrel", 0, nullptr, 0, 0, nullptr,
                      &settings, nullptr),
            ERROR_SUCCESS);
        const std::u16string dir = u"\\Program Files\\Mivrel";
        RegSetValueExW(settings, u"Mivrel_Dir", 0, REG_SZ,
            reinterpret_cast<const BYTE*>(dir.c_str()), static_cast<DWORD>((dir.size() + 1) * 2));
        RegCloseKey(settings);
    }
    void TearDown() override
    {
        // No alarm left: the scheduler ends.
        PushRegistry::DeleteAlarm(u"Suite", u"Vendor", u"com.example.Game");
        PushRegistry::ScheduleEarliestAlarm();
    }

    platform::testsupport::TestDeviceRoot m_root;
};

TEST_F(PushNatives, RegistrationsReachTheDaemonsRegistryAndListOnlyForTheirSuite)
{
    // java/push, compiled against the ROM at build time.
    const auto run = natives_test::RunJavaMain(MIVREL_PUSH_JAR, "com.example.Push");
    ASSERT_EQ(run.exitCode, 0) << run.vmOutput << run.out;
    EXPECT_EQ(run.out,
        "register 0\n"
        "again -4\n" // the port's answer for a port that is taken
        "second 0\n"
        "other 0\n"
        // The names come out last listed first.
        "mine sms://:5002 sms://:5000\n"
        "theirs sms://:5001\n"
        "nobody\n"
        "query 0 com.example.Game +358* Suite Vendor\n"
        "missing true m f s v\n"
        "alarm 0 0\n"
        "alarm again true 0\n"
        "unregister 0\n"
        "unregister again true\n");
    // The daemon's view: filter, suite, vendor and class under the port; the first
    // registration kept.
    const char16_t* sms = u"Software\\Mivrel\\PushRegistry\\sms";
    EXPECT_EQ(Narrow(ReadText(sms, u"5000")), "+358*|Suite|Vendor|com.example.Game");
    EXPECT_EQ(Narrow(ReadText(sms, u"5002")), "*|Suite|Vendor|com.example.Game");
    EXPECT_EQ(ReadText(sms, u"5001"), u"");
    const std::u16string alarm
        = ReadText(u"Software\\Mivrel\\PushRegistry\\Alarm", u"Suite##Vendor##com.example.Game");
    ASSERT_EQ(alarm.size(), 4u);
    std::int64_t time = 0;
    std::memcpy(&time, alarm.data(), sizeof time);
    EXPECT_EQ(time, 4102531200000LL);
}

} // namespace
