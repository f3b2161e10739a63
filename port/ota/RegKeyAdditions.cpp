// The registry key's members that only the manager uses; see utils/RegKey.h.
#include "utils/RegKey.h"

#include "platform/win/Errors.h"
#include "utils/Exceptions.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"

namespace {

// Writes values and enumerates subkeys on the key's open handle. Both methods fail the same way:
// the Win32 code is logged, then thrown with the record's text as an HRESULT, so error 5 becomes
// 0x80070005.
LONG AsHresult(LONG error) { return static_cast<LONG>(0x80070000u | (error & 0xFFFF)); }

} // namespace

void RegKey::WriteValue(const std::u16string& valueName, DWORD type, const void* data, DWORD size)
{
    const LONG error
        = RegSetValueExW(m_key, valueName.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    if (error == ERROR_SUCCESS)
        return;
    // Declared outside the block because the record is destroyed before the throw, which still
    // needs its text.
    std::u16string message;
    {
        LogRecord record(kTraceError, "RegKey::WriteValue", __LINE__, "RegKey");
        record << "RegSetValueEx(" << ToString() << ", " << valueName
               << ") failed, err=" << static_cast<int32_t>(error);
        message = record.GetMessage();
    }
    throw RegistryException(message, AsHresult(error));
}

std::optional<std::u16string> RegKey::EnumKey(DWORD index)
{
    // The size passed in counts the terminator; key names have at most 255 characters, so 256 is
    // enough.
    char16_t name[256] = {};
    DWORD length = 256;
    const LONG error
        = RegEnumKeyExW(m_key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (error == ERROR_SUCCESS)
        return std::u16string(name);
    // Running past the last subkey is the normal end of a loop counting `index` up from 0, so it
    // gives nullopt and logs nothing.
    if (error == ERROR_NO_MORE_ITEMS)
        return std::nullopt;
    std::u16string message;
    {
        LogRecord record(kTraceError, "RegKey::EnumKey", __LINE__, "RegKey");
        record << "RegEnumKeyEx(" << ToString() << ") failed, err=" << static_cast<int32_t>(error);
        message = record.GetMessage();
    }
    throw RegistryException(message, AsHresult(error));
}
