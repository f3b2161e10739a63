// Winsock as the handset offers it: IPv4 TCP and UDP sockets, select, the byte-order helpers and
// host names answered from the device's hosts table (never DNS). The functions live in
// platform::win::winsock and are brought into the global namespace, so that the system's calls
// reach them; the structs keep the handset's layout and are translated field by field. A SOCKET
// is a handle of our own socket table (never 0 or -1), not a Linux descriptor.
//
// The handset's names (AF_INET, SOL_SOCKET = 0xFFFF, sockaddr, fd_set, FD_SET...) stand where
// the C library's socket headers put theirs, so the two never share a unit: only Posix* files
// include the C library's (<sys/socket.h>, <netinet/...>, curl, OpenSSL), over an interface of
// plain types (PosixSocket.h), and scripts/check-layering fails a unit that has both. Windows.h
// leaves this header out; the files that use the handset's sockets include it themselves.
#pragma once

#ifdef AF_INET
#error "a C library socket header came first: the handset's Winsock.h never shares its unit"
#endif

#include "platform/win/Errors.h"
#include "platform/win/Types.h"

// The C++ library declares the C library's select names (fd_set, FD_SET..., select, timeval) in
// every unit, through <cstdlib>; take them in first, so that the handset's below replace them
// for the rest of the unit whatever comes after. struct timeval is the C library's: two longs,
// as on the handset.
#include <cstdlib>
#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef FD_ZERO

using SOCKET = UINT_PTR;
constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
constexpr int SOCKET_ERROR = -1;

constexpr int AF_UNSPEC = 0;
constexpr int AF_INET = 2;
constexpr int PF_INET = AF_INET;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_IP = 0;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;

constexpr ULONG INADDR_ANY = 0x00000000u;
constexpr ULONG INADDR_LOOPBACK = 0x7F000001u;
constexpr ULONG INADDR_BROADCAST = 0xFFFFFFFFu;
constexpr ULONG INADDR_NONE = 0xFFFFFFFFu;

constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_DEBUG = 0x0001;
constexpr int SO_ACCEPTCONN = 0x0002;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_KEEPALIVE = 0x0008;
constexpr int SO_DONTROUTE = 0x0010;
constexpr int SO_BROADCAST = 0x0020;
constexpr int SO_LINGER = 0x0080;
constexpr int SO_OOBINLINE = 0x0100;
constexpr int SO_DONTLINGER = ~SO_LINGER;
constexpr int SO_SNDBUF = 0x1001;
constexpr int SO_RCVBUF = 0x1002;
constexpr int SO_SNDTIMEO = 0x1005; // DWORD milliseconds
constexpr int SO_RCVTIMEO = 0x1006; // DWORD milliseconds
constexpr int SO_ERROR = 0x1007;
constexpr int SO_TYPE = 0x1008;
constexpr int TCP_NODELAY = 0x0001;
constexpr int SOMAXCONN = 0x7FFFFFFF;

constexpr int MSG_OOB = 0x1;
constexpr int MSG_PEEK = 0x2;
constexpr int MSG_DONTROUTE = 0x4;

constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

// ioctlsocket commands, as the handset's 32-bit codes
constexpr long FIONREAD = static_cast<LONG>(0x4004667Fu);
constexpr long FIONBIO = static_cast<LONG>(0x8004667Eu);

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;

using WSAEVENT = HANDLE;
constexpr WSAEVENT WSA_INVALID_EVENT = nullptr;
constexpr DWORD WSA_MAXIMUM_WAIT_EVENTS = 64;
constexpr DWORD WSA_WAIT_EVENT_0 = 0;
constexpr DWORD WSA_WAIT_IO_COMPLETION = 0xC0;
constexpr DWORD WSA_WAIT_TIMEOUT = 258;
constexpr DWORD WSA_WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD WSA_INFINITE = 0xFFFFFFFFu;
constexpr int WSA_INVALID_HANDLE = 6;
constexpr int WSA_INVALID_PARAMETER = 87;
constexpr int WSA_OPERATION_ABORTED = 995;
constexpr int WSA_IO_INCOMPLETE = 996;
constexpr int WSA_IO_PENDING = 997;
constexpr DWORD WSA_FLAG_OVERLAPPED = 0x01;

#define FD_SETSIZE 64

namespace platform::win::winsock {

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

struct in_addr {
    union {
        struct {
            UCHAR s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        struct {
            USHORT s_w1, s_w2;
        } S_un_w;
        ULONG S_addr; // network byte order
    } S_un;
};

struct sockaddr {
    USHORT sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    SHORT sin_family;
    USHORT sin_port; // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};
static_assert(sizeof(in_addr) == 4 && sizeof(sockaddr) == 16 && sizeof(sockaddr_in) == 16);

struct hostent {
    char* h_name;
    char** h_aliases;
    SHORT h_addrtype;
    SHORT h_length;
    char** h_addr_list; // each 4 bytes in network byte order, null-terminated list
};

struct linger {
    USHORT l_onoff;
    USHORT l_linger; // seconds
};

struct fd_set {
    UINT fd_count;
    SOCKET fd_array[FD_SETSIZE];
};

using SOCKADDR = sockaddr;
using PSOCKADDR = sockaddr*;
using LPSOCKADDR = sockaddr*;
using SOCKADDR_IN = sockaddr_in;
using PSOCKADDR_IN = sockaddr_in*;
using LPSOCKADDR_IN = sockaddr_in*;
using IN_ADDR = in_addr;
using HOSTENT = hostent;
using LPHOSTENT = hostent*;
using LINGER = linger;
using TIMEVAL = ::timeval;

int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
int connect(SOCKET s, const sockaddr* name, int nameLength);
int bind(SOCKET s, const sockaddr* name, int nameLength);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* address, int* addressLength);
int send(SOCKET s, const char* buffer, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength);
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
int shutdown(SOCKET s, int how);
int ioctlsocket(SOCKET s, long command, unsigned long* argument);
int ioctlsocket(SOCKET s, long command, DWORD* argument);
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int getsockopt(SOCKET s, int level, int name, char* value, int* length);
int getsockname(SOCKET s, sockaddr* name, int* nameLength);
int getpeername(SOCKET s, sockaddr* name, int* nameLength);
// The sets hold the sockets that are ready on return; `nfds` is ignored. A call whose three sets
// are all written as bare nullptr (a sleep) is the C library's select.
int select(
    int nfds, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const ::timeval* timeout);

// The BSD forms "a.b.c.d", "a.b.c", "a.b", "a" with decimal, 0x hex or 0 octal parts, ended by
// the end of text or a blank; INADDR_NONE for anything else.
ULONG inet_addr(const char* text);
// "a.b.c.d" in a buffer of the calling thread, valid until its next call.
char* inet_ntoa(in_addr address);

// The device's name. It and "localhost" resolve to 127.0.0.1.
int gethostname(char* name, int nameLength);
// From "<device root>/hosts" (/etc/hosts syntax), "localhost", the device's name and dotted
// addresses; a hostent of the calling thread, valid until its next call. Unknown names give
// null with WSAHOST_NOT_FOUND.
hostent* gethostbyname(const char* name);

constexpr USHORT htons(USHORT value) { return static_cast<USHORT>((value >> 8) | (value << 8)); }
constexpr USHORT ntohs(USHORT value) { return htons(value); }
constexpr ULONG htonl(ULONG value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}
constexpr ULONG ntohl(ULONG value) { return htonl(value); }

inline int FdIsSet(SOCKET s, const fd_set* set)
{
    for (UINT i = 0; i < set->fd_count && i < FD_SETSIZE; ++i)
        if (set->fd_array[i] == s)
            return 1;
    return 0;
}
inline void FdSet(SOCKET s, fd_set* set)
{
    if (!FdIsSet(s, set) && set->fd_count < FD_SETSIZE)
        set->fd_array[set->fd_count++] = s;
}
inline void FdClear(SOCKET s, fd_set* set)
{
    for (UINT i = 0; i < set->fd_count; ++i) {
        if (set->fd_array[i] == s) {
            set->fd_array[i] = set->fd_array[--set->fd_count];
            return;
        }
    }
}

// ---- Overlapped sockets and their events ----------------------------------------------------
// Every socket takes overlapped sends and receives; WSA_FLAG_OVERLAPPED is accepted and changes
// nothing. An overlapped WSASend or WSARecv either fails at once (SOCKET_ERROR with the error,
// nothing signalled) or answers SOCKET_ERROR with WSA_IO_PENDING, also when the descriptor was
// ready at once: the operation is done as soon as it can be, on the calling thread or on the
// layer's one I/O thread, which then writes its result into the record (Internal: 0 or the WSA
// error, InternalHigh: the bytes) and signals the record's event. A receive ends with the first
// bytes that arrive (0 at the peer's end), a send when all of it is taken. shutdown and
// closesocket drop the pending operations of the directions they end without signalling them;
// once they return, the dropped records and buffers are not touched again. Completion routines
// are not offered (WSAEOPNOTSUPP).

struct WSABUF {
    ULONG len;
    char* buf;
};
using LPWSABUF = WSABUF*;

struct WSAOVERLAPPED {
    ULONG_PTR Internal; // WSA_IO_PENDING until done, then 0 or the WSA error
    ULONG_PTR InternalHigh; // bytes transferred
    DWORD Offset;
    DWORD OffsetHigh;
    WSAEVENT hEvent;
};
using LPWSAOVERLAPPED = WSAOVERLAPPED*;
using LPWSAOVERLAPPED_COMPLETION_ROUTINE
    = void (*)(DWORD error, DWORD transferred, LPWSAOVERLAPPED overlapped, DWORD flags);
struct WSAPROTOCOL_INFOW; // only null is taken
using GROUP = unsigned int;

SOCKET WSASocket(
    int af, int type, int protocol, WSAPROTOCOL_INFOW* protocolInfo, GROUP group, DWORD flags);
// Manual-reset events, not signalled; kernel events of this process.
WSAEVENT WSACreateEvent();
BOOL WSACloseEvent(WSAEVENT event);
BOOL WSASetEvent(WSAEVENT event);
BOOL WSAResetEvent(WSAEVENT event);
// WSA_WAIT_EVENT_0 + the lowest signalled index, WSA_WAIT_TIMEOUT or WSA_WAIT_FAILED.
DWORD WSAWaitForMultipleEvents(
    DWORD count, const WSAEVENT* events, BOOL waitAll, DWORD timeoutMs, BOOL alertable);
// Without a record, a blocking send or receive of the buffers in turn.
int WSASend(SOCKET s, LPWSABUF buffers, DWORD bufferCount, LPDWORD sent, DWORD flags,
    LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine);
int WSARecv(SOCKET s, LPWSABUF buffers, DWORD bufferCount, LPDWORD received, LPDWORD flags,
    LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine);
// The result written into the record; FALSE with WSA_IO_INCOMPLETE while it is pending and
// `wait` is FALSE (with `wait`, blocks on the record's event). A result already written is read
// even after the socket was closed.
BOOL WSAGetOverlappedResult(
    SOCKET s, LPWSAOVERLAPPED overlapped, LPDWORD transferred, BOOL wait, LPDWORD flags);

// ---- Secure sockets ---------------------------------------------------------------------------
// A stream socket switched into the secure mode before its connect (setsockopt SOL_SOCKET,
// SO_SECURE, SO_SEC_SSL) makes its connect a TCP connect and a TLS handshake, and its send,
// recv and FIONREAD go through TLS; a send and a receive may block on two threads at once. The
// server's certificate goes to the validation hook installed with WSAIoctl: its flags carry
// SSL_CERT_FLAG_ISSUER_UNKNOWN when the chain does not verify against the handset's trust store
// (the device root's "trust", or MIVREL_TRUST_STORE); times and names are the hook's to check.
// A hook that refuses ends the connect with SOCKET_ERROR and the error SSL_HOOK_REFUSE. Every
// TLS version (1.2 and 1.3) is protocol SSL_PROTOCOL_TLS in the connection information.
// Overlapped calls are not offered on them (WSAEOPNOTSUPP).

} // namespace platform::win::winsock

constexpr int SO_SECURE = 0x2001;
constexpr DWORD SO_SEC_SSL = 0x2004;

constexpr DWORD SO_SSL_SET_VALIDATE_CERT_HOOK = 0x90730008u;
constexpr DWORD SO_SSL_SET_PROTOCOLS = 0x90730003u;
constexpr DWORD SO_SSL_GET_CONNECTION_INFO = 0x5073000Eu;

// The hook's answers, and its certificate type.
constexpr int SSL_HOOK_ACCEPT = 0;
constexpr int SSL_HOOK_REFUSE = 2;
constexpr DWORD SSL_CERT_X509 = 1;
constexpr DWORD SSL_CERT_FLAG_ISSUER_UNKNOWN = 0x1;

// Protocols of the list; 3 and 4 both select TLS.
constexpr DWORD SSL_PROTOCOL_TLS_CLIENT = 3;
constexpr DWORD SSL_PROTOCOL_TLS_ANY = 4;
// Protocol of the connection information.
constexpr DWORD SSL_PROTOCOL_TLS = 128;

namespace platform::win::winsock {

struct BLOB {
    ULONG cbSize;
    BYTE* pBlobData;
};

// (type, argument, certificates in the chain, the certificates, flags) -> an SSL_HOOK_* answer.
using SSL_VALIDATE_CERT_FUNC
    = int (*)(DWORD type, LPVOID argument, DWORD chainLength, BLOB* certificates, DWORD flags);

struct SSL_VALIDATE_CERT_HOOK {
    SSL_VALIDATE_CERT_FUNC HookFunc;
    LPVOID pvArg;
};

struct SSL_PROTOCOL_ENTRY {
    DWORD dwProtocol;
    DWORD dwVersion;
    DWORD dwFlags;
};

struct SSL_PROTOCOL_LIST {
    DWORD dwCount;
    SSL_PROTOCOL_ENTRY ProtocolList[1];
};
static_assert(sizeof(SSL_PROTOCOL_LIST) == 16);

struct SSL_CONNECTION_INFO {
    DWORD dwProtocol;
    DWORD aiCipher;
    DWORD dwCipherStrength;
    DWORD aiHash;
    DWORD dwHashStrength;
    DWORD aiExch;
    DWORD dwExchStrength;
};
static_assert(sizeof(SSL_CONNECTION_INFO) == 28);

// The secure-socket codes above; the bytes written to `out` in *returned.
int WSAIoctl(SOCKET s, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength,
    LPDWORD returned, LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine);

// The Linux descriptor behind a socket, -1 for none (tests compare options with the kernel's).
int DescriptorForTests(SOCKET s);

// WSAStartups not yet ended by WSACleanup.
int StartupsForTests();
// Closes every socket and forgets WSAStartup.
void ResetWinsockForTests();

} // namespace platform::win::winsock

#define fd_set ::platform::win::winsock::fd_set
#define FD_ZERO(set) ((set)->fd_count = 0)
#define FD_SET(s, set) ::platform::win::winsock::FdSet((s), (set))
#define FD_CLR(s, set) ::platform::win::winsock::FdClear((s), (set))
#define FD_ISSET(s, set) ::platform::win::winsock::FdIsSet((s), (set))
#define s_addr S_un.S_addr
#define h_addr h_addr_list[0]

using platform::win::winsock::accept;
using platform::win::winsock::bind;
using platform::win::winsock::BLOB;
using platform::win::winsock::closesocket;
using platform::win::winsock::connect;
using platform::win::winsock::gethostbyname;
using platform::win::winsock::gethostname;
using platform::win::winsock::getpeername;
using platform::win::winsock::getsockname;
using platform::win::winsock::getsockopt;
using platform::win::winsock::HOSTENT;
using platform::win::winsock::hostent;
using platform::win::winsock::htonl;
using platform::win::winsock::htons;
using platform::win::winsock::IN_ADDR;
using platform::win::winsock::in_addr;
using platform::win::winsock::inet_addr;
using platform::win::winsock::inet_ntoa;
using platform::win::winsock::ioctlsocket;
using platform::win::winsock::LINGER;
using platform::win::winsock::linger;
using platform::win::winsock::listen;
using platform::win::winsock::LPHOSTENT;
using platform::win::winsock::LPSOCKADDR;
using platform::win::winsock::LPSOCKADDR_IN;
using platform::win::winsock::LPWSABUF;
using platform::win::winsock::LPWSADATA;
using platform::win::winsock::LPWSAOVERLAPPED;
using platform::win::winsock::LPWSAOVERLAPPED_COMPLETION_ROUTINE;
using platform::win::winsock::ntohl;
using platform::win::winsock::ntohs;
using platform::win::winsock::PSOCKADDR;
using platform::win::winsock::PSOCKADDR_IN;
using platform::win::winsock::recv;
using platform::win::winsock::recvfrom;
using platform::win::winsock::select;
using platform::win::winsock::send;
using platform::win::winsock::sendto;
using platform::win::winsock::setsockopt;
using platform::win::winsock::shutdown;
using platform::win::winsock::SOCKADDR;
using platform::win::winsock::sockaddr;
using platform::win::winsock::SOCKADDR_IN;
using platform::win::winsock::sockaddr_in;
using platform::win::winsock::socket;
using platform::win::winsock::SSL_CONNECTION_INFO;
using platform::win::winsock::SSL_PROTOCOL_ENTRY;
using platform::win::winsock::SSL_PROTOCOL_LIST;
using platform::win::winsock::SSL_VALIDATE_CERT_FUNC;
using platform::win::winsock::SSL_VALIDATE_CERT_HOOK;
using platform::win::winsock::TIMEVAL;
using platform::win::winsock::WSABUF;
using platform::win::winsock::WSACleanup;
using platform::win::winsock::WSACloseEvent;
using platform::win::winsock::WSACreateEvent;
using platform::win::winsock::WSADATA;
using platform::win::winsock::WSAGetLastError;
using platform::win::winsock::WSAGetOverlappedResult;
using platform::win::winsock::WSAIoctl;
using platform::win::winsock::WSAOVERLAPPED;
using platform::win::winsock::WSARecv;
using platform::win::winsock::WSAResetEvent;
using platform::win::winsock::WSASend;
using platform::win::winsock::WSASetEvent;
using platform::win::winsock::WSASetLastError;
using platform::win::winsock::WSASocket;
using platform::win::winsock::WSAStartup;
using platform::win::winsock::WSAWaitForMultipleEvents;
