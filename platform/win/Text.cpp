// Code-page conversions, case mapping and the small wide-text helpers of the C library the
// system calls with UTF-16 text.
#include "platform/win/Text.h"

#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"
#include "platform/win/PosixCaseFold.h"
#include "platform/win/Utf.h"

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform::win {

namespace {

// Windows-1252 bytes 0x80-0x9F. The five bytes 1252 leaves undefined (81 8D 8F 90 9D) stand for
// the C1 controls of the same value, as the handset maps them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// Both ends are inclusive. The letter tests below rely on this, so a range written one too long
// takes in a neighbouring sign or letter.
bool InRange(char16_t c, char16_t first, char16_t last) { return c >= first && c <= last; }
bool IsEven(char16_t c) { return (c & 1) == 0; }

// Called for units below 0x0180 only. Fixed-offset letters are tried first, then single
// exceptions, then the pairs in which upper and lower case are neighbours.
char16_t LowerLatin(char16_t c)
{
    // 0xD7 is the multiplication sign in the middle of the capitals; without the exclusion it
    // would become 0xF7, the division sign.
    if (InRange(c, u'A', u'Z') || (InRange(c, 0xC0, 0xDE) && c != 0xD7))
        return c + 32;
    if (c == 0x0130)
        return u'i';
    if (c == 0x0178)
        return 0x00FF;
    // Here the capital is the even unit and its small letter the next odd one, so 0x0100 gives
    // 0x0101. 0x0138 and 0x0149 lie between the ranges because they have no partner there and
    // would upset the parity.
    bool evenUpper
        = InRange(c, 0x0100, 0x012F) || InRange(c, 0x0132, 0x0137) || InRange(c, 0x014A, 0x0177);
    // After those gaps the parity flips: the capital is odd, so 0x0139 gives 0x013A.
    bool oddUpper = InRange(c, 0x0139, 0x0148) || InRange(c, 0x0179, 0x017E);
    if ((evenUpper && IsEven(c)) || (oddUpper && !IsEven(c)))
        return c + 1;
    return c;
}

// The inverse of LowerLatin for ordinary pairs, but not for the exceptions in the switch: 0x017F
// becomes S, which lowers to a plain s. 0xDF lies outside the ranges and stays as it is, since its
// upper case is not a single unit.
char16_t UpperLatin(char16_t c)
{
    if (InRange(c, u'a', u'z') || (InRange(c, 0xE0, 0xFE) && c != 0xF7))
        return c - 32;
    switch (c) {
    // The micro sign goes to the Greek capital mu, so the result leaves the Latin block; ToLower
    // of that gives 0x03BC and not 0x00B5.
    case 0x00B5:
        return 0x039C;
    case 0x00FF:
        return 0x0178;
    case 0x0131:
        return u'I';
    case 0x017F:
        return u'S';
    default:
        break;
    }
    // The ranges start one later than in LowerLatin, because the first unit of each pair is the
    // capital.
    bool oddLower
        = InRange(c, 0x0101, 0x012F) || InRange(c, 0x0133, 0x0137) || InRange(c, 0x014B, 0x0177);
    bool evenLower = InRange(c, 0x013A, 0x0148) || InRange(c, 0x017A, 0x017E);
    if ((oddLower && !IsEven(c)) || (evenLower && IsEven(c)))
        return c - 1;
    return c;
}

// The accented capitals lie apart from the main alphabet, so each group has its own offset: 0x0388
// + 37 is 0x03AD, 0x038E + 63 is 0x03CD, and 0x03FD - 130 is 0x037B.
char16_t LowerGreek(char16_t c)
{
    // 0x03A2 is an unassigned gap; shifting it by 32 would make it 0x03C2, the final sigma.
    if (InRange(c, 0x0391, 0x03AB) && c != 0x03A2)
        return c + 32;
    if (InRange(c, 0x0388, 0x038A))
        return c + 37;
    if (InRange(c, 0x038E, 0x038F))
        return c + 63;
    if (InRange(c, 0x03FD, 0x03FF))
        return c - 130;
    switch (c) {
    case 0x0376:
        return 0x0377;
    case 0x037F:
        return 0x03F3;
    case 0x0386:
        return 0x03AC;
    case 0x038C:
        return 0x03CC;
    case 0x03CF:
        return 0x03D7;
    case 0x03F4:
        return 0x03B8;
    case 0x03F7:
        return 0x03F8;
    case 0x03F9:
        return 0x03F2;
    case 0x03FA:
        return 0x03FB;
    default:
        break;
    }
    if ((InRange(c, 0x0370, 0x0373) || InRange(c, 0x03D8, 0x03EF)) && IsEven(c))
        return c + 1;
    return c;
}

// Several small forms share one capital, so upper case followed by lower case need not restore the
// text: 0x03C2 and 0x03C3 both give 0x03A3, which lowers to 0x03C3.
char16_t UpperGreek(char16_t c)
{
    // The final sigma is left to the switch, since 0x03C2 - 32 would land on the unassigned
    // 0x03A2.
    if ((InRange(c, 0x03B1, 0x03CB) && c != 0x03C2))
        return c - 32;
    if (InRange(c, 0x03AD, 0x03AF))
        return c - 37;
    if (InRange(c, 0x03CD, 0x03CE))
        return c - 63;
    if (InRange(c, 0x037B, 0x037D))
        return c + 130;
    switch (c) {
    case 0x0377:
        return 0x0376;
    case 0x03AC:
        return 0x0386;
    case 0x03C2:
        return 0x03A3;
    case 0x03CC:
        return 0x038C;
    case 0x03D0:
        return 0x0392;
    case 0x03D1:
        return 0x0398;
    case 0x03D5:
        return 0x03A6;
    case 0x03D6:
        return 0x03A0;
    case 0x03D7:
        return 0x03CF;
    case 0x03F0:
        return 0x039A;
    case 0x03F1:
        return 0x03A1;
    case 0x03F2:
        return 0x03F9;
    case 0x03F3:
        return 0x037F;
    case 0x03F5:
        return 0x0395;
    case 0x03F8:
        return 0x03F7;
    case 0x03FB:
        return 0x03FA;
    default:
        break;
    }
    if ((InRange(c, 0x0371, 0x0373) || InRange(c, 0x03D9, 0x03EF)) && !IsEven(c))
        return c - 1;
    return c;
}

// 0x0400-0x040F lie 80 below their small letters and 0x0410-0x042F lie 32 below, so 0x0401 gives
// 0x0451 and 0x0410 gives 0x0430. The rest are neighbouring pairs.
char16_t LowerCyrillic(char16_t c)
{
    if (InRange(c, 0x0400, 0x040F))
        return c + 80;
    if (InRange(c, 0x0410, 0x042F))
        return c + 32;
    // This capital has its small letter at the far end of the group, which is why the pairs
    // between them, 0x04C1-0x04CE, have odd capitals while the surrounding ranges have even ones.
    if (c == 0x04C0)
        return 0x04CF;
    bool evenUpper
        = InRange(c, 0x0460, 0x0481) || InRange(c, 0x048A, 0x04BF) || InRange(c, 0x04D0, 0x052F);
    if ((evenUpper && IsEven(c)) || (InRange(c, 0x04C1, 0x04CE) && !IsEven(c)))
        return c + 1;
    return c;
}

char16_t UpperCyrillic(char16_t c)
{
    if (InRange(c, 0x0430, 0x044F))
        return c - 32;
    if (InRange(c, 0x0450, 0x045F))
        return c - 80;
    // Taken before the parity tests and outside both of their ranges; subtracting 1 would give
    // 0x04CE, the small letter of another pair.
    if (c == 0x04CF)
        return 0x04C0;
    bool oddLower
        = InRange(c, 0x0461, 0x0481) || InRange(c, 0x048B, 0x04BF) || InRange(c, 0x04D1, 0x052F);
    if ((oddLower && !IsEven(c)) || (InRange(c, 0x04C2, 0x04CE) && IsEven(c)))
        return c - 1;
    return c;
}

// The default, OEM, Mac and thread code pages are all treated as Windows-1252, so both conversions
// use the one table kCp1252High for them.
bool IsAnsiCodePage(UINT codePage)
{
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_MACCP
        || codePage == CP_THREAD_ACP || codePage == 1252;
}

// Hands a converted text to the caller's buffer: the size when asked for it, the count when
// it fits, otherwise what fits and ERROR_INSUFFICIENT_BUFFER.
template <typename Char> int Deliver(const std::basic_string<Char>& text, Char* out, int outSize)
{
    // The count is returned as an int, so a longer text has to be refused before the cast.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int size = static_cast<int>(text.size());
    // Comes before any copy, because a size query may pass a null buffer.
    if (outSize == 0)
        return size;
    // With 5 units and room for 3, the first 3 are copied and 0 is returned. No terminator is
    // added here; one is present only if the converted text contains it.
    if (size > outSize) {
        std::memcpy(out, text.data(), static_cast<std::size_t>(outSize) * sizeof(Char));
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, text.data(), text.size() * sizeof(Char));
    return size;
}

std::size_t WideLength(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

} // namespace

// Maps one unit to one unit, which lets callers rewrite a string in place. Units outside the three
// blocks, surrogates included, come back unchanged, so this covers less than FoldCase does.
char16_t ToLower(char16_t c)
{
    if (c < 0x0180)
        return LowerLatin(c);
    if (InRange(c, 0x0370, 0x03FF))
        return LowerGreek(c);
    if (InRange(c, 0x0400, 0x052F))
        return LowerCyrillic(c);
    return c;
}

char16_t ToUpper(char16_t c)
{
    if (c < 0x0180)
        return UpperLatin(c);
    if (InRange(c, 0x0370, 0x03FF))
        return UpperGreek(c);
    if (InRange(c, 0x0400, 0x052F))
        return UpperCyrillic(c);
    return c;
}

// Folds towards upper case, the opposite direction to the ToLower comparison in _wcsicmp. ASCII is
// answered without a call to posix_text::UpperCase, and a lone surrogate is kept as it is.
char32_t FoldCase(char32_t c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
    if (IsSurrogate(c))
        return c;
    return posix_text::UpperCase(c);
}

// Folds by code point rather than by unit, so a surrogate pair is folded as one character. The
// reserved size is only a first estimate.
std::u16string FoldCase(std::u16string_view name)
{
    std::u16string out;
    out.reserve(name.size());
    ForEachCodePoint(name, [&](char32_t c) { AppendUtf16(out, FoldCase(c)); });
    return out;
}

// DecodeUtf16 advances t and p past the code point it reads, which is what moves the loop on. An
// empty prefix matches any text.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    std::size_t t = 0;
    std::size_t p = 0;
    while (p < prefix.size()) {
        // The end test must come first: it stops the decoder from reading past a text shorter than
        // the prefix.
        if (t == text.size() || FoldCase(DecodeUtf16(text, t)) != FoldCase(DecodeUtf16(prefix, p)))
            return false;
    }
    return true;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (FoldCase(DecodeUtf16(a, i)) != FoldCase(DecodeUtf16(b, j)))
            return false;
    }
    // The loop also ends when just one side runs out, so both must be used up: "ab" against "abc"
    // stops with i at 2 and j at 2 of 3, and is unequal.
    return i == a.size() && j == b.size();
}

// Every byte has a result: 0x80 gives 0x20AC through the table, and bytes outside 0x80-0x9F are
// their own code points.
char16_t AnsiToWide(unsigned char byte)
{
    return InRange(byte, 0x80, 0x9F) ? kCp1252High[byte - 0x80] : byte;
}

// Sets usedDefault but never clears it, so one flag can gather the result of a whole string. The
// caller must start it at false.
unsigned char WideToAnsi(char16_t c, unsigned char defaultChar, bool& usedDefault)
{
    if (c < 0x80 || InRange(c, 0xA0, 0xFF))
        return static_cast<unsigned char>(c);
    // Searches the table backwards from value to byte: 0x0153 is found at index 28 and gives 0x9C.
    // The five C1 controls in the table convert too, while 0x0080 is not in it and gets the
    // default.
    for (unsigned i = 0; i < 32; ++i) {
        if (kCp1252High[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    }
    usedDefault = true;
    return defaultChar;
}

namespace {

// Negative means no override. An int is used so that the whole LANGID range, 0 included, stays
// available as a pinned value.
std::atomic<int> g_languageOverride { -1 };

LANGID LanguageFromEnvironment()
{
    const char* text = std::getenv("MIVREL_LANGID");
    if (!text || !*text)
        return 1033;
    // The prefix is removed by hand and the base is given explicitly, so a leading zero does not
    // mean octal: "0x411" is 1041 and "010" is 10.
    bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    unsigned long value = std::strtoul(hex ? text + 2 : text, &end, hex ? 16 : 10);
    // Trailing characters, zero and values beyond 16 bits fall back to the default. A bare "0x"
    // does as well, since strtoul then yields 0.
    if (*end != '\0' || value == 0 || value > 0xFFFF)
        return 1033;
    return static_cast<LANGID>(value);
}

// Without an override the environment is read again on each call; nothing is cached.
LANGID CurrentLanguage()
{
    int pinned = g_languageOverride.load();
    return pinned >= 0 ? static_cast<LANGID>(pinned) : LanguageFromEnvironment();
}

} // namespace

// An empty optional stores -1, which returns CurrentLanguage to the environment.
void SetLanguageForTests(std::optional<LANGID> langId)
{
    g_languageOverride.store(langId ? *langId : -1);
}

namespace {
void ResetLanguageForTests() { SetLanguageForTests(std::nullopt); }
}
MIVREL_TEST_RESET(Kernel, ResetLanguageForTests);

} // namespace platform::win

using platform::win::Deliver;
using platform::win::IsAnsiCodePage;

// The text is converted in full into a temporary string even when only the size is asked for, so
// the size query and the later copy give the same count.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
    LPWSTR lpWideCharStr, int cchWideChar)
{
    // -1 is the only negative length accepted, and a null output buffer is accepted only with a
    // size of 0.
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0
        || (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is part of the source, so "abc" gives 4 and the output ends in a
    // null. With an explicit length the output has one only if the source did.
    std::string_view source(lpMultiByteStr,
        cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1
                          : static_cast<std::size_t>(cbMultiByte));
    std::u16string wide;
    if (CodePage == CP_UTF8) {
        wide = FromUtf8(source);
        // Malformed input is exactly what does not survive the trip back unchanged.
        if ((dwFlags & MB_ERR_INVALID_CHARS) && ToUtf8(wide) != source) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else if (IsAnsiCodePage(CodePage)) {
        // One byte makes exactly one unit, so the reservation is exact. This branch cannot meet an
        // invalid byte and does not look at the flags.
        wide.reserve(source.size());
        for (char c : source)
            wide += platform::win::AnsiToWide(static_cast<unsigned char>(c));
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Deliver(wide, lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
    LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar)
{
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0
        || (cbMultiByte > 0 && !lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string_view source(lpWideCharStr,
        cchWideChar == -1 ? platform::win::WideLength(lpWideCharStr) + 1
                          : static_cast<std::size_t>(cchWideChar));
    std::string narrow;
    if (CodePage == CP_UTF8) {
        // UTF-8 has no default character to report.
        if (lpDefaultChar || lpUsedDefaultChar) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        narrow = ToUtf8(source);
        // The same round-trip test as in MultiByteToWideChar, run the other way. Without the flag,
        // whatever ToUtf8 made of the source is delivered.
        if ((dwFlags & WC_ERR_INVALID_CHARS) && FromUtf8(narrow) != source) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else if (IsAnsiCodePage(CodePage)) {
        // Only the first byte of the caller's default text is used; '?' stands in when none is
        // given.
        auto defaultChar = static_cast<unsigned char>(lpDefaultChar ? *lpDefaultChar : '?');
        bool usedDefault = false;
        narrow.reserve(source.size());
        for (char16_t c : source)
            narrow += static_cast<char>(platform::win::WideToAnsi(c, defaultChar, usedDefault));
        // Written before Deliver, so the caller learns of a substitution on a size query and when
        // the buffer is too small.
        if (lpUsedDefaultChar)
            *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Deliver(narrow, lpMultiByteStr, cbMultiByte);
}

// Takes either a string or a single character packed into the pointer, and returns the same kind.
LPWSTR CharLowerW(LPWSTR lpsz)
{
    auto word = reinterpret_cast<std::uintptr_t>(lpsz);
    // A value with nothing above its low 16 bits is a character and must not be dereferenced: 0x41
    // returns 0x61 as a pointer value. A null pointer takes this path too and comes back as null.
    if ((word >> 16) == 0)
        return reinterpret_cast<LPWSTR>(
            static_cast<std::uintptr_t>(platform::win::ToLower(static_cast<char16_t>(word))));
    for (char16_t* p = lpsz; *p; ++p)
        *p = platform::win::ToLower(*p);
    return lpsz;
}

LPWSTR CharUpperW(LPWSTR lpsz)
{
    auto word = reinterpret_cast<std::uintptr_t>(lpsz);
    if ((word >> 16) == 0)
        return reinterpret_cast<LPWSTR>(
            static_cast<std::uintptr_t>(platform::win::ToUpper(static_cast<char16_t>(word))));
    for (char16_t* p = lpsz; *p; ++p)
        *p = platform::win::ToUpper(*p);
    return lpsz;
}

// Goes by the count and not by a terminator, so null units inside the buffer do not stop it. The
// caller must own cchLength units.
DWORD CharLowerBuffW(LPWSTR lpsz, DWORD cchLength)
{
    if (!lpsz)
        return 0;
    for (DWORD i = 0; i < cchLength; ++i)
        lpsz[i] = platform::win::ToLower(lpsz[i]);
    return cchLength;
}

DWORD CharUpperBuffW(LPWSTR lpsz, DWORD cchLength)
{
    if (!lpsz)
        return 0;
    for (DWORD i = 0; i < cchLength; ++i)
        lpsz[i] = platform::win::ToUpper(lpsz[i]);
    return cchLength;
}

int lstrlenW(LPCWSTR lpString)
{
    return lpString ? static_cast<int>(platform::win::WideLength(lpString)) : 0;
}

// A null string compares as an empty one. Differences are taken between lower-case units, which
// decides the order against the signs between Z and a: '_' (0x5F) sorts before any ASCII letter.
int _wcsicmp(const char16_t* string1, const char16_t* string2)
{
    const char16_t* a = string1 ? string1 : u"";
    const char16_t* b = string2 ? string2 : u"";
    for (;; ++a, ++b) {
        int ca = platform::win::ToLower(*a);
        int cb = platform::win::ToLower(*b);
        // An equal pair of zeros is the end of both strings. If one ends first, its 0 differs from
        // the other unit and stops the loop: "ab" against "abc" gives 0 - 0x63 = -99.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

// Reduces the difference from _wcsicmp to -1, 0 or 1.
int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2)
{
    int order = _wcsicmp(lpString1, lpString2);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// With a null dest it only counts, and count is ignored. A unit that Windows-1252 lacks fails the
// whole call, though bytes already written stay in dest.
std::size_t wcstombs(char* dest, const char16_t* src, std::size_t count)
{
    if (!src)
        return static_cast<std::size_t>(-1);
    std::size_t i = 0;
    for (; src[i]; ++i) {
        bool usedDefault = false;
        auto byte = platform::win::WideToAnsi(src[i], '?', usedDefault);
        if (usedDefault)
            return static_cast<std::size_t>(-1);
        if (dest) {
            // Tested after the conversion, so an unconvertible unit just beyond a full buffer
            // still gives -1 rather than count.
            if (i == count)
                return count;
            dest[i] = static_cast<char>(byte);
        }
    }
    // "abc" with a count of 4 is terminated and returns 3; with a count of 3 it also returns 3 but
    // has no terminator.
    if (dest && i < count)
        dest[i] = '\0';
    return i;
}

// Mirrors wcstombs, except that no byte can fail to convert: -1 comes only from a null src.
std::size_t mbstowcs(char16_t* dest, const char* src, std::size_t count)
{
    if (!src)
        return static_cast<std::size_t>(-1);
    std::size_t i = 0;
    for (; src[i]; ++i) {
        if (dest) {
            if (i == count)
                return count;
            dest[i] = platform::win::AnsiToWide(static_cast<unsigned char>(src[i]));
        }
    }
    if (dest && i < count)
        dest[i] = u'\0';
    return i;
}

namespace platform::win {

namespace {

bool IsWideSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int DigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + 10;
    // Larger than any base in use, so the test against the base ends a number at the first
    // character that is no digit.
    return 99;
}

// Reads one integer of at most `width` characters in `base` (0: decided by a 0x or 0 prefix).
bool ScanInteger(const char16_t*& in, int width, int base, std::uint64_t& value)
{
    // Works on a copy, and the caller's position moves only on success.
    const char16_t* p = in;
    const char16_t* end = width > 0 ? in + width : nullptr;
    // The terminator is tested before the width limit, so a width larger than the remaining input
    // does no harm to the scan. A sign and a 0x prefix both count towards the width.
    auto more = [&] { return *p && (!end || p < end); };
    bool negative = false;
    if (more() && (*p == u'+' || *p == u'-'))
        negative = *p++ == u'-';
    // The prefix counts only if a hex digit follows within the width. Otherwise "0xg" reads as the
    // number 0 and leaves "xg" in the input.
    bool hexPrefix = more() && *p == u'0' && (!end || p + 1 < end) && (p[1] == u'x' || p[1] == u'X')
        && DigitValue(p[2]) < 16 && (!end || p + 2 < end);
    if ((base == 16 || base == 0) && hexPrefix) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        // The leading 0 is not skipped but read as an octal digit, so "010" is 8 and a lone "0"
        // still has a digit.
        base = more() && *p == u'0' ? 8 : 10;
    }
    const char16_t* digits = p;
    std::uint64_t result = 0;
    while (more() && DigitValue(*p) < base)
        result = result * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(*p++));
    // A sign without digits is no number.
    if (p == digits)
        return false;
    // Negation wraps modulo 2^64, so the low bytes are the two's complement of any narrower type:
    // "-5" stored as an int is -5.
    value = negative ? 0 - result : result;
    in = p;
    return true;
}

// The struct lets the list be passed by reference. On some platforms va_list is an array type that
// turns into a pointer when passed, and the position must carry over from one StoreInteger call to
// the next.
struct ScanArgs {
    va_list list;
};

// Takes exactly one pointer from the list, of the type that the size and sign call for. The value
// is cut to that size without a range check: 300 stored as an unsigned char is 44.
void StoreInteger(ScanArgs& args, int sizeBytes, bool isSigned, std::uint64_t value)
{
    switch (sizeBytes) {
    case 1:
        if (isSigned)
            *va_arg(args.list, signed char*) = static_cast<signed char>(value);
        else
            *va_arg(args.list, unsigned char*) = static_cast<unsigned char>(value);
        break;
    case 2:
        if (isSigned)
            *va_arg(args.list, short*) = static_cast<short>(value);
        else
            *va_arg(args.list, unsigned short*) = static_cast<unsigned short>(value);
        break;
    case 8:
        if (isSigned)
            *va_arg(args.list, long long*) = static_cast<long long>(value);
        else
            *va_arg(args.list, unsigned long long*) = value;
        break;
    default:
        if (isSigned)
            *va_arg(args.list, int*) = static_cast<int>(value);
        else
            *va_arg(args.list, unsigned*) = static_cast<unsigned>(value);
        break;
    }
}

// Moves f past the prefix and gives the size in bytes: hh 1, h 2, l 4, ll and I64 8. A plain l is
// 4 because long has 32 bits on Windows, whatever the host's long is.
int ScanSizePrefix(const char16_t*& f)
{
    if (f[0] == u'I' && f[1] == u'6' && f[2] == u'4') {
        f += 3;
        return 8;
    }
    if (f[0] == u'I' && f[1] == u'3' && f[2] == u'2') {
        f += 3;
        return 4;
    }
    if (f[0] == u'h')
        return f[1] == u'h' ? (f += 2, 1) : (f += 1, 2);
    if (f[0] == u'l')
        return f[1] == u'l' ? (f += 2, 8) : (f += 1, 4);
    return 4;
}

// Walks format and input together and returns the number of values stored: "12:34" with "%d:%d"
// stores 12 and 34 and returns 2. The first mismatch ends the scan, and values stored before it
// remain.
int ScanNumbers(const char16_t* in, const char16_t* f, ScanArgs& args)
{
    int stored = 0;
    int conversions = 0;
    // -1 is for input that ends before any conversion. Suppressed ones count here, so "5" with
    // "%*d %d" returns 0 and not -1.
    auto inputEnded = [&] { return conversions == 0 ? -1 : stored; };
    while (*f) {
        // A run of white space in the format matches any amount in the input, including none.
        if (IsWideSpace(*f)) {
            while (IsWideSpace(*f))
                ++f;
            while (IsWideSpace(*in))
                ++in;
            continue;
        }
        if (*f != u'%' || f[1] == u'%') {
            // After the step f[-1] is the character to match, for a plain character as well as for
            // the second % of a pair.
            f += *f == u'%' ? 2 : 1;
            if (!*in)
                return inputEnded();
            if (*in != f[-1])
                return stored;
            ++in;
            continue;
        }
        ++f;
        bool suppress = *f == u'*';
        if (suppress)
            ++f;
        int width = 0;
        // The bound keeps the multiplication from overflowing an int.
        while (*f >= u'0' && *f <= u'9' && width < 100000)
            width = width * 10 + (*f++ - u'0');
        int sizeBytes = ScanSizePrefix(f);
        int base;
        switch (*f) {
        case u'd':
            base = 10;
            break;
        case u'u':
            base = 10;
            break;
        case u'i':
            base = 0;
            break;
        case u'o':
            base = 8;
            break;
        case u'x':
        case u'X':
            base = 16;
            break;
        default:
            return stored; // text conversions and %n are not read
        }
        // Selects the pointer type only. ScanInteger accepts a sign for every conversion, so "-1"
        // with %u stores 4294967295.
        bool isSigned = *f == u'd' || *f == u'i';
        ++f;
        // Leading white space is skipped before ScanInteger starts, so it does not use up the
        // width.
        while (IsWideSpace(*in))
            ++in;
        if (!*in)
            return inputEnded();
        std::uint64_t value = 0;
        if (!ScanInteger(in, width, base, value))
            return stored;
        ++conversions;
        // A suppressed conversion consumes input but must take no pointer from the list, or the
        // later values would go to the wrong arguments.
        if (!suppress) {
            StoreInteger(args, sizeBytes, isSigned, value);
            ++stored;
        }
    }
    return stored;
}

} // namespace

} // namespace platform::win

int swscanf(const char16_t* buffer, const char16_t* format, ...)
{
    if (!buffer || !format)
        return -1;
    platform::win::ScanArgs args;
    va_start(args.list, format);
    int result = platform::win::ScanNumbers(buffer, format, args);
    va_end(args.list);
    return result;
}

// User and system queries share one source, so they agree unless the override or the environment
// changes between calls.
LANGID GetUserDefaultUILanguage() { return platform::win::CurrentLanguage(); }
LANGID GetUserDefaultLangID() { return platform::win::CurrentLanguage(); }
LANGID GetSystemDefaultLangID() { return platform::win::CurrentLanguage(); }
// SORT_DEFAULT is 0, so the locale id is the language id itself.
LCID GetUserDefaultLCID() { return platform::win::CurrentLanguage(); }
LCID GetSystemDefaultLCID() { return platform::win::CurrentLanguage(); }
