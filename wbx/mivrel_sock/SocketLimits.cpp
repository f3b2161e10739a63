// The port's connection limits, in a unit of their own: tests that record the port's closes or
// its start and stop steps link their own, and keep these.
#include "wbx/mivrel_sock/PortServices.h"

int32_t QmSocketGetMaxCount() { return 32; }
int32_t QmSecureSocketGetMaxCount() { return 6; }
