// The connection events and open connections of a VM run: the port's worker threads post their
// completions into five queues that ConnectionEventThread serves as one group, and host-name
// results into the UDP query queue; the connection manager keeps the connections the natives
// have open in the port and closes them when the VM is suspended or released; the record-store
// files the natives have open are closed when the VM stops. Posters: any thread, 1 posted, 0
// refused. Everything else: VM run thread. All of it lives in the VM sections and pointer memory.
#pragma once

#include <cstdint>

// Connection event types, the first word of every connection event.
enum : int32_t {
    kMvConnectionEventSocket = 1,
    kMvConnectionEventSecureSocket = 3,
    kMvConnectionEventDatagram = 4,
    kMvConnectionEventSerial = 5,
    kMvConnectionEventHttp = 6,
};
// {type, handle, code, value}; a datagram receive is {4, handle, 2, result, second, third}.
constexpr int32_t kMvConnectionEventWords = 4;
constexpr int32_t kMvConnectionMaxEventWords = 6;

// ---- Queues (the natives of ConnectionEventThread and of the UDP query thread) ----------------

// Makes the five queues, their group and its thread: the thread's id.
int32_t mvConnectionEvent_initQueues();
int32_t mvConnectionEvent_getMaxEventWords();
int32_t mvUdpQueryEvent_initQueue(int32_t count, int32_t maxEventWords);

// ---- Posters (the port's worker threads) ------------------------------------------------------

int32_t mvConnectionEventType(int32_t type, int32_t handle, const int32_t* words, int32_t count);
// Port events 1..5 become codes 0..4; others are ignored (0).
int32_t AmNotifySocketEvent(int32_t socket, int32_t portEvent, int32_t value);
int32_t AmNotifySecureSocketEvent(int32_t socket, int32_t event, int32_t value);
// Kinds 0, 1, 2 become codes 0, 1, 3.
int32_t AmNotifyUdpEvent(int32_t connection, int32_t kind, int32_t value);
int32_t AmNotifyUdpReceiveEvent(int32_t connection, int32_t result, int32_t second, int32_t third);
int32_t AmCommNotifyEvent(int32_t port, int32_t event, int32_t value);
// A connection of 0 is the test-harness agent's own request: 1, nothing posted.
int32_t AmNotifyHttpEvent(int32_t connection, int32_t event, int32_t value);
int32_t AmNotifyHostNameEvent(int32_t result);
// The test-harness agent's HTTP wait; this system's agent has none, so the event is dropped.
void mvTck_onHttpEvent(int32_t event, int32_t value);

// ---- Open connections --------------------------------------------------------------------------

// Record types (not the event types): 0 HTTP, 1 TCP socket, 3 secure socket, 4 datagram, 5 serial.
enum : int32_t {
    kMvConnectionHttp = 0,
    kMvConnectionSocket = 1,
    kMvConnectionSecureSocket = 3,
    kMvConnectionDatagram = 4,
    kMvConnectionSerial = 5,
};
// States of a record.
enum : int32_t { kMvConnectionNew = 0, kMvConnectionOpen = 1, kMvConnectionClosed = 2 };

// Owned by the native's connection object; the manager only lists it.
struct MvConnectionRecord {
    int32_t state;
    int32_t type;
    int32_t nativeHandle; // -1 until the port has opened it
};

// Reads the connection maxima and makes the open-connection list; a failure is fatal. Once per
// run, at VM start.
void mvConnection_initialize();
int32_t mvConnection_getMaxSockets();
int32_t mvConnection_getMaxDatagrams();
int32_t mvConnection_getMaxSecureSockets();
int32_t mvConnection_getSerialPortCount();
// A record {0, type, -1} in pointer memory, or null.
MvConnectionRecord* mvConnection_newRecord(int32_t type);
// 0, or -1 when no memory.
int32_t mvConnection_register(MvConnectionRecord* record);
// The record, or null when it is not listed.
MvConnectionRecord* mvConnection_unregister(MvConnectionRecord* record);
// Empties the list, asking the port to close every open connection.
void mvConnection_closeAll();
void mvConnection_onSuspend();
void mvConnection_onResume();
void mvConnection_onRelease();

// ---- Open record-store files -------------------------------------------------------------------

// The handles of QmFileOpen the record-store natives hold (0 is kept as -1). 0, or -1 when no
// memory.
int32_t mvRms_registerOpenFile(int32_t file);
// The file, or 0 when it is not listed.
int32_t mvRms_unregisterOpenFile(int32_t file);
// Closes every file still listed, the last first, and frees the list. When the VM stops.
void mvRms_closeAllOpenFiles();
