// A real TCP peer on 127.0.0.1 for the socket tests: it listens on a free port, accepts one
// connection and then does what the test asks of it on its own thread.
#pragma once

#include "platform/win/Handles.h"
#include "platform/win/Sync.h"
#include "platform/win/Winsock.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace utilstest {

// The program's entry starts Winsock; a test does it itself.
inline void StartWinsock()
{
    WSADATA data {};
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
}

class LoopbackPeer {
public:
    // `serve` gets the accepted socket; the peer closes it when serve returns.
    explicit LoopbackPeer(std::function<void(SOCKET)> serve)
    {
        StartWinsock();
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(m_listener, 1), 0);
        int length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, serve = std::move(serve)] {
            SOCKET peer = accept(m_listener, nullptr, nullptr);
            SetEvent(m_accepted);
            if (peer == INVALID_SOCKET)
                return;
            serve(peer);
            closesocket(peer);
        });
    }
    ~LoopbackPeer()
    {
        // A client may be gone before the peer took its connection: let the peer take it first.
        WaitForSingleObject(m_accepted, 10000);
        CloseHandle(m_accepted);
        closesocket(m_listener);
        m_thread.join();
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    int Port() const { return m_port; }

    static void SendAll(SOCKET s, const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            int n = send(s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }

    static std::string ReceiveUntilClosed(SOCKET s)
    {
        std::string bytes;
        char buffer[4096];
        for (int n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(n));
        return bytes;
    }

private:
    HANDLE m_accepted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SOCKET m_listener = INVALID_SOCKET;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace utilstest
