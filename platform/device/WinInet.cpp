// WinINet's process-wide proxy option (see WinInet.h), read afresh from the Internet settings at
// every query, as WinINet does once another process changed them.
#include "platform/device/WinInet.h"
#include "platform/device/WinInetAsync.h"
#include "platform/device/WinInetInternal.h"

#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "platform/win/Text.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Answers option queries, passing the certificate option and queries on a handle to other
// functions and building the proxy answer itself. For that, the settings are read from the current
// user's registry, turned into ANSI text and packed with the result struct into the caller's
// single buffer. Nothing is cached between calls, so a caller that asks for the size first and the
// data second has the settings read twice.
bool ReadValue(HKEY key, const char16_t* name, DWORD wantedType, std::vector<BYTE>& bytes)
{
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS
        || type != wantedType)
        return false;
    bytes.assign(size, 0);
    return RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS;
}

// The value's text up to its terminator, in the ANSI code page; empty when absent.
std::string NarrowText(HKEY key, const char16_t* name)
{
    std::vector<BYTE> bytes;
    if (!ReadValue(key, name, REG_SZ, bytes))
        return {};
    // Registry sizes are in bytes; halving drops an odd last byte, so the copy below stays inside
    // both buffers.
    std::u16string wide(bytes.size() / 2, u'\0');
    std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
    wide.resize(wide.find(u'\0') == std::u16string::npos ? wide.size() : wide.find(u'\0'));
    if (wide.empty())
        return {};
    // The first conversion only measures. The length passed leaves out the terminator, so `n` does
    // too, and std::string supplies its own.
    const int n = WideCharToMultiByte(
        CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), narrow.data(),
            n, nullptr, nullptr);
    return narrow;
}

struct ProxySettings {
    bool enabled = false;
    std::string server;
    std::string bypass;
};

ProxySettings ReadSettings()
{
    ProxySettings settings;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kInternetSettingsPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return settings;
    std::vector<BYTE> enable;
    DWORD on = 0;
    // A ProxyEnable of another type or size leaves `on` at 0, which means no proxy.
    if (ReadValue(key, u"ProxyEnable", REG_DWORD, enable) && enable.size() == sizeof on)
        std::memcpy(&on, enable.data(), sizeof on);
    settings.server = NarrowText(key, u"ProxyServer");
    settings.bypass = NarrowText(key, u"ProxyOverride");
    // Both are needed: an enabled proxy without a server name counts as a direct connection.
    settings.enabled = on != 0 && !settings.server.empty();
    RegCloseKey(key);
    return settings;
}

} // namespace

BOOL InternetQueryOptionW(HINTERNET internet, DWORD option, void* buffer, DWORD* length)
{
    if (!length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Tested before the handle, so this option goes to its own function with or without one.
    if (option == INTERNET_OPTION_SECURITY_CERTIFICATE_STRUCT)
        return platform::device::QueryCertificateOption(internet, buffer, length);
    if (internet)
        return platform::device::InternetQueryHandleOption(internet, option, buffer, length);
    if (option != INTERNET_OPTION_PROXY) {
        SetLastError(ERROR_INTERNET_INVALID_OPTION);
        return FALSE;
    }
    const ProxySettings settings = ReadSettings();
    // Each text is counted with its terminator: the server "proxy:80" and an empty bypass list add
    // 9 + 1 = 10 bytes to the struct. A direct connection adds none.
    const size_t texts
        = settings.enabled ? settings.server.size() + 1 + settings.bypass.size() + 1 : 0;
    const size_t needed = sizeof(INTERNET_PROXY_INFO) + texts;
    // A null buffer is the usual way to ask for the size, and gets the same answer as one that is
    // too small: the needed bytes in `length`.
    if (!buffer || *length < needed) {
        *length = static_cast<DWORD>(needed);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* info = static_cast<INTERNET_PROXY_INFO*>(buffer);
    *info = { INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr };
    if (settings.enabled) {
        // The texts follow the struct in the caller's buffer, server first, and the struct's
        // pointers lead into that buffer. They last only as long as it does, and a plain byte copy
        // of it elsewhere would still point to the old place.
        char* server = reinterpret_cast<char*>(info + 1);
        std::memcpy(server, settings.server.c_str(), settings.server.size() + 1);
        char* bypass = server + settings.server.size() + 1;
        std::memcpy(bypass, settings.bypass.c_str(), settings.bypass.size() + 1);
        *info = { INTERNET_OPEN_TYPE_PROXY, server, bypass };
    }
    *length = static_cast<DWORD>(needed);
    return TRUE;
}
