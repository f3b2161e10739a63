// The bounded string functions, one template per operation for both widths.
#include "platform/win/StrSafe.h"

#include "platform/win/Format.h"

#include <algorithm>

namespace platform::win {

namespace {

// Serves the exported copy, append, length and format calls from shared templates, so both
// character widths get the same argument checks and HRESULTs. Copy and Cat end in CopyInto, which
// does the cutting, and Cat finds its starting point with Length. The Cb forms are given a size in
// bytes, which the wide ones turn into characters first. The wsprintf pair is told no size, so it
// formats against this constant and returns a count instead of an HRESULT.
constexpr std::size_t kWsprintfLimit = 1024;

// Refuses what strsafe refuses, clearing the destination where one can be written.
template <typename Char> bool CheckDestination(Char* dest, std::size_t cchDest)
{
    // With no capacity there is not even room for a NUL, so nothing is written.
    if (!dest || cchDest == 0)
        return false;
    // Catches a negative size turned unsigned: -1 arrives as the largest size_t. The capacity is
    // not zero here, so the first character can be cleared.
    if (cchDest > STRSAFE_MAX_CCH) {
        dest[0] = Char(0);
        return false;
    }
    return true;
}

template <typename Char>
HRESULT Printf(Char* dest, std::size_t cchDest, const Char* format, va_list args)
{
    if (!CheckDestination(dest, cchDest))
        return STRSAFE_E_INVALID_PARAMETER;
    if (!format) {
        dest[0] = Char(0);
        return STRSAFE_E_INVALID_PARAMETER;
    }
    std::size_t length = FormatV(dest, cchDest, format, args);
    // The NUL needs a place too: with cchDest 8 a length of 7 fits, while 8 means the text was
    // cut.
    return length < cchDest ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

// Needs room of at least 1, since the NUL is stored even when nothing is copied. Copy gets that
// from CheckDestination, Cat from Length finding a NUL inside the buffer. With room 4, "abc" fits;
// "abcd" stores "abc" and stops at src[3], which is 'd', so the cut is reported.
template <typename Char> HRESULT CopyInto(Char* dest, std::size_t room, const Char* src)
{
    std::size_t i = 0;
    for (; i + 1 < room && src[i]; ++i)
        dest[i] = src[i];
    dest[i] = Char(0);
    return src[i] ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

template <typename Char> HRESULT Copy(Char* dest, std::size_t cchDest, const Char* src)
{
    if (!CheckDestination(dest, cchDest))
        return STRSAFE_E_INVALID_PARAMETER;
    // A null source still leaves the destination an empty string.
    if (!src) {
        dest[0] = Char(0);
        return STRSAFE_E_INVALID_PARAMETER;
    }
    return CopyInto(dest, cchDest, src);
}

// The NUL must lie inside cchMax: "abc" gives 3 with cchMax 4 but is refused with cchMax 3. The
// length pointer may be null.
template <typename Char> HRESULT Length(const Char* text, std::size_t cchMax, std::size_t* length)
{
    std::size_t n = 0;
    if (text && cchMax <= STRSAFE_MAX_CCH) {
        while (n < cchMax && text[n])
            ++n;
    }
    bool ok = text && cchMax <= STRSAFE_MAX_CCH && n < cchMax;
    if (length)
        *length = ok ? n : 0;
    return ok ? S_OK : STRSAFE_E_INVALID_PARAMETER;
}

template <typename Char> HRESULT Cat(Char* dest, std::size_t cchDest, const Char* src)
{
    std::size_t used = 0;
    // A refusal here leaves the destination as it was, unlike Copy. A cchDest of 0 is refused by
    // Length, which can find no NUL in it.
    if (!dest || FAILED(Length(dest, cchDest, &used)) || !src)
        return STRSAFE_E_INVALID_PARAMETER;
    // With "ab" in a buffer of 5, used is 2 and room is 3: two more characters and the NUL.
    return CopyInto(dest + used, cchDest - used, src);
}

} // namespace

} // namespace platform::win

using platform::win::Printf;

HRESULT StringCchVPrintfW(LPWSTR pszDest, std::size_t cchDest, LPCWSTR pszFormat, va_list argList)
{
    return Printf(pszDest, cchDest, pszFormat, argList);
}

HRESULT StringCchVPrintfA(LPSTR pszDest, std::size_t cchDest, LPCSTR pszFormat, va_list argList)
{
    return Printf(pszDest, cchDest, pszFormat, argList);
}

HRESULT StringCbVPrintfW(LPWSTR pszDest, std::size_t cbDest, LPCWSTR pszFormat, va_list argList)
{
    // An odd byte is dropped: 7 bytes hold 3 characters, and 1 byte becomes 0, which
    // CheckDestination refuses.
    return Printf(pszDest, cbDest / sizeof(WCHAR), pszFormat, argList);
}

HRESULT StringCbVPrintfA(LPSTR pszDest, std::size_t cbDest, LPCSTR pszFormat, va_list argList)
{
    return Printf(pszDest, cbDest, pszFormat, argList);
}

HRESULT StringCchPrintfW(LPWSTR pszDest, std::size_t cchDest, LPCWSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    HRESULT hr = Printf(pszDest, cchDest, pszFormat, args);
    va_end(args);
    return hr;
}

HRESULT StringCchPrintfA(LPSTR pszDest, std::size_t cchDest, LPCSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    HRESULT hr = Printf(pszDest, cchDest, pszFormat, args);
    va_end(args);
    return hr;
}

HRESULT StringCbPrintfW(LPWSTR pszDest, std::size_t cbDest, LPCWSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    HRESULT hr = Printf(pszDest, cbDest / sizeof(WCHAR), pszFormat, args);
    va_end(args);
    return hr;
}

HRESULT StringCbPrintfA(LPSTR pszDest, std::size_t cbDest, LPCSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    HRESULT hr = Printf(pszDest, cbDest, pszFormat, args);
    va_end(args);
    return hr;
}

HRESULT StringCchCopyW(LPWSTR pszDest, std::size_t cchDest, LPCWSTR pszSrc)
{
    return platform::win::Copy(pszDest, cchDest, pszSrc);
}

HRESULT StringCchCopyA(LPSTR pszDest, std::size_t cchDest, LPCSTR pszSrc)
{
    return platform::win::Copy(pszDest, cchDest, pszSrc);
}

HRESULT StringCchCatW(LPWSTR pszDest, std::size_t cchDest, LPCWSTR pszSrc)
{
    return platform::win::Cat(pszDest, cchDest, pszSrc);
}

HRESULT StringCchCatA(LPSTR pszDest, std::size_t cchDest, LPCSTR pszSrc)
{
    return platform::win::Cat(pszDest, cchDest, pszSrc);
}

HRESULT StringCchLengthW(LPCWSTR psz, std::size_t cchMax, std::size_t* pcchLength)
{
    return platform::win::Length(psz, cchMax, pcchLength);
}

HRESULT StringCchLengthA(LPCSTR psz, std::size_t cchMax, std::size_t* pcchLength)
{
    return platform::win::Length(psz, cchMax, pcchLength);
}

int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist)
{
    if (!lpOut || !lpFmt)
        return 0;
    std::size_t length
        = platform::win::FormatV(lpOut, platform::win::kWsprintfLimit, lpFmt, arglist);
    // A length at or past the limit means cut output, of which 1023 characters precede the NUL.
    return static_cast<int>(std::min(length, platform::win::kWsprintfLimit - 1));
}

int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...)
{
    va_list args;
    va_start(args, lpFmt);
    int length = wvsprintfW(lpOut, lpFmt, args);
    va_end(args);
    return length;
}
