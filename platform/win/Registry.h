// The handset's registry: keys below four predefined roots, holding typed values, in one store
// shared by every process of the device. Key and value names match without regard to case (of
// every Unicode letter, not only ASCII) and keep the spelling they were made with; every call is
// atomic. The functions return their Win32 error code (and set the last error when they fail).
// Change notifications of single values come on a platform thread, also for changes made by
// other processes.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>

using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t { 0x80000000u });
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t { 0x80000001u });
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t { 0x80000002u });
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t { 0x80000003u });

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;
constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

// Options of RegCreateKeyExW. A volatile key is kept like any other (the device never reboots
// under a running test).
constexpr DWORD REG_OPTION_RESERVED = 0;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Access rights are accepted and not checked, as on the handset.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Sub-key paths are relative to the given key, components separated by backslashes; one leading
// and one trailing backslash are ignored. A component holds at most 255 characters, a value
// name at most 16383, a value at most kMaxRegistryValueBytes.
constexpr DWORD kMaxRegistryValueBytes = 1u << 20;

LONG RegOpenKeyExW(
    HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// Creates every missing level of the path.
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
    REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
    LPDWORD lpdwDisposition);
LONG RegCloseKey(HKEY hKey);
LONG RegFlushKey(HKEY hKey);

// Keeps exactly the bytes given (a REG_SZ is written with its terminator by the caller).
LONG RegSetValueExW(
    HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
// With lpData null: type and size only. A buffer shorter than the value gets ERROR_MORE_DATA,
// the needed size, and as many leading bytes of the value as it holds.
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
    LPBYTE lpData, LPDWORD lpcbData);
LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes the key with all its sub-keys and values. Open handles to any of them then get
// ERROR_KEY_DELETED. An empty sub-key deletes hKey itself; a root is never deleted.
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);

// Sub-keys come ordered by name without regard to case, values in the order they were first
// written. ERROR_NO_MORE_ITEMS past the last one. A name buffer too short for the name and its
// terminator gets ERROR_MORE_DATA and, in *lpcchName, the name's length.
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
    LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
    LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Name lengths are in characters without the terminator; keys have no class.
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
    LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
    LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
    PFILETIME lpftLastWriteTime);

// The names the system's code uses (wide text is the only text).
inline LONG RegOpenKeyEx(HKEY k, LPCWSTR s, DWORD o, REGSAM a, PHKEY r)
{
    return RegOpenKeyExW(k, s, o, a, r);
}
inline LONG RegCreateKeyEx(HKEY k, LPCWSTR s, DWORD z, LPWSTR c, DWORD o, REGSAM a,
    LPSECURITY_ATTRIBUTES sa, PHKEY r, LPDWORD d)
{
    return RegCreateKeyExW(k, s, z, c, o, a, sa, r, d);
}
inline LONG RegSetValueEx(HKEY k, LPCWSTR n, DWORD z, DWORD t, const BYTE* d, DWORD cb)
{
    return RegSetValueExW(k, n, z, t, d, cb);
}
inline LONG RegQueryValueEx(HKEY k, LPCWSTR n, LPDWORD z, LPDWORD t, LPBYTE d, LPDWORD cb)
{
    return RegQueryValueExW(k, n, z, t, d, cb);
}
inline LONG RegDeleteValue(HKEY k, LPCWSTR n) { return RegDeleteValueW(k, n); }
inline LONG RegDeleteKey(HKEY k, LPCWSTR s) { return RegDeleteKeyW(k, s); }
inline LONG RegEnumKeyEx(
    HKEY k, DWORD i, LPWSTR n, LPDWORD cch, LPDWORD z, LPWSTR c, LPDWORD cchc, PFILETIME t)
{
    return RegEnumKeyExW(k, i, n, cch, z, c, cchc, t);
}
inline LONG RegEnumValue(
    HKEY k, DWORD i, LPWSTR n, LPDWORD cch, LPDWORD z, LPDWORD t, LPBYTE d, LPDWORD cb)
{
    return RegEnumValueW(k, i, n, cch, z, t, d, cb);
}

// Change notifications of one value, as the state and notification broker gives them.
struct HREGNOTIFY__;
using HREGNOTIFY = HREGNOTIFY__*;

// pData/cbData: the value's bytes after the change; pData is null (and cbData 0) when the value
// (or its key) was removed. Runs on the registry's watcher thread: it must not block long, and
// may close its own or any other notification.
typedef void (*REGISTRYNOTIFYCALLBACK)(
    HREGNOTIFY hNotify, DWORD dwUserData, const PBYTE pData, const UINT cbData);

enum REG_COMPARISONTYPE {
    REG_CT_ANYCHANGE,
    REG_CT_EQUAL,
    REG_CT_NOT_EQUAL,
    REG_CT_GREATER,
    REG_CT_GREATER_OR_EQUAL,
    REG_CT_LESS,
    REG_CT_LESS_OR_EQUAL,
    REG_CT_CONTAINS,
    REG_CT_STARTS_WITH,
    REG_CT_ENDS_WITH,
};

// When given, a change is reported only when the new value meets the condition. REG_CT_EQUAL to
// REG_CT_LESS_OR_EQUAL compare a REG_DWORD, masked with dwMask, with TargetValue.dw; CONTAINS,
// STARTS_WITH and ENDS_WITH compare a REG_SZ without regard to case with TargetValue.psz (copied
// at registration). A removed value meets only REG_CT_ANYCHANGE.
struct NOTIFICATIONCONDITION {
    REG_COMPARISONTYPE ctComparisonType;
    DWORD dwMask;
    union {
        LPCWSTR psz;
        DWORD dw;
    } TargetValue;
};

// Watches value pszValueName of hKey\pszSubKey. The key need not exist yet: the path is watched.
HRESULT RegistryNotifyCallback(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName,
    REGISTRYNOTIFYCALLBACK pfnRegistryNotifyCallback, DWORD dwUserData,
    NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify);
// Once it returns, the callback of hNotify no longer runs (unless it is the caller).
HRESULT RegistryCloseNotification(HREGNOTIFY hNotify);

namespace platform::win {

// Forgets the open keys, the notifications and the store connection of this process (tests,
// between device roots; a change of device root does the same on the next call).
void ResetRegistryForTests();

} // namespace platform::win
