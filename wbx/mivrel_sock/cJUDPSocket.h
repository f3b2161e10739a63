// One datagram connection of the datagram natives: a Winsock UDP socket (cJUDPSocket) and the
// worker thread with a thread message queue that binds, receives and reports the close
// (cJUDPSocketThread). The porting functions (QmUdp.cpp, run thread) send on the socket
// directly and post the other requests; the object is shared by the handle table and the
// worker, so it lives until both have let go.
//
//   opened (no worker) --Start: 1025--> bound (event 0) --1027 each--> receive events
//   any --QmUdpClose: socket closed on the caller's thread, which wakes a pending recvfrom,
//   then 1029--> closed (event 2), the worker ends
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Winsock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The device's own address as text ("getlocaladdress1"): the first address the resolver gives
// for the device's name (gethostname, 50 bytes); false when either fails.
bool UdpOwnAddress(std::string& text);

class cJUDPSocket {
public:
    // `localPort` -1 binds any port.
    explicit cJUDPSocket(int32_t localPort);
    virtual ~cJUDPSocket();
    cJUDPSocket(const cJUDPSocket&) = delete;
    cJUDPSocket& operator=(const cJUDPSocket&) = delete;

    // The SOCK_DGRAM socket; false when the platform gave none.
    bool Create();
    // 0 bound to the device's own address and the local port, -1 not.
    int32_t Bind();
    // One datagram into `buffer`: its length, or -30000 (an error, an empty datagram, one longer
    // than the buffer). The source address goes into the address buffer, cut to its length.
    int32_t Receive(void* buffer, int32_t length, int32_t& addressLength, int32_t& port);
    // 0 when the datagram went out, -30000 when not; the destination lives in this call only.
    int32_t Send(
        const void* data, int32_t length, const char* host, int32_t hostLength, int32_t port);
    // Closes the socket once (also under a blocked receive): 0 or the Winsock error.
    int32_t CloseSocket();
    void SetAddressBuffer(char* buffer, int32_t length);
    SOCKET Socket() const { return m_socket.load(); }

private:
    std::atomic<SOCKET> m_socket { INVALID_SOCKET };
    int32_t m_port; // to bind; after a receive the last source port
    char* m_address = nullptr; // the caller's buffer for the source address
    int32_t m_addressLength = 0;
    bool m_valid = false;
    int32_t m_closeError = 0;
};

class cJUDPSocketThread {
public:
    static constexpr DWORD kNoThread = 0xFFFFFFFFu;
    enum : UINT { kBind = 1025, kReceive = 1027, kClose = 1029 };

    cJUDPSocketThread(int32_t localPort, char* addressBuffer, int32_t addressLength);
    virtual ~cJUDPSocketThread();
    cJUDPSocketThread(const cJUDPSocketThread&) = delete;
    cJUDPSocketThread& operator=(const cJUDPSocketThread&) = delete;

    cJUDPSocket& Socket() { return *m_socket; }
    // Makes the worker (it holds `self` until it ends) and waits until its queue takes posts.
    bool Start(const std::shared_ptr<cJUDPSocketThread>& self, int32_t handle);
    bool HasWorker() const { return m_threadId.load() != kNoThread; }
    bool Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    std::atomic<bool> receivePending { false };
    bool acquired = false; // the open took Winsock and the data connection

private:
    static DWORD WorkerEntry(LPVOID parameter);
    void Run(HANDLE ready);

    std::unique_ptr<cJUDPSocket> m_socket;
    std::atomic<DWORD> m_threadId { kNoThread };
    int32_t m_handle = 0;
    int32_t m_closeResult = 0;
};
