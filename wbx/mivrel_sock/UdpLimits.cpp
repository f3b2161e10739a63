// The datagram limits, in a unit of their own: tests that record the port's closes or its start
// and stop steps link their own QmUdpGetMaxCount.
#include "wbx/mivrel_sock/QmUdp.h"

int32_t QmUdpGetMaxCount() { return 3; }
int32_t QmUdpGetNominalLength() { return 500; }
int32_t QmUdpGetMaximumLength() { return 1000; }
