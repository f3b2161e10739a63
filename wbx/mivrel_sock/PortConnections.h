// What the services layer's connection manager uses of the network and serial-port layer: the
// close of each kind of connection by the port's handle. Each close is finished on the port's
// worker threads, which report it back as a connection event.
#pragma once

#include <cstdint>

int32_t QmHttpClose(int32_t handle);
int32_t QmSocketClose(int32_t socket);
int32_t QmSecureSocketClose(int32_t socket);
int32_t QmUdpClose(int32_t handle);
int32_t QmCommClose(int32_t handle);
