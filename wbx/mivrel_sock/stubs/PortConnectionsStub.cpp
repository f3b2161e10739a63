// Until the secure-socket, datagram and serial-port parts are built: none of their
// connections is ever open, so a close has nothing to do.
#include "wbx/mivrel_sock/PortConnections.h"

int32_t QmSecureSocketClose(int32_t) { return 0; }
int32_t QmUdpClose(int32_t) { return 0; }
int32_t QmCommClose(int32_t) { return 0; }
