// The natives of com/ostrel/cldc/io/j2me/comm (CommConnectionImpl, CommInputStream and
// CommOutputStream) over the port's serial ports (wbx/mivrel_sock/QmComm.h). A connection is a
// record of type 5 whose address the Java side holds; failures are logged ("[CommConnection]
// ...") and thrown as IOException without a message; reads, writes and the disconnect finish
// with serial-port events. VM run thread, inside a native call.
#pragma once

#include "platform/vm/Bindings.h"

#include <span>

std::span<const platform::vm::NativeBinding> CommNativeBindings();
