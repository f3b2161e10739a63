// A bare holder of one open registry key, used by RegUtil and the push registry. Results are
// Win32 error codes (0 = success). The key is closed when the holder goes.
#pragma once

#include "platform/win/Registry.h"

#include <string>

class RegObj {
public:
    RegObj() = default;
    ~RegObj() { Close(); }
    RegObj(const RegObj&) = delete;
    RegObj& operator=(const RegObj&) = delete;

    LONG Open(HKEY root, const std::u16string& subKey);
    LONG CreateKey(HKEY root, const std::u16string& subKey);
    // Creates every level of `path` below root in turn; holds the last one.
    LONG CreateKeyRecursively(HKEY root, const std::u16string& path);
    LONG SetValue(const std::u16string& valueName, DWORD type, const void* data, DWORD sizeBytes);
    LONG QueryValue(const std::u16string& valueName, DWORD* type, void* data, DWORD* sizeBytes);
    // Name of subkey / value number `index`; empty when there is none or on an error (traced).
    std::u16string EnumKey(DWORD index);
    std::u16string EnumValue(DWORD index);
    void Close();

    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};
