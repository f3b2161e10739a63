// Mivrel_VM: the handset's start of the program hands its instance and command line to the
// host's entry.
#include "host/HostLinks.h"
#include "host/HostMain.h"
#include "platform/win/Windows.h"

int main()
{
    RegisterNetLinks();
    return MivrelVM_WinMain(platform::win::ProgramModule(), nullptr, GetCommandLineW(), 1);
}
