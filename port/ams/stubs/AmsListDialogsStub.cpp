// Without these dialogs their commands open nothing.
#include "port/ams/AmsListDialogs.h"

void AmsList_RunPermissionDialog(HWND, const SuiteRecord&) { }
int AmsList_RunRenameDialog(HWND, const SuiteRecord&) { return 0; }
void AmsList_RunJavaSettingsDialog(HWND) { }
void AmsList_RunNetworkSettingsDialog(HWND, const SuiteRecord&) { }
void AmsList_RunLocalBrowseDialog(HWND) { }
