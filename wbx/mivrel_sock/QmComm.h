// The serial ports of MIDP's comm: connections, as the comm-port natives reach them. Every
// function runs on the VM's run thread and returns at once; reads, writes and disconnects run
// on the port's worker thread (cJCommThread), which reports each through AmCommNotifyEvent
// (UdpCommLink) with the port's handle: kind 1 connected 0, 2 read (bytes or -1), 3 written
// (bytes or -1), 4 disconnected (0 or -1). Parameters are read and written on the caller's
// thread. Results: 0 or a handle, -1 refused or failed.
#pragma once

#include "wbx/mivrel_sock/PortConnections.h" // QmCommClose

#include <cstdint>

// Port parameters of QmCommSetParam and QmCommGetParam.
enum : int32_t {
    kQmCommBlocking = 0, // set 1: both total time-out constants 0xFFFFFFFF, 0: both 0
    kQmCommBaudRate = 1,
    kQmCommBitsPerChar = 2,
    kQmCommStopBits = 3,
    kQmCommParity = 4, // 0 none, 1 odd, 2 even
    kQmCommAutoCts = 6,
    kQmCommAutoRts = 7,
    kQmCommReadTimeout = 102, // ms
    kQmCommWriteTimeout = 103,
};

// "COMn" with n of 1..kQmCommMaxPorts: a handle, or -1 (bad name, in use, no device).
constexpr int32_t kQmCommMaxPorts = 32;
int32_t QmCommOpen(const char* name);
int32_t QmCommConnect(int32_t handle);
int32_t QmCommSetParam(int32_t handle, int32_t id, int32_t value);
int32_t QmCommGetParam(int32_t handle, int32_t id, int32_t* value);
int32_t QmCommRead(int32_t handle, void* buffer, int32_t length);
int32_t QmCommWrite(int32_t handle, const void* data, int32_t length);
int32_t QmCommAvailable(int32_t handle);
int32_t QmCommDisconnect(int32_t handle);

// The device behind a handle (tests read its state with the platform's calls), null for none.
void* QmCommDeviceForTests(int32_t handle);
