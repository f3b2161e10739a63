// The media layer's registry key and its reader of DWORD settings (the prefetch limits of the
// media handler list). A key is closed by its destructor; one thread each.
#pragma once

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"

#include "platform/win/Registry.h"

#include <string>

class MmapiRegistryException : public HResultException {
public:
    using HResultException::HResultException;
};

class MmapiRegKey {
public:
    enum Mode { kCreate = 0, kOpen = 1 };

    // Opens (kOpen) or creates (kCreate) `subKey` below `root`; throws MmapiRegistryException
    // "OpenMmapiRegKey(<path>) failed, err=" (or "Create...").
    MmapiRegKey(HKEY root, const std::u16string& subKey, Mode mode);
    // The same below an open key; the path is the parent's, "\" and the subkey.
    MmapiRegKey(const MmapiRegKey& parent, const std::u16string& subKey, Mode mode);
    ~MmapiRegKey() { Close(); }
    MmapiRegKey(const MmapiRegKey&) = delete;
    MmapiRegKey& operator=(const MmapiRegKey&) = delete;

    bool HasValue(const std::u16string& name) const;
    // The value's type; throws when the value cannot be queried.
    DWORD GetValueType(const std::u16string& name) const;
    // Exactly `length` bytes of a value of type `type`, or MmapiRegistryException.
    void ReadValue(const std::u16string& name, DWORD type, void* target, DWORD length) const;
    void Close();

    const std::u16string& Path() const { return m_path; }

private:
    void OpenBelow(HKEY parent, const std::u16string& subKey, Mode mode);

    HKEY m_key = nullptr;
    std::u16string m_path;
};

// The REG_DWORD `valueName` of `subKey` below `root`, or `defaultValue` when the key or the value
// is missing or the value is not a REG_DWORD.
DWORD MmapiReadDwordSetting(
    HKEY root, const std::u16string& subKey, const std::u16string& valueName, DWORD defaultValue);
