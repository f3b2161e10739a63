// Localised strings: at start-up LocaleMgr picks the language module "<program>.XXXX.mui" that
// lies beside the program (the setting "LANGID", else the user's UI language, else US English)
// and answers every string lookup from it, with the program's own strings as the second source.
// LocaleMgr_Init runs once on the main thread; afterwards any thread may read.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <string>

constexpr LANGID kLangEnglishUs = 1033;

// 1 when a language module was loaded, 0 when none could be.
int LocaleMgr_Init(HINSTANCE programInstance);
int LocaleMgr_Uninit();
// The language module when one is loaded, else the program.
HINSTANCE LocaleMgr_GetResourceInstance();
// Never null: the module's string, else the program's, else "(No such StrID)". The text stays
// valid while the module is loaded.
const char16_t* LocaleMgr_LoadStr(uint32_t stringId);
// Whether the resource instance alone has the string.
int LocaleMgr_HasStr(uint32_t stringId);
LANGID LocaleMgr_GetLangId();
// printf-style with the string as format. A module's string is the format only when it has the
// conversions of the program's own string of that id, in order (flags, widths and precisions
// aside); else the program's string is. A module's string that the program lacks is taken as it
// stands when it has any conversion: nothing tells which arguments it may read.
const char16_t* LocaleMgr_FormatStr(std::u16string& out, uint32_t stringId, ...);

// The file name of the language module for `langId` beside `programPath`.
std::u16string LocaleMgr_ModuleFileName(const std::u16string& programPath, LANGID langId);
// Tests: unload and forget.
void LocaleMgr_ResetForTests();
