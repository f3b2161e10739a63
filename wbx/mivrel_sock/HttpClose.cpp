// QmHttpClose, in a unit of its own; see HttpResourceManager.h.
#include "wbx/mivrel_sock/HttpResourceManager.h"
#include "wbx/mivrel_sock/PortConnections.h"

int32_t QmHttpClose(int32_t handle) { return HttpCloseConnection(handle); }
