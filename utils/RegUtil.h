// One-call registry operations on (root, key path, value name): each opens or creates its key,
// does one thing, closes the key, traces a failing step and returns 1 (success) or 0.
#pragma once

#include "platform/win/Registry.h"

#include <string>

class RegUtil {
public:
    // 1 when the value is REG_SZ with at least one character (the text without its NUL).
    static int GetString(HKEY root, const std::u16string& path, const std::u16string& valueName,
        std::u16string& text);
    // 1 when the value is REG_DWORD of exactly 4 bytes.
    static int GetDword(
        HKEY root, const std::u16string& path, const std::u16string& valueName, DWORD& value);
    // Create the key (every missing level with createRecursively, else the last level only)
    // and write the value; REG_SZ includes the terminating NUL.
    static int SetString(HKEY root, const std::u16string& path, const std::u16string& valueName,
        const std::u16string& text, int createRecursively);
    static int SetBinary(HKEY root, const std::u16string& path, const std::u16string& valueName,
        const void* data, DWORD sizeBytes, int createRecursively);
    static int SetDword(HKEY root, const std::u16string& path, const std::u16string& valueName,
        DWORD value, int createRecursively);
    // 0 without a trace when the key cannot be opened.
    static int DeleteValue(HKEY root, const std::u16string& path, const std::u16string& valueName);
    // base + "\" (unless base is empty or subKey starts with one) + subKey, less one trailing "\".
    static std::u16string MakeKeyPath(const std::u16string& base, const std::u16string& subKey);
};
