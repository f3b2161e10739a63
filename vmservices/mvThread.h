// The Java side's thread-scheduling switch, which the core reads through its priority-scheduling
// hook. Per run (VM sections).
#pragma once

#include <cstdint>

// Keeps the low byte.
void mvThread_setPriorityScheduling(int32_t value);
int32_t mvThread_getPriorityScheduling();
