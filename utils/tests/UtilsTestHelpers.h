// What the trace, registry, file and socket tests share: settings written straight through the
// platform's registry calls, host files read back as bytes, and the iconv oracle.
#pragma once

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace utilstest {

inline void SetRegValue(HKEY root, const std::u16string& path, const std::u16string& name,
    DWORD type, const void* data, DWORD sizeBytes)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(
        RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, &disposition), 0);
    ASSERT_EQ(
        RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), sizeBytes), 0);
    RegCloseKey(key);
}

inline void SetRegDword(
    HKEY root, const std::u16string& path, const std::u16string& name, DWORD value)
{
    SetRegValue(root, path, name, REG_DWORD, &value, sizeof value);
}

// REG_SZ with its terminator, as the system writes it.
inline void SetRegString(
    HKEY root, const std::u16string& path, const std::u16string& name, const std::u16string& text)
{
    SetRegValue(root, path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() * 2 + 2));
}

inline void SetSetting(const std::u16string& name, DWORD value)
{
    SetRegDword(HKEY_CURRENT_USER, u"Software\\Mivrel", name, value);
}
inline void SetSetting(const std::u16string& name, const std::u16string& text)
{
    SetRegString(HKEY_CURRENT_USER, u"Software\\Mivrel", name, text);
}

// The file's bytes; empty when it is missing.
inline std::string ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool HostFileExists(const std::string& path) { return std::ifstream(path).good(); }

// iconv -f <from> -t UTF-8 of the bytes.
inline std::string IconvToUtf8(const std::string& bytes, const char* from)
{
    auto result = platform::testsupport::RunCommand({ "iconv", "-f", from, "-t", "UTF-8" }, bytes);
    EXPECT_EQ(result.exitCode, 0);
    return result.output;
}

inline std::string IconvFromUtf8(const std::string& utf8, const char* to)
{
    auto result = platform::testsupport::RunCommand({ "iconv", "-f", "UTF-8", "-t", to }, utf8);
    EXPECT_EQ(result.exitCode, 0);
    return result.output;
}

} // namespace utilstest
