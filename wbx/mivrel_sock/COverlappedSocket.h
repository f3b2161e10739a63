// One TCP connection of the socket natives: an overlapped Winsock stream socket, four events
// (0 receive, 1 send, 2 shutdown, 3 close) and one worker thread that connects, waits for the
// completions and requests, and reports each as a socket event. The porting functions
// (QmSocket.cpp, run thread) write the request fields and signal the events; the worker reads
// them after the event. The object is shared by the handle table and the worker, so it lives
// until both have let go: a handle stays valid until QmSocketClose, also after a failed connect.
//
//   opened (worker suspended) --Connect--> connecting --event 1, 0--> connected
//   connecting --event 1, error--> connect failed (the worker has ended)
//   any --Close--> closing: socket closed at once, then event 5 from the worker (or from Close
//   when no worker is left); a pending send, receive or shutdown ends first with -30000.
#pragma once

#include "platform/win/Winsock.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class COverlappedSocket {
public:
    COverlappedSocket(std::string host, int32_t port);
    ~COverlappedSocket();
    COverlappedSocket(const COverlappedSocket&) = delete;
    COverlappedSocket& operator=(const COverlappedSocket&) = delete;

    // The socket and its events; false when the platform gave none.
    bool Create();
    // Dotted decimal through inet_addr, any other text through the resolver.
    bool ParseServerAddress();
    // Makes the worker, suspended; it holds `self` until it ends.
    bool StartWorker(const std::shared_ptr<COverlappedSocket>& self, int32_t handle);
    void Connect();
    int32_t Send(const void* data, int32_t length);
    int32_t Receive(void* buffer, int32_t length);
    int32_t Shutdown(int32_t direction);
    // The socket is closed here; the worker reports the end. `notify` false for a reset.
    void Close(bool notify = true);

    SOCKET PlatformSocket() const { return m_socket.load(); }
    const std::string& Host() const { return m_host; }
    int32_t Port() const { return m_port; }

private:
    enum : int { kReceive = 0, kSend = 1, kShutdown = 2, kClose = 3 };

    static DWORD WorkerEntry(LPVOID parameter);
    void Run();
    void WaitLoop();
    void ProcessEvent(int index);
    void EndPending(bool send, bool receive, bool shutdown);
    void CloseSocketOnce();
    void Notify(int32_t event, int32_t value);

    std::atomic<SOCKET> m_socket { INVALID_SOCKET };
    const std::string m_host;
    const int32_t m_port;
    sockaddr_in m_server {};
    WSAEVENT m_events[4] = {};
    WSAOVERLAPPED m_overlapped[4] = {};
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    int32_t m_handle = 0;
    WSABUF m_sendBuffer {};
    WSABUF m_receiveBuffer {};
    DWORD m_receiveFlags = 0;
    std::atomic<int32_t> m_shutdownDirection { 0 };
    std::atomic<bool> m_closed { false }; // the worker's loop is over
    std::atomic<bool> m_connected { false };
    std::atomic<bool> m_sendPending { false };
    std::atomic<bool> m_receivePending { false };
    std::atomic<bool> m_shutdownPending { false };
    std::atomic<bool> m_resumed { false };

    // Who posts event 5: the worker while it runs, Close once it has ended.
    std::mutex m_endLock;
    bool m_closeRequested = false;
    bool m_workerEnded = false;
    bool m_closePosted = false;
    bool m_notifyClose = true;
};
