/*
 * Checks the string lookups QmPropertyGetString and QmOptionGetString, along with GetHostIpList,
 * against state set through the registry, the UI language, the hosts table, Winsock and an SMS
 * centre stub. Property and Option wrap the lookups, turning a null answer into nullopt and
 * checking the reported length on every call. The time zone test starts its own executable again
 * as a child under another TZ and compares the printed text with that of the date command. Order
 * matters within a test: a read can write a setting back, and later steps build on what earlier
 * ones left.
 */
#include "wbx/src/kjava/QmProperty.h"

#include "host/tests/fakes/PropertyStubs.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Debug.h"
#include "platform/win/Hosts.h"
#include "platform/win/Text.h"
#include "platform/win/Winsock.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;

// Used for failure messages and the child's printed output: each UTF-16 unit outside ASCII becomes
// one '?', so a surrogate pair gives two.
std::string Narrow(const std::u16string& text)
{
    std::string narrow;
    for (char16_t c : text)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

// nullopt for a null answer, which must come with length 0.
std::optional<std::u16string> Property(const std::u16string& key)
{
    // Starting at -1 makes a lookup that never sets the length fail, since both checks below
    // expect zero or more.
    int32_t length = -1;
    const char16_t* value
        = QmPropertyGetString(key.data(), static_cast<int32_t>(key.size()), &length);
    if (!value) {
        EXPECT_EQ(length, 0) << Narrow(key);
        return std::nullopt;
    }
    // The text is measured up to its terminator, so the reported length must count UTF-16 units
    // without the terminating null.
    EXPECT_EQ(length, static_cast<int32_t>(std::u16string(value).size())) << Narrow(key);
    return std::u16string(value);
}

// Same contract as Property, but through the option lookup, whose keys may be shortened.
std::optional<std::u16string> Option(const std::u16string& key)
{
    int32_t length = -1;
    const char16_t* value
        = QmOptionGetString(key.data(), static_cast<int32_t>(key.size()), &length);
    if (!value) {
        EXPECT_EQ(length, 0) << Narrow(key);
        return std::nullopt;
    }
    EXPECT_EQ(length, static_cast<int32_t>(std::u16string(value).size())) << Narrow(key);
    return std::u16string(value);
}

class QmPropertyTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the root is constructed before the body
    // runs and destroyed after it.
    TestDeviceRoot m_root;
};

TEST_F(QmPropertyTest, FixedRowsMatchOnlyTheWholeKey)
{
    struct Case {
        const char16_t* key;
        std::optional<std::u16string> value;
    };
    // A shortened key, a lengthened one and one in other case must all miss, which rules out
    // prefix and case-blind matching.
    const Case cases[] = {
        { u"microedition.media.version", u"1.1" },
        { u"microedition.medi", std::nullopt },
        { u"microedition.media.version2", std::nullopt },
        { u"supports.mixing", u"true" },
        { u"supports.recording", u"false" },
        { u"supports.audio.capture", u"false" },
        { u"supports.video.capture", u"false" },
        { u"SUPPORTS.MIXING", std::nullopt },
        { u"microedition.commports", u"COM1,COM2,COM3,COM4,COM5,COM6,COM7,COM8,COM9" },
        { u"", std::nullopt },
        { u"no.such.property", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Property(c.key), c.value) << Narrow(c.key);

    // The length given is the key: the rest of the buffer is not looked at.
    int32_t length = 0;
    // The first 15 units spell "supports.mixing", so the lookup has to stop there and not run on
    // to the terminator.
    const char16_t* value = QmPropertyGetString(u"supports.mixing.and.more", 15, &length);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::u16string(value), u"true");
}

TEST_F(QmPropertyTest, PlatformDefaultIsWrittenBackAndTheSettingWins)
{
    // This must come before the property read, because that read itself stores the default under
    // the same name.
    EXPECT_EQ(SoftwareReg::GetString(u"microedition.platform"), u"");
    EXPECT_EQ(Property(u"microedition.platform"), u"OstrelMivrel/ver3_3_5");
    EXPECT_EQ(SoftwareReg::GetString(u"microedition.platform"), u"OstrelMivrel/ver3_3_5");
    ASSERT_TRUE(RegUtil::SetString(
        HKEY_CURRENT_USER, kSettingsKeyPath, u"microedition.platform", u"Other/1.0", 0));
    // The earlier answer must not be kept: a setting changed after the first read shows in the
    // next one.
    EXPECT_EQ(Property(u"microedition.platform"), u"Other/1.0");
}

TEST_F(QmPropertyTest, LocaleAndTextDirectionFollowTheUiLanguage)
{
    struct Case {
        LANGID language;
        std::optional<std::u16string> locale;
        const char16_t* direction;
    };
    // Locale and direction are decided separately: 1037 has no locale yet answers direction "1",
    // while 1034 has none and answers "0".
    const Case cases[] = {
        { 1033, u"en-US", u"0" },
        { 1037, std::nullopt, u"1" },
        { 1025, u"ar-SA", u"1" },
        { 1041, u"ja-JP", u"0" },
        { 2052, u"zh-CN", u"0" },
        { 3082, u"es-ES", u"0" },
        { 2070, u"pt-PT", u"0" },
        { 1034, std::nullopt, u"0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        platform::win::SetLanguageForTests(c.language);
        EXPECT_EQ(Property(u"microedition.locale"), c.locale);
        EXPECT_EQ(Option(u"language.direction"), c.direction);
    }
}

// Before Winsock is started the host name cannot be had: no address, and the reason traced.
TEST_F(QmPropertyTest, HostnameIsEmptyWhenTheHostNameCannotBeHad)
{
    // Winsock state belongs to the process, so a start made by an earlier test must be undone for
    // gethostname to fail here.
    platform::win::winsock::ResetWinsockForTests();
    platform::win::StartDebugCapture();
    // The old entry shows that the list is emptied even when the lookup fails.
    std::vector<std::string> addresses { "stale" };
    GetHostIpList(addresses);
    EXPECT_TRUE(addresses.empty());
    EXPECT_EQ(Property(u"microedition.hostname"), std::nullopt);
    std::u16string trace = platform::win::CapturedDebugOutput();
    platform::win::StopDebugCapture();
    // Only the first traced line is compared, as the property read may trace more. With no
    // newline, npos + 1 wraps to 0 and the empty string fails the comparison.
    EXPECT_EQ(trace.substr(0, trace.find(u'\n') + 1),
        u"[ERROR][GetHostIpList]gethostname error 10093\n"); // WSANOTINITIALISED
}

TEST_F(QmPropertyTest, HostnameJtwiAndSmscComeFromTheirSources)
{
    WSADATA data {};
    // Winsock has to be started before gethostname, whose answer then names the rows written to
    // the hosts table.
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
    char name[128] = {};
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    // The device's own name answers from its hosts table, in the table's order.
    std::ofstream(platform::win::HostsFilePath())
        << "127.0.0.5 " << name << "\n127.0.0.9 elsewhere\n127.0.0.6 alias " << name << "\n";
    // The temporary stream above closes at the end of its statement, so the rows are on disk
    // before the lookup. The .9 row names another host and is left out; the .6 row counts although
    // the name comes second in it.
    std::vector<std::string> addresses { "stale" };
    GetHostIpList(addresses);
    EXPECT_EQ(addresses, (std::vector<std::string> { "127.0.0.5", "127.0.0.6" }));
    EXPECT_EQ(Property(u"microedition.hostname"), u"127.0.0.5");
    std::filesystem::remove(platform::win::HostsFilePath());
    // With the hosts table gone, the device's own name still answers, now with the loopback
    // address.
    EXPECT_EQ(Property(u"microedition.hostname"), u"127.0.0.1");
    WSACleanup();

    // An absent setting gives null, not "0"; from here on, each write replaces the value that the
    // next read sees.
    EXPECT_EQ(Property(u"jtwi.gsm.security.required"), std::nullopt);
    ASSERT_TRUE(RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"jtwi.security", 1, 0));
    EXPECT_EQ(Property(u"jtwi.gsm.security.required"), u"1");
    ASSERT_TRUE(RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"jtwi.security", 2, 0));
    EXPECT_EQ(Property(u"jtwi.gsm.security.required"), u"0");
    // Stored as text, even "1" answers "0": only the DWORD 1 turns the property on, and a value of
    // another type does not count as absent.
    ASSERT_TRUE(RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, u"jtwi.security", u"1", 0));
    EXPECT_EQ(Property(u"jtwi.gsm.security.required"), u"0");

    property_stubs::SetSmsCenter(S_OK, u"+447785016005");
    EXPECT_EQ(Property(u"wireless.messaging.sms.smsc"), u"+447785016005");
    platform::win::StartDebugCapture();
    // A failing result must give null and leave a trace holding the HRESULT; E_FAIL is 0x80004005.
    property_stubs::SetSmsCenter(E_FAIL, u"");
    EXPECT_EQ(Property(u"wireless.messaging.sms.smsc"), std::nullopt);
    std::u16string traced = platform::win::CapturedDebugOutput();
    platform::win::StopDebugCapture();
    EXPECT_NE(traced.find(u"[GetSmsCenterPhoneNumber]SmsGetSMSC() failed, hr=0x80004005"),
        std::u16string::npos)
        << Narrow(traced);
}

TEST_F(QmPropertyTest, OptionsMatchByPrefixWithTheirOwnRules)
{
    // The direction row below depends on the UI language, so it is fixed here.
    platform::win::SetLanguageForTests(1033);
    struct Case {
        const char16_t* key;
        std::optional<std::u16string> value;
    };
    // A key matches when it is a prefix of an option's name, so "midp_command_menu_", one unit too
    // long, finds nothing. Among the permission labels the first match wins, whereas for the
    // "midp_" row the last does.
    const Case cases[] = {
        { u"midp_command_menu", u"Menu" },
        { u"midp_alert", u"Done" }, // a prefix names the option
        { u"midp_form_scrollbar_vpos", u"0" },
        { u"midp_enhance", u"1" },
        { u"pim_use_native_parser", u"true" },
        { u"language.dir", std::nullopt }, // only the whole name
        { u"language.direction", u"0" },
        { u"midp20_permissionBlanket", u"Always" },
        { u"midp20_permissionSession", u"This session" }, // the first label that matches
        { u"midp20_permissionSessionNo", u"No" },
        { u"midp20_permissionSessionNo ", u"No" },
        { u"midp20_permissionN", u"Not now" }, // NotNow before Never
        { u"midp20_permissionNever", u"Never" },
        { u"midp20_permissionOneshot", u"Only this time" },
        { u"midp_", u"1" }, // every match overwrites: the last one wins
        { u"midp_command_menu_", std::nullopt },
        { u"MIDP_ALERT_DONE", std::nullopt },
        { u"unknown", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Option(c.key), c.value) << Narrow(c.key);

    int32_t length = 5;
    EXPECT_EQ(QmOptionGetString(nullptr, 4, &length), nullptr);
    // This key finds "Done" in the table above, so the null answer here comes from the missing
    // length pointer alone.
    EXPECT_EQ(QmOptionGetString(u"midp_alert", 10, nullptr), nullptr);
}

// Runs in a process of its own, so the zone comes from the TZ it was started with. It prints one
// line for a shortened key and one for the whole key, with "(null)" for a miss.
MIVREL_TEST_CHILD(PrintTimeZoneOption)
{
    int32_t length = 0;
    const char16_t* zone = QmOptionGetString(u"default.time", 12, &length);
    std::printf("%s\n", zone ? Narrow(zone).c_str() : "(null)");
    const char16_t* whole = QmOptionGetString(u"default.timezone", 16, &length);
    std::printf("%s\n", whole ? Narrow(whole).c_str() : "(null)");
    return 0;
}

TEST(QmPropertyTimeZone, DefaultTimezoneIsTheStandardOffsetFromUtc)
{
    // The link resolves to the running test binary, which lets the child be started whatever the
    // working directory.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Zones without daylight saving, and one in its winter (standard) time.
    for (const char* zone : { "Asia/Tokyo", "America/Bogota", "Asia/Kolkata", "UTC",
             "America/St_Johns", "Pacific/Chatham", "Pacific/Pago_Pago" }) {
        SCOPED_TRACE(zone);
        // The date command supplies the expected text: for Asia/Tokyo it prints "GMT+09:00" and a
        // newline.
        auto oracle = RunCommand(
            { "env", std::string("TZ=") + zone, "date", "-d", "2026-01-15 12:00 UTC", "+GMT%:z" });
        ASSERT_EQ(oracle.exitCode, 0);
        // In January date would give GMT+13:45 for this zone; asking for July gives the standard
        // GMT+12:45.
        if (std::string(zone) == "Pacific/Chatham") // summer there in January
            oracle = RunCommand({ "env", std::string("TZ=") + zone, "date", "-d",
                "2026-07-15 12:00 UTC", "+GMT%:z" });
        auto ours
            = RunCommand({ "env", std::string("TZ=") + zone, self, "--child=PrintTimeZoneOption" });
        ASSERT_EQ(ours.exitCode, 0);
        // The child prints the zone twice, once per key, so the expected line is doubled; a miss
        // on either key breaks the match.
        EXPECT_EQ(ours.output, oracle.output + oracle.output);
    }
}

} // namespace
