// Names of window messages for the host's trace lines: the standard messages the VM window sees
// and every private message of the host's and the manager's blocks. Used by the VM window
// procedure and the message-box hook, on the window thread.
#pragma once

#include "platform/win/Types.h"

#include <map>

// The name; an unknown number as "0x%04X" of its low 16 bits, in one shared buffer that the
// next unknown number overwrites.
const char16_t* WindowMessageName(UINT message);

// The name table, filled on first use.
const std::map<UINT, const char16_t*>& WindowMessageTable();
