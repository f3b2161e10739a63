// The port's connection closes for the connection manager's tests: each close is recorded
// ("QmSocketClose 5"), and a socket's close is reported back from a worker thread as the port
// reports it (socket event 5), before the close returns.
#pragma once

#include "platform/testsupport/CallRecorder.h"

namespace port_connections_fake {

platform::testsupport::CallRecorder& Recorder();

} // namespace port_connections_fake
