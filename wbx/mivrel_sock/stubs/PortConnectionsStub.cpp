// Until the HTTP part is built: none of its
// connections is ever open, so a close has nothing to do.
#include "wbx/mivrel_sock/PortConnections.h"

int32_t QmHttpClose(int32_t) { return 0; }
