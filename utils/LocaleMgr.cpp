// Localised strings from the language module and the program's own string table.
#include "utils/LocaleMgr.h"

#include "platform/ui/Resources.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Windows.h"
#include "utils/SoftwareReg.h"
#include "utils/TextFormat.h"
#include "utils/TraceLog.h"

#include <cstdarg>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Serves strings from a language resource module, falling back to the program's own string table,
// and uses them as printf-style formats. LocaleMgr_Init chooses the language, loads the module and
// fills the shared LocaleState; the lookups read that state without a lock, so Init has to finish
// before them. Lookups return pointers into the loaded resources, which LocaleMgr_Uninit makes
// invalid. Before formatting, the conversions of the module's string are compared with the
// program's string, or with the kinds of the caller's arguments, because a variadic call cannot
// detect a mismatch itself.
constexpr const char16_t* kNoSuchString = u"(No such StrID)";

// module is owned and released by LocaleMgr_Uninit; program is only borrowed. A null module sends
// lookups to program.
struct LocaleState {
    HINSTANCE program = nullptr;
    HMODULE module = nullptr;
    LANGID langId = 0;
};

LocaleState& State() { return platform::win::Module<LocaleState>(); }

// With a buffer size of 0, LoadStringW stores a pointer to the resource text itself instead of
// copying it, hence the cast of &text. An empty string gives length 0 and so counts as missing.
const char16_t* StringOf(HINSTANCE instance, uint32_t stringId)
{
    const char16_t* text = nullptr;
    int length = LoadStringW(instance, stringId, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? text : nullptr;
}

// The program's full path, which may pass MAX_PATH: the buffer grows until the name fits.
std::u16string ProgramPath()
{
    std::u16string path(MAX_PATH, u'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A truncated name returns the full buffer size, so only a smaller length proves that the
        // name fitted. A failed call returns 0 and gives an empty path.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The setting is read as hexadecimal digits without a prefix: "0409" gives 0x0409, which is 1033.
// One character that is not a hex digit discards the whole value, and the result is then US
// English, not the user's UI language.
LANGID WantedLanguage()
{
    std::u16string text = SoftwareReg::GetString(u"LANGID");
    unsigned long value = 0;
    if (text.empty()) {
        value = GetUserDefaultUILanguage();
    } else {
        for (char16_t c : text) {
            int digit = c >= u'0' && c <= u'9' ? c - u'0'
                : c >= u'a' && c <= u'f'       ? c - u'a' + 10
                : c >= u'A' && c <= u'F'       ? c - u'A' + 10
                                               : -1;
            if (digit < 0) {
                value = 0;
                break;
            }
            value = ((value << 4) | static_cast<unsigned>(digit)) & 0xFFFFFFFFul;
        }
    }
    // Only the low 16 bits count: "10409" also gives 0x0409, and "10000" gives 0, hence US
    // English.
    LANGID langId = static_cast<LANGID>(value & 0xFFFF);
    return langId == 0 ? kLangEnglishUs : langId;
}

// The size prefixes that the handset formatter reads before a conversion letter.
const char16_t* SkipSizePrefixes(const char16_t* p)
{
    for (;;) {
        std::u16string_view rest(p);
        // The three-character prefixes are tried first. Otherwise the single 'I' would match in
        // "I64d" and the '6' would be taken for the conversion letter.
        if (rest.starts_with(u"I64") || rest.starts_with(u"I32"))
            p += 3;
        else if (*p && std::u16string_view(u"IztjhlwLFN").find(*p) != std::u16string_view::npos)
            ++p;
        else
            return p;
    }
}

// The conversions of a wide format in order, each as its '*'s, size prefixes and letter: "%-5s
// %.*I64d %%" gives {"s", "*I64d"}. Two formats with the same list read the same arguments; a
// translation may change the text around the conversions and their flags, widths and precisions.
std::vector<std::u16string> Conversions(const char16_t* format)
{
    std::vector<std::u16string> conversions;
    for (const char16_t* p = format; *p;) {
        if (*p++ != u'%')
            continue;
        std::u16string conversion;
        // Flags are skipped without being recorded, so "%-d" and "%d" compare equal.
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0')
            ++p;
        // A '*' reads an int argument and must therefore show up in the list; a literal number
        // reads nothing and is dropped.
        auto skipCount = [&p, &conversion] {
            if (*p == u'*')
                conversion.push_back(*p++);
            else
                while (*p >= u'0' && *p <= u'9')
                    ++p;
        };
        skipCount(); // the width
        if (*p == u'.') {
            ++p;
            skipCount();
        }
        const char16_t* letter = SkipSizePrefixes(p);
        // The text ended inside a conversion, as in "50%"; the unfinished one is not listed.
        if (!*letter)
            break;
        conversion.append(p, letter + 1);
        p = letter + 1;
        // "%%" prints a percent sign and reads no argument.
        if (conversion != u"%")
            conversions.push_back(std::move(conversion));
    }
    return conversions;
}

// The arguments a format's conversions read, in order; nullopt when one of them reads what no
// caller passes here (%n, a long double) or is not known.
std::optional<std::vector<FormatArgKind>> ArgumentKinds(const char16_t* format)
{
    std::vector<FormatArgKind> kinds;
    for (const std::u16string& conversion : Conversions(format)) {
        std::u16string_view rest(conversion);
        // Each '*' takes an int ahead of the value itself: "%*.*s" gives Int, Int, WideText.
        for (; !rest.empty() && rest.front() == u'*'; rest.remove_prefix(1))
            kinds.push_back(FormatArgKind::Int);
        const char16_t letter = rest.back();
        rest.remove_suffix(1);
        bool is64 = false, narrow = false, wide = false, longDouble = false;
        while (!rest.empty()) {
            if (rest.starts_with(u"I64") || rest.starts_with(u"I32")) {
                is64 = rest[1] == u'6';
                rest.remove_prefix(3);
                continue;
            }
            switch (rest.front()) {
            case u'I':
            case u'z':
            case u't':
            case u'j':
                // I, z and t follow the pointer size of the build; j is 64-bit in each build.
                is64 = sizeof(void*) == 8 || rest.front() == u'j';
                break;
            case u'h':
                narrow = true;
                wide = false;
                break;
            case u'l':
                // The first 'l' finds wide false and only sets it; a second one finds it true and
                // so marks the value as 64-bit.
                is64 = wide;
                wide = true;
                narrow = false;
                break; // "ll" is 64-bit, "l" 32
            case u'w':
                wide = true;
                narrow = false;
                break;
            case u'L':
                longDouble = true;
                break;
            default:
                break; // F, N
            }
            rest.remove_prefix(1);
        }
        switch (letter) {
        case u'd':
        case u'i':
        case u'o':
        case u'u':
        case u'x':
        case u'X':
            kinds.push_back(is64 ? FormatArgKind::Int64 : FormatArgKind::Int);
            break;
        case u'c':
        case u'C':
            // A character is promoted to int when passed through "...", whether narrow or wide.
            kinds.push_back(FormatArgKind::Int);
            break;
        case u's':
            // In a wide format plain %s reads wide text and plain %S narrow text; the h, l and w
            // prefixes override that.
            kinds.push_back(narrow ? FormatArgKind::NarrowText : FormatArgKind::WideText);
            break;
        case u'S':
            kinds.push_back(wide ? FormatArgKind::WideText : FormatArgKind::NarrowText);
            break;
        case u'p':
            kinds.push_back(FormatArgKind::Pointer);
            break;
        case u'e':
        case u'E':
        case u'f':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            if (longDouble)
                return std::nullopt;
            kinds.push_back(FormatArgKind::Double);
            break;
        default:
            return std::nullopt;
        }
    }
    return kinds;
}

// Compares count, order and kind. A text pointer may be printed by %p, but a plain pointer is
// refused for %s, which would read whatever it points to as characters.
bool ReadsExactly(
    const std::vector<FormatArgKind>& wanted, const FormatArgKind* given, size_t count)
{
    if (wanted.size() != count)
        return false;
    for (size_t i = 0; i < count; ++i) {
        bool pointerForText = wanted[i] == FormatArgKind::Pointer
            && (given[i] == FormatArgKind::WideText || given[i] == FormatArgKind::NarrowText);
        if (wanted[i] != given[i] && !pointerForText)
            return false;
    }
    return true;
}

} // namespace

std::u16string LocaleMgr_ModuleFileName(const std::u16string& programPath, LANGID langId)
{
    // The extension of the program stays in the name: "app.exe" with 1033 gives
    // "app.exe.0409.mui".
    return programPath + FormatWString(u".%04X.mui", static_cast<unsigned>(langId));
}

int LocaleMgr_Init(HINSTANCE programInstance)
{
    // Frees the module of an earlier Init, whose handle the reset below would otherwise lose.
    LocaleMgr_Uninit();
    LocaleState& state = State();
    state = LocaleState {};
    state.program = programInstance;
    std::u16string programPath = ProgramPath();
    LANGID langId = WantedLanguage();
    // Opened as a data file, the module supplies resources only and none of its code runs.
    state.module = LoadLibraryExW(
        LocaleMgr_ModuleFileName(programPath, langId).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    state.langId = langId;
    if (!state.module) {
        // Set before the fallback is tried, so US English is reported even if that load fails too.
        // Lookups then use the program's strings, since state.program is already set.
        state.langId = kLangEnglishUs;
        std::u16string fallback = LocaleMgr_ModuleFileName(programPath, kLangEnglishUs);
        state.module = LoadLibraryW(fallback.c_str());
        if (!state.module) {
            TraceW(kTraceError, "LocaleMgr_Init", __LINE__, 1, 0, u"%s load FAILED, err=%d\n",
                fallback.c_str(), static_cast<int>(GetLastError()));
            return 0;
        }
    }
    return 1;
}

// Pointers handed out from the module dangle after this. Clearing the handle makes a second call
// harmless; program and langId are kept, so lookups go on with the program's strings.
int LocaleMgr_Uninit()
{
    LocaleState& state = State();
    if (state.module)
        FreeLibrary(state.module);
    state.module = nullptr;
    return 1;
}

HINSTANCE LocaleMgr_GetResourceInstance()
{
    LocaleState& state = State();
    return state.module ? state.module : state.program;
}

const char16_t* LocaleMgr_LoadStr(uint32_t stringId)
{
    if (const char16_t* text = StringOf(LocaleMgr_GetResourceInstance(), stringId))
        return text;
    if (const char16_t* text = StringOf(State().program, stringId))
        return text;
    TraceW(kTraceError, "LocaleMgr_LoadStr", __LINE__, 1, 0, u"LocaleMgr_LoadStr(%d) failed \n",
        static_cast<int>(stringId));
    return kNoSuchString;
}

// May answer 0 for a string that LocaleMgr_LoadStr still finds in the program.
int LocaleMgr_HasStr(uint32_t stringId)
{
    return StringOf(LocaleMgr_GetResourceInstance(), stringId) ? 1 : 0;
}

LANGID LocaleMgr_GetLangId() { return State().langId; }

// The result points into out and lasts until out changes. kinds is consulted only when the program
// has no string of this id; otherwise the program's own string is the reference for what the
// arguments are.
const char16_t* LocaleMgr_FormatStrOf(
    std::u16string& out, uint32_t stringId, const FormatArgKind* kinds, size_t count, ...)
{
    const char16_t* format = LocaleMgr_LoadStr(stringId);
    const char16_t* own = StringOf(State().program, stringId);
    // With "%s: %d" in the program and "%d %s" in the module, the lists differ and the program's
    // string is used, as the swapped order would read an int as a text pointer. "%-20s: %d"
    // passes.
    if (own && Conversions(format) != Conversions(own))
        format = own;
    // A module's string with no string of ours to check it against reads arguments only when
    // its conversions are those of the arguments the caller gives.
    if (!own && !Conversions(format).empty()) {
        std::optional<std::vector<FormatArgKind>> wanted = ArgumentKinds(format);
        if (!wanted || !ReadsExactly(*wanted, kinds, count)) {
            // No argument is read here; the conversions stay visible in the text.
            out = format;
            return out.c_str();
        }
    }
    va_list args;
    va_start(args, count);
    FormatWStringInto(out, format, args);
    va_end(args);
    return out.c_str();
}

void LocaleMgr_ResetForTests()
{
    // Has to precede the reset below, which overwrites the module handle.
    LocaleMgr_Uninit();
    State() = LocaleState {};
}
MIVREL_TEST_RESET(Graphics, LocaleMgr_ResetForTests);
