// The suite list's dialogs that open other screens of the manager: permissions, rename, the
// runtime and per-suite network settings, and the local install search. Each runs modally with
// the main window as owner. Window thread only.
#pragma once

#include "platform/user/UserTypes.h"
#include "qzc/src/SuiteRecord.h"

void AmsList_RunPermissionDialog(HWND parent, const SuiteRecord& suite);
// 1 when the suite's alias was changed.
int AmsList_RunRenameDialog(HWND owner, const SuiteRecord& suite);
void AmsList_RunJavaSettingsDialog(HWND owner);
void AmsList_RunNetworkSettingsDialog(HWND owner, const SuiteRecord& suite);
void AmsList_RunLocalBrowseDialog(HWND owner);
