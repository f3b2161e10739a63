// What the host uses of the language resources: localised strings by id.
#pragma once

#include <cstdint>

// The localised string; the text stays valid until the next call.
const char16_t* LocaleMgr_LoadStr(uint32_t stringId);
