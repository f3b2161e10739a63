// The handset's shell in one include: menu bars and soft keys, full screen, the input panel,
// opening documents, and the running shell with its strips.
#pragma once

#include "platform/shell/AygShell.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/ShellService.h"
#include "platform/shell/ShellState.h"
#include "platform/shell/Sip.h"
