// The natives of com/ostrel/cldc/io/j2me/socket/SocketConnectionImpl over the TCP port
// (wbx/mivrel_sock/QmSocket.h), with the bodies the datagram, serial-port and media classes
// share with it (the record's port handle, a buffer's pin and its release). Connect, send,
// receive, shutdown and close start the operation and return; its end comes as a TCP event
// {1, port socket handle, code, value}. VM run thread, inside a native call.
#pragma once

#include "platform/vm/Bindings.h"

#include <cstdint>
#include <span>

std::span<const platform::vm::NativeBinding> SocketNativeBindings();

// Shared bodies (Java signatures): int (int h) the port handle of a live record of any type,
// -1 for none; void (byte[]) one more pin; void (byte[]) one pin fewer.
void mvSocket_getHandle();
void mvSocket_lockBuffer();
void mvSocket_unlockBuffer();

// The port's option number of a SocketConnection option (others unchanged).
std::int32_t mvSocket_portOption(std::int32_t option);
