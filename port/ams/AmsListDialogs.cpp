// The suite list's commands open the manager's dialogs.
#include "port/ams/AmsListDialogs.h"

#include "platform/ui/Dialogs.h"
#include "port/ams/AmsLocalInstall.h"
#include "port/ams/AmsNetworkDialogs.h"
#include "port/ams/AmsPermissionDialog.h"
#include "port/ams/AmsRenameDialog.h"

// Forwards each suite list command to the function that opens its dialog, passing the owner window
// and, where one is needed, the suite unchanged; no state is kept here.
void AmsList_RunPermissionDialog(HWND parent, const SuiteRecord& suite)
{
    AmsOpenPermissionDialog(parent, suite);
}

int AmsList_RunRenameDialog(HWND owner, const SuiteRecord& suite)
{
    // Leaving the dialog with any result but IDOK counts as no change.
    return AmsOpenRenameDialog(owner, suite) == IDOK ? 1 : 0;
}

void AmsList_RunJavaSettingsDialog(HWND owner) { AmsOpenJavaSettingsDialog(owner); }

void AmsList_RunNetworkSettingsDialog(HWND owner, const SuiteRecord& suite)
{
    AmsOpenNetworkSettingsDialog(owner, suite);
}

void AmsList_RunLocalBrowseDialog(HWND owner) { AmsOpenLocalInstallDialog(owner); }
