// The natives of com/ostrel/cldc/wireless/messaging/SMSConnectionImpl over the messaging port
// (wbx/src/QMWirelessMessaging.h): open and close, segment counts, send, receive into a
// QmtWmaMessage, the native text copies a send reads after its native has returned, and the
// run's open connections, which the VM's stop closes. VM run thread, inside a native call.
#pragma once

#include "platform/vm/Bindings.h"

#include <span>

std::span<const platform::vm::NativeBinding> WmaNativeBindings();
// The stop slot of the messaging VM-callback record: every connection still open is closed.
void mvWma_onVmStopped();
