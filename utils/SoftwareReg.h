// Readers of the settings key, HKEY_CURRENT_USER "Software\Mivrel", each with its default when
// the value is absent or of another type; and the handset's screen rotation.
#pragma once

#include "platform/win/Types.h"

#include <string>

constexpr const char16_t* kSettingsKeyPath = u"Software\\Mivrel";

class SoftwareReg {
public:
    // The REG_SZ text; empty when absent, of another type or shorter than one character.
    static std::u16string GetString(const std::u16string& valueName);
    // The manager's start check: 1 when each of its required settings exists with its type
    // (the data is not looked at); else 0 and an ERROR trace naming the first one missing.
    static int Init();
};

// The REG_DWORD of exactly 4 bytes; 0 otherwise.
DWORD GetSettingDword(const std::u16string& valueName);
DWORD ReadSettingDword(const char16_t* valueName);
// 1 when a value of that name exists, whatever its type.
int SettingExists(const char16_t* valueName);

constexpr int kScreenLandscape = 16;
constexpr int kScreenPortrait = 17;
// From HKEY_LOCAL_MACHINE "System\GDI\Rotation" "Angle": 0, 180 or unreadable is portrait (17),
// any other angle landscape (16).
int GetScreenRotation();
