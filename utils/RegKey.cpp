// The open registry key; see RegKey.h.
#include "utils/RegKey.h"

#include "platform/win/Errors.h"
#include "utils/Exceptions.h"
#include "utils/LogRecord.h"
#include "utils/RegUtil.h"
#include "utils/TraceLog.h"

namespace {

// Covers the same four roots as RootKeyName. Close() relies on this test, so a root added to one
// list belongs in the other too.
bool IsPredefinedRoot(HKEY key)
{
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE
        || key == HKEY_USERS;
}

// Builds the message in a LogRecord under `function` (traced when it goes) and throws.
template <typename Describe>
[[noreturn]] void ThrowRegistryError(const char* function, LONG code, Describe describe)
{
    // The text is copied out before the inner block ends, because the record is destroyed there
    // and the exception needs the message afterwards.
    std::u16string message;
    {
        LogRecord record(kTraceError, function, __LINE__, __FILE__);
        describe(record);
        message = record.GetMessage();
    }
    throw RegistryException(message, code);
}

// The cast is needed because the unsigned literal exceeds LONG's positive range; the thrown code
// is therefore negative, unlike the plain Win32 codes RegQueryValueExW returns.
constexpr LONG kDataTypeMismatch = static_cast<LONG>(0x8007065Du);

} // namespace

// m_key starts as the root itself, so values can be read and subkeys created below it without an
// open call.
RegKey::RegKey(HKEY root)
    : m_root(root)
    , m_key(root)
{
}

RegKey::~RegKey() { Close(); }

std::u16string RegKey::ToString() const { return u"[" + GetPathText() + u"]"; }

void RegKey::Close()
{
    // The predefined roots are never opened, so they are never closed either.
    if (m_key && !IsPredefinedRoot(m_key)) {
        LONG error = RegCloseKey(m_key);
        if (error != ERROR_SUCCESS)
            LogRecord(kTraceError, "RegKey::Close", __LINE__, __FILE__)
                << "RegCloseKey() failed, err=" << error;
    }
    // The null handle makes a repeated Close(), such as the destructor's, do nothing. m_root
    // stays, so GetPathText() still names the root.
    m_key = nullptr;
    m_path.clear();
}

// Each round creates a longer prefix from parent's handle: "Software\Mivrel" gives "Software",
// then "Software\Mivrel". This object's own key is replaced only after the last level succeeds, so
// a failure leaves it as it was.
LONG RegKey::CreateKeyRecursively(const RegKey& parent, const std::u16string& path)
{
    std::u16string relative = path;
    if (!relative.empty() && relative.front() == u'\\')
        relative.erase(0, 1);
    if (!relative.empty() && relative.back() == u'\\')
        relative.pop_back();
    HKEY key = nullptr;
    // i runs up to size() inclusive so that the end of the text counts as a separator and the last
    // level is created as well.
    for (std::size_t i = 0; i <= relative.size(); ++i) {
        if (i < relative.size() && relative[i] != u'\\')
            continue;
        if (key)
            RegCloseKey(key);
        key = nullptr;
        DWORD disposition = 0;
        LONG error = RegCreateKeyExW(parent.m_key, relative.substr(0, i).c_str(), 0, nullptr,
            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition);
        if (error != ERROR_SUCCESS)
            return error;
    }
    // Close() empties m_path, so parent has to be a different object, or its path would be gone
    // before MakeKeyPath reads it.
    Close();
    m_root = parent.m_root;
    m_key = key;
    m_path = RegUtil::MakeKeyPath(parent.m_path, path);
    return ERROR_SUCCESS;
}

void RegKey::ReadValue(
    const std::u16string& valueName, DWORD expectedType, void* buffer, DWORD lengthBytes)
{
    DWORD type = REG_NONE;
    DWORD size = lengthBytes;
    LONG error = RegQueryValueExW(
        m_key, valueName.c_str(), nullptr, &type, static_cast<BYTE*>(buffer), &size);
    auto head = [&](LogRecord& record) -> LogRecord& {
        return record << "RegQueryValueEx(" << GetPathText() << ", " << valueName << ") failed, ";
    };
    if (error != ERROR_SUCCESS)
        ThrowRegistryError(
            "RegKey::ReadValue", error, [&](LogRecord& r) { head(r) << "err=" << error; });
    // A value larger than the buffer already fails above with ERROR_MORE_DATA, so this catches
    // shorter ones: a 2-byte value read into 4 bytes throws. The buffer may have been written by
    // then.
    if (size != lengthBytes) {
        ThrowRegistryError("RegKey::ReadValue", kDataTypeMismatch, [&](LogRecord& r) {
            head(r) << "bufLen=" << lengthBytes << ", dwActualRead=" << size;
        });
    }
    if (type != expectedType) {
        ThrowRegistryError("RegKey::ReadValue", kDataTypeMismatch, [&](LogRecord& r) {
            head(r) << "expectedType=" << RegTypeName(expectedType)
                    << ", actualType=" << RegTypeName(type);
        });
    }
}

DWORD RegKey::GetValueLength(const std::u16string& valueName)
{
    DWORD size = 0;
    LONG error = RegQueryValueExW(m_key, valueName.c_str(), nullptr, nullptr, nullptr, &size);
    if (error != ERROR_SUCCESS) {
        ThrowRegistryError("RegKey::GetValueLength", error, [&](LogRecord& r) {
            r << "RegQueryValueEx(" << GetPathText() << ", " << valueName
              << ") failed, err=" << error;
        });
    }
    return size;
}

int RegKey::HasValue(const std::u16string& valueName)
{
    DWORD size = 0;
    return RegQueryValueExW(m_key, valueName.c_str(), nullptr, nullptr, nullptr, &size)
            == ERROR_SUCCESS
        ? 1
        : 0;
}

std::u16string RegKey::GetPathText() const
{
    std::u16string text = RootKeyName(m_root);
    // m_path may keep the leading backslash of the path given to CreateKeyRecursively, so one is
    // added only when it is lacking. For an empty path the added one is removed again below,
    // leaving the bare root name.
    if (m_path.empty() || m_path.front() != u'\\')
        text += u'\\';
    text += m_path;
    if (text.back() == u'\\')
        text.pop_back();
    return text;
}

const char16_t* RegKey::RootKeyName(HKEY root)
{
    if (root == HKEY_CLASSES_ROOT)
        return u"HKEY_CLASSES_ROOT";
    if (root == HKEY_CURRENT_USER)
        return u"HKEY_CURRENT_USER";
    if (root == HKEY_LOCAL_MACHINE)
        return u"HKEY_LOCAL_MACHINE";
    if (root == HKEY_USERS)
        return u"HKEY_USERS";
    return u"unknown hRootKey";
}

const char16_t* RegTypeName(DWORD type)
{
    switch (type) {
    case REG_SZ:
        return u"REG_SZ";
    case REG_BINARY:
        return u"REG_BINARY";
    case REG_DWORD:
        return u"REG_DWORD";
    case REG_QWORD:
        return u"REG_QWORD";
    default:
        return u"unknown Registry Type";
    }
}
