// The push natives' callbacks as the push tests watch them.
#pragma once

#include "platform/testsupport/CallRecorder.h"

#include <cstdint>

struct PushFakes {
    platform::testsupport::CallRecorder calls;
    int32_t callbackAnswer = 1;
};

PushFakes& Fakes();
