// Mivrel_AMS: the handset's start of the program hands its instance and command line to the
// manager's entry.
#include "platform/win/Windows.h"
#include "port/ams/AmsEntry.h"

int main() { return AMS_WinMain(platform::win::ProgramModule(), nullptr, GetCommandLineW(), 1); }
