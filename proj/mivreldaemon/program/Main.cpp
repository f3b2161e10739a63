// MivrelDaemon: the handset's start of the program hands its instance to the daemon's entry.
#include "platform/win/Windows.h"
#include "proj/mivreldaemon/DaemonMain.h"

int main() { return MivrelDaemon_WinMain(platform::win::ProgramModule()); }
