// Opening a document or an address the shell's way. Each request is recorded ("ShellExecuteEx":
// verb, file and parameters). A handset path that names a program is started with
// CreateProcessW; an address whose scheme has a handler configured (HKEY_LOCAL_MACHINE
// "System\Simulator\Shell\Handlers", a value named by the scheme holding a program's path) starts
// that program with the address as its command line; anything else is only recorded, as if
// the browser had taken it.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Registry.h" // HKEY

constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;

// 60 bytes on the handset; its handles and texts make it larger here (cbSize may be either).
struct SHELLEXECUTEINFO {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp; // out: above 32 on success
    LPVOID lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess; // out, with SEE_MASK_NOCLOSEPROCESS when a program was started
};
using SHELLEXECUTEINFOW = SHELLEXECUTEINFO;
using LPSHELLEXECUTEINFO = SHELLEXECUTEINFO*;
constexpr DWORD kHandsetShellExecuteInfoSize = 60;

// FALSE with ERROR_INVALID_PARAMETER for a bad record or an empty file, with the error of
// CreateProcessW when a program could not be started; a verb other than "Open" (any case, or
// none) is ERROR_NO_ASSOCIATION.
BOOL ShellExecuteExW(SHELLEXECUTEINFO* pExecInfo);
inline BOOL ShellExecuteEx(SHELLEXECUTEINFO* pExecInfo) { return ShellExecuteExW(pExecInfo); }

constexpr DWORD ERROR_NO_ASSOCIATION = 1155;

namespace platform::shell {

inline constexpr char16_t kHandlersKey[] = u"System\\Simulator\\Shell\\Handlers";

} // namespace platform::shell
