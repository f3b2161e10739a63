// The scripted daemon of the daemon link's tests; see ScriptedDaemon.h.
#include "wbx/src/tests/ScriptedDaemon.h"

#include "platform/user/MessageQueue.h"
#include "platform/win/Sync.h"
#include "platform/win/Utf.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <cstring>

namespace wbxtest {
namespace {

constexpr int32_t kNotFound = static_cast<int32_t>(0x80070002);
constexpr int32_t kAlreadyExists = static_cast<int32_t>(0x800700B7);
constexpr int32_t kNotImplemented = static_cast<int32_t>(0x80004001);

// Loops because recv may return fewer bytes than asked for. A closed connection (0) and an error
// (negative) both give false, and what was read so far is of no use to the caller.
bool ReceiveExact(SOCKET s, void* buffer, int n)
{
    auto* bytes = static_cast<char*>(buffer);
    for (int done = 0; done < n;) {
        int got = recv(s, bytes + done, n - done, 0);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

bool ReceiveInt32(SOCKET s, int32_t& value)
{
    uint8_t b[4];
    if (!ReceiveExact(s, b, 4))
        return false;
    // The top byte is widened to unsigned before its shift, as 0x80 and above would reach the sign
    // bit of an int. The bytes 88 13 00 00 give 0x1388, which is 5000.
    value = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
}

void PutInt32(std::string& out, int32_t value)
{
    // Low byte first, the reverse of ReceiveInt32. The shift is done on the unsigned value, so -1
    // goes out as four FF bytes.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
}

void PutInt64(std::string& out, int64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
}

// Repeats until all bytes are taken, as send may accept only part of them. A failure is not
// reported.
void SendAll(SOCKET s, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        int n = send(s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

ScriptedDaemon::ScriptedDaemon(bool publish)
{
    WSADATA data {};
    EXPECT_EQ(WSAStartup(0x0202, &data), 0);
    // A manual-reset event, not signaled at first: once set it stays set, however many waiters it
    // releases.
    m_event = CreateEventW(nullptr, TRUE, FALSE, u"MivrelDaemonStartedEvent");
    m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left 0, so the system picks a free one; getsockname below reads it back for the
    // published address.
    EXPECT_EQ(bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(m_listener, 4), 0);
    int length = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    if (publish) {
        const std::u16string value
            = u"127.0.0.1:" + FromUtf8(std::to_string(ntohs(address.sin_port)));
        EXPECT_TRUE(
            RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, u"MivrelDaemon", value, true));
        // Set only after the address is written and the socket listens, so whoever wakes on the
        // event can read the address and connect at once. Until the thread accepts, the connection
        // waits in the backlog.
        SetEvent(m_event);
    }
    m_thread = std::thread([this] { Serve(); });
}

ScriptedDaemon::~ScriptedDaemon()
{
    // The flag comes first, then the sockets: closing the listener ends a waiting accept, closing
    // the peer ends a waiting recv. Only then can the join in Wait finish.
    m_stopping = true;
    closesocket(m_listener);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_peer != INVALID_SOCKET)
            closesocket(m_peer);
        // Tells Serve that this socket is already closed, so it is not closed a second time.
        m_peer = INVALID_SOCKET;
    }
    Wait();
    CloseHandle(m_event);
}

void ScriptedDaemon::Wait()
{
    // After a first join the thread is no longer joinable, so a test may call Wait and the
    // destructor may call it again.
    if (m_thread.joinable())
        m_thread.join();
}

void ScriptedDaemon::Store(const StoredSms& message)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_store.push_back(message);
}

void ScriptedDaemon::Listen(int32_t port, uint32_t window)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Replaces a window already listening on the port, whereas an open request from a client is
    // turned down in that case.
    m_listeners[port] = window;
}

void ScriptedDaemon::Forget(int32_t port)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_listeners.erase(port);
}

void ScriptedDaemon::BreakOnFind(int32_t port)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_breakOnFind.insert(port);
}

bool ScriptedDaemon::Notify(int32_t port, WPARAM wParam)
{
    uint32_t window = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto found = m_listeners.find(port);
        if (found == m_listeners.end())
            return false;
        // Copied under the lock so that the message can be posted without holding it.
        window = found->second;
    }
    const UINT message = RegisterWindowMessageW(u"MivrelDaemon/MsgNotify");
    // With wParam 0 the port is added to 0x2000000, so port 5000 is posted as 0x2001388. Posting
    // does not wait for the window to handle the message.
    return PostMessageW(reinterpret_cast<HWND>(static_cast<uintptr_t>(window)), message,
               wParam ? wParam : 0x2000000 + static_cast<WPARAM>(port), 0)
        != FALSE;
}

std::vector<std::string> ScriptedDaemon::Requests()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_requests;
}

void ScriptedDaemon::Serve()
{
    while (!m_stopping) {
        SOCKET peer = accept(m_listener, nullptr, nullptr);
        if (peer == INVALID_SOCKET)
            return;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Catches a client accepted while the destructor runs: m_peer was not yet set when the
            // destructor looked at it, so the socket has to be closed here or the join would wait
            // on it.
            if (m_stopping) {
                closesocket(peer);
                return;
            }
            m_peer = peer;
        }
        // Handles one connection to its end; the next client is accepted only after that.
        while (ServeRequest(peer)) { }
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_peer == peer)
                closesocket(peer);
            m_peer = INVALID_SOCKET;
        }
        if (m_oneClient)
            return;
    }
}

// Reads one request, two head bytes and then its arguments, and answers it. False makes Serve drop
// the connection without a reply. Each case holds the lock only within its own block, so it is
// released before the reply is sent.
bool ScriptedDaemon::ServeRequest(SOCKET peer)
{
    uint8_t head[2];
    if (!ReceiveExact(peer, head, 2))
        return false;
    std::string reply;
    if (head[0] != 2)
        return false;
    int32_t port = 0;
    switch (head[1]) {
    case 1: {
        int32_t window = 0;
        if (!ReceiveInt32(peer, port) || !ReceiveInt32(peer, window))
            return false;
        std::lock_guard<std::mutex> hold(m_lock);
        m_requests.push_back("open " + std::to_string(port) + " " + std::to_string(window));
        // A taken port keeps its first window, and the caller gets the "already exists" code.
        const bool taken = m_listeners.count(port) != 0;
        if (!taken)
            m_listeners[port] = static_cast<uint32_t>(window);
        PutInt32(reply, taken ? kAlreadyExists : 0);
        break;
    }
    case 2: {
        if (!ReceiveInt32(peer, port))
            return false;
        std::lock_guard<std::mutex> hold(m_lock);
        m_requests.push_back("close " + std::to_string(port));
        PutInt32(reply, m_listeners.erase(port) ? 0 : kNotFound);
        break;
    }
    case 3: {
        if (!ReceiveInt32(peer, port))
            return false;
        std::lock_guard<std::mutex> hold(m_lock);
        m_requests.push_back("recv " + std::to_string(port));
        // The first match is the one stored earliest, so messages for a port come out in the order
        // of Store.
        auto found = m_store.begin();
        while (found != m_store.end() && found->port != port)
            ++found;
        if (found == m_store.end()) {
            PutInt32(reply, kNotFound);
            break;
        }
        // The reply is the status, sender length and sender, a binary flag byte, the 64-bit time
        // stamp, then body length and body. A failed search sends the status alone.
        PutInt32(reply, 0);
        PutInt32(reply, static_cast<int32_t>(found->sender.size()));
        reply += found->sender;
        reply.push_back(found->binary ? 1 : 0);
        PutInt64(reply, found->timeStamp);
        PutInt32(reply, static_cast<int32_t>(found->body.size()));
        reply += found->body;
        // Receiving consumes the message, unlike find. It comes last because the reply is built
        // from the entry.
        m_store.erase(found);
        break;
    }
    case 5: {
        if (!ReceiveInt32(peer, port))
            return false;
        std::lock_guard<std::mutex> hold(m_lock);
        m_requests.push_back("find " + std::to_string(port));
        // The request is already recorded, so a test still sees it although no answer follows.
        if (m_breakOnFind.count(port))
            return false;
        // The reply is the position among the messages of all ports, or -1 for none, with no
        // status before it.
        int32_t index = -1;
        for (std::size_t i = 0; i < m_store.size(); ++i) {
            if (m_store[i].port == port) {
                index = static_cast<int32_t>(i);
                break;
            }
        }
        PutInt32(reply, index);
        break;
    }
    default:
        PutInt32(reply, kNotImplemented);
    }
    SendAll(peer, reply);
    return true;
}

} // namespace wbxtest
