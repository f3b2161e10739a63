// The messaging events the port posted: the services layer's queue exists only inside a VM run,
// so the messaging tests hand the port a poster that records "AMWmaEventPost kind handle value".
#pragma once

#include "platform/testsupport/CallRecorder.h"

platform::testsupport::CallRecorder& WmaEvents();
// Makes the port post into WmaEvents() until the test's device root ends.
void RecordWmaEvents();
