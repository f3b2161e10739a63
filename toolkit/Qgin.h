// The toolkit's start and stop: the port table it works through, and the 32-row module table
// whose rows start in order and stop in reverse. Started once per VM run by the Java side's
// first toolkit class; its per-run state is reset with the VM sections. VM run thread only.
#pragma once

#include "graphics/GUIToolKitPortTable.h"

#include <cstdint>

// Bit of mask A that says the toolkit has started.
constexpr uint32_t kQginStartedBit = 0x10000000;

// Stores the port table, starts rows 0..31 and then the port's set-up (QgurInitialize): 0, or
// the negative code of the first part that failed, after undoing what had started. Error 5
// when anything is started already.
int32_t QginInitialize(
    int32_t styleCount, const char* const* styles, const GUIToolKitPortTable* port);
// Stops the started rows from 31 down to 0: the last finaliser's result (0 when none ran); a
// negative one stops the walk. Harmless when nothing is started.
int32_t QginFinalize();

void QginSetPortTable(const GUIToolKitPortTable* port);
const GUIToolKitPortTable* QginGetPortTable();

// The started-module masks.
uint32_t QginGetModuleMaskA();
uint32_t QginGetModuleMaskB();
// 1 when the start's style strings chose the "style_doja" look.
int32_t QginIsStyleDoja();
