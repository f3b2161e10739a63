// Winsock over PosixSocket.cpp: the socket table, the handset's structs and options read and
// written field by field, and the WSA error rules that differ from Linux (time-outs, pending
// connects, calls cut short by closesocket), and the overlapped calls with their I/O thread.
#include "platform/win/Winsock.h"

#include "platform/win/Edge.h"
#include "platform/win/FaultSwitch.h"
#include "platform/win/HandleTable.h"
#include "platform/win/Hosts.h"
#include "platform/win/ModuleState.h"
#include "platform/win/PosixSecure.h"
#include "platform/win/PosixSocket.h"
#include "platform/win/Sync.h"

#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::win::winsock {

namespace {

namespace ps = posix_socket;

// An overlapped send or receive not yet done: the caller's record and buffers, and how far it got.
struct Overlapped {
    // The record and the memory its buffers point to stay the caller's and must live until the
    // operation completes or is dropped. The WSABUF array itself is copied into `buffers`, so the
    // caller may reuse that array as soon as the call returns.
    WSAOVERLAPPED* record;
    std::vector<WSABUF> buffers;
    // Bytes moved so far, counted across all buffers together; StepOverlapped finds its place
    // again from this one number.
    std::size_t done = 0;
    int flags = 0;
};

// One socket; calls hold it while they use its descriptor, which closes with the last of them.
struct Socket {
    // Takes ownership of the descriptor: from here on an early return that lets the last reference
    // go also closes it.
    Socket(int fdIn, ps::Kind kindIn)
        : fd(fdIn)
        , kind(kindIn)
    {
    }
    ~Socket() { ps::Close(fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    const int fd;
    const ps::Kind kind;
    std::atomic<bool> nonBlocking { false };
    std::atomic<bool> connecting { false }; // a non-blocking connect not yet seen by select
    // Set by closesocket and CloseAll before they wake blocked calls, so that a call returning
    // from the kernel finds it and reports WSAEINTR.
    std::atomic<bool> closed { false };
    // As set: the kernel keeps time-outs in clock ticks and would answer them rounded
    std::atomic<int> sendTimeoutMs { 0 };
    std::atomic<int> receiveTimeoutMs { 0 };
    // As set (-1: never): Linux doubles the buffer sizes it is given and reports the double
    std::atomic<int> sendBufferBytes { -1 };
    std::atomic<int> receiveBufferBytes { -1 };

    // The overlapped operations not yet done, in order per direction. Whoever works on those
    // of a direction holds its lock (the caller starting one, the I/O thread, a drop), so a drop
    // under it is final: nothing touches a dropped record or buffer afterwards. The directions
    // have a lock each, so that a send under way does not hold up a receive that completes.
    struct Direction {
        std::mutex lock;
        std::deque<Overlapped> queue;
    };
    Direction receives;
    Direction sends;
    std::atomic<bool> dropped { false }; // closed: no new operation starts
    std::mutex watchLock;
    // Keeps the descriptor from being added to the ready set twice, and tells a closing drop
    // whether there is anything to remove.
    bool watched = false; // in the I/O thread's ready set; guarded by watchLock

    // The secure mode: set before the connect (on the thread that then connects), and read by
    // the calls that come after it
    std::mutex secureLock;
    std::shared_ptr<posix_secure::Session> secure; // guarded by secureLock
    SSL_VALIDATE_CERT_HOOK hook {}; // guarded by secureLock

    // Hands out a counted copy, so the caller can run a long send or receive on the session
    // without holding secureLock. Null means the socket is a plain one.
    std::shared_ptr<posix_secure::Session> Secure()
    {
        std::lock_guard hold(secureLock);
        return secure;
    }
};

struct WinsockState {
    // WSAStartup calls not yet matched by WSACleanup. Calls that go through Started() fail with
    // WSANOTINITIALISED while it is 0.
    std::atomic<int> startups { 0 };
    HandleTable<Socket> sockets { 0x50C };
    // The descriptors with overlapped work, each added with its SOCKET value as key, so that the
    // I/O thread can look the socket up again instead of holding a reference to it.
    ps::ReadySet ready;
    std::once_flag ioThreadStarted;
};

WinsockState& State() { return platform::win::Module<WinsockState>(); }

bool Started()
{
    if (State().startups.load() > 0)
        return true;
    SetLastError(WSANOTINITIALISED);
    return false;
}

// The way from a handle to its socket for nearly every call. The returned reference keeps the
// descriptor open until the call ends, even if closesocket runs meanwhile. On null the last error
// is already set, so callers just return their failure value.
std::shared_ptr<Socket> Find(SOCKET s)
{
    if (!Started())
        return nullptr;
    // The range test comes before the cast: a wider value such as 0x100000005 would otherwise be
    // cut to 5 and reach another socket.
    std::shared_ptr<Socket> socket
        = s <= 0xFFFFFFFFu ? State().sockets.Lookup(static_cast<std::uint32_t>(s)) : nullptr;
    if (!socket)
        SetLastError(WSAENOTSOCK);
    return socket;
}

// A blocking call that closesocket cut short ends as the handset ends it.
int CheckNotClosed(const Socket& socket, int result)
{
    return socket.closed.load() ? Fail(WSAEINTR, SOCKET_ERROR) : result;
}

// A time-out of a blocking socket shows as EAGAIN on Linux.
int BlockingError(const Socket& socket)
{
    // Reads the last error left by the posix_socket call, so nothing that changes it may run in
    // between. A non-blocking socket keeps WSAEWOULDBLOCK; on a blocking one the same code can
    // only mean that its time-out ran out. A close during the call overrides both.
    if (GetLastError() == static_cast<DWORD>(WSAEWOULDBLOCK) && !socket.nonBlocking.load())
        SetLastError(WSAETIMEDOUT);
    return CheckNotClosed(socket, SOCKET_ERROR);
}

bool ReadAddress(const sockaddr* name, int length, ps::Address& out)
{
    if (!name || length < static_cast<int>(sizeof(sockaddr_in))) {
        SetLastError(WSAEFAULT);
        return false;
    }
    // Copied out rather than cast, since the caller's pointer need not be aligned for a
    // sockaddr_in. Address and port stay in network byte order all the way down.
    sockaddr_in in;
    std::memcpy(&in, name, sizeof in);
    if (in.sin_family != AF_INET) {
        SetLastError(WSAEAFNOSUPPORT);
        return false;
    }
    out.address = in.sin_addr.s_addr;
    out.port = in.sin_port;
    return true;
}

// Run before the system call, so that a bad output buffer fails without first consuming a
// connection or a datagram. A null name means the caller does not want the address, and then the
// length is not looked at.
bool CanWriteAddress(const sockaddr* name, const int* length)
{
    if (!name)
        return true;
    if (!length || *length < static_cast<int>(sizeof(sockaddr_in))) {
        SetLastError(WSAEFAULT);
        return false;
    }
    return true;
}

// Expects CanWriteAddress to have passed for the same pointers: it stores through `length` without
// testing it again. Starting from a zeroed struct clears the padding the caller gets to see.
void WriteAddress(const ps::Address& address, sockaddr* name, int* length)
{
    if (!name)
        return;
    sockaddr_in out {};
    out.sin_family = AF_INET;
    out.sin_port = address.port;
    out.sin_addr.s_addr = address.address;
    std::memcpy(name, &out, sizeof out);
    *length = sizeof out;
}

// A null buffer is accepted with length 0. Callers rely on the length not being negative here,
// because they cast it to std::size_t next.
bool ValidBuffer(const void* buffer, int length)
{
    if (length < 0 || (length > 0 && !buffer)) {
        SetLastError(WSAEFAULT);
        return false;
    }
    return true;
}

// The handset's option (level, name) as ours; false for options it does not know.
bool MapOption(int level, int name, ps::Option& option)
{
    // `option` is filled in even when the name is not TCP_NODELAY, so callers must look at the
    // return value before they use it.
    if (level == IPPROTO_TCP) {
        option = ps::Option::NoDelay;
        return name == TCP_NODELAY;
    }
    // SO_LINGER, SO_DONTLINGER and SO_SECURE are absent because they need more than one integer
    // option; setsockopt deals with them before it comes here, and getsockopt does so for the two
    // linger names.
    switch (name) {
    case SO_REUSEADDR:
        option = ps::Option::ReuseAddress;
        return true;
    case SO_KEEPALIVE:
        option = ps::Option::KeepAlive;
        return true;
    case SO_BROADCAST:
        option = ps::Option::Broadcast;
        return true;
    case SO_OOBINLINE:
        option = ps::Option::OutOfBandInline;
        return true;
    case SO_DONTROUTE:
        option = ps::Option::DontRoute;
        return true;
    case SO_SNDBUF:
        option = ps::Option::SendBuffer;
        return true;
    case SO_RCVBUF:
        option = ps::Option::ReceiveBuffer;
        return true;
    case SO_SNDTIMEO:
        option = ps::Option::SendTimeoutMs;
        return true;
    case SO_RCVTIMEO:
        option = ps::Option::ReceiveTimeoutMs;
        return true;
    case SO_ERROR:
        option = ps::Option::Error;
        return true;
    case SO_TYPE:
        option = ps::Option::Type;
        return true;
    case SO_ACCEPTCONN:
        option = ps::Option::AcceptsConnections;
        return true;
    default:
        return false;
    }
}

int ReadInt(const char* value)
{
    int v;
    std::memcpy(&v, value, sizeof v);
    return v;
}

// Owns everything a returned hostent points to; the pointer vectors refer into the strings and
// arrays beside them.
struct HostentStorage {
    hostent entry {};
    std::string name;
    std::vector<std::string> aliases;
    std::vector<char*> aliasPointers;
    std::vector<std::array<char, 4>> addresses;
    std::vector<char*> addressPointers;
};

// The result belongs to the calling thread and is overwritten by its next lookup, so a caller that
// wants to keep it must copy it.
hostent* FillHostent(const HostEntry& found)
{
    thread_local HostentStorage storage;
    storage.name = found.name;
    storage.aliases = found.aliases;
    storage.aliasPointers.clear();
    for (std::string& alias : storage.aliases)
        storage.aliasPointers.push_back(alias.data());
    // Both lists end with a null pointer, which is how a reader of a hostent finds their end; an
    // empty list is just that null.
    storage.aliasPointers.push_back(nullptr);
    storage.addresses.clear();
    for (std::uint32_t address : found.addresses) {
        // Addresses arrive in host order and a hostent holds network order: 0x7F000001 becomes the
        // bytes 127, 0, 0, 1.
        ULONG network = htonl(address);
        std::array<char, 4> bytes;
        std::memcpy(bytes.data(), &network, 4);
        storage.addresses.push_back(bytes);
    }
    // The pointers are taken in a second pass, once all addresses are stored: a push_back may move
    // the arrays and would leave earlier pointers dangling.
    storage.addressPointers.clear();
    for (auto& bytes : storage.addresses)
        storage.addressPointers.push_back(bytes.data());
    storage.addressPointers.push_back(nullptr);
    storage.entry.h_name = storage.name.data();
    storage.entry.h_aliases = storage.aliasPointers.data();
    storage.entry.h_addrtype = AF_INET;
    storage.entry.h_length = 4;
    storage.entry.h_addr_list = storage.addressPointers.data();
    return &storage.entry;
}

// Forgets the pending operations of the directions given, without signalling them.
void DropOverlapped(Socket& socket, bool receives, bool sends, bool closing)
{
    if (closing) {
        socket.dropped = true; // before the queues: whoever takes a lock after sees it
        // StartOverlapped adds the descriptor under this same lock after testing `dropped`. So it
        // either came first and is undone here, or comes later and gives up; the descriptor cannot
        // be added again once it has been removed.
        std::lock_guard lock(socket.watchLock);
        if (socket.watched)
            State().ready.Remove(socket.fd);
        socket.watched = false;
    }
    // The two locks are taken one after the other, never together. Waiting for each one means that
    // a step already running on that direction has ended before its queue is emptied.
    for (Socket::Direction* direction :
        { receives ? &socket.receives : nullptr, sends ? &socket.sends : nullptr }) {
        if (direction) {
            std::lock_guard lock(direction->lock);
            direction->queue.clear();
        }
    }
}

// Run by the last WSACleanup and by the test reset. The table is emptied first, so no new call
// finds these sockets; calls already inside one hold their own reference, and only for those is a
// wake needed.
void CloseAll()
{
    for (std::shared_ptr<Socket>& socket : State().sockets.Clear()) {
        socket->closed.store(true);
        DropOverlapped(*socket, true, true, true);
        if (socket.use_count() > 1)
            ps::Wake(socket->fd);
    }
}

// The sockets of select's three sets, each once, with what is asked of it.
struct SelectWatch {
    std::vector<SOCKET> handles;
    std::vector<std::shared_ptr<Socket>> sockets;
    std::vector<ps::PollEntry> entries;
};

// Merges the three sets into one poll list and leaves the sets themselves unchanged, so a failure
// here does not disturb the caller's data. A null set is skipped. If no socket is left at all, the
// call fails with WSAEINVAL instead of sleeping.
bool GatherSelectSets(fd_set* const sets[3], SelectWatch& watch)
{
    for (int which = 0; which < 3; ++which) {
        const fd_set* set = sets[which];
        if (!set)
            continue;
        // The count comes from the caller and bounds the loop over fd_array, so it is tested
        // before any element is read.
        if (set->fd_count > FD_SETSIZE) {
            Fail(WSAEINVAL, SOCKET_ERROR);
            return false;
        }
        for (UINT i = 0; i < set->fd_count; ++i) {
            SOCKET s = set->fd_array[i];
            // A linear search folds repeats together: a socket in both the read and the write set
            // gets one entry with wantRead and wantWrite, and a handle listed twice in one set is
            // reported there once.
            std::size_t at = 0;
            while (at < watch.handles.size() && watch.handles[at] != s)
                ++at;
            if (at == watch.handles.size()) {
                std::shared_ptr<Socket> socket = Find(s);
                if (!socket)
                    return false;
                ps::PollEntry entry;
                entry.fd = socket->fd;
                watch.handles.push_back(s);
                watch.sockets.push_back(std::move(socket));
                watch.entries.push_back(entry);
            }
            ps::PollEntry& entry = watch.entries[at];
            if (which == 0)
                entry.wantRead = true;
            else if (which == 1)
                entry.wantWrite = true;
            else
                entry.wantExcept = true;
        }
    }
    if (watch.entries.empty()) {
        Fail(WSAEINVAL, SOCKET_ERROR);
        return false;
    }
    return true;
}

// Leaves in each set the sockets ready for what it asked; the count of them all.
int KeepReadySockets(fd_set* const sets[3], const SelectWatch& watch)
{
    // The sets can be emptied up front because the handles were copied into `watch`. What is put
    // back never exceeds what a set held before, so fd_array has room for it.
    for (int which = 0; which < 3; ++which)
        if (sets[which])
            sets[which]->fd_count = 0;
    int ready = 0;
    for (std::size_t i = 0; i < watch.entries.size(); ++i) {
        const ps::PollEntry& e = watch.entries[i];
        Socket& socket = *watch.sockets[i];
        bool connecting = socket.connecting.load();
        // A pending connect reports its failure in the error set and its success as writable
        bool writable = e.writable && !(connecting && e.failed);
        bool exceptional = e.urgent || (connecting && e.failed);
        // The first select that sees the connect's outcome ends the pending state; from then on a
        // failed descriptor no longer counts as exceptional on that ground alone.
        if (connecting && (writable || exceptional))
            socket.connecting.store(false);
        bool results[3]
            = { e.readable && e.wantRead, writable && e.wantWrite, exceptional && e.wantExcept };
        // A want flag was set only by a set that exists, so sets[which] is not null when its
        // result is true. The count is per set: a socket both readable and writable adds 2.
        for (int which = 0; which < 3; ++which) {
            if (results[which]) {
                sets[which]->fd_array[sets[which]->fd_count++] = watch.handles[i];
                ++ready;
            }
        }
    }
    return ready;
}

// Tab to carriage return covers the control characters 9 to 13; unlike isspace, this does not
// depend on the locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One part of a BSD address: decimal, 0x hex or 0 octal, as strtoul with base 0 reads it.
bool ReadPart(const char*& p, std::uint64_t& value)
{
    if (*p < '0' || *p > '9')
        return false;
    unsigned base = 10;
    if (p[0] == '0') {
        // The prefix counts only if a hex digit follows. "0x" alone is read as octal 0 and stops
        // at the x, which inet_addr then rejects. Testing p[1] first keeps p[2] within the string.
        bool hex = (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]));
        base = hex ? 16 : 8;
        p += hex ? 2 : 0;
    }
    value = 0;
    for (;; ++p) {
        unsigned digit;
        if (*p >= '0' && *p <= '9')
            digit = static_cast<unsigned>(*p - '0');
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(*p)))
            digit = static_cast<unsigned>(std::tolower(static_cast<unsigned char>(*p)) - 'a' + 10);
        else
            break;
        // A digit too large for the base ends the part without an error: "08" yields 0 and leaves
        // `p` on the 8, where inet_addr finds neither a dot nor an end and refuses the text.
        if (digit >= base)
            break;
        value = value * base + digit;
        // Tested after each digit, so the 64-bit value cannot wrap: it is at most 0xFFFFFFFF
        // before the next multiplication by 16 or less.
        if (value > 0xFFFFFFFFu)
            return false;
    }
    return true;
}

// The TLS handshake of a connected secure socket, with its hook judging the server.
int Handshake(Socket& socket, posix_secure::Session& secure)
{
    SSL_VALIDATE_CERT_HOOK hook;
    {
        // The hook is copied and the lock released before the handshake, because the hook is
        // application code: it may call back into this socket, and many of those calls take
        // secureLock.
        std::lock_guard hold(socket.secureLock);
        hook = socket.hook;
    }
    const posix_secure::CheckServer check
        = [&hook](const std::vector<std::uint8_t>& leaf, bool untrusted) {
              // Without a hook a server passes only if its certificate chain is trusted. With one,
              // the hook's answer alone decides, and it learns of an untrusted issuer through the
              // flag.
              if (!hook.HookFunc)
                  return !untrusted;
              // BLOB carries a non-const pointer, so the hook gets a copy of the certificate to
              // work on rather than the session's bytes.
              std::vector<BYTE> copy(leaf.begin(), leaf.end());
              BLOB blob { static_cast<ULONG>(copy.size()), copy.data() };
              return hook.HookFunc(SSL_CERT_X509, hook.pvArg, 1, &blob,
                         untrusted ? SSL_CERT_FLAG_ISSUER_UNKNOWN : 0)
                  == SSL_HOOK_ACCEPT;
          };
    if (secure.Handshake(check) != 0)
        return SOCKET_ERROR; // SSL_HOOK_REFUSE when the hook refused, else the WSA code
    return 0;
}

} // namespace

// Returns its error code directly instead of through the last error. Only a successful call is
// counted, and each of those needs its own WSACleanup.
int WSAStartup(WORD versionRequested, WSADATA* data)
{
    if (!data)
        return WSAEFAULT;
    if (DWORD fault = TakeFault(FaultPoint::WSAStartup))
        return static_cast<int>(fault);
    const WORD highest = MAKEWORD(2, 2);
    BYTE major = LOBYTE(versionRequested);
    BYTE minor = HIBYTE(versionRequested);
    std::memset(data, 0, sizeof *data);
    data->wHighVersion = highest;
    if (major == 0)
        return WSAVERNOTSUPPORTED;
    // The major version is in the low byte. A request for 1.1 is granted as 1.1, while 2.3 or 3.0
    // gets 2.2; the caller has to check wVersion to see what it was given.
    data->wVersion = major > 2 || (major == 2 && minor > 2) ? highest : versionRequested;
    std::snprintf(data->szDescription, sizeof data->szDescription, "Mivrel Winsock 2.2");
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    data->iMaxSockets = 0xFFFF;
    data->iMaxUdpDg = 65507;
    State().startups.fetch_add(1);
    return 0;
}

int WSACleanup()
{
    WinsockState& state = State();
    int count = state.startups.load();
    // Decrements only from a positive count. A failed exchange reloads `count`, so when two
    // threads race on the last startup, one takes it from 1 to 0 and the other sees 0 and fails.
    do {
        if (count <= 0)
            return Fail(WSANOTINITIALISED, SOCKET_ERROR);
    } while (!state.startups.compare_exchange_weak(count, count - 1));
    // `count` still holds the value before the decrement, so 1 marks the last user.
    if (count == 1)
        CloseAll();
    return 0;
}

int WSAGetLastError() { return static_cast<int>(GetLastError()); }
void WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

SOCKET socket(int af, int type, int protocol)
{
    if (!Started())
        return INVALID_SOCKET;
    if (af != AF_INET) {
        // Fail is called here for the last error it sets; its int result is dropped because this
        // function has to return a SOCKET.
        Fail(WSAEAFNOSUPPORT, SOCKET_ERROR);
        return INVALID_SOCKET;
    }
    ps::Kind kind;
    if (type == SOCK_STREAM && (protocol == 0 || protocol == IPPROTO_TCP)) {
        kind = ps::Kind::Stream;
    } else if (type == SOCK_DGRAM && (protocol == 0 || protocol == IPPROTO_UDP)) {
        kind = ps::Kind::Datagram;
    } else {
        // A known type with the wrong protocol and an unknown type are different errors:
        // SOCK_STREAM with IPPROTO_UDP gives WSAEPROTONOSUPPORT.
        Fail(type == SOCK_STREAM || type == SOCK_DGRAM ? WSAEPROTONOSUPPORT : WSAESOCKTNOSUPPORT,
            SOCKET_ERROR);
        return INVALID_SOCKET;
    }
    int fd = ps::Open(kind);
    if (fd < 0)
        return INVALID_SOCKET;
    std::uint32_t handle = State().sockets.Insert(std::make_shared<Socket>(fd, kind));
    if (handle == 0) {
        Fail(WSAEMFILE, SOCKET_ERROR);
        return INVALID_SOCKET;
    }
    return handle;
}

int closesocket(SOCKET s)
{
    if (!Started())
        return SOCKET_ERROR;
    // Taking the handle out of the table comes first, so no later call can find the socket. The
    // descriptor itself closes when the last reference goes, which may be in another thread's
    // call.
    std::shared_ptr<Socket> socket
        = s <= 0xFFFFFFFFu ? State().sockets.Remove(static_cast<std::uint32_t>(s)) : nullptr;
    if (!socket)
        return Fail(WSAENOTSOCK, SOCKET_ERROR);
    socket->closed.store(true);
    DropOverlapped(*socket, true, true, true);
    // Done after `closed` is set, so that a call ended by this finds the mark and reports
    // WSAEINTR.
    if (std::shared_ptr<posix_secure::Session> secure = socket->Secure())
        secure->Stop();
    if (socket.use_count() > 1)
        ps::Wake(socket->fd); // another thread is blocked in it
    return 0;
}

int connect(SOCKET s, const sockaddr* name, int nameLength)
{
    std::shared_ptr<Socket> socket = Find(s);
    ps::Address to;
    if (!socket || !ReadAddress(name, nameLength, to))
        return SOCKET_ERROR;
    if (to.address == INADDR_ANY || to.port == 0)
        return Fail(WSAEADDRNOTAVAIL, SOCKET_ERROR);
    std::shared_ptr<posix_secure::Session> secure = socket->Secure();
    // A secure connect includes the TLS handshake, so success means that the server has been
    // judged as well. It runs to its end inside this call, which is why a non-blocking socket is
    // turned away.
    if (secure) {
        if (socket->nonBlocking.load())
            return Fail(WSAEOPNOTSUPP, SOCKET_ERROR);
        if (ps::Connect(socket->fd, to) != 0)
            return BlockingError(*socket);
        return CheckNotClosed(*socket, Handshake(*socket, *secure));
    }
    if (ps::Connect(socket->fd, to) == 0)
        return CheckNotClosed(*socket, 0);
    // Remembered so that a later select can tell a failed connect from an ordinary error
    // condition, and report it in the error set.
    if (GetLastError() == static_cast<DWORD>(WSAEWOULDBLOCK) && socket->nonBlocking.load())
        socket->connecting.store(true);
    return BlockingError(*socket);
}

int bind(SOCKET s, const sockaddr* name, int nameLength)
{
    std::shared_ptr<Socket> socket = Find(s);
    ps::Address at;
    if (!socket || !ReadAddress(name, nameLength, at))
        return SOCKET_ERROR;
    return ps::Bind(socket->fd, at) == 0 ? 0 : SOCKET_ERROR;
}

int listen(SOCKET s, int backlog)
{
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket)
        return SOCKET_ERROR;
    // Rejected before the kernel is asked, so that a datagram socket gives WSAEOPNOTSUPP.
    if (socket->kind != ps::Kind::Stream)
        return Fail(WSAEOPNOTSUPP, SOCKET_ERROR);
    return ps::Listen(socket->fd, backlog) == 0 ? 0 : SOCKET_ERROR;
}

SOCKET accept(SOCKET s, sockaddr* address, int* addressLength)
{
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket || !CanWriteAddress(address, addressLength))
        return INVALID_SOCKET;
    ps::Address peer;
    int fd = ps::Accept(socket->fd, &peer);
    if (fd < 0) {
        BlockingError(*socket);
        return INVALID_SOCKET;
    }
    // Wrapped at once, so that each failure below closes the new connection by dropping this
    // pointer.
    auto accepted = std::make_shared<Socket>(fd, ps::Kind::Stream);
    // The listening socket may have been closed while the kernel handed over a connection; that
    // connection is then given up and the caller sees WSAEINTR.
    if (CheckNotClosed(*socket, 0) != 0)
        return INVALID_SOCKET;
    // The handset's accepted socket takes the listening socket's blocking mode
    if (socket->nonBlocking.load()) {
        // Linux does not pass the mode on to the accepted descriptor, so it is set on the kernel
        // side first and recorded only once that has worked.
        if (ps::SetNonBlocking(fd, true) != 0)
            return INVALID_SOCKET;
        accepted->nonBlocking.store(true);
    }
    std::uint32_t handle = State().sockets.Insert(std::move(accepted));
    if (handle == 0) {
        Fail(WSAEMFILE, SOCKET_ERROR);
        return INVALID_SOCKET;
    }
    // Written last, so that the caller's address stays unchanged when accept fails.
    WriteAddress(peer, address, addressLength);
    return handle;
}

int send(SOCKET s, const char* buffer, int length, int flags)
{
    return sendto(s, buffer, length, flags, nullptr, 0);
}

int recv(SOCKET s, char* buffer, int length, int flags)
{
    return recvfrom(s, buffer, length, flags, nullptr, nullptr);
}

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength)
{
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket || !ValidBuffer(buffer, length))
        return SOCKET_ERROR;
    // A secure socket must go through its session: plain bytes written to the descriptor would
    // break into the TLS stream. Send flags have no counterpart there and are refused rather than
    // ignored.
    if (std::shared_ptr<posix_secure::Session> secure = socket->Secure()) {
        if (flags != 0)
            return Fail(WSAEOPNOTSUPP, SOCKET_ERROR);
        const long sent = secure->Send(buffer, static_cast<std::size_t>(length));
        return CheckNotClosed(*socket, sent < 0 ? SOCKET_ERROR : static_cast<int>(sent));
    }
    ps::Address target;
    // A datagram socket without `to` sends to its connected peer, as the null target passed below
    // tells the lower layer.
    bool addressed = to && socket->kind == ps::Kind::Datagram; // ignored on a connected stream
    if (addressed && !ReadAddress(to, toLength, target))
        return SOCKET_ERROR;
    long sent = ps::Send(
        socket->fd, buffer, static_cast<std::size_t>(length), flags, addressed ? &target : nullptr);
    if (sent < 0)
        return BlockingError(*socket);
    return CheckNotClosed(*socket, static_cast<int>(sent));
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength)
{
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket || !ValidBuffer(buffer, length))
        return SOCKET_ERROR;
    if (std::shared_ptr<posix_secure::Session> secure = socket->Secure()) {
        if (flags != 0)
            return Fail(WSAEOPNOTSUPP, SOCKET_ERROR);
        const long received = secure->Receive(buffer, static_cast<std::size_t>(length));
        return CheckNotClosed(*socket, received < 0 ? SOCKET_ERROR : static_cast<int>(received));
    }
    // The sender's address matters for datagrams only; on a stream `from` and `fromLength` are
    // neither checked nor written.
    bool datagram = socket->kind == ps::Kind::Datagram;
    if (datagram && !CanWriteAddress(from, fromLength))
        return SOCKET_ERROR;
    ps::Address source;
    long received = ps::Receive(
        socket->fd, buffer, static_cast<std::size_t>(length), flags, &source, datagram);
    if (received < 0)
        return BlockingError(*socket);
    // Data that arrived while another thread closed the socket is discarded, and the call ends
    // with WSAEINTR.
    if (CheckNotClosed(*socket, 0) != 0)
        return SOCKET_ERROR;
    if (datagram) {
        WriteAddress(source, from, fromLength);
        // The lower layer reports the datagram's full size. With 500 bytes arriving for a 200-byte
        // buffer, the first 200 are delivered and the sender's address is written, but the call
        // still fails with WSAEMSGSIZE.
        if (received > length)
            return Fail(
                WSAEMSGSIZE, SOCKET_ERROR); // the buffer holds the datagram's first `length` bytes
    }
    return static_cast<int>(received);
}

int shutdown(SOCKET s, int how)
{
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket)
        return SOCKET_ERROR;
    if (how != SD_RECEIVE && how != SD_SEND && how != SD_BOTH)
        return Fail(WSAEINVAL, SOCKET_ERROR);
    // SD_RECEIVE drops the receives, SD_SEND the sends, SD_BOTH both. This precedes the shutdown
    // because a receive still queued would otherwise complete with 0 bytes as if the peer had
    // ended. The socket is not marked as dropped, since it stays open.
    DropOverlapped(*socket, how != SD_SEND, how != SD_RECEIVE, false);
    return ps::Shutdown(socket->fd, how != SD_SEND, how != SD_RECEIVE) == 0 ? 0 : SOCKET_ERROR;
}

int ioctlsocket(SOCKET s, long command, unsigned long* argument)
{
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket)
        return SOCKET_ERROR;
    if (!argument)
        return Fail(WSAEFAULT, SOCKET_ERROR);
    if (command == FIONBIO) {
        bool on = *argument != 0;
        if (ps::SetNonBlocking(socket->fd, on) != 0)
            return SOCKET_ERROR;
        // BlockingError, connect and accept go by this copy of the mode, so it changes only after
        // the kernel has accepted the new one.
        socket->nonBlocking.store(on);
        return 0;
    }
    if (command == FIONREAD) {
        // The session is asked because the descriptor holds encrypted records, whose size is not
        // the number of bytes the application can read.
        if (std::shared_ptr<posix_secure::Session> secure = socket->Secure()) {
            *argument = secure->Pending();
            return 0;
        }
        return ps::Available(socket->fd, *argument) == 0 ? 0 : SOCKET_ERROR;
    }
    return Fail(WSAEINVAL, SOCKET_ERROR);
}

// Overload for callers with a 32-bit DWORD, since unsigned long has 64 bits on 64-bit Linux and
// writing through a cast pointer would run over the caller's variable.
int ioctlsocket(SOCKET s, long command, DWORD* argument)
{
    // The cast picks the other overload, which reports the null pointer; passing `argument` on
    // would call this function again without end.
    if (!argument)
        return ioctlsocket(s, command, static_cast<unsigned long*>(nullptr));
    // Filled from the caller's value because FIONBIO reads its argument; FIONREAD overwrites it.
    // The way back caps the value at 0xFFFFFFFF instead of cutting off its upper bits.
    unsigned long value = *argument;
    int result = ioctlsocket(s, command, &value);
    if (result == 0)
        *argument = static_cast<DWORD>(value > 0xFFFFFFFFu ? 0xFFFFFFFFu : value);
    return result;
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length)
{
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket)
        return SOCKET_ERROR;
    if (level != SOL_SOCKET && level != IPPROTO_TCP)
        return Fail(WSAEINVAL, SOCKET_ERROR);
    // Each option taken here needs at least an int, and ReadInt and the linger copy below read
    // that much without a test of their own.
    if (!value || length < static_cast<int>(sizeof(int)))
        return Fail(WSAEFAULT, SOCKET_ERROR);
    if (level == SOL_SOCKET && name == SO_SECURE) {
        if (socket->kind != ps::Kind::Stream || static_cast<DWORD>(ReadInt(value)) != SO_SEC_SSL)
            return Fail(WSAEINVAL, SOCKET_ERROR);
        std::lock_guard hold(socket->secureLock);
        // Setting the option again keeps the session already there, which may be connected by
        // then.
        if (!socket->secure)
            socket->secure = std::make_shared<posix_secure::Session>(socket->fd);
        return 0;
    }
    if (level == SOL_SOCKET && (name == SO_LINGER || name == SO_DONTLINGER)) {
        bool on;
        int seconds;
        // SO_DONTLINGER is the inverse switch over the same kernel setting. The current state is
        // read first so that the seconds survive: a value of 1 turns lingering off, and 0 turns it
        // on with the time set before.
        if (name == SO_LINGER) {
            linger given;
            std::memcpy(&given, value, sizeof given);
            on = given.l_onoff != 0;
            seconds = given.l_linger;
        } else if (ps::GetLinger(socket->fd, on, seconds) != 0) {
            return SOCKET_ERROR;
        } else {
            on = ReadInt(value) == 0;
        }
        return ps::SetLinger(socket->fd, on, seconds) == 0 ? 0 : SOCKET_ERROR;
    }
    ps::Option option;
    // The three options named here can be read but not set. They are compared only after MapOption
    // has returned true, when `option` is meaningful.
    if (!MapOption(level, name, option) || option == ps::Option::Error || option == ps::Option::Type
        || option == ps::Option::AcceptsConnections)
        return Fail(WSAENOPROTOOPT, SOCKET_ERROR);
    int given = ReadInt(value);
    if (ps::SetOption(socket->fd, option, given) != 0)
        return SOCKET_ERROR;
    // Remembered only after the kernel took the value, so that getsockopt gives back the number
    // the application passed.
    if (option == ps::Option::SendTimeoutMs)
        socket->sendTimeoutMs.store(given);
    else if (option == ps::Option::ReceiveTimeoutMs)
        socket->receiveTimeoutMs.store(given);
    else if (option == ps::Option::SendBuffer)
        socket->sendBufferBytes.store(given);
    else if (option == ps::Option::ReceiveBuffer)
        socket->receiveBufferBytes.store(given);
    return 0;
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length)
{
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket)
        return SOCKET_ERROR;
    if (level != SOL_SOCKET && level != IPPROTO_TCP)
        return Fail(WSAEINVAL, SOCKET_ERROR);
    bool isLinger = level == SOL_SOCKET && name == SO_LINGER;
    int needed = isLinger ? static_cast<int>(sizeof(linger)) : static_cast<int>(sizeof(int));
    if (!value || !length || *length < needed)
        return Fail(WSAEFAULT, SOCKET_ERROR);
    int result = 0;
    // Both linger names are answered from the same kernel state. SO_DONTLINGER returns its inverse
    // as an int, so it leaves through the common copy at the end.
    if (isLinger || (level == SOL_SOCKET && name == SO_DONTLINGER)) {
        bool on;
        int seconds;
        if (ps::GetLinger(socket->fd, on, seconds) != 0)
            return SOCKET_ERROR;
        if (isLinger) {
            linger out { static_cast<USHORT>(on), static_cast<USHORT>(seconds) };
            std::memcpy(value, &out, sizeof out);
            *length = sizeof out;
            return 0;
        }
        result = on ? FALSE : TRUE;
    } else {
        ps::Option option;
        if (!MapOption(level, name, option))
            return Fail(WSAENOPROTOOPT, SOCKET_ERROR);
        // The order of this chain matters: remembered values answer first, then the kernel is
        // asked, and the halving is reached only after GetOption has succeeded. A send buffer set
        // to 8192 reads back as 8192; one never set, for which Linux reports 212992, reads as
        // 106496.
        if (option == ps::Option::SendTimeoutMs)
            result = socket->sendTimeoutMs.load();
        else if (option == ps::Option::ReceiveTimeoutMs)
            result = socket->receiveTimeoutMs.load();
        else if (option == ps::Option::SendBuffer && socket->sendBufferBytes.load() >= 0)
            result = socket->sendBufferBytes.load();
        else if (option == ps::Option::ReceiveBuffer && socket->receiveBufferBytes.load() >= 0)
            result = socket->receiveBufferBytes.load();
        else if (ps::GetOption(socket->fd, option, result) != 0)
            return SOCKET_ERROR;
        else if (option == ps::Option::SendBuffer || option == ps::Option::ReceiveBuffer)
            result /= 2; // the size the kernel was given
        // Linux numbers the stream type 1; the result is turned into the constants the application
        // knows.
        if (option == ps::Option::Type)
            result = result == 1 ? SOCK_STREAM : SOCK_DGRAM;
    }
    std::memcpy(value, &result, sizeof result);
    *length = sizeof result;
    return 0;
}

namespace {

// getsockname and getpeername: one end of the connection, by `query`.
int WriteEndAddress(
    SOCKET s, sockaddr* name, int* nameLength, int (*query)(int fd, ps::Address& address))
{
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket || !CanWriteAddress(name, nameLength))
        return SOCKET_ERROR;
    // CanWriteAddress lets a null name pass as "not wanted", but here the address is the whole
    // point of the call, so null is an error.
    if (!name)
        return Fail(WSAEFAULT, SOCKET_ERROR);
    ps::Address address;
    if (query(socket->fd, address) != 0)
        return SOCKET_ERROR;
    WriteAddress(address, name, nameLength);
    return 0;
}

} // namespace

int getsockname(SOCKET s, sockaddr* name, int* nameLength)
{
    return WriteEndAddress(s, name, nameLength, ps::LocalAddress);
}

int getpeername(SOCKET s, sockaddr* name, int* nameLength)
{
    return WriteEndAddress(s, name, nameLength, ps::PeerAddress);
}

int select(int, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const ::timeval* timeout)
{
    if (!Started())
        return SOCKET_ERROR;
    fd_set* sets[3] = { readSet, writeSet, exceptSet };
    SelectWatch watch;
    if (!GatherSelectSets(sets, watch))
        return SOCKET_ERROR;
    // -1 makes Poll wait without limit, which is what a null timeout asks for.
    int timeoutMs = -1;
    if (timeout) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0)
            return Fail(WSAEINVAL, SOCKET_ERROR);
        // Microseconds are rounded up, so that a short wait does not turn into a mere poll: 1
        // becomes 1 ms, and 2 s with 500 microseconds becomes 2001 ms. The sum is made in 64 bits
        // and then capped to what an int holds.
        long long ms
            = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
        timeoutMs = ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
    }
    if (ps::Poll(watch.entries, timeoutMs) < 0)
        return SOCKET_ERROR;
    return KeepReadySockets(sets, watch);
}

ULONG inet_addr(const char* text)
{
    if (!text)
        return INADDR_NONE;
    // Indexed by the number of dots seen: with none the last part may use all 32 bits, with three
    // only 8.
    static constexpr std::uint64_t kLastPartLimit[4] = { 0xFFFFFFFFu, 0xFFFFFFu, 0xFFFFu, 0xFFu };
    const char* p = text;
    std::uint32_t high = 0; // the parts before the last, in their bytes
    int parts = 0;
    std::uint64_t value = 0;
    for (;;) {
        if (!ReadPart(p, value))
            return INADDR_NONE;
        if (*p != '.')
            break;
        // A part followed by a dot stands for a single byte, and a fourth dot-terminated part
        // would be one too many.
        if (parts == 3 || value > 0xFF)
            return INADDR_NONE;
        // The first part goes to bits 24 to 31, the second to 16 to 23, the third to 8 to 15.
        high |= static_cast<std::uint32_t>(value) << (24 - 8 * parts);
        ++parts;
        ++p;
    }
    if ((*p != '\0' && !IsSpace(*p)) || value > kLastPartLimit[parts])
        return INADDR_NONE;
    return htonl(high | static_cast<std::uint32_t>(value));
}

char* inet_ntoa(in_addr address)
{
    thread_local char text[16];
    const auto& b = address.S_un.S_un_b;
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b.s_b1, b.s_b2, b.s_b3, b.s_b4);
    return text;
}

int gethostname(char* name, int nameLength)
{
    if (!Started())
        return SOCKET_ERROR;
    std::string own = DeviceHostName();
    // The terminator needs room too: a name of 5 characters takes a buffer of at least 6. A name
    // that does not fit is refused, not cut short.
    if (!name || nameLength <= static_cast<int>(own.size()))
        return Fail(WSAEFAULT, SOCKET_ERROR);
    std::memcpy(name, own.c_str(), own.size() + 1);
    return 0;
}

hostent* gethostbyname(const char* name)
{
    if (!Started())
        return nullptr;
    // Kept in a local variable because LookupHost gets only a view of it.
    std::string own = name ? std::string() : DeviceHostName(); // a null name asks for this host
    std::optional<HostEntry> found
        = LookupHost(name ? std::string_view(name) : std::string_view(own));
    if (!found) {
        SetLastError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    return FillHostent(*found);
}

namespace {

// One step of an overlapped operation, without blocking: true when it is over (`error` 0 or the
// WSA code), false when it waits for the descriptor. A receive is over with the first bytes
// there are (0 at the peer's end), a send once every byte is taken.
bool StepOverlapped(const Socket& socket, Overlapped& op, bool receive, int& error)
{
    error = 0;
    // Walks the buffers again from the start to find the place. With buffers of 100 and 50 bytes
    // and 120 done, the first is skipped, 20 remain, and work resumes at byte 20 of the second.
    // Empty buffers are passed over, so an operation of length 0 is over at once.
    std::size_t skip = op.done;
    for (const WSABUF& buffer : op.buffers) {
        if (skip >= buffer.len) {
            skip -= buffer.len;
            continue;
        }
        while (skip < buffer.len) {
            char* at = buffer.buf + skip;
            const std::size_t left = buffer.len - skip;
            // The flag makes this one call non-blocking whatever the socket's own mode is. Callers
            // hold the direction's lock, and a blocking call would stall the I/O thread for every
            // other socket.
            const int flags = op.flags | ps::kFlagDontWait;
            long n = receive ? ps::Receive(socket.fd, at, left, flags, nullptr, false)
                             : ps::Send(socket.fd, at, left, flags, nullptr);
            if (n < 0) {
                if (GetLastError() != static_cast<DWORD>(WSAEWOULDBLOCK)) {
                    error = static_cast<int>(GetLastError());
                    return true;
                }
                // Nothing more to be had now. A receive that has already filled an earlier buffer
                // is finished with that; a send, or a receive still empty, waits, with its
                // progress kept in `done`.
                return receive && op.done > 0;
            }
            op.done += static_cast<std::size_t>(n);
            skip += static_cast<std::size_t>(n);
            // A receive that filled its buffer exactly goes on to the next buffer instead, as more
            // may be waiting.
            if (receive && (n == 0 || static_cast<std::size_t>(n) < left))
                return true; // the peer's end, or all there was
        }
        skip = 0;
    }
    return true;
}

// The result goes into the record before its event is signalled; Internal last, so that a
// reader that sees it done also sees the count.
void CompleteOverlapped(const Overlapped& op, int error)
{
    // The release store below pairs with the acquire load in WSAGetOverlappedResult: a thread that
    // reads a finished Internal is sure to read this count as well.
    op.record->InternalHigh = op.done;
    std::atomic_ref<ULONG_PTR>(op.record->Internal)
        .store(static_cast<ULONG_PTR>(error), std::memory_order_release);
    if (op.record->hEvent)
        SetEvent(op.record->hEvent);
}

// Works off what the descriptor now allows, under the direction's lock.
void RunOverlapped(Socket& socket, Socket::Direction& direction, bool receive)
{
    std::lock_guard lock(direction.lock);
    // Tested under the lock, because the I/O thread may have looked the socket up just before it
    // was closed.
    if (socket.dropped)
        return;
    std::deque<Overlapped>& queue = direction.queue;
    // Operations finish strictly in the order they were started. The first one that has to wait
    // ends the round, since a later one must not take bytes that belong before it.
    while (!queue.empty()) {
        int error;
        if (!StepOverlapped(socket, queue.front(), receive, error))
            return;
        CompleteOverlapped(queue.front(), error);
        queue.pop_front();
    }
}

// The I/O thread: one per process, for every overlapped socket, never ending.
void RunIoThread()
{
    WinsockState& state = State();
    std::vector<std::uint64_t> keys;
    for (;;) {
        // A failed wait is simply repeated; ending the loop would leave all later overlapped calls
        // without anyone to complete them.
        if (state.ready.Wait(keys) < 0)
            continue;
        for (std::uint64_t key : keys) {
            // The key is the handle, so a socket closed since the event was reported is no longer
            // found and is skipped. The reference lasts for this round only, which lets the
            // descriptor close afterwards.
            std::shared_ptr<Socket> socket = state.sockets.Lookup(static_cast<std::uint32_t>(key));
            if (!socket)
                continue;
            // The event does not say which direction is ready, so both are tried; the one that
            // cannot proceed stops at its first step.
            RunOverlapped(*socket, socket->receives, true);
            RunOverlapped(*socket, socket->sends, false);
        }
    }
}

bool ValidBuffers(const WSABUF* buffers, DWORD count)
{
    if (!buffers || count == 0) {
        SetLastError(WSAEFAULT);
        return false;
    }
    // Lengths are unsigned here but travel on as int, so anything above 0x7FFFFFFF is refused
    // before the cast could make it negative.
    for (DWORD i = 0; i < count; ++i)
        if (buffers[i].len > 0x7FFFFFFFu || !ValidBuffer(buffers[i].buf, int(buffers[i].len)))
            return false;
    return true;
}

int StartOverlapped(
    SOCKET s, const WSABUF* buffers, DWORD count, int flags, WSAOVERLAPPED* record, bool receive)
{
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket || !ValidBuffers(buffers, count))
        return SOCKET_ERROR;
    // Overlapped steps go straight to the descriptor, so secure sockets, whose bytes must pass
    // through the session, are excluded along with datagram sockets.
    if (socket->kind != ps::Kind::Stream || socket->Secure())
        return Fail(WSAEOPNOTSUPP, SOCKET_ERROR);
    WinsockState& state = State();
    // The thread starts with the first overlapped call of the process, so programs that use none
    // never have it.
    std::call_once(state.ioThreadStarted, [] { std::thread(RunIoThread).detach(); });
    Overlapped op { record, std::vector<WSABUF>(buffers, buffers + count), 0, flags };
    // The record is marked as pending before the operation can run; done later, this could
    // overwrite a result already delivered.
    record->InternalHigh = 0;
    std::atomic_ref<ULONG_PTR>(record->Internal)
        .store(static_cast<ULONG_PTR>(WSA_IO_PENDING), std::memory_order_release);

    {
        // Watching begins before the first attempt, so that a descriptor becoming ready right
        // after the attempt is still noticed.
        std::lock_guard lock(socket->watchLock);
        if (socket->dropped)
            return Fail(WSAENOTSOCK, SOCKET_ERROR);
        if (!socket->watched) {
            if (state.ready.Add(socket->fd, s) != 0)
                return SOCKET_ERROR;
            socket->watched = true;
        }
    }
    Socket::Direction& direction = receive ? socket->receives : socket->sends;
    // Held from the first attempt until the operation is queued. If the descriptor turns ready in
    // between, the I/O thread waits for this lock and then finds the operation in the queue.
    std::lock_guard lock(direction.lock);
    // Asked again because the socket may have been closed after watchLock was let go; an operation
    // queued now would never be dropped.
    if (socket->dropped)
        return Fail(WSAENOTSOCK, SOCKET_ERROR);
    std::deque<Overlapped>& queue = direction.queue;
    // An immediate attempt is allowed only when nothing is waiting in this direction; otherwise it
    // would overtake the earlier operations.
    if (queue.empty()) {
        int error;
        if (StepOverlapped(*socket, op, receive, error)) {
            if (error != 0) {
                // failed at once: nothing will be signalled
                std::atomic_ref<ULONG_PTR>(record->Internal)
                    .store(static_cast<ULONG_PTR>(error), std::memory_order_release);
                return Fail(error, SOCKET_ERROR);
            }
            // Even a success on the spot is reported as WSA_IO_PENDING, so the caller has one path
            // to follow: wait for the event, then fetch the result.
            CompleteOverlapped(op, 0);
            return Fail(WSA_IO_PENDING, SOCKET_ERROR);
        }
    }
    queue.push_back(std::move(op));
    return Fail(WSA_IO_PENDING, SOCKET_ERROR);
}

} // namespace

SOCKET WSASocket(int af, int type, int protocol, WSAPROTOCOL_INFOW* protocolInfo, GROUP, DWORD)
{
    if (protocolInfo) {
        // Started() sets its own error when it fails, and WSANOTINITIALISED then takes precedence
        // over the unsupported argument.
        if (Started())
            Fail(WSAEINVAL, SOCKET_ERROR);
        return INVALID_SOCKET;
    }
    return socket(af, type, protocol);
}

// A manual-reset event, initially not signalled: it stays set after a wait, so several waits can
// see the same completion.
WSAEVENT WSACreateEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }
BOOL WSACloseEvent(WSAEVENT event) { return CloseHandle(event); }
BOOL WSASetEvent(WSAEVENT event) { return SetEvent(event); }
BOOL WSAResetEvent(WSAEVENT event) { return ResetEvent(event); }

DWORD WSAWaitForMultipleEvents(
    DWORD count, const WSAEVENT* events, BOOL waitAll, DWORD timeoutMs, BOOL)
{
    if (count == 0 || count > WSA_MAXIMUM_WAIT_EVENTS || !events) {
        SetLastError(WSA_INVALID_PARAMETER);
        return WSA_WAIT_FAILED;
    }
    // The results can be passed through as they are, because the WSA wait codes have the values of
    // the kernel's own. Only the error of a failed wait is replaced.
    DWORD result = WaitForMultipleObjects(count, events, waitAll, timeoutMs);
    if (result == WAIT_FAILED)
        SetLastError(WSA_INVALID_HANDLE);
    return result;
}

int WSASend(SOCKET s, LPWSABUF buffers, DWORD bufferCount, LPDWORD sent, DWORD flags,
    LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine)
{
    if (routine)
        return Fail(WSAEOPNOTSUPP, SOCKET_ERROR);
    if (overlapped)
        return StartOverlapped(s, buffers, bufferCount, static_cast<int>(flags), overlapped, false);
    if (!ValidBuffers(buffers, bufferCount))
        return SOCKET_ERROR;
    DWORD total = 0;
    for (DWORD i = 0; i < bufferCount; ++i) {
        int n = send(s, buffers[i].buf, static_cast<int>(buffers[i].len), static_cast<int>(flags));
        if (n == SOCKET_ERROR)
            return SOCKET_ERROR;
        total += static_cast<DWORD>(n);
    }
    if (sent)
        *sent = total;
    return 0;
}

int WSARecv(SOCKET s, LPWSABUF buffers, DWORD bufferCount, LPDWORD received, LPDWORD flags,
    LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine)
{
    if (routine)
        return Fail(WSAEOPNOTSUPP, SOCKET_ERROR);
    // Flags go both ways: the caller's value must be read before the variable is cleared for the
    // outgoing side.
    const int given = flags ? static_cast<int>(*flags) : 0;
    if (flags)
        *flags = 0;
    if (overlapped)
        return StartOverlapped(s, buffers, bufferCount, given, overlapped, true);
    if (!ValidBuffers(buffers, bufferCount))
        return SOCKET_ERROR;
    // Only the first buffer is filled on this path, and `received` tells how far; the overlapped
    // path spreads the data over all of them.
    int n = recv(s, buffers[0].buf, static_cast<int>(buffers[0].len), given);
    if (n == SOCKET_ERROR)
        return SOCKET_ERROR;
    if (received)
        *received = static_cast<DWORD>(n);
    return 0;
}

BOOL WSAGetOverlappedResult(
    SOCKET s, LPWSAOVERLAPPED overlapped, LPDWORD transferred, BOOL wait, LPDWORD flags)
{
    if (!overlapped || !transferred)
        return Fail(WSAEFAULT, FALSE);
    auto status = [&] {
        return std::atomic_ref<ULONG_PTR>(overlapped->Internal).load(std::memory_order_acquire);
    };
    // The socket is looked up only while the operation is pending, so the result of a finished one
    // can still be fetched after closesocket.
    if (status() == static_cast<ULONG_PTR>(WSA_IO_PENDING)) {
        if (!Find(s))
            return FALSE;
        if (!wait)
            return Fail(WSA_IO_INCOMPLETE, FALSE);
        // Without an event there is nothing to wait on, so a waiting caller must have put one into
        // the record.
        if (!overlapped->hEvent)
            return Fail(WSA_INVALID_PARAMETER, FALSE);
        if (WaitForSingleObject(overlapped->hEvent, INFINITE) != WAIT_OBJECT_0)
            return Fail(WSA_INVALID_HANDLE, FALSE);
        // The event is the caller's and may have been signalled by something other than this
        // operation, so the record is asked again.
        if (status() == static_cast<ULONG_PTR>(WSA_IO_PENDING))
            return Fail(WSA_IO_INCOMPLETE, FALSE);
    }
    const ULONG_PTR result = status();
    *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    if (flags)
        *flags = 0;
    // Internal holds 0 or the WSA code of the failure; the count has been stored for the caller in
    // either case.
    if (result != 0)
        return Fail(static_cast<int>(result), FALSE);
    return TRUE;
}

int DescriptorForTests(SOCKET s)
{
    // The reference ends with this call, so the number returned is good only while the socket
    // stays open.
    std::shared_ptr<Socket> socket = Find(s);
    return socket ? socket->fd : -1;
}

int StartupsForTests() { return State().startups.load(); }

void ResetWinsockForTests()
{
    // The I/O thread and its once flag are left alone: the running thread goes on to serve the
    // sockets of the next test.
    CloseAll();
    State().startups.store(0);
}
MIVREL_TEST_RESET(Kernel, ResetWinsockForTests);

} // namespace platform::win::winsock

namespace platform::win::winsock {

int WSAIoctl(SOCKET s, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength,
    LPDWORD returned, LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine)
{
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket)
        return SOCKET_ERROR;
    if (overlapped || routine)
        return Fail(WSAEOPNOTSUPP, SOCKET_ERROR);
    std::shared_ptr<posix_secure::Session> secure = socket->Secure();
    // These controls exist for secure sockets only, so SO_SECURE has to be set first.
    if (!secure)
        return Fail(WSAEINVAL, SOCKET_ERROR);
    if (returned)
        *returned = 0;
    switch (code) {
    case SO_SSL_SET_VALIDATE_CERT_HOOK: {
        if (!in || inLength < sizeof(SSL_VALIDATE_CERT_HOOK))
            return Fail(WSAEFAULT, SOCKET_ERROR);
        std::lock_guard hold(socket->secureLock);
        // Takes effect at the next connect, where Handshake copies it; a connection already made
        // is not judged again.
        std::memcpy(&socket->hook, in, sizeof socket->hook);
        return 0;
    }
    case SO_SSL_SET_PROTOCOLS: {
        if (!in || inLength < sizeof(SSL_PROTOCOL_LIST))
            return Fail(WSAEFAULT, SOCKET_ERROR);
        SSL_PROTOCOL_LIST list;
        std::memcpy(&list, in, sizeof list);
        // TLS is all this layer speaks
        if (list.dwCount != 1
            || (list.ProtocolList[0].dwProtocol != SSL_PROTOCOL_TLS_CLIENT
                && list.ProtocolList[0].dwProtocol != SSL_PROTOCOL_TLS_ANY))
            return Fail(WSAEINVAL, SOCKET_ERROR);
        return 0;
    }
    case SO_SSL_GET_CONNECTION_INFO: {
        if (!out || outLength < sizeof(SSL_CONNECTION_INFO))
            return Fail(WSAEFAULT, SOCKET_ERROR);
        posix_secure::ConnectionInfo info;
        if (!secure->Info(info))
            return Fail(WSAENOTCONN, SOCKET_ERROR);
        // Built in a local variable and then copied, since the caller's output pointer has no type
        // and need not be aligned for the struct.
        const SSL_CONNECTION_INFO written { info.protocol, info.cipher, info.cipherStrength,
            info.hash, info.hashStrength, info.exchange, info.exchangeStrength };
        std::memcpy(out, &written, sizeof written);
        if (returned)
            *returned = sizeof written;
        return 0;
    }
    default:
        return Fail(WSAEINVAL, SOCKET_ERROR);
    }
}

} // namespace platform::win::winsock
