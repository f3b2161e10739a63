// The natives of com/ostrel/cldc/io/j2me/udp (UDPConnectionImpl, DatagramImpl and
// QueryEventListenerThread) over the port's datagram sockets (wbx/mivrel_sock/QmUdp.h). A
// connection is a record of type 4 whose address the Java side holds; the port's completions
// come as datagram events, its host-name results in the UDP query queue. VM run thread, inside
// a native call.
#pragma once

#include "platform/vm/Bindings.h"

#include <span>

std::span<const platform::vm::NativeBinding> DatagramNativeBindings();
