// The host's own command line on its way to the VM window. It travels in VM_COMMAND_LINE's
// wParam as a handle of this table, never as a pointer: any process can post 1200, and a word
// that is not a live handle of ours is read as 0 (the line then comes from the registry).
#pragma once

#include "platform/user/UserTypes.h"

#include <optional>
#include <string>

// The handle that stands for a copy of the line; 0 when the table is full.
WPARAM KeepOwnCommandLine(const std::u16string& line);
// The line behind the handle, taken out of the table; nothing for 0 or any other word.
std::optional<std::u16string> TakeOwnCommandLine(WPARAM word);
