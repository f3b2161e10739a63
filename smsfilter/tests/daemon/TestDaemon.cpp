// A stand-in of MivrelDaemon for the SMS filter's tests, as far as the filter sees the daemon:
// it creates "MivrelDaemonStartedEvent", listens on 127.0.0.1, publishes its address in the
// setting "MivrelDaemon" and sets the event; then it answers connection type 2, sub-command 6
// with 1 for the time stamps listed in HKCU "Software\MivrelTest" "TakenTimeStamps" (decimal,
// blank-separated), noting each asked one in "AskedTimeStamps" and each request's bytes in hex
// in "AskedRequests". Connection type 0x7F ends it; so does a minute without any request.
#include "platform/win/Bytes.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "platform/win/Sync.h"
#include "platform/win/Winsock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr char16_t kTestKey[] = u"Software\\MivrelTest";
std::atomic<bool> g_active { true };

void SetText(const char16_t* path, const char16_t* name, const std::u16string& text)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(
            HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

std::u16string GetText(const char16_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kTestKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    char16_t text[1024] = {};
    DWORD size = sizeof text - sizeof(char16_t);
    DWORD type = 0;
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return text;
}

std::u16string Decimal(std::int64_t value)
{
    std::u16string text;
    for (char c : std::to_string(value))
        text += static_cast<char16_t>(c);
    return text;
}

bool Taken(std::int64_t time)
{
    const std::u16string list = u" " + GetText(u"TakenTimeStamps") + u" ";
    return list.find(u" " + Decimal(time) + u" ") != std::u16string::npos;
}

bool ReceiveAll(SOCKET s, std::uint8_t* buffer, int n)
{
    for (int done = 0; done < n;) {
        int got = recv(s, reinterpret_cast<char*>(buffer) + done, n - done, 0);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

// False when the client asked the daemon to end.
bool Serve(SOCKET client)
{
    std::uint8_t header[2];
    while (ReceiveAll(client, header, 2)) {
        g_active = true;
        if (header[0] == 0x7F)
            return false;
        if (header[0] != 2 || header[1] != 6)
            return true; // nothing else of the protocol is asked of this stand-in
        std::uint8_t time[8];
        if (!ReceiveAll(client, time, 8))
            return true;
        const auto asked
            = platform::win::Load<std::int64_t>(time, platform::win::ByteOrder::Little);
        SetText(kTestKey, u"AskedTimeStamps", GetText(u"AskedTimeStamps") + Decimal(asked) + u" ");
        std::u16string hex;
        for (std::uint8_t byte : { header[0], header[1], time[0], time[1], time[2], time[3],
                 time[4], time[5], time[6], time[7] }) {
            hex += u"0123456789abcdef"[byte >> 4];
            hex += u"0123456789abcdef"[byte & 15];
        }
        SetText(kTestKey, u"AskedRequests", GetText(u"AskedRequests") + hex + u" ");
        const char answer = Taken(asked) ? 1 : 0;
        send(client, &answer, 1, 0);
    }
    return true;
}

} // namespace

int main()
{
    // Started by the filter inside a test's tool run: the run ends when its output does, so the
    // daemon lets go of the output it inherited.
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    WSADATA data {};
    if (WSAStartup(0x0202, &data) != 0)
        return 1;
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, u"MivrelDaemonStartedEvent");
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!started || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address)
        || listen(listener, 4))
        return 1;
    int length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    SetText(u"Software\\Mivrel", u"MivrelDaemon", u"127.0.0.1:" + Decimal(ntohs(address.sin_port)));
    SetEvent(started);
    std::thread([] {
        for (;;) {
            g_active = false;
            std::this_thread::sleep_for(std::chrono::minutes(1));
            if (!g_active)
                std::_Exit(0);
        }
    }).detach();
    for (bool running = true; running;) {
        SOCKET client = accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET)
            break;
        g_active = true;
        running = Serve(client);
        closesocket(client);
    }
    closesocket(listener);
    CloseHandle(started);
    return 0;
}
