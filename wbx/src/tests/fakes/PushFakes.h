// The push natives' callbacks and the daemon link as the push tests watch them.
#pragma once

#include "platform/testsupport/CallRecorder.h"

#include <cstdint>
#include <map>
#include <set>

struct PushFakes {
    platform::testsupport::CallRecorder calls;
    int32_t callbackAnswer = 1;
    std::map<int32_t, int32_t> waitingMessage; // port -> index; others answer -1
    std::set<int32_t> failingPorts; // the daemon link throws for these
};

PushFakes& Fakes();
