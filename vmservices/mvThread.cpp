/*
 * Holds one scheduling switch for the run, kept as 0 to 255: 0x100 reads back as 0.
 */
#include "vmservices/mvThread.h"

#include "platform/vm/VmSections.h"

namespace {

MIVREL_VM_BSS int32_t g_priorityScheduling;

} // namespace

void mvThread_setPriorityScheduling(int32_t value) { g_priorityScheduling = value & 0xFF; }

int32_t mvThread_getPriorityScheduling() { return g_priorityScheduling; }
