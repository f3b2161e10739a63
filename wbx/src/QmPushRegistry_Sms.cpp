// The push porting functions of sms connections and the connection address parser; see
// QmPushRegistry_Sms.h.
#include "wbx/src/QmPushRegistry_Sms.h"

#include "platform/win/ModuleState.h"

#include "qzc/src/PushRegistry.h"
#include "qzc/src/TextFields.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_list.h"
#include "utils/Exceptions.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"
#include "wbx/src/MivrelDaemonProxy.h"

#include <atomic>
#include <optional>

namespace {

// Process-wide: the natives' answer functions, the same for every run.
struct AnswerState {
    // Both pointers are atomic because they may be set on one thread and read on another. They
    // stay null until QmPushSetAnswers is called, and the callers answer QM_PUSH_REFUSED when they
    // need a null one.
    std::atomic<decltype(QmPushAnswers::setConnectionInfo)> setConnectionInfo { nullptr };
    std::atomic<decltype(QmPushAnswers::addConnection)> addConnection { nullptr };
};

AnswerState& Answers() { return platform::win::Module<AnswerState>(); }

// The HRESULT forms of the Win32 codes ERROR_ALREADY_EXISTS (183) and, below, ERROR_FILE_NOT_FOUND
// (2). They let the callers tell these two outcomes of the registry from a real failure.
constexpr HRESULT kAlreadyExists = static_cast<HRESULT>(0x800700B7u);
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070002u);
constexpr int32_t kMaxPort = 65535;

// Copies a counted text that need not be terminated; a null pointer or a length of zero or less
// gives an empty string.
std::u16string Text(const char16_t* text, int32_t length)
{
    return text && length > 0 ? std::u16string(text, static_cast<std::size_t>(length))
                              : std::u16string();
}

// Changes only A to Z, so the result does not depend on the locale: "SMS" becomes "sms" and other
// characters stay as they are.
std::u16string ToLowerAscii(std::u16string text)
{
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

// The name a port is registered under, where the daemon looks: the plain decimal number. None
// for a text that is not decimal digits of 0-65535 ("05000" names port 5000).
std::optional<std::u16string> NormalPort(const std::u16string& port)
{
    // The length is checked on the raw text, leading zeros included: "0000005000" with ten digits
    // passes and becomes "5000", while one more zero in front makes it invalid.
    if (port.empty() || port.size() > 10)
        return std::nullopt;
    for (char16_t c : port)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const int32_t value = DecimalPrefixValueW(port);
    if (value > kMaxPort)
        return std::nullopt;
    // Writing the number out again drops leading zeros, so that register, unregister and query of
    // "05000" and "5000" all reach the same entry.
    std::u16string text;
    for (char c : std::to_string(value))
        text.push_back(static_cast<char16_t>(c));
    return text;
}

// Parses the address, writing the log record of `function` when it cannot be.
bool ParseLogged(const char* function, const std::u16string& url, ConnectionUrl& parsed)
{
    try {
        parsed.Parse(url);
        return true;
    } catch (const HresultException& e) {
        LogRecord record(kTraceError, function, __LINE__, __FILE__);
        record << "connUrl.Parse(" << url << ") failed, caught "
               << static_cast<int32_t>(e.GetCode());
        return false;
    }
}

// Whether the running suite (when the store knows one) is the one that registered. The manager
// and the installer run no suite and reach every registration.
bool BelongsToRunningSuite(const std::u16string& suite, const std::u16string& vendor)
{
    // A negative id means that no suite is running, which is the case of the manager and the
    // installer.
    const int32_t running = qzms_getRunningSuiteId();
    if (running < 0)
        return true;
    SuiteRecord record {};
    if (qzms_getSuiteInfo(running, &record) != 0)
        return true;
    // Name and vendor must both match, since a suite is identified by the pair. The record holds
    // them as UTF-8, the registration as UTF-16, so they are converted before the comparison.
    return Utf8StringToWString(record.name) == suite
        && Utf8StringToWString(record.vendor) == vendor;
}

} // namespace

ConnectionUrl::ConnectionUrl() = default;

ConnectionUrl::ConnectionUrl(const std::u16string& url)
    : m_url(url)
{
    Parse(url);
}

ConnectionUrl::~ConnectionUrl() = default;

void ConnectionUrl::Parse(const std::u16string& s)
{
    const std::size_t a = s.find(u"://");
    if (a == std::u16string::npos)
        throw IllegalArgumentException(u"no '://' exist");
    std::u16string scheme = s.substr(0, a);
    // Both searches start behind "://", so the colon of the scheme is not taken for the one before
    // the port.
    const std::size_t b = s.find(u':', a + 3);
    const std::size_t c = s.find(u';', a + 3);
    // npos is the largest size_t, so min picks the delimiter that exists, or the nearer of two;
    // only when both are absent does the host run to the end.
    const std::size_t hostEnd = std::min(b, c);
    std::u16string host
        = s.substr(a + 3, hostEnd == std::u16string::npos ? std::u16string::npos : hostEnd - a - 3);
    std::u16string port;
    if (b != std::u16string::npos) {
        const std::size_t portEnd = c == std::u16string::npos || c < b ? s.size() : c;
        port = s.substr(b + 1, portEnd - b - 1);
        if (port.empty())
            throw IllegalArgumentException(u"':' exists but no port");
    }
    std::vector<ConnectionUrlParameter> parameters;
    if (c != std::u16string::npos) {
        std::vector<std::u16string> pieces;
        SplitTextW(s.substr(c + 1), u';', 0, pieces);
        for (const std::u16string& piece : pieces) {
            const std::size_t e = piece.find(u'=');
            // Name and value must both be non-empty. The split is at the first equals sign, so
            // "k=a=b" gives k the value "a=b".
            if (e == std::u16string::npos || e == 0 || e + 1 == piece.size())
                throw IllegalArgumentException(u"bad parameter list");
            parameters.push_back({ piece.substr(0, e), piece.substr(e + 1) });
        }
    }
    // The members change only after everything has parsed, so an exception leaves the object with
    // its previous contents. m_url is not touched; only the constructor that takes a URL sets it.
    m_scheme = std::move(scheme);
    m_host = std::move(host);
    m_port = std::move(port);
    m_parameters = std::move(parameters);
}

// Checks the filter first, then the address, the scheme and the port; when several are wrong, the
// first of these decides the answer. The lower-case scheme and the normalized port form the key
// that unregister and query use too.
int32_t QmPushRegisterConnection(const QmPushRegistration* registration)
{
    if (!registration)
        return QM_PUSH_FAILED;
    const std::u16string url = Text(registration->url, registration->urlLength);
    const std::u16string midletClass
        = Text(registration->midletClass, registration->midletClassLength);
    const std::u16string filter = Text(registration->filter, registration->filterLength);
    const std::u16string suite = Text(registration->suite, registration->suiteLength);
    const std::u16string vendor = Text(registration->vendor, registration->vendorLength);
    // An empty filter would be stored as a registration that no reader can read back.
    if (filter.empty() || !IsValidSmsFilter(filter)) {
        TraceW(kTraceWarn, "QmPushRegisterConnection", __LINE__, 1, 0, u"Filter invalide: %s\n",
            filter.c_str());
        return QM_PUSH_BAD_FILTER;
    }
    ConnectionUrl parsed;
    if (!ParseLogged("QmPushRegisterConnection", url, parsed))
        return QM_PUSH_BAD_URL;
    const std::u16string scheme = ToLowerAscii(parsed.m_scheme);
    if (scheme != u"sms")
        return QM_PUSH_NOT_SMS;
    const std::optional<std::u16string> port = NormalPort(parsed.m_port);
    if (!port)
        return QM_PUSH_BAD_URL;
    const HRESULT hr = PushRegistry::Register(scheme, *port, filter, suite, vendor, midletClass);
    if (hr == S_OK)
        return QM_PUSH_OK;
    return hr == kAlreadyExists ? QM_PUSH_REGISTERED : QM_PUSH_FAILED;
}

// An address that cannot be parsed or has no valid port cannot have been registered, so it answers
// QM_PUSH_NOT_REGISTERED and not QM_PUSH_BAD_URL.
int32_t QmPushUnregisterConnection(const char16_t* url, int32_t length)
{
    ConnectionUrl parsed;
    if (!ParseLogged("QmPushUnregisterConnection", Text(url, length), parsed))
        return QM_PUSH_NOT_REGISTERED;
    const std::u16string scheme = ToLowerAscii(parsed.m_scheme);
    if (scheme != u"sms")
        return QM_PUSH_NOT_SMS;
    const std::optional<std::u16string> port = NormalPort(parsed.m_port);
    if (!port)
        return QM_PUSH_NOT_REGISTERED;
    std::u16string filter, suite, vendor, midletClass;
    // The query serves only to learn the owner. If it does not succeed there is no owner to
    // compare, and the result of Unregister below decides the answer.
    const HRESULT found = PushRegistry::Query(scheme, *port, filter, suite, vendor, midletClass);
    if (found == S_OK && !BelongsToRunningSuite(suite, vendor))
        return QM_PUSH_NOT_REGISTERED; // another suite's registration is not this suite's to drop
    const HRESULT hr = PushRegistry::Unregister(scheme, *port);
    if (hr == S_OK)
        return QM_PUSH_OK;
    return hr == kNotFound ? QM_PUSH_NOT_REGISTERED : QM_PUSH_FAILED;
}

int32_t QmPushQueryConnectionInfo(const char16_t* url, int32_t length, void* queryContext)
{
    const std::u16string address = Text(url, length);
    ConnectionUrl parsed;
    if (!ParseLogged("QmPushQueryConnectionInfo", address, parsed))
        return QM_PUSH_NOT_REGISTERED;
    const std::u16string scheme = ToLowerAscii(parsed.m_scheme);
    const std::optional<std::u16string> port = NormalPort(parsed.m_port);
    if (scheme != u"sms" || !port)
        return QM_PUSH_NOT_REGISTERED;
    std::u16string filter, suite, vendor, midletClass;
    const HRESULT hr = PushRegistry::Query(scheme, *port, filter, suite, vendor, midletClass);
    if (hr == kNotFound)
        return QM_PUSH_NOT_REGISTERED;
    if (hr != S_OK)
        return QM_PUSH_REFUSED;
    // The caller gets the same answer as for a free port, so it does not learn that another suite
    // holds this one.
    if (!BelongsToRunningSuite(suite, vendor))
        return QM_PUSH_NOT_REGISTERED;
    // The record borrows the buffers of the local strings and is valid only during the answer
    // call; the address is passed back as the caller wrote it, not in normalized form.
    const QmPushRegistration info { address.c_str(), static_cast<int32_t>(address.size()),
        midletClass.c_str(), static_cast<int32_t>(midletClass.size()), filter.c_str(),
        static_cast<int32_t>(filter.size()), suite.c_str(), static_cast<int32_t>(suite.size()),
        vendor.c_str(), static_cast<int32_t>(vendor.size()) };
    // Loaded once into a local, so that the null test and the call use the same pointer even if
    // QmPushSetAnswers runs in between.
    const auto answer = Answers().setConnectionInfo.load();
    return answer && answer(queryContext, &info) ? QM_PUSH_OK : QM_PUSH_REFUSED;
}

void QmPushSetAnswers(const QmPushAnswers& answers)
{
    // These are two separate atomic stores, so a reader in between can see the new first function
    // with the old second one.
    Answers().setConnectionInfo = answers.setConnectionInfo;
    Answers().addConnection = answers.addConnection;
}

// Reports each matching sms registration to the addConnection answer. A null requester sees the
// entries of all suites; an empty result is QM_PUSH_OK.
int32_t QmPushEnumerateConnections(
    const QmPushSuite* requester, int32_t availableOnly, void* listContext)
{
    std::vector<PushConnectionEntry> entries;
    PushRegistry::EnumerateConnections(entries);
    for (const PushConnectionEntry& entry : entries) {
        if (entry.protocol != u"sms") {
            TraceW(kTraceWarn, "QmPushEnumerateConnections", __LINE__, 1, 1,
                u"Unsupported Protocol:%s", entry.protocol.c_str());
            continue;
        }
        // Another suite's connections are not the requester's to see, nor to ask the daemon for.
        if (requester
            && (entry.suite != Text(requester->suite, requester->suiteLength)
                || entry.vendor != Text(requester->vendor, requester->vendorLength)))
            continue;
        if (availableOnly != 0) {
            // 0 lists every entry, 1 only those whose port has a message waiting at the daemon,
            // and any other value lists none.
            if (availableOnly != 1)
                continue;
            try {
                MivrelDaemonProxy* daemon = MivrelDaemonProxy::GetInstance();
                if (daemon->FindMsgByPort(DecimalPrefixValueW(entry.port)) == -1)
                    continue;
            } catch (const HresultException& e) {
                // A daemon error drops only this entry; the loop goes on with the next one.
                LogRecord record(kTraceError, "QmPushEnumerateConnections", __LINE__, __FILE__);
                record << "caught " << static_cast<int32_t>(e.GetCode());
                continue;
            }
        }
        const std::u16string name = entry.protocol + u"://:" + entry.port;
        const QmPushSuite owner { entry.suite.c_str(), static_cast<int32_t>(entry.suite.size()),
            entry.vendor.c_str(), static_cast<int32_t>(entry.vendor.size()) };
        const auto add = Answers().addConnection.load();
        // The first refusal ends the enumeration; entries already added stay with the receiver of
        // listContext.
        if (!add || !add(listContext, name.c_str(), static_cast<int32_t>(name.size()), &owner))
            return QM_PUSH_REFUSED;
    }
    return QM_PUSH_OK;
}

// Stores the alarm, hands back the time it replaces and then has the earliest stored alarm
// scheduled.
int32_t QmPushRegisterAlarm(const QmPushAlarmArgs* args, QmPushAlarmResult* previous)
{
    if (!args || !previous)
        return QM_PUSH_FAILED;
    auto text = [](const char16_t* p, int32_t n) {
        return p && n > 0 ? std::u16string(p, static_cast<std::size_t>(n)) : std::u16string();
    };
    // The low half goes through uint32_t because a negative int32_t would otherwise spread its
    // sign over the high half: high 1 and low -1 give 0x1FFFFFFFF, that is 8589934591.
    const int64_t timeMs
        = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(args->timeHigh)) << 32)
            | static_cast<uint32_t>(args->timeLow));
    int64_t previousMs = 0;
    if (PushRegistry::SetAlarm(text(args->suite, args->suiteLength),
            text(args->vendor, args->vendorLength),
            text(args->midletClass, args->midletClassLength), timeMs, previousMs)
        != S_OK)
        return QM_PUSH_FAILED;
    // Written before the scheduling, so the previous time is filled in even if that step fails and
    // the answer is QM_PUSH_FAILED.
    previous->previousHigh = static_cast<int32_t>(static_cast<uint64_t>(previousMs) >> 32);
    previous->previousLow = static_cast<int32_t>(static_cast<uint32_t>(previousMs));
    // The stored alarm stays when the service cannot be asked: a later start finds it.
    return PushRegistry::ScheduleEarliestAlarm() ? QM_PUSH_OK : QM_PUSH_FAILED;
}
