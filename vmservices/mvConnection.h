// The connection manager of a VM run, as the parts initialiser starts it.
#pragma once

// Reads the connection maxima and makes the open-connection list; a failure is fatal. Once per
// run, at VM start.
void mvConnection_initialize();
