// The datagram connections of MIDP's datagram:// and the host-name lookup, as the datagram
// natives reach them. Every function runs on the VM's run thread and returns at once; binding,
// receiving and closing finish on the connection's worker thread, a send on the caller's thread,
// a lookup on a thread of its own. Events (UdpCommLink), with the connection's handle:
//   AmNotifyUdpEvent (h, 0, v)   bound      0, -1 bind failed, -30000 no worker
//   AmNotifyUdpEvent (h, 1, v)   sent       0, -30000 failed
//   AmNotifyUdpEvent (h, 2, v)   closed     0, or the Winsock error of closesocket
//   AmNotifyUdpReceiveEvent (h, length, address length, port)
//        length of the datagram, -30000 for an error, an empty datagram or one longer than the
//        buffer (which is taken off the queue all the same); the dotted source address is in the
//        caller's address buffer (at most its length, no terminator), the port in host order
//   AmNotifyHostNameEvent (result)   1 resolved, 0 not
// A receive pending at close ends with -30000 before the closed event.
#pragma once

#include "wbx/mivrel_sock/PortConnections.h" // QmUdpClose
#include "wbx/mivrel_sock/PortServices.h" // QmUdpGetMaxCount

#include <cstdint>

int32_t QmUdpGetNominalLength(); // 500
int32_t QmUdpGetMaximumLength(); // 1000: neither cuts a datagram

// A handle, or -1 (no data connection, Winsock not started, no socket, a fourth connection).
// `localPort` -1 binds any port. The address buffer is the default for receives.
int32_t QmUdpOpen(char* addressBuffer, int32_t addressLength, int32_t localPort);
// Starts the worker, which binds: 0, or -30000.
int32_t QmUdpStart(int32_t handle);
// 0; the result comes as the sent event.
int32_t QmUdpSend(int32_t handle, const void* data, int32_t length, const char* host,
    int32_t hostLength, int32_t port);
// 0, -1 while a receive is pending, -30000 when the worker cannot take it.
int32_t QmUdpReceive(
    int32_t handle, void* buffer, int32_t length, char* addressBuffer, int32_t addressLength);
// The device's own address in dotted form, without terminator (the buffer holds 15): its
// length, or -30000.
int32_t QmUdpGetLocalAddress(int32_t handle, char* buffer);
int32_t QmUdpGetLocalPort(int32_t handle);
// 0; the lookup's result comes through AmNotifyHostNameEvent.
int32_t QmUdpQueryHostname(const char* host, int32_t length);
