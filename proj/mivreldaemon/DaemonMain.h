// The daemon's entry: one daemon per handset (a second start finds the hidden window of class
// "MivrelDaemon" and ends at once), then the trace file, Winsock, the server thread and the
// message loop, which ends when the server thread does.
#pragma once

#include "platform/user/UserTypes.h"

int MivrelDaemon_WinMain(HINSTANCE instance);
