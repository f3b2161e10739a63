// The settings readers; see SoftwareReg.h.
#include "utils/SoftwareReg.h"

#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "utils/RegObj.h"
#include "utils/RegUtil.h"

std::u16string SoftwareReg::GetString(const std::u16string& valueName)
{
    std::u16string text;
    if (!RegUtil::GetString(HKEY_CURRENT_USER, kSettingsKeyPath, valueName, text))
        return {};
    return text;
}

DWORD GetSettingDword(const std::u16string& valueName)
{
    DWORD value = 0;
    return RegUtil::GetDword(HKEY_CURRENT_USER, kSettingsKeyPath, valueName, value) ? value : 0;
}

DWORD ReadSettingDword(const char16_t* valueName)
{
    return GetSettingDword(valueName ? valueName : u"");
}

int SettingExists(const char16_t* valueName)
{
    RegObj key;
    if (key.Open(HKEY_CURRENT_USER, kSettingsKeyPath) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0;
    DWORD size = 0;
    return key.QueryValue(valueName ? valueName : u"", &type, nullptr, &size) == ERROR_SUCCESS ? 1
                                                                                               : 0;
}

int GetScreenRotation()
{
    DWORD angle = 0;
    if (!RegUtil::GetDword(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", u"Angle", angle))
        return kScreenPortrait;
    return angle == 0 || angle == 180 ? kScreenPortrait : kScreenLandscape;
}
