// Mivrel_AMS: the handset's start of the program hands its instance and command line to the
// manager's entry, once the installer's parts are joined to the manager's screens.
#include "platform/win/Windows.h"
#include "port/ams/AmsEntry.h"
#include "port/ams/AmsInstaller.h"
#include "port/ota/InstallStatus.h"
#include "port/ota/OtaInstThread.h"

int main()
{
    Ota_RegisterManagerLinks();
    Ams_SetInstallerFactory(Ota_MakeInstaller);
    return AMS_WinMain(platform::win::ProgramModule(), nullptr, GetCommandLineW(), 1);
}
