// The TCP client sockets of MIDP's socket:// connections, as the socket natives reach them.
// Every function runs on the VM's run thread and returns at once; what it starts finishes on
// the socket's worker thread, which reports it through AmNotifySocketEvent (the link's
// notifySocketEvent) with the socket's handle:
//   event 1 connect   0, -20000 timed out, -30000 any other error
//         2 send      bytes sent, -30000 when failed, shut down or closed
//         3 receive   bytes received (0 at the peer's end), -30000 as for send
//         4 shutdown  0, -20000, -30000
//         5 close     0
// Each operation started gets exactly one event; a start that fails returns -30000 and gets none.
// Results: 0 success, -1 refused (bad handle, wrong state, no free socket, failed open),
// -20000 time-out, -30000 platform error.
#pragma once

#include "wbx/mivrel_sock/PortConnections.h" // QmSocketClose
#include "wbx/mivrel_sock/PortServices.h" // QmSocketGetMaxCount

#include <cstdint>

// Socket options of QmSocketSetOption and QmSocketGetOption; the secure sockets use the same.
enum : int32_t {
    kQmSocketOptionDelay = 1, // 0 turns TCP_NODELAY on
    kQmSocketOptionKeepAlive = 2,
    kQmSocketOptionLinger = 3, // seconds 1..65535, 0 off
    kQmSocketOptionReceiveBuffer = 4,
    kQmSocketOptionSendBuffer = 5,
};

// A handle, or -1; the host is resolved here (dotted addresses, the device's hosts table).
int32_t QmSocketOpen(const char* host, int32_t length, int32_t port);
int32_t QmSocketConnect(int32_t socket);
// At most one send, one receive and one shutdown pending at a time (-1 for a second).
int32_t QmSocketSend(int32_t socket, const void* data, int32_t length);
int32_t QmSocketReceive(int32_t socket, void* buffer, int32_t length);
int32_t QmSocketAvailable(int32_t socket);
// 1 receive, 2 send, anything else both.
int32_t QmSocketShutdown(int32_t socket, int32_t direction);
// The host text as given to the open (no terminator): its length, or -30000.
int32_t QmSocketGetAddress(int32_t socket, char* buffer, int32_t length);
int32_t QmSocketGetPort(int32_t socket);
// The device's own address as the resolver gives it for its name, in dotted decimal without
// terminator: the length, -1 when it does not fit, -30000 when the name does not resolve.
int32_t QmSocketGetLocalAddress(int32_t socket, char* buffer, int32_t length);
int32_t QmSocketGetLocalPort(int32_t socket);
int32_t QmSocketSetOption(int32_t socket, int32_t option, int32_t value);
int32_t QmSocketGetOption(int32_t socket, int32_t option);

// Writes an IPv4 address (network byte order) as QmSocketGetLocalAddress does; the secure
// sockets share it.
int32_t QmSocketWriteDottedAddress(uint32_t address, char* buffer, int32_t length);

// The Winsock socket behind a handle (tests compare its options with the platform's).
uintptr_t QmSocketPlatformSocketForTests(int32_t socket);
