// The extra input checks of the text components: native functions registered under small ids,
// which a TextComponent names in its int field extraChkFunc. An id travels in the Java field, never
// a function's address. VM run thread.
#pragma once

#include <cstdint>

// Whether the text passes, for the component's constraints.
using mvTextCheckFunction = bool (*)(int32_t constraints, const char16_t* chars, int32_t length);

constexpr int32_t kMvTextCheckSlots = 8;

// The id (1..8) of the check, -1 when every slot is taken. The table is emptied at each VM
// start, so the checks are registered for each run.
int32_t mvTextCheck_register(mvTextCheckFunction check);
// The check of an id, null for 0 or an id that names none.
mvTextCheckFunction mvTextCheck_find(int32_t id);
