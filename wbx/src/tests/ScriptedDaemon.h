// A scripted daemon on 127.0.0.1 for the daemon link's tests, speaking the daemon's SMS
// requests (connection type 2, little-endian): it publishes "MivrelDaemon", holds and sets the
// event "MivrelDaemonStartedEvent", answers open and close listener, receive message and find
// message by port from the messages a test stores, and posts "MivrelDaemon/MsgNotify" to a
// listening window. Connections are served one after the other on the daemon's own thread.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Winsock.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace wbxtest {

struct StoredSms {
    int32_t port = 0;
    std::string sender; // as the daemon writes it: "sms://+4912345"
    bool binary = false;
    int64_t timeStamp = 0;
    std::string body; // UTF-8 text or the bytes
};

class ScriptedDaemon {
public:
    // `publish`: write "MivrelDaemon" and set the event; without it only the event is held.
    explicit ScriptedDaemon(bool publish = true);
    ~ScriptedDaemon();
    ScriptedDaemon(const ScriptedDaemon&) = delete;
    ScriptedDaemon& operator=(const ScriptedDaemon&) = delete;

    void Store(const StoredSms& message);
    // A listener of another window, as if it had opened the port; Forget drops it.
    void Listen(int32_t port, uint32_t window);
    void Forget(int32_t port);
    // Closes the connection instead of answering a find for that port.
    void BreakOnFind(int32_t port);
    // Posts the arrival message for the port to its listener's window; false without one.
    bool Notify(int32_t port, WPARAM wParam = 0);
    // The requests served so far: "open 5000 w", "close 5000", "recv 5000", "find 300" (w: the
    // window word as sent).
    std::vector<std::string> Requests();
    // Serves until the first client's connection ends (the launched daemon of a child process).
    void ServeOneClient() { m_oneClient = true; }
    void Wait();

private:
    void Serve();
    bool ServeRequest(SOCKET peer);

    SOCKET m_listener = INVALID_SOCKET;
    SOCKET m_peer = INVALID_SOCKET; // the connection being served, under m_lock
    HANDLE m_event = nullptr;
    std::mutex m_lock;
    std::vector<StoredSms> m_store;
    std::map<int32_t, uint32_t> m_listeners; // port -> window word
    std::set<int32_t> m_breakOnFind;
    std::vector<std::string> m_requests;
    std::atomic<bool> m_oneClient { false };
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
};

} // namespace wbxtest
