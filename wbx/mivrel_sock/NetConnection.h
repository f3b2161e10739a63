// The data connection and Winsock that every network connection of the host needs, shared by
// reference counts: the socket, secure-socket and datagram opens and the HTTP layer acquire
// them and release them when their connection ends. The first acquire brings the data
// connection up for the running suite's destination network (the one its descriptor names,
// else the preinstalled suites' own, else the default); the last release takes it down.
//
// An acquire that finds the connection down (the last attempt failed) tries again before it
// counts, and an open that fails releases what it acquired, so one refused bring-up costs
// nothing later. The counts carry no lock: every acquire and release runs on the VM's run
// thread (the opens and closes of the porting functions), which an assertion keeps true.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>

// 1 connected, 0 not (also when the bring-up failed).
int32_t NetConnectionAcquire();
// Drops one count; the last one, or `force`, releases the data connection.
void NetConnectionRelease(int32_t force);
// A new attempt for a held connection that dropped: the connected flag after it (0 when none
// is held).
int32_t NetConnectionEnsureUp();
// The connection manager's status of the held connection (32 = disconnected); 0 when none.
DWORD NetConnectionStatus();

// The slot of the held connection (the connection manager's proxy query), null when none.
HANDLE* NetConnectionSlot();

// 1 when Winsock started, 0 when WSAStartup failed.
int32_t WinsockAcquire();
// Drops one count; the last one, or `force`, ends Winsock (WSACleanup when it had started).
void WinsockRelease(int32_t force);

// The counts held now (tests check that nothing leaks); 0 while there is no shared object.
int32_t NetConnectionCountForTests();
int32_t WinsockCountForTests();
