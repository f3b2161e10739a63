// The settings readers; see SoftwareReg.h.
#include "utils/SoftwareReg.h"

#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "utils/RegObj.h"
#include "utils/RegUtil.h"
#include "utils/TraceLog.h"

// Reads the program's settings from one registry key of the current user and turns a failed read
// into a default, so that callers get a value and no error code. Nothing is cached here: each call
// goes to the registry again. The start check looks only at the presence and type of the required
// values, while the screen rotation comes from a separate machine-wide key.
std::u16string SoftwareReg::GetString(const std::u16string& valueName)
{
    std::u16string text;
    if (!RegUtil::GetString(HKEY_CURRENT_USER, kSettingsKeyPath, valueName, text))
        return {};
    return text;
}

int SoftwareReg::Init()
{
    struct Required {
        const char16_t* name;
        DWORD type;
    };
    // The order matters for the trace: the check stops at the first entry that fails and names
    // only that one.
    static constexpr Required kRequired[] = {
        { u"Ams_Run_Vm", REG_DWORD },
        { u"Mivrel_Dir", REG_SZ },
        { u"TraceLog", REG_DWORD },
        { u"Volume", REG_DWORD },
        { u"BackLightAlways", REG_DWORD },
        { u"DEFAULT_DOWNLOAD_URL", REG_SZ },
        { u"NetworkTimeout", REG_DWORD },
        { u"JavaHeapSize", REG_DWORD },
        { u"AmsListIconSize", REG_DWORD },
        { u"ConnMgr_DestNet", REG_SZ },
        { u"AMS_Font_Size", REG_DWORD },
        { u"VM_Font_Size0", REG_DWORD },
        { u"VM_Font_Size1", REG_DWORD },
        { u"VM_Font_Size2", REG_DWORD },
    };
    RegObj key;
    // A key that cannot be opened is not reported on its own; the loop then fails on its first
    // entry and names Ams_Run_Vm.
    const bool opened = key.Open(HKEY_CURRENT_USER, kSettingsKeyPath) == ERROR_SUCCESS;
    for (const Required& required : kRequired) {
        DWORD type = 0;
        DWORD size = 0;
        // Testing the open result first keeps the query off an unopened key. The null data pointer
        // asks for type and size only.
        if (!opened
            || RegQueryValueExW(key.Get(), required.name, nullptr, &type, nullptr, &size)
                != ERROR_SUCCESS
            || type != required.type) {
            TraceW(kTraceError, "SoftwareReg::Init", __LINE__, 1, 1,
                u"Registry Value '%s' not defined", required.name);
            return 0;
        }
    }
    return 1;
}

DWORD GetSettingDword(const std::u16string& valueName)
{
    DWORD value = 0;
    // A stored 0 and an absent value look alike here; SettingExists tells them apart.
    return RegUtil::GetDword(HKEY_CURRENT_USER, kSettingsKeyPath, valueName, value) ? value : 0;
}

DWORD ReadSettingDword(const char16_t* valueName)
{
    // A std::u16string cannot be built from a null pointer, so null is replaced first.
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
    // The angle is compared exactly: 90 and 270 give landscape.
    return angle == 0 || angle == 180 ? kScreenPortrait : kScreenLandscape;
}
