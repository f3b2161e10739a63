// The push connections of the registry and the porting functions over them; see PushRegistry.h.
#include "qzc/src/PushRegistry.h"

#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "qzc/src/PushRegistryLock.h"
#include "qzc/src/TextFields.h"
#include "utils/RegObj.h"
#include "utils/RegUtil.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// HRESULT form of the Win32 error ERROR_ALREADY_EXISTS (0xB7 is 183). Like kNotFound it is
// negative, so an `hr < 0` test treats it as a failure.
constexpr HRESULT kAlreadyExists = static_cast<HRESULT>(0x800700B7u);
// HRESULT form of ERROR_FILE_NOT_FOUND. It has to stay distinct from E_FAIL, because
// kjava_push_isAvailable reads this one code as "the port is free".
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070002u);
// Only a ceiling for the index loops of EnumerateConnections, which otherwise end at the first
// empty name.
constexpr DWORD kMaxEnumeration = 65535;
// Seven characters without the NUL. kjava_push_isAvailable compares exactly 7 characters, so that
// number has to follow a change here.
constexpr char kSmsPrefix[] = "sms://:";

std::u16string ProtocolKeyPath(const std::u16string& protocol)
{
    return std::u16string(kPushRegistryKeyPath) + u"\\" + protocol;
}

// Query drops empty pieces and wants exactly four. With an empty suite "*\t\tV\tC" would split
// into three pieces, and a tab inside a suite name would give five; neither could be read again.
bool Storable(const std::u16string& field)
{
    return !field.empty() && field.find(u'\t') == std::u16string::npos;
}

// The caller holds the push registry's lock.
HRESULT DeleteConnection(const std::u16string& protocol, const std::u16string& port)
{
    // The data itself is not used. Reading it first separates a missing connection (kNotFound)
    // from a deletion that failed (E_FAIL).
    std::u16string data;
    if (!RegUtil::GetString(HKEY_CURRENT_USER, ProtocolKeyPath(protocol), port, data))
        return kNotFound;
    return RegUtil::DeleteValue(HKEY_CURRENT_USER, ProtocolKeyPath(protocol), port) ? S_OK : E_FAIL;
}

std::u16string PortText(int32_t port)
{
    // The longest int, "-2147483648", takes 11 characters and a NUL, so 16 bytes hold any port
    // passed in.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(port));
    return Utf8StringToWString(text);
}

// The protocol of a connection text: what stands before its first ':'.
std::u16string ProtocolOf(const char* connection)
{
    const char* colon = std::strchr(connection, ':');
    return Utf8StringToWString(colon ? std::string(connection, colon) : std::string(connection));
}

} // namespace

HRESULT PushRegistry::Register(const std::u16string& protocol, const std::u16string& port,
    const std::u16string& filter, const std::u16string& suite, const std::u16string& vendor,
    const std::u16string& midletClass)
{
    // A field the daemon's reader would drop or split would make an entry it never reads.
    for (const std::u16string* field : { &protocol, &port, &filter, &suite, &vendor, &midletClass })
        if (!Storable(*field))
            return E_INVALIDARG;
    // Held from the existence check to the write, so two processes cannot both find the port free
    // and overwrite each other. The destructor releases it on each return.
    PushRegistryLock lock;
    std::u16string existing;
    if (RegUtil::GetString(HKEY_CURRENT_USER, ProtocolKeyPath(protocol), port, existing))
        return kAlreadyExists;
    // The order filter, suite, vendor, class is the one Query unpacks by index; "*", "S", "V", "C"
    // become "*\tS\tV\tC". Change both together.
    const std::u16string data = filter + u"\t" + suite + u"\t" + vendor + u"\t" + midletClass;
    return RegUtil::SetString(HKEY_CURRENT_USER, ProtocolKeyPath(protocol), port, data, 1) ? S_OK
                                                                                           : E_FAIL;
}

HRESULT PushRegistry::Unregister(const std::u16string& protocol, const std::u16string& port)
{
    PushRegistryLock lock;
    return DeleteConnection(protocol, port);
}

HRESULT PushRegistry::Query(const std::u16string& protocol, const std::u16string& port,
    std::u16string& filter, std::u16string& suite, std::u16string& vendor,
    std::u16string& midletClass)
{
    // No lock is taken here: one read of one value needs none, and RemoveSuite reaches this code
    // while it already holds the lock.
    std::u16string data;
    if (!RegUtil::GetString(HKEY_CURRENT_USER, ProtocolKeyPath(protocol), port, data))
        return kNotFound;
    std::vector<std::u16string> fields;
    SplitTextW(data, u'\t', 0, fields);
    // The count is checked before any output is assigned, so a caller's strings are never half
    // filled.
    if (fields.size() != 4)
        return E_FAIL;
    filter = fields[0];
    suite = fields[1];
    vendor = fields[2];
    midletClass = fields[3];
    return S_OK;
}

HRESULT PushRegistry::EnumerateConnections(std::vector<PushConnectionEntry>& entries)
{
    // Walks two levels, the protocol keys and then the values in each, and leaves the reading of
    // each value to Query. No lock is taken here; a caller that deletes what it finds, such as
    // RemoveSuite, holds it around the whole sequence.
    RegObj root;
    if (root.Open(HKEY_CURRENT_USER, kPushRegistryKeyPath) != ERROR_SUCCESS)
        return kNotFound;
    for (DWORD i = 0; i < kMaxEnumeration; ++i) {
        const std::u16string protocol = root.EnumKey(i);
        if (protocol.empty())
            break;
        RegObj key;
        // A protocol key that cannot be opened is passed over, so the other protocols are still
        // listed.
        if (key.Open(root.Get(), protocol) != ERROR_SUCCESS)
            continue;
        for (DWORD j = 0; j < kMaxEnumeration; ++j) {
            const std::u16string port = key.EnumValue(j);
            if (port.empty())
                break;
            PushConnectionEntry entry;
            entry.protocol = protocol;
            entry.port = port;
            const HRESULT hr
                = Query(protocol, port, entry.filter, entry.suite, entry.vendor, entry.midletClass);
            // Besides malformed data, this can be a value another process deleted after EnumValue
            // named it. It is traced and skipped, so one bad entry does not hide the rest.
            if (hr != S_OK) {
                TraceW(kTraceError, "PushRegistry::EnumerateConnections", __LINE__, 1, 1,
                    u"Query(%s,%s) failed, hr=%08X", protocol.c_str(), port.c_str(),
                    static_cast<unsigned>(hr));
                continue;
            }
            entries.push_back(entry);
        }
    }
    return S_OK;
}

HRESULT PushRegistry::RemoveSuite(const std::u16string& suite, const std::u16string& vendor)
{
    int failures = 0;
    {
        // Covers both the listing and the deletions. The block ends before ScheduleEarliestAlarm,
        // so other writers are not kept waiting while the service is asked.
        PushRegistryLock lock;
        // The entries are gathered first and deleted afterwards: deleting during an enumeration by
        // index would shift the later values and skip some.
        std::vector<PushConnectionEntry> connections;
        if (EnumerateConnections(connections) < 0)
            return E_FAIL;
        for (const PushConnectionEntry& entry : connections)
            if (entry.suite == suite && entry.vendor == vendor
                && DeleteConnection(entry.protocol, entry.port) != S_OK)
                ++failures;
        std::vector<PushAlarmEntry> alarms;
        EnumerateAlarms(alarms);
        for (const PushAlarmEntry& alarm : alarms)
            if (alarm.suite == suite && alarm.vendor == vendor
                && DeleteAlarm(alarm.suite, alarm.vendor, alarm.midletClass) != S_OK)
                ++failures;
    }
    // The service's request may have been for one of the alarms just removed.
    ScheduleEarliestAlarm();
    return failures ? E_FAIL : S_OK;
}

std::u16string Utf8StringToWString(const std::string& text)
{
    return Utf8ToWString(text.c_str(), static_cast<int>(text.size()));
}

std::string WStringToUtf8String(const std::u16string& text)
{
    // The returned buffer belongs to this function: it is copied into the string and then freed. A
    // null result becomes an empty string.
    char* utf8 = WideToUtf8Alloc(text.c_str(), static_cast<int>(text.size()));
    if (!utf8)
        return {};
    std::string result(utf8);
    std::free(utf8);
    return result;
}

int32_t kjava_push_isAvailable(const char* connection, int32_t port)
{
    if (!connection || std::strncmp(connection, kSmsPrefix, 7) != 0) {
        TraceA(kTraceWarn, "kjava_push_isAvailable", __LINE__, 1, 1, "unknown protocol: %s",
            connection ? connection : "");
        return 0;
    }
    if (port < 0 || port > 65535)
        return 0; // no such port: the daemon would never deliver to it
    std::u16string filter, suite, vendor, midletClass;
    // Both S_OK and E_FAIL mean that a value of this name exists, so Register would refuse the
    // port; only kNotFound makes it available.
    const HRESULT hr = PushRegistry::Query(
        ProtocolOf(connection), PortText(port), filter, suite, vendor, midletClass);
    if (hr == kNotFound)
        return 1;
    // The cast through uint32_t keeps a negative HRESULT from being sign-extended to 64 bits, so
    // it prints as its eight hex digits.
    TraceA(kTraceError, "kjava_push_isAvailable", __LINE__, 1, 1,
        "PushRegistry::Query() failed, hr=%p",
        reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(hr))));
    return 0;
}

int32_t kjava_push_startConn(int32_t, int32_t, const char* connection, int32_t port,
    const char* filter, const char* midletClass, const char* suite, const char* vendor)
{
    if (!connection || std::strcmp(connection, kSmsPrefix) != 0) {
        TraceA(kTraceWarn, "kjava_push_startConn", __LINE__, 1, 1, "Unsupported protocol='%s'",
            connection ? connection : "");
        return 0;
    }
    if (port < 0 || port > 65535)
        return 0;
    // A null text becomes an empty one, which Register refuses with E_INVALIDARG, so a missing
    // filter, suite, vendor or class ends in 0 here.
    auto wide = [](const char* text) { return Utf8StringToWString(text ? text : ""); };
    const HRESULT hr = PushRegistry::Register(ProtocolOf(connection), PortText(port), wide(filter),
        wide(suite), wide(vendor), wide(midletClass));
    if (hr < 0) {
        TraceA(kTraceError, "kjava_push_startConn", __LINE__, 1, 1,
            "PushRegistry::Register() failed, hr=%p",
            reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(hr))));
        return 0;
    }
    return 1;
}

int32_t kjava_push_removeSuiteEntries(int32_t, const char* suite, const char* vendor)
{
    // A null suite or vendor becomes empty and then matches no connection, since Query yields only
    // non-empty fields.
    const HRESULT hr = PushRegistry::RemoveSuite(
        Utf8StringToWString(suite ? suite : ""), Utf8StringToWString(vendor ? vendor : ""));
    return hr >= 0 ? 1 : 0;
}

// Here beside the registry, so that the installer checks a filter without the run-time
// registration's code.
bool IsValidSmsFilter(const std::u16string& filter)
{
    // "+49*" passes, while "4+9" fails at index 1, where '+' is no longer first. An empty filter
    // skips the loop and passes.
    for (std::size_t i = 0; i < filter.size(); ++i) {
        const char16_t c = filter[i];
        const bool digit = c >= u'0' && c <= u'9';
        if (!(digit || c == u'*' || c == u'?' || (c == u'+' && i == 0)))
            return false;
    }
    return true;
}
