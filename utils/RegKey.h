// An open registry key that knows its root and path: it names itself in messages as
// "[HKEY_CURRENT_USER\Software\Mivrel]" and throws RegistryException when a read fails.
// Closed when the object goes.
#pragma once

#include "platform/win/Registry.h"
#include "utils/ByteArray.h"
#include "utils/IIOInterfaces.h"

#include <optional>
#include <string>

class RegKey : public IToStringable, public ICloseable {
public:
    // The root key itself: no subkey open, empty path.
    explicit RegKey(HKEY root);
    ~RegKey() override;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // "[" + GetPathText() + "]".
    std::u16string ToString() const override;
    // Kept for the key's interface; no caller uses it.
    virtual const char16_t* GetReservedText() const { return nullptr; }
    // Closes the key (a failure is traced), then forgets handle and path.
    void Close() override;

    // Creates or opens `path` below `parent` level by level with KEY_ALL_ACCESS and holds it.
    // 0 on success, else the registry error of the first level that failed.
    LONG CreateKeyRecursively(const RegKey& parent, const std::u16string& path);
    // Fills exactly `lengthBytes` bytes of a value of `expectedType`, or throws
    // RegistryException (the registry error, or 0x8007065D on a size or type mismatch).
    void ReadValue(
        const std::u16string& valueName, DWORD expectedType, void* buffer, DWORD lengthBytes);
    // The value's size in bytes, or throws RegistryException.
    DWORD GetValueLength(const std::u16string& valueName);
    int HasValue(const std::u16string& valueName);
    // The manager's members (defined in port/ota): write one value, or throw RegistryException
    // with 0x8007 and the error's low 16 bits; the name of sub-key `index`, empty at the end of
    // the list (ERROR_NO_MORE_ITEMS), RegistryException for other failures.
    void WriteValue(const std::u16string& valueName, DWORD type, const void* data, DWORD size);
    std::optional<std::u16string> EnumKey(DWORD index);

    // Root name, "\", path, less one trailing "\".
    std::u16string GetPathText() const;

    HKEY GetRoot() const { return m_root; }
    HKEY GetHandle() const { return m_key; }
    const std::u16string& GetPath() const { return m_path; }

    // "HKEY_CURRENT_USER" ... or "unknown hRootKey".
    static const char16_t* RootKeyName(HKEY root);

private:
    HKEY m_root;
    HKEY m_key;
    std::u16string m_path;
};

// "REG_SZ", "REG_BINARY", "REG_DWORD", "REG_QWORD" or "unknown Registry Type".
const char16_t* RegTypeName(DWORD type);
