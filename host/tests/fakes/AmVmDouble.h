// A stand-in for the services layer's start and control calls: AmVmStartMIDP emits the VM
// life-cycle events to the host's handler in the order a real run does, and the control calls
// (made on the command thread) steer it.
#pragma once

#include "platform/testsupport/CallRecorder.h"

namespace amvm_double {

struct Script {
    int pausesAnswered = 1000; // pauses after these are never answered (the MIDlet hangs)
};

void Reset(const Script& script = {});
// "Start", "Pause", "Resume", "Destroy", "Kill", "Parked", "Released", "Ended -11", in order.
platform::testsupport::CallRecorder& Recorder();

} // namespace amvm_double
