// WinINet's process-wide options, as far as the ports ask for them: INTERNET_OPTION_PROXY, the
// proxy the handset's Internet settings give every process (HKEY_CURRENT_USER
// "Software\Microsoft\Windows\CurrentVersion\Internet Settings": "ProxyEnable" 1 with
// "ProxyServer", and "ProxyOverride" as the bypass list), in the layout WinINet answers with: the
// record, then its texts in the same buffer, narrow in the ANSI code page whatever the call's
// width. Any thread.
#pragma once

#include "platform/win/Types.h"

using HINTERNET = void*;

constexpr DWORD INTERNET_OPTION_PROXY = 38;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;
constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;

constexpr const char16_t* kInternetSettingsPath
    = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

struct INTERNET_PROXY_INFO {
    DWORD dwAccessType; // INTERNET_OPEN_TYPE_DIRECT: no proxy, both texts null
    const char* lpszProxy;
    const char* lpszProxyBypass;
};

// Without a handle only: TRUE with the record in buffer and its size in *length; FALSE with
// ERROR_INSUFFICIENT_BUFFER and the size needed in *length when the buffer is null or short;
// FALSE with ERROR_INTERNET_INCORRECT_HANDLE_TYPE for a handle and
// ERROR_INTERNET_INVALID_OPTION for another option.
BOOL InternetQueryOptionW(HINTERNET internet, DWORD option, void* buffer, DWORD* length);
