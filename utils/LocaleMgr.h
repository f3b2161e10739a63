// Localised strings: at start-up LocaleMgr picks the language module "<program>.XXXX.mui" that
// lies beside the program (the setting "LANGID", else the user's UI language, else US English)
// and answers every string lookup from it, with the program's own strings as the second source.
// LocaleMgr_Init runs once on the main thread; afterwards any thread may read.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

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
// What a printf-style argument is, as a format's conversion reads it.
enum class FormatArgKind : uint8_t { Int, Int64, Double, WideText, NarrowText, Pointer };

template <typename T> constexpr FormatArgKind FormatArgKindOf()
{
    using D = std::decay_t<T>;
    static_assert(std::is_scalar_v<D>, "only scalars travel through a printf-style format");
    if constexpr (std::is_same_v<D, char16_t*> || std::is_same_v<D, const char16_t*>)
        return FormatArgKind::WideText;
    else if constexpr (std::is_same_v<D, char*> || std::is_same_v<D, const char*>)
        return FormatArgKind::NarrowText;
    else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<D>)
        return FormatArgKind::Pointer;
    else if constexpr (std::is_floating_point_v<D>)
        return FormatArgKind::Double;
    else
        return sizeof(D) > 4 ? FormatArgKind::Int64 : FormatArgKind::Int;
}

// printf-style with the string as format; `kinds` are the arguments that follow. A module's
// string is the format only when it has the conversions of the program's own string of that
// id, in order (flags, widths and precisions aside); else the program's string is. A module's
// string that the program lacks is the format when its conversions read exactly the arguments
// given; otherwise it is taken as it stands.
const char16_t* LocaleMgr_FormatStrOf(
    std::u16string& out, uint32_t stringId, const FormatArgKind* kinds, size_t count, ...);

template <typename... Args>
const char16_t* LocaleMgr_FormatStr(std::u16string& out, uint32_t stringId, Args... args)
{
    static constexpr FormatArgKind kinds[sizeof...(Args) + 1]
        = { FormatArgKindOf<Args>()..., FormatArgKind::Int };
    return LocaleMgr_FormatStrOf(out, stringId, kinds, sizeof...(Args), args...);
}

// The file name of the language module for `langId` beside `programPath`.
std::u16string LocaleMgr_ModuleFileName(const std::u16string& programPath, LANGID langId);
// Tests: unload and forget.
void LocaleMgr_ResetForTests();
