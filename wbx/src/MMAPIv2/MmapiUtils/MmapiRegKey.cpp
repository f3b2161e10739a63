// The media layer's registry key; see MmapiRegKey.h.
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiRegKey.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/win/Errors.h"

namespace {

// The parent's path, "\\" and the subkey, with no empty part: a doubled, leading or trailing
// backslash is not kept.
std::u16string JoinPath(const std::u16string& parent, const std::u16string& subKey)
{
    // The parent is taken as it stands and only the subkey is split. With parent "A" and subkey
    // "\B\\C\" the empty pieces are skipped and the result is "A\B\C"; an empty subkey gives the
    // parent back.
    std::u16string path = parent;
    std::size_t at = 0;
    // The test is <= so that a trailing backslash, which leaves `at` equal to the size, still ends
    // normally: the last piece runs to the size and the step past it ends the loop.
    while (at <= subKey.size()) {
        std::size_t end = subKey.find(u'\\', at);
        if (end == std::u16string::npos)
            end = subKey.size();
        if (end > at) {
            // Without this test a path built from an empty parent would start with a backslash.
            if (!path.empty())
                path += u'\\';
            path.append(subKey, at, end - at);
        }
        at = end + 1;
    }
    return path;
}

} // namespace

MmapiRegKey::MmapiRegKey(HKEY root, const std::u16string& subKey, Mode mode)
    : m_path(JoinPath({}, subKey))
{
    OpenBelow(root, subKey, mode);
}

// The parent's handle is used only while the new key is opened, so the parent may be closed
// afterwards. The path is built first because OpenBelow puts it in the failure text.
MmapiRegKey::MmapiRegKey(const MmapiRegKey& parent, const std::u16string& subKey, Mode mode)
    : m_path(JoinPath(parent.m_path, subKey))
{
    OpenBelow(parent.m_key, subKey, mode);
}

void MmapiRegKey::OpenBelow(HKEY parent, const std::u16string& subKey, Mode mode)
{
    // The name passed to the registry is cleaned like the path but stays relative to `parent`;
    // m_path would repeat the parent's part.
    const std::u16string relative = JoinPath({}, subKey);
    LONG error = mode == kOpen
        ? RegOpenKeyExW(parent, relative.c_str(), 0, KEY_READ, &m_key)
        : RegCreateKeyExW(parent, relative.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
            KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
    if (error != ERROR_SUCCESS) {
        // The throw leaves a constructor, so the destructor will not run; nothing is open at this
        // point that would need closing.
        m_key = nullptr;
        MmapiLogRecord record(kMmapiLogError, "MmapiRegKey::MmapiRegKey", __LINE__, __FILE__);
        record << (mode == kOpen ? "Open" : "Create") << "MmapiRegKey(" << m_path
               << ") failed, err=" << error;
        throw MmapiRegistryException(record.GetMessage(), error);
    }
}

bool MmapiRegKey::HasValue(const std::u16string& name) const
{
    // Passing no type, buffer or length asks only whether the query succeeds. Any failure, not
    // just a missing value, gives false, and nothing is logged.
    return RegQueryValueExW(m_key, name.c_str(), nullptr, nullptr, nullptr, nullptr)
        == ERROR_SUCCESS;
}

DWORD MmapiRegKey::GetValueType(const std::u16string& name) const
{
    DWORD type = 0;
    const LONG error = RegQueryValueExW(m_key, name.c_str(), nullptr, &type, nullptr, nullptr);
    if (error != ERROR_SUCCESS) {
        MmapiLogRecord record(kMmapiLogError, "MmapiRegKey::GetValueType", __LINE__, __FILE__);
        record << "RegQueryValueEx(" << name << ") failed, err=" << error;
        throw MmapiRegistryException(record.GetMessage(), error);
    }
    return type;
}

void MmapiRegKey::ReadValue(
    const std::u16string& name, DWORD type, void* target, DWORD length) const
{
    // `length` is both the buffer's size and the exact size required. A value of 2 bytes read with
    // length 4 is queried successfully but still throws, as actualLength comes back as 2. `target`
    // may already have been written when the type or length check fails, so its content counts
    // only after a normal return.
    DWORD actualType = 0;
    DWORD actualLength = length;
    const LONG error = RegQueryValueExW(
        m_key, name.c_str(), nullptr, &actualType, static_cast<BYTE*>(target), &actualLength);
    if (error != ERROR_SUCCESS || actualType != type || actualLength != length) {
        MmapiLogRecord record(kMmapiLogError, "MmapiRegKey::ReadValue", __LINE__, __FILE__);
        record << "RegQueryValueEx(" << name << ") failed, err=" << error << ", type=" << actualType
               << " (expected " << type << "), length=" << actualLength << " (expected " << length
               << ")";
        // A mismatch of type or length comes with ERROR_SUCCESS, which would make no sense as an
        // exception's code, so E_FAIL replaces it.
        throw MmapiRegistryException(record.GetMessage(), error != ERROR_SUCCESS ? error : E_FAIL);
    }
}

// Runs from the destructor too, so a failure is logged and not thrown. The handle is forgotten
// even then, which makes a second call do nothing.
void MmapiRegKey::Close()
{
    if (!m_key)
        return;
    const LONG error = RegCloseKey(m_key);
    if (error != ERROR_SUCCESS) {
        MmapiLogRecord(kMmapiLogError, "MmapiRegKey::Close", __LINE__, __FILE__)
            << "RegCloseKey() failed, err=" << error;
    }
    m_key = nullptr;
}

DWORD MmapiReadDwordSetting(
    HKEY root, const std::u16string& subKey, const std::u16string& valueName, DWORD defaultValue)
{
    // A missing key is an ordinary case for a setting, but the MmapiRegKey constructor logs an
    // error for it. The probe finds this out first and keeps the log quiet.
    HKEY probe = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS)
        return defaultValue;
    RegCloseKey(probe);
    try {
        MmapiRegKey key(root, subKey, MmapiRegKey::kOpen);
        // HasValue has to come first: GetValueType logs and throws for a missing value. The type
        // is checked here so that ReadValue is not asked for a mismatch it would log.
        if (!key.HasValue(valueName) || key.GetValueType(valueName) != REG_DWORD)
            return defaultValue;
        DWORD value = 0;
        key.ReadValue(valueName, REG_DWORD, &value, sizeof value);
        return value;
    } catch (const MmapiCppException&) {
        return defaultValue; // logged where it was thrown
    }
}
