/*
 * Tests the registration of SMS ports for installed suites. An address is parsed down to its port,
 * and the port names a REG_SZ value that holds filter, suite, vendor and class separated by tabs;
 * whoever writes that value first keeps the port. The tests register through the QmPush functions,
 * the installer's kjava_push functions or PushRegistry itself, then check the result through
 * PushRegistry::Query, the raw registry value, or the call log of the fakes, where query and
 * listing results arrive as callbacks. The last test covers the address parser itself.
 */
#include "qzc/src/PushRegistry.h"

#include "fakes/PushFakes.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/FaultSwitch.h"
#include "platform/win/Registry.h"
#include "platform/win/Utf.h"
#include "utils/Exceptions.h"
#include "utils/RegUtil.h"
#include "wbx/src/QmPushRegistry_Sms.h"
#include "wbx/src/tests/ScriptedDaemon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::testsupport::ChildProcess;
using platform::testsupport::TestDeviceRoot;

namespace {

constexpr HRESULT kExists = static_cast<HRESULT>(0x800700B7u);
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070002u);
const std::u16string kSmsKey = u"Software\\Mivrel\\PushRegistry\\sms";

// A value as it lies in the registry: its type and raw bytes.
struct RawValue {
    LONG error = ERROR_FILE_NOT_FOUND;
    DWORD type = 0;
    std::u16string text; // the bytes as UTF-16, terminator included
};

// Reads a value of the current user without interpreting it. A missing key and a missing value
// both show in error, which must be checked before text: text is assigned even when the query
// fails. The buffer takes up to 512 UTF-16 units, and size counts bytes, hence the division by
// two.
RawValue ReadRaw(const std::u16string& key, const std::u16string& name)
{
    RawValue raw;
    HKEY k = nullptr;
    if ((raw.error = RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k))
        != ERROR_SUCCESS)
        return raw;
    char16_t buffer[512] {};
    DWORD size = sizeof buffer;
    raw.error = RegQueryValueExW(
        k, name.c_str(), nullptr, &raw.type, reinterpret_cast<BYTE*>(buffer), &size);
    raw.text.assign(buffer, size / 2);
    RegCloseKey(k);
    return raw;
}

// Stores text under any registry type, bypassing the checks that PushRegistry makes, so that
// malformed values can be planted. The byte count includes the terminator: 1234 becomes 10 bytes.
// A failed ASSERT leaves this helper but not the test that called it.
void WriteRaw(
    const std::u16string& key, const std::u16string& name, DWORD type, const std::u16string& data)
{
    HKEY k = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, 0, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                  static_cast<DWORD>((data.size() + 1) * 2)),
        ERROR_SUCCESS);
    RegCloseKey(k);
}

// The defaults form a registration that is accepted once a valid url is given, so a test changes
// just the field it is about. url comes first for the sake of initialisation as Registration { url
// }. The structure passed on points into these strings and is gone when Register returns.
struct Registration {
    std::u16string url, midletClass = u"demo.Listener", filter = u"+4912*", suite = u"Demo",
                        vendor = u"Acme";
    int32_t Register() const
    {
        const QmPushRegistration r { url.c_str(), static_cast<int32_t>(url.size()),
            midletClass.c_str(), static_cast<int32_t>(midletClass.size()), filter.c_str(),
            static_cast<int32_t>(filter.size()), suite.c_str(), static_cast<int32_t>(suite.size()),
            vendor.c_str(), static_cast<int32_t>(vendor.size()) };
        return QmPushRegisterConnection(&r);
    }
};

int32_t Unregister(const std::u16string& url)
{
    return QmPushUnregisterConnection(url.c_str(), static_cast<int32_t>(url.size()));
}

int32_t QueryInto(const std::u16string& url, void* context)
{
    return QmPushQueryConnectionInfo(url.c_str(), static_cast<int32_t>(url.size()), context);
}

// What the daemon does with an arriving SMS for `port`: the value named by the decimal port.
std::vector<std::u16string> DaemonLookup(int port)
{
    std::u16string filter, suite, vendor, midletClass;
    if (PushRegistry::Query(
            u"sms", FromUtf8(std::to_string(port)), filter, suite, vendor, midletClass)
        != S_OK)
        return {};
    return { filter, suite, vendor, midletClass };
}

} // namespace

TEST(PushConnections, ARegistrationIsTheValueTheDaemonReadsAndARepeatIsRefused)
{
    TestDeviceRoot root;
    Registration a { u"sms://:5000" };
    ASSERT_EQ(a.Register(), QM_PUSH_OK);
    const RawValue raw = ReadRaw(kSmsKey, u"5000");
    ASSERT_EQ(raw.error, ERROR_SUCCESS);
    EXPECT_EQ(raw.type, REG_SZ);
    std::u16string stored = u"+4912*\tDemo\tAcme\tdemo.Listener";
    stored.push_back(u'\0'); // REG_SZ with its terminator
    EXPECT_EQ(raw.text, stored);
    EXPECT_EQ(DaemonLookup(5000),
        (std::vector<std::u16string> { u"+4912*", u"Demo", u"Acme", u"demo.Listener" }));

    // One port, however it is written, and it stays the first suite's.
    for (const char16_t* url : { u"sms://:5000", u"SMS://:05000", u"sms://+491234:5000;x=1" }) {
        SCOPED_TRACE(ToUtf8(url));
        // All three addresses reduce to port 5000: the scheme's case, leading zeros, a host and
        // parameters make no difference. A different suite is refused for each, and the first
        // owner's value is left as it was.
        Registration b { url, u"other.Listener", u"*", u"Other", u"Acme" };
        EXPECT_EQ(b.Register(), QM_PUSH_REGISTERED);
    }
    EXPECT_EQ(DaemonLookup(5000)[1], u"Demo");
    EXPECT_EQ(kjava_push_isAvailable("sms://:", 5000), 0);
    EXPECT_EQ(kjava_push_startConn(0, 0, "sms://:", 5000, "*", "c", "s", "v"), 0);

    // A scheme in capitals and a port with leading zeros reach the same registration.
    Registration c { u"SmS://:00042" };
    ASSERT_EQ(c.Register(), QM_PUSH_OK);
    EXPECT_EQ(DaemonLookup(42).size(), 4u);
    // The value must be named 42, not 00042: the daemon looks up the plain decimal number and
    // would miss the other name.
    EXPECT_EQ(ReadRaw(kSmsKey, u"00042").error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(QueryInto(u"sms://:42", reinterpret_cast<void*>(7)), QM_PUSH_OK);
    EXPECT_EQ(Fakes().calls.CallsStartingWith("AmPushSetConnectionInfo 7 ").front(),
        "AmPushSetConnectionInfo 7 sms://:42|demo.Listener|+4912*|Demo|Acme");
    EXPECT_EQ(Unregister(u"SMS://:42"), QM_PUSH_OK);
    EXPECT_EQ(Unregister(u"sms://:42"), QM_PUSH_NOT_REGISTERED);
    EXPECT_EQ(QueryInto(u"sms://:42", nullptr), QM_PUSH_NOT_REGISTERED);
    EXPECT_EQ(kjava_push_isAvailable("sms://:", 42), 1);
}

TEST(PushConnections, AddressesFiltersAndSchemesThatCannotBeRegistered)
{
    TestDeviceRoot root;
    struct Case {
        const char16_t* url;
        const char16_t* filter;
        int32_t registerResult, unregisterResult, queryResult;
    };
    // Bad addresses are reported as such by registration alone; removal and query answer that
    // nothing is registered. The socket address parses but has the wrong scheme, which removal
    // reports as well and query does not. 65536 is one above the highest port, and in the filters
    // a plus sign after the start and a dash are refused, whereas +4912* passes elsewhere.
    const Case cases[] = {
        { u"sms:5000", u"*", QM_PUSH_BAD_URL, QM_PUSH_NOT_REGISTERED, QM_PUSH_NOT_REGISTERED },
        { u"sms://:", u"*", QM_PUSH_BAD_URL, QM_PUSH_NOT_REGISTERED, QM_PUSH_NOT_REGISTERED },
        { u"sms://:5000x", u"*", QM_PUSH_BAD_URL, QM_PUSH_NOT_REGISTERED, QM_PUSH_NOT_REGISTERED },
        { u"sms://:65536", u"*", QM_PUSH_BAD_URL, QM_PUSH_NOT_REGISTERED, QM_PUSH_NOT_REGISTERED },
        { u"sms://:5000;a", u"*", QM_PUSH_BAD_URL, QM_PUSH_NOT_REGISTERED, QM_PUSH_NOT_REGISTERED },
        { u"socket://:5000", u"*", QM_PUSH_NOT_SMS, QM_PUSH_NOT_SMS, QM_PUSH_NOT_REGISTERED },
        { u"sms://:5000", u"49+12", QM_PUSH_BAD_FILTER, QM_PUSH_NOT_REGISTERED,
            QM_PUSH_NOT_REGISTERED },
        { u"sms://:5000", u"+49-12", QM_PUSH_BAD_FILTER, QM_PUSH_NOT_REGISTERED,
            QM_PUSH_NOT_REGISTERED },
        // An empty filter would be stored as a value no reader accepts.
        { u"sms://:5000", u"", QM_PUSH_BAD_FILTER, QM_PUSH_NOT_REGISTERED, QM_PUSH_NOT_REGISTERED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.url) + " filter " + ToUtf8(c.filter));
        Registration r { c.url };
        r.filter = c.filter;
        EXPECT_EQ(r.Register(), c.registerResult);
        EXPECT_EQ(Unregister(c.url), c.unregisterResult);
        EXPECT_EQ(QueryInto(c.url, nullptr), c.queryResult);
    }
    std::vector<PushConnectionEntry> entries;
    // kNotFound rather than S_OK with an empty list shows that the refused registrations did not
    // even create the key.
    EXPECT_EQ(PushRegistry::EnumerateConnections(entries), kNotFound); // nothing was ever written
    EXPECT_TRUE(Fakes().calls.Calls().empty());

    // The installer's form takes only the exact lower-case text.
    EXPECT_EQ(kjava_push_startConn(0, 0, "SMS://:", 5000, "*", "c", "s", "v"), 0);
    EXPECT_EQ(kjava_push_startConn(0, 0, "socket://:", 5000, "*", "c", "s", "v"), 0);
    EXPECT_EQ(kjava_push_isAvailable("socket://:", 5000), 0);
    EXPECT_EQ(kjava_push_isAvailable("sms://:", 5000), 1);
    EXPECT_EQ(kjava_push_isAvailable("sms://:", -1), 0);
    EXPECT_EQ(kjava_push_startConn(0, 0, "sms://:", 65536, "*", "c", "s", "v"), 0);
}

TEST(PushConnections, AFailedWriteLeavesNothingBehind)
{
    TestDeviceRoot root;
    // The fault must be set before Register and cleared before the retry, which has to reach the
    // registry. The port being free in between shows that no empty or partial value was left to
    // block it.
    platform::win::SetFaultForTests(platform::win::FaultPoint::RegistryWrite, 1, ERROR_DISK_FULL);
    Registration a { u"sms://:5000" };
    EXPECT_EQ(a.Register(), QM_PUSH_FAILED);
    platform::win::ClearFaultsForTests();
    EXPECT_EQ(kjava_push_isAvailable("sms://:", 5000), 1);
    EXPECT_EQ(a.Register(), QM_PUSH_OK);
}

TEST(PushConnections, MalformedValuesReadAsErrorsAndAreSkippedByTheEnumeration)
{
    TestDeviceRoot root;
    // Value 1 has three fields, 2 has four with an empty filter, 3 has five; only 4 is well
    // formed. The entry under Alarm checks that listing connections does not pick up alarms.
    WriteRaw(kSmsKey, u"1", REG_SZ, u"*\ts\tv");
    WriteRaw(kSmsKey, u"2", REG_SZ, u"\ts\tv\tc");
    WriteRaw(kSmsKey, u"3", REG_SZ, u"*\ts\tv\tc\tx");
    WriteRaw(kSmsKey, u"4", REG_SZ, u"*\ts\tv\tc");
    WriteRaw(u"Software\\Mivrel\\PushRegistry\\Alarm", u"s##v##c", REG_BINARY, u"1234");
    std::u16string f = u"kept", s, v, c;
    EXPECT_EQ(PushRegistry::Query(u"sms", u"2", f, s, v, c), E_FAIL);
    EXPECT_EQ(f, u"kept");
    std::vector<PushConnectionEntry> entries;
    EXPECT_EQ(PushRegistry::EnumerateConnections(entries), S_OK);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].port, u"4");
    EXPECT_EQ(entries[0].midletClass, u"c");

    // A field that would not read back is not written.
    EXPECT_EQ(PushRegistry::Register(u"sms", u"9", u"*", u"a\tb", u"v", u"c"), E_INVALIDARG);
    // Port 4 was planted with WriteRaw, not registered, and still counts as taken: what decides is
    // the value in the registry.
    EXPECT_EQ(PushRegistry::Register(u"sms", u"4", u"*", u"s", u"v", u"c"), kExists);
}

TEST(PushConnections, ListingsHoldOnlyTheRequestersConnections)
{
    TestDeviceRoot root;
    // Only 100 and 300 match the requester in both suite and vendor; 200 differs in vendor and 400
    // in suite.
    for (const auto& [url, suite, vendor] : { std::tuple { u"sms://:100", u"Demo", u"Acme" },
             std::tuple { u"sms://:200", u"Demo", u"Other" },
             std::tuple { u"sms://:300", u"Demo", u"Acme" },
             std::tuple { u"sms://:400", u"Game", u"Acme" } }) {
        Registration r { url };
        r.suite = suite;
        r.vendor = vendor;
        ASSERT_EQ(r.Register(), QM_PUSH_OK);
    }
    const std::u16string suite = u"Demo", vendor = u"Acme";
    const QmPushSuite requester { suite.c_str(), 4, vendor.c_str(), 4 };
    EXPECT_EQ(QmPushEnumerateConnections(&requester, 0, reinterpret_cast<void*>(5)), QM_PUSH_OK);
    EXPECT_EQ(Fakes().calls.Calls(),
        (std::vector<std::string> { "AmPushAddConnection 5 sms://:100 Demo|Acme",
            "AmPushAddConnection 5 sms://:300 Demo|Acme" }));

    // Only those with a message at the daemon; a broken request skips its entry alone, and the
    // next one reaches the daemon on a new connection.
    Fakes().calls.Clear();
    wbxtest::ScriptedDaemon daemon;
    daemon.Store({ 300, "sms://+1", false, 0, "" });
    // Port 100 comes before 300 in the listing, so 300 in the result proves that the loop goes on
    // after a broken exchange.
    daemon.BreakOnFind(100);
    EXPECT_EQ(QmPushEnumerateConnections(&requester, 1, reinterpret_cast<void*>(5)), QM_PUSH_OK);
    EXPECT_EQ(Fakes().calls.CallsStartingWith("AmPushAddConnection"),
        (std::vector<std::string> { "AmPushAddConnection 5 sms://:300 Demo|Acme" }));

    Fakes().callbackAnswer = 0;
    EXPECT_EQ(QmPushEnumerateConnections(&requester, 0, nullptr), QM_PUSH_REFUSED);
    EXPECT_EQ(QueryInto(u"sms://:100", nullptr), QM_PUSH_REFUSED);
}

TEST(PushConnections, RemovingASuiteTakesItsConnectionsAndAlarmsOnly)
{
    TestDeviceRoot root;
    ASSERT_EQ(kjava_push_startConn(0, 0, "sms://:", 100, "*", "c", "Demo", "Acme"), 1);
    ASSERT_EQ(kjava_push_startConn(0, 0, "sms://:", 200, "*", "c", "Demo", "Other"), 1);
    int64_t previous = 0;
    ASSERT_EQ(PushRegistry::SetAlarm(u"Demo", u"Acme", u"c", 10, previous), S_OK);
    ASSERT_EQ(PushRegistry::SetAlarm(u"Demo", u"Other", u"c", 20, previous), S_OK);
    // Removal answers 1 also when nothing matches. The suite name alone is not enough: Demo of
    // Nobody leaves the connection of Demo of Acme in place.
    EXPECT_EQ(kjava_push_removeSuiteEntries(0, "Demo", "Nobody"), 1);
    EXPECT_EQ(DaemonLookup(100).size(), 4u);
    EXPECT_EQ(kjava_push_removeSuiteEntries(0, "Demo", "Acme"), 1);
    EXPECT_TRUE(DaemonLookup(100).empty());
    EXPECT_EQ(DaemonLookup(200).size(), 4u);
    std::vector<PushAlarmEntry> alarms;
    PushRegistry::EnumerateAlarms(alarms);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0].vendor, u"Other");
}

// Another process of the handset registering the same port.
MIVREL_TEST_CHILD(push_registrar)
{
    const std::u16string suite = FromUtf8(args.at(0));
    // Counts the ports this process won out of 30 and hands the count to the parent as its result.
    // A port that the other process took first adds nothing, since Register then gives something
    // other than S_OK.
    int won = 0;
    for (int port = 1; port <= 30; ++port)
        won += PushRegistry::Register(
                   u"sms", FromUtf8(std::to_string(port)), u"*", suite, u"V", u"c")
            == S_OK;
    return won;
}

TEST(PushConnections, TwoProcessesRegisteringOnePortAtOnceGetItOnce)
{
    TestDeviceRoot root;
    int total = 0;
    {
        // Both processes are started before either is waited for; waiting for the first before
        // starting the second would remove the competition.
        ChildProcess a("push_registrar", { "A" });
        ChildProcess b("push_registrar", { "B" });
        total = a.Wait() + b.Wait();
    }
    // Each port must have one winner, say 17 for A and 13 for B. A single port won by both would
    // give 31, one won by neither 29.
    EXPECT_EQ(total, 30);
}

TEST(ConnectionUrl, SplitsSchemeHostPortAndParameters)
{
    struct Case {
        const char16_t* url;
        const char16_t *scheme, *host, *port;
        std::vector<std::pair<std::u16string, std::u16string>> parameters;
    };
    // An empty parameter between two semicolons is skipped. In the address with host h the port is
    // taken after the last colon even though that lies among the parameters, so 77 is both the
    // port and part of a's value. An address with no colon after the host has an empty port and is
    // accepted.
    const Case cases[] = {
        { u"sms://:5000", u"sms", u"", u"5000", {} },
        { u"sms://+4912345:5000", u"sms", u"+4912345", u"5000", {} },
        { u"sms://:5000;a=1;;b=2", u"sms", u"", u"5000", { { u"a", u"1" }, { u"b", u"2" } } },
        { u"sms://h;a=1:77", u"sms", u"h", u"77", { { u"a", u"1:77" } } },
        { u"socket://host", u"socket", u"host", u"", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.url));
        ConnectionUrl url(c.url);
        EXPECT_EQ(url.m_url, c.url);
        EXPECT_EQ(url.m_scheme, c.scheme);
        EXPECT_EQ(url.m_host, c.host);
        EXPECT_EQ(url.m_port, c.port);
        ASSERT_EQ(url.m_parameters.size(), c.parameters.size());
        for (std::size_t i = 0; i < c.parameters.size(); ++i) {
            EXPECT_EQ(url.m_parameters[i].name, c.parameters[i].first);
            EXPECT_EQ(url.m_parameters[i].value, c.parameters[i].second);
        }
    }
    // In contrast to the socket address above, a colon with no port after it is an error, and so
    // is a parameter lacking its name, its value or the equals sign.
    for (const auto& [text, message] : { std::pair { u"sms:5000", u"no '://' exist" },
             std::pair { u"sms://:", u"':' exists but no port" },
             std::pair { u"sms://:1;a", u"bad parameter list" },
             std::pair { u"sms://:1;=2", u"bad parameter list" },
             std::pair { u"sms://:1;a=", u"bad parameter list" } }) {
        SCOPED_TRACE(ToUtf8(text));
        ConnectionUrl url;
        try {
            url.Parse(text);
            ADD_FAILURE() << "parsed";
        } catch (const IllegalArgumentException& e) {
            EXPECT_EQ(e.GetCode(), E_INVALIDARG);
            EXPECT_NE(e.GetMessage().find(message), std::u16string::npos);
        }
        EXPECT_TRUE(url.m_scheme.empty()); // nothing filled by a failed parse
    }
}
