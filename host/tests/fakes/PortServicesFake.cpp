// The network and messaging port, with an HTTP client that really asks a peer on loopback.
#include "wbx/mivrel_sock/PortServices.h"
#include "wbx/src/QMWirelessMessaging.h"

#include "host/tests/fakes/PortStubs.h"
#include "platform/win/Winsock.h"

#include <cstdlib>
#include <cstring>
#include <string>

void WMA_SMS_Module_Init() { port_stubs::Recorder().Record("WMA_SMS_Module_Init"); }
void WMA_SMS_Module_Uninit() { port_stubs::Recorder().Record("WMA_SMS_Module_Uninit"); }

int32_t HttpShutdown()
{
    port_stubs::Recorder().Record("HttpShutdown");
    return 0;
}

int32_t mvhttpRequest(const VmRequest*)
{
    port_stubs::Recorder().Record("mvhttpRequest");
    return 0;
}

// Fixed limits, so code that asks for them gets the same numbers in every test.
int32_t QmSocketGetMaxCount() { return 32; }
int32_t QmUdpGetMaxCount() { return 3; }
int32_t QmSecureSocketGetMaxCount() { return 6; }

namespace {

// The answer of one GET on loopback: status (0 when no answer came) and body.
struct Answer {
    // Stays 0 for a foreign address, a failed connect or a malformed reply; the caller reports all
    // three as -1.
    int status = 0;
    std::string body;
};

// One HTTP/1.0 GET over the platform's sockets, as the client would send it. Only
// "http://127.0.0.1:PORT/..." addresses are asked.
Answer Get(const std::string& url, const MvHttpHeader* headers, int32_t headerCount)
{
    const std::string prefix = "http://127.0.0.1:";
    // Searching backwards from index 0 can match only at the start, so this is a prefix test.
    if (url.rfind(prefix, 0) != 0)
        return {};
    const std::size_t slash = url.find('/', prefix.size());
    const int port = std::atoi(url.substr(prefix.size(), slash - prefix.size()).c_str());
    const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<USHORT>(port));
    address.sin_addr.S_un.S_addr = htonl(INADDR_LOOPBACK);
    Answer answer;
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        std::string request = "GET " + path + " HTTP/1.0\r\n";
        for (int32_t i = 0; i < headerCount; ++i)
            request += std::string(headers[i].name, static_cast<std::size_t>(headers[i].nameLength))
                + ": "
                + std::string(headers[i].value, static_cast<std::size_t>(headers[i].valueLength))
                + "\r\n";
        request += "\r\n";
        send(s, request.data(), static_cast<int>(request.size()), 0);
        std::string reply;
        char buffer[4096];
        // Reads until the peer closes, which is how an HTTP/1.0 reply ends here; Content-Length is
        // not looked at. An error also ends the loop, with whatever arrived so far. Appending by
        // length keeps zero bytes in the body.
        for (int n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;)
            reply.append(buffer, static_cast<std::size_t>(n));
        const std::size_t end = reply.find("\r\n\r\n");
        if (reply.rfind("HTTP/1.", 0) == 0 && end != std::string::npos) {
            // The status starts after "HTTP/1.", one digit and a space, 9 characters in all:
            // "HTTP/1.1 200 OK" gives 200.
            answer.status = std::atoi(reply.c_str() + 9);
            // Skips the four characters of the blank line, so the body starts right behind the
            // headers.
            answer.body = reply.substr(end + 4);
        }
    }
    closesocket(s);
    return answer;
}

} // namespace

// The transaction runs at once on the caller's thread; its end is reported as the client does.
int32_t mvhttpPostRequest(const char* url, int32_t urlLength, int32_t method,
    const MvHttpHeader* headers, int32_t headerCount, const uint8_t*, int32_t, int32_t requestId,
    uint8_t* result, int32_t resultSize, void*, int32_t, MvHttpCallback callback)
{
    // The URL comes with its length and is not assumed to end in a zero; header names and values
    // are treated the same way.
    const std::string address(url, static_cast<std::size_t>(urlLength));
    std::string line = "mvhttpPostRequest " + std::to_string(requestId) + " "
        + std::to_string(method) + " " + address;
    for (int32_t i = 0; i < headerCount; ++i)
        line += " " + std::string(headers[i].name, static_cast<std::size_t>(headers[i].nameLength))
            + "=" + std::string(headers[i].value, static_cast<std::size_t>(headers[i].valueLength));
    // Recorded before the request goes out, so the line is there even while the peer has not
    // answered yet.
    port_stubs::Recorder().Record(line);
    const Answer answer = Get(address, headers, headerCount);
    // Only a 200 whose body fits counts as success. A 404 reports 5 with 404, no answer reports 5
    // with -1, and a 200 with 100 bytes for a 64-byte buffer reports 5 with 200 and leaves the
    // buffer untouched.
    if (answer.status != 200 || static_cast<int32_t>(answer.body.size()) > resultSize) {
        callback(requestId, 5, answer.status ? answer.status : -1);
        return 0;
    }
    // The body must be in place before the callback, which may read it at once. The return value
    // is 0 on both paths, so only the callback tells them apart.
    std::memcpy(result, answer.body.data(), answer.body.size());
    callback(requestId, 1, static_cast<int32_t>(answer.body.size()));
    return 0;
}

int32_t QmHttpSetNotifyCallback(QmHttpNotifyCallback)
{
    port_stubs::Recorder().Record("QmHttpSetNotifyCallback");
    return 0;
}

int32_t mvhttpPostEvent(int32_t, int32_t, int32_t) { return 1; }
