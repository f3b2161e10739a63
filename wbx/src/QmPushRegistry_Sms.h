// The porting functions behind the MIDP push registry (register, unregister, query and list SMS
// connections, and alarms), called by the push natives on the VM thread, and the parser of
// connection addresses "scheme://host:port;name=value;..." that the messaging port shares. Only
// sms connections exist; they live in the registry format of PushRegistry.h, under the
// lower-case scheme and the port's plain decimal number, where the daemon looks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ConnectionUrlParameter {
    std::u16string name;
    std::u16string value;
};

class ConnectionUrl {
public:
    ConnectionUrl();
    // Keeps the address and parses it (throws as Parse does).
    explicit ConnectionUrl(const std::u16string& url);
    ~ConnectionUrl();

    // Fills scheme, host, port text and parameters; the URL text stays as it is. Throws
    // IllegalArgumentException: "no '://' exist", "':' exists but no port" or "bad parameter
    // list".
    void Parse(const std::u16string& url);

    std::u16string m_url;
    std::u16string m_scheme;
    std::u16string m_host;
    std::u16string m_port;
    std::vector<ConnectionUrlParameter> m_parameters;
};

// Result codes.
constexpr int32_t QM_PUSH_OK = 0;
constexpr int32_t QM_PUSH_BAD_URL = -1;
constexpr int32_t QM_PUSH_BAD_FILTER = -2;
constexpr int32_t QM_PUSH_NOT_SMS = -3;
constexpr int32_t QM_PUSH_REGISTERED = -4;
constexpr int32_t QM_PUSH_NOT_REGISTERED = -6;
constexpr int32_t QM_PUSH_REFUSED = -8;
constexpr int32_t QM_PUSH_FAILED = -100;

// Five UTF-16 texts, each with its length in characters.
struct QmPushRegistration {
    const char16_t* url;
    int32_t urlLength;
    const char16_t* midletClass;
    int32_t midletClassLength;
    const char16_t* filter;
    int32_t filterLength;
    const char16_t* suite;
    int32_t suiteLength;
    const char16_t* vendor;
    int32_t vendorLength;
};

// The suite that asks for a listing.
struct QmPushSuite {
    const char16_t* suite;
    int32_t suiteLength;
    const char16_t* vendor;
    int32_t vendorLength;
};

struct QmPushAlarmArgs {
    const char16_t* midletClass;
    int32_t midletClassLength;
    int32_t timeHigh; // with timeLow: signed milliseconds since 1970 UTC
    int32_t timeLow;
    const char16_t* suite;
    int32_t suiteLength;
    const char16_t* vendor;
    int32_t vendorLength;
};

// The MIDlet's previous alarm time, 0 when it had none.
struct QmPushAlarmResult {
    int32_t previousHigh;
    int32_t previousLow;
};

// 0, -1 (address), -2 (filter: invalid or empty), -3 (not sms), -4 (taken) or -100.
// How a query and a listing are answered: the push natives' functions (natives/PushCallbacks.h),
// which they hand over before they start one; without them a query and a listing are refused.
struct QmPushAnswers {
    int32_t (*setConnectionInfo)(void* queryContext, const QmPushRegistration* registration);
    int32_t (*addConnection)(
        void* listContext, const char16_t* name, int32_t nameLength, const QmPushSuite* owner);
};
void QmPushSetAnswers(const QmPushAnswers& answers);

int32_t QmPushRegisterConnection(const QmPushRegistration* registration);
// 0, -3, -6 or -100.
int32_t QmPushUnregisterConnection(const char16_t* url, int32_t length);
// 0 once the registration has been handed to AmPushSetConnectionInfo with the context; -6 or -8.
int32_t QmPushQueryConnectionInfo(const char16_t* url, int32_t length, void* queryContext);
// Hands every sms connection (availableOnly 1: those with a message waiting at the daemon) to
// AmPushAddConnection with its own suite record; 0, or -8 when the callback refuses.
int32_t QmPushEnumerateConnections(
    const QmPushSuite* requester, int32_t availableOnly, void* listContext);
// Stores the alarm and asks the run-at-time service for the earliest alarm; 0, or -100 (the
// alarm then stays stored).
int32_t QmPushRegisterAlarm(const QmPushAlarmArgs* args, QmPushAlarmResult* previous);
