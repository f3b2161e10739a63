// The natives of com/ostrel/cldc/io/j2me/http/HttpNativeConnection over the HTTP port
// (wbx/mivrel_sock/QmHttp.h): each starts one step of a request and returns the port's
// immediate answer; the step's end comes as an HTTP connection event {6, connectionId, event,
// value}. Buffers and header lists the port's workers use after the native has returned stay
// pinned until the Java side releases them. VM run thread, inside a native call.
#pragma once

#include "platform/vm/Bindings.h"

#include <span>

std::span<const platform::vm::NativeBinding> HttpNativeBindings();

// boolean (): the running suite is trusted. Also bound by the security classes.
void mvHttp_isTrustedSuite();
