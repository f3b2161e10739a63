// Code pages, case mapping, wide string helpers and the user's language. The handset's ANSI code
// page is Windows-1252; CP_UTF8 is UTF-8 with surrogate pairs. Case mapping (CharLowerW and the C
// library's calls) covers ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic (U+0000-U+017F,
// U+0370-U+03FF, U+0400-U+052F) with simple one-to-one mappings; every other character maps to
// itself. Names compare by FoldCase, which covers every script. Callable from any thread.
#pragma once

#include "platform/win/Types.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x01;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

// A length of -1 means "NUL-terminated, the count includes the terminator"; an output size of 0
// asks for the size only. Returns the characters (or bytes) written, 0 on failure.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
    LPWSTR lpWideCharStr, int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
    LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);

// A pointer whose high word is zero carries one character in its low word, as on the handset.
LPWSTR CharLowerW(LPWSTR lpsz);
LPWSTR CharUpperW(LPWSTR lpsz);
DWORD CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);
DWORD CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);

int lstrlenW(LPCWSTR lpString);
// Ordinal comparison of the lower-cased texts (not a linguistic sort); null reads as "".
int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
int _wcsicmp(const char16_t* string1, const char16_t* string2);

// The C library's conversions for UTF-16 text, through the ANSI code page. A null destination
// asks for the length; (size_t)-1 when wcstombs meets a character 1252 cannot hold.
std::size_t wcstombs(char* dest, const char16_t* src, std::size_t count);
std::size_t mbstowcs(char16_t* dest, const char* src, std::size_t count);

// Reads numbers from wide text: literal characters, white space, %%, and %d %i %u %o %x %X with
// an optional '*', width and the size prefixes hh, h, l, ll, I32, I64 ("l" is 32 bits, as on the
// handset: store into LONG/DWORD). Text conversions (%s %c %[) and %n are not read: scanning
// stops there. Returns the fields stored, or EOF (-1) when the input ends before the first.
int swscanf(const char16_t* buffer, const char16_t* format, ...);

LANGID GetUserDefaultUILanguage();
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();

namespace platform::win {

char16_t ToLower(char16_t c);
char16_t ToUpper(char16_t c);

// Names without regard to case: registry keys and value names, window classes and titles, the
// items a control finds, file names, shell verbs and extensions. Each code point folds to its
// simple upper case over all of Unicode, as the handset's registry and file system fold names
// (the C library's UTF-8 locale maps them; only ASCII when that locale is missing); an unpaired
// surrogate stays. This is the registry's stored fold, so it may not change for a
// character without refolding the stored rows. ToLower and ToUpper above are the narrower case
// mapping of CharLowerW and the C library's calls, and are not used to compare names.
char32_t FoldCase(char32_t c);
std::u16string FoldCase(std::u16string_view name);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix);

// One byte of the ANSI code page and back; `usedDefault` is set when 1252 has no such character.
char16_t AnsiToWide(unsigned char byte);
unsigned char WideToAnsi(char16_t c, unsigned char defaultChar, bool& usedDefault);

// The language every Get*Lang*/LCID call reports: the override, else MIVREL_LANGID (decimal, or
// hexadecimal after 0x), else 1033.
void SetLanguageForTests(std::optional<LANGID> langId);

} // namespace platform::win
