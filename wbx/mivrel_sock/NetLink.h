// What the network port reaches of the layers above it: the socket events into the VM's event
// queues (the services layer), the connection manager over the port's own handle slot (the
// host's porting functions, OtaConnMgr) and the running suite with the suspend switch (the VM
// host). The host registers it once at start (SetNetLink); until then each call answers as a
// handset without them: no event is taken, no data connection comes up, no suite runs, and
// suspension is not held off. Any thread.
#pragma once

#include "platform/device/Guid.h"
#include "platform/win/Types.h"
#include "qzc/src/SuiteRecord.h"

#include <cstdint>

struct NetLink {
    int32_t (*notifySocketEvent)(int32_t socket, int32_t event, int32_t value);
    // OtaConnMgr's calls: 1 connected, 0 not; the slot holds the connection.
    int (*init)(HANDLE* slot);
    int (*initPreinstalled)(HANDLE* slot);
    int (*initNetwork)(HANDLE* slot, const GUID& network);
    int (*open)(HANDLE* slot);
    int (*openPreinstalled)(HANDLE* slot);
    int (*openNetwork)(HANDLE* slot, const GUID& network);
    int (*release)(HANDLE* slot);
    DWORD (*getStatus)(HANDLE* slot);
    const SuiteRecord* (*getRunningSuiteRecord)();
    // The previous value; 0 keeps the running MIDlet from being suspended.
    int32_t (*setSuspendAllowed)(int32_t allowed);
    // AmNotifySecureSocketEvent: (handle, kind, value) of the secure sockets.
    int32_t (*notifySecureSocketEvent)(int32_t socket, int32_t event, int32_t value);
};

void SetNetLink(const NetLink& link);
// What is registered; every entry null before SetNetLink.
NetLink CurrentNetLink();

// 1 when the event was taken, 0 when not (or no link).
int32_t NetNotifySocketEvent(int32_t socket, int32_t event, int32_t value);
int32_t NetNotifySecureSocketEvent(int32_t socket, int32_t event, int32_t value);
