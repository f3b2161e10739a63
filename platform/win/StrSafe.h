// Bounded string copies and formatting with HRESULT results: output that does not fit is cut,
// still NUL-terminated, and reported as STRSAFE_E_INSUFFICIENT_BUFFER. Formatting follows the
// handset's printf (platform/win/Format.h). Callable from any thread.
#pragma once

#include "platform/win/Types.h"

#include <cstdarg>
#include <cstddef>

constexpr std::size_t STRSAFE_MAX_CCH = 2147483647;
constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007Au);
constexpr HRESULT STRSAFE_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80070057u);

HRESULT StringCchPrintfW(LPWSTR pszDest, std::size_t cchDest, LPCWSTR pszFormat, ...);
HRESULT StringCchPrintfA(LPSTR pszDest, std::size_t cchDest, LPCSTR pszFormat, ...);
HRESULT StringCchVPrintfW(LPWSTR pszDest, std::size_t cchDest, LPCWSTR pszFormat, va_list argList);
HRESULT StringCchVPrintfA(LPSTR pszDest, std::size_t cchDest, LPCSTR pszFormat, va_list argList);
HRESULT StringCbPrintfW(LPWSTR pszDest, std::size_t cbDest, LPCWSTR pszFormat, ...);
HRESULT StringCbPrintfA(LPSTR pszDest, std::size_t cbDest, LPCSTR pszFormat, ...);
HRESULT StringCbVPrintfW(LPWSTR pszDest, std::size_t cbDest, LPCWSTR pszFormat, va_list argList);
HRESULT StringCbVPrintfA(LPSTR pszDest, std::size_t cbDest, LPCSTR pszFormat, va_list argList);

HRESULT StringCchCopyW(LPWSTR pszDest, std::size_t cchDest, LPCWSTR pszSrc);
HRESULT StringCchCopyA(LPSTR pszDest, std::size_t cchDest, LPCSTR pszSrc);
// A destination without a NUL within cchDest is STRSAFE_E_INVALID_PARAMETER.
HRESULT StringCchCatW(LPWSTR pszDest, std::size_t cchDest, LPCWSTR pszSrc);
HRESULT StringCchCatA(LPSTR pszDest, std::size_t cchDest, LPCSTR pszSrc);
// No NUL within cchMax is STRSAFE_E_INVALID_PARAMETER, with *pcchLength 0.
HRESULT StringCchLengthW(LPCWSTR psz, std::size_t cchMax, std::size_t* pcchLength);
HRESULT StringCchLengthA(LPCSTR psz, std::size_t cchMax, std::size_t* pcchLength);

// Unbounded on the handset; here held to its 1024-character buffer limit. Returns the
// characters stored, without the NUL.
int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);
