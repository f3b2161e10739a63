// Until the connection manager is built: there is nothing to start.
#include "vmservices/mvConnection.h"

void mvConnection_initialize() { }
