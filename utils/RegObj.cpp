// The registry key holder; see RegObj.h.
#include "utils/RegObj.h"

#include "platform/win/Errors.h"
#include "utils/TraceLog.h"

#include <vector>

LONG RegObj::Open(HKEY root, const std::u16string& subKey)
{
    // A key held from an earlier call is closed first, as the open would overwrite its handle.
    Close();
    return RegOpenKeyExW(root, subKey.c_str(), 0, 0, &m_key);
}

LONG RegObj::CreateKey(HKEY root, const std::u16string& subKey)
{
    Close();
    DWORD disposition = 0;
    return RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, 0, nullptr,
        &m_key, &disposition);
}

// Splits the path and creates each component below the key just made. m_key is set only at the
// end, so after a failure the holder is empty.
LONG RegObj::CreateKeyRecursively(HKEY root, const std::u16string& path)
{
    Close();
    std::vector<std::u16string> components;
    std::size_t start = !path.empty() && path.front() == u'\\' ? 1 : 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string::npos)
            end = path.size();
        // Empty components are skipped: "\Software\\Mivrel\" gives "Software" and "Mivrel".
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    // Without this entry the loop would not run for an empty path, and m_key would take the
    // caller's root, which Close() would then close.
    if (components.empty())
        components.emplace_back();
    HKEY parent = root;
    for (const std::u16string& component : components) {
        HKEY key = nullptr;
        DWORD disposition = 0;
        LONG error = RegCreateKeyExW(parent, component.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
            0, nullptr, &key, &disposition);
        // The intermediate key is released whether or not the child was created; root belongs to
        // the caller and stays open.
        if (parent != root)
            RegCloseKey(parent);
        if (error != ERROR_SUCCESS)
            return error;
        parent = key;
    }
    m_key = parent;
    return ERROR_SUCCESS;
}

LONG RegObj::SetValue(
    const std::u16string& valueName, DWORD type, const void* data, DWORD sizeBytes)
{
    return RegSetValueExW(
        m_key, valueName.c_str(), 0, type, static_cast<const BYTE*>(data), sizeBytes);
}

LONG RegObj::QueryValue(const std::u16string& valueName, DWORD* type, void* data, DWORD* sizeBytes)
{
    // sizeBytes holds the buffer's capacity on entry and the value's size on return; with null
    // data only type and size are fetched.
    return RegQueryValueExW(
        m_key, valueName.c_str(), nullptr, type, static_cast<BYTE*>(data), sizeBytes);
}

std::u16string RegObj::EnumKey(DWORD index)
{
    char16_t name[257] = {};
    // On entry the length counts the terminator, on return it does not. Key names have at most 255
    // characters, so they fit.
    DWORD length = 256;
    LONG error = RegEnumKeyExW(m_key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (error == ERROR_SUCCESS)
        return std::u16string(name, length);
    if (error != static_cast<LONG>(ERROR_NO_MORE_ITEMS))
        TraceA(kTraceError, "RegObj::EnumKey", __LINE__, 0, 1, "RegEnumKeyEx() failed, error=%d",
            static_cast<int>(error));
    return {};
}

std::u16string RegObj::EnumValue(DWORD index)
{
    char16_t name[1024] = {};
    DWORD length = 1023;
    LONG error = RegEnumValueW(m_key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (error == ERROR_SUCCESS)
        return std::u16string(name, length);
    if (error != static_cast<LONG>(ERROR_NO_MORE_ITEMS))
        TraceA(kTraceError, "RegObj::EnumValue", __LINE__, 0, 1, "RegEnumValue() failed, error=%d",
            static_cast<int>(error));
    return {};
}

void RegObj::Close()
{
    if (m_key) {
        RegCloseKey(m_key);
        m_key = nullptr;
    }
}
