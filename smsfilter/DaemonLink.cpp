/*
 * Finds the daemon, starts it when needed and keeps one socket connection to it. GetInstance tests
 * the started event, drops a link whose daemon has gone and builds a new one. The constructor
 * launches the daemon if its event is new, waits for that event, and then reads the published
 * address and connects; reading before the wait could find no address or an old one.
 * SmsCheckMivrelOnlyMsgByTimeStamp sends its request and reads the answer over that same
 * connection.
 */
#include "smsfilter/DaemonLink.h"

#include "platform/win/Bytes.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Errors.h"
#include "platform/win/Sync.h"
#include "utils/Exceptions.h"
#include "utils/LaunchProcess.h"
#include "utils/SocketInputStream.h"
#include "utils/SocketOutputStream.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"
#include "utils/WinHandle.h"

#include <memory>
#include <string>

namespace {

constexpr char16_t kStartedEventName[] = u"MivrelDaemonStartedEvent";
constexpr DWORD kDaemonStartWaitMs = 5000; // a cold daemon needs this long to publish its port
constexpr std::uint8_t kConnectionSms = 2;
constexpr std::uint8_t kSubCheckTimeStamp = 6;

// Returned by reference, so that GetInstance and Close replace the same pointer.
std::unique_ptr<DaemonLink>& Current()
{
    static std::unique_ptr<DaemonLink> link; // lives with the library
    return link;
}

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += static_cast<char>(c < 0x80 ? c : '?');
    return out;
}

void StartWinsockOnce()
{
    // The initialiser runs once and its result is kept, so after a failed start every later call
    // throws too.
    static const bool started = [] {
        WSADATA data {};
        return WSAStartup(0x0202, &data) == 0;
    }();
    if (!started)
        throw IOException(u"WSAStartup failed", WSAGetLastError());
}

} // namespace

bool IsDaemonStarted()
{
    // The test is whether the event exists, not whether it is set. CreateEventW succeeds in both
    // cases, and the last error must be read before another call changes it.
    WinHandle event(CreateEventW(nullptr, TRUE, FALSE, kStartedEventName));
    return event.IsValid() && GetLastError() == ERROR_ALREADY_EXISTS;
}

DaemonLink::DaemonLink()
{
    // The handle stays open until the constructor ends, because it is also the one waited on after
    // the launch.
    WinHandle started(CreateEventW(nullptr, TRUE, FALSE, kStartedEventName));
    if (!started.IsValid())
        throw IOException(u"CreateEvent(MivrelDaemonStartedEvent) failed", GetLastError());
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
        TraceA(kTraceWarn, "DaemonLink", __LINE__, 1, 1,
            "Launch Daemon Process, because hMivrelDaemonStartedEvent isn't existed before, "
            "dwErr=%d",
            static_cast<int>(error));
        std::u16string program = SoftwareReg::GetString(u"Mivrel_Dir") + u"\\";
        for (const char* c = platform::win::kDaemonProgramName; *c; ++c)
            program += static_cast<char16_t>(*c);
        if (!LaunchProcess(program, u""))
            throw IOException(u"Cannot find MivrelDaemon.exe", GetLastError());
        const DWORD waited = WaitForSingleObject(started.Get(), kDaemonStartWaitMs);
        if (waited != WAIT_OBJECT_0) {
            TraceA(kTraceError, "DaemonLink", __LINE__, 1, 1,
                "WaitForSingleObject(hMivrelDaemonStartedEvent) failed, dwWaitRes=%d, "
                "GetLastError()=%d",
                static_cast<int>(waited), static_cast<int>(GetLastError()));
            // A wait that times out sets no last error, so a fixed code is thrown.
            throw IOException(
                u"WaitForSingleObject(hMivrelDaemonStartedEvent) failed", ERROR_TIMEOUT);
        }
    }
    const std::u16string published = SoftwareReg::GetString(u"MivrelDaemon");
    if (published.empty())
        throw IOException(u"MivrelDaemon registry key not found", ERROR_NOT_FOUND);
    const std::size_t colon = published.find(u':');
    // The length test comes before the digit tests, which would otherwise read past the end:
    // "host:" fails here on its length, "host:x" on its first character.
    if (colon == std::u16string::npos || colon + 1 >= published.size()
        || published[colon + 1] < u'0' || published[colon + 1] > u'9')
        throw IOException(u"MivrelDaemon registry key ill-formated", ERROR_BAD_FORMAT);
    int port = 0;
    // Stops at the first non-digit, so "host:1234x" gives 1234. It also stops once port exceeds
    // 65535, which keeps a long run of digits from overflowing the int.
    for (std::size_t i = colon + 1;
         i < published.size() && published[i] >= u'0' && published[i] <= u'9' && port <= 0xFFFF;
         ++i)
        port = port * 10 + (published[i] - u'0');
    StartWinsockOnce();
    m_connection.Create();
    m_connection.Connect(Narrow(published.substr(0, colon)).c_str(), port);
}

DaemonLink* DaemonLink::GetInstance()
{
    std::unique_ptr<DaemonLink>& link = Current();
    if (!IsDaemonStarted() && link) {
        TraceA(kTraceError, "DaemonLink::GetInstance", __LINE__, 1, 1,
            "Daemon is killed by unknown reason. So we have to re-launch it again!!");
        link.reset();
    }
    // If the constructor throws, link stays empty and the next call tries again from the start.
    if (!link)
        link.reset(new DaemonLink());
    return link.get();
}

void DaemonLink::Close() { Current().reset(); }

bool SmsCheckMivrelOnlyMsgByTimeStamp(DaemonLink& link, std::int64_t javaTime)
{
    // Two code bytes and eight time bytes: a javaTime of 1 is sent as 2, 6, 1 and seven zeros.
    std::uint8_t request[10] = { kConnectionSms, kSubCheckTimeStamp };
    platform::win::Store(javaTime, request + 2, platform::win::ByteOrder::Little);
    SocketOutputStream out(link.Connection().GetSocket());
    IOutputStream::WriteFully(out, request, sizeof request);
    std::uint8_t answer = 0;
    SocketInputStream in(link.Connection().GetSocket());
    IInputStream::ReadFully(in, &answer, 1);
    return answer != 0;
}
