// The push registry in the registry, under HKEY_CURRENT_USER "Software\Mivrel\PushRegistry":
// one key per protocol (in practice "sms") whose REG_SZ values, named by the decimal port, hold
// "filter\tsuite\tvendor\tclass"; and the key "Alarm", whose REG_BINARY values named
// "suite##vendor##class" hold the alarm time (8 bytes, signed little-endian milliseconds since
// 1970 UTC). The host and the manager write it, the daemon reads it to start a MIDlet when an
// SMS arrives for its port. Every writer takes the named mutex "MivrelPushRegistry", so a check
// and the write that follows it are one step across processes.
//
// Static operations with HRESULT results; no exception leaves them.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr const char16_t* kPushRegistryKeyPath = u"Software\\Mivrel\\PushRegistry";
constexpr const char16_t* kPushAlarmKeyPath = u"Software\\Mivrel\\PushRegistry\\Alarm";

struct PushConnectionEntry {
    std::u16string protocol;
    std::u16string port;
    std::u16string filter;
    std::u16string suite;
    std::u16string vendor;
    std::u16string midletClass;
};

struct PushAlarmEntry {
    std::u16string suite;
    std::u16string vendor;
    std::u16string midletClass;
    int64_t timeMs = 0; // milliseconds since 1970 UTC
};

class PushRegistry {
public:
    // 0; 0x800700B7 when a value of that name exists (nothing is written); E_INVALIDARG for a
    // field that is empty or holds a tab (it would not read back); E_FAIL when the write fails.
    static HRESULT Register(const std::u16string& protocol, const std::u16string& port,
        const std::u16string& filter, const std::u16string& suite, const std::u16string& vendor,
        const std::u16string& midletClass);
    // 0; 0x80070002 when no such connection; E_FAIL when the deletion fails.
    static HRESULT Unregister(const std::u16string& protocol, const std::u16string& port);
    // 0 with the four fields; 0x80070002 when absent; E_FAIL when the data is malformed (the
    // outputs are then left as they were).
    static HRESULT Query(const std::u16string& protocol, const std::u16string& port,
        std::u16string& filter, std::u16string& suite, std::u16string& vendor,
        std::u16string& midletClass);
    // Appends every well-formed connection of every protocol key ("Alarm" included, whose
    // values never are); 0x80070002 when the PushRegistry key cannot be opened, else 0.
    static HRESULT EnumerateConnections(std::vector<PushConnectionEntry>& entries);
    // Every connection and every alarm of the suite; 0, or E_FAIL when the enumeration or any
    // removal failed (the others are still done).
    static HRESULT RemoveSuite(const std::u16string& suite, const std::u16string& vendor);

    // Stores the alarm (replacing the MIDlet's earlier one, whose time comes back in
    // previousMs, 0 when none); 0 or E_FAIL.
    static HRESULT SetAlarm(const std::u16string& suite, const std::u16string& vendor,
        const std::u16string& midletClass, int64_t timeMs, int64_t& previousMs);
    // Appends every well-formed alarm; 0.
    static HRESULT EnumerateAlarms(std::vector<PushAlarmEntry>& entries);
    // 0 when the value was deleted, E_FAIL otherwise.
    static HRESULT DeleteAlarm(const std::u16string& suite, const std::u16string& vendor,
        const std::u16string& midletClass);
    // A start by the run-at-time service: the alarm to start (the only one, whatever its time;
    // of several, the latest that is due), every due alarm deleted; then the earliest alarm
    // left is scheduled. 0, or 0x80070490 when none is due.
    static HRESULT OnAlarmLaunched(
        std::u16string& suite, std::u16string& vendor, std::u16string& midletClass);
    // Asks the run-at-time service to start the host at the earliest stored alarm (or cancels
    // its request when none is left). TRUE, or FALSE with the last error.
    static BOOL ScheduleEarliestAlarm();
};

// The name parts of an alarm: the pieces between exact occurrences of `delimiter` ("##"). A
// trailing delimiter adds no piece, a leading one an empty first piece; an empty text none.
std::vector<std::u16string> SplitAtDelimiter(
    const std::u16string& text, const std::u16string& delimiter);

std::u16string Utf8StringToWString(const std::string& text);
std::string WStringToUtf8String(const std::u16string& text);

// Porting functions of the installer and the suite store (UTF-8 texts; 1 success, 0 failure).
// 1 when the text starts with "sms://:" and nothing is registered for the port.
int32_t kjava_push_isAvailable(const char* connection, int32_t port);
// Registers the connection (exactly "sms://:") under the port; suite id and MIDlet index are
// not stored.
int32_t kjava_push_startConn(int32_t suiteId, int32_t midletIndex, const char* connection,
    int32_t port, const char* filter, const char* midletClass, const char* suite,
    const char* vendor);
int32_t kjava_push_removeSuiteEntries(int32_t suiteId, const char* suite, const char* vendor);

// Every character one of "+0123456789*?", '+' only as the first; an empty filter passes. The
// installer and the run-time registration check a sender filter with it.
bool IsValidSmsFilter(const std::u16string& filter);
