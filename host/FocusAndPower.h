// How a running MIDlet shares the handset: it is suspended when the VM window loses the focus
// (unless background running is set and the suite declares it may), resumed when the focus
// comes back, suspended by a phone call, keeps the backlight on while it runs when asked, and is
// ended with a notice when the screen turns. Also the per-suite settings key, whose "Alias" is
// the window title. Window thread, except the two callbacks of platform threads.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Registry.h"
#include "platform/win/Types.h"
#include "qzc/src/SuiteRecord.h"
#include "utils/RegKey.h"

#include <string>

constexpr const char16_t* kPhoneStatePath = u"System\\State\\Phone";
constexpr const char16_t* kActiveCallCountValue = u"Active Call Count";
constexpr const char16_t* kPowerTimeoutsPath
    = u"SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts";
constexpr const char16_t* kBattSuspendTimeoutValue = u"BattSuspendTimeout";
constexpr const char16_t* kPerAppSettingsPath = u"\\Software\\Mivrel\\PerAppSettings\\";
// The suite attribute (entry 24 of the store's table, "Background:") that allows running
// without the focus.
constexpr int kBackgroundAttributeIndex = 24;
constexpr UINT kStrRotationNotice = 1215;
// The idle reset never runs more often than this.
constexpr UINT kMinIdleResetPeriodMs = 500;

LRESULT OnSetFocus(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT VmWnd_OnKillFocus(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT VmWnd_OnSettingChange(UINT message, WPARAM wParam, LPARAM lParam);
// 0 the text box's own edit, 1 another window while a text box is open, 2 a system message box
// of the host, 3 anything else.
int FocusKind(UINT message, HWND window);
void ResumeOnFocus();

// The backlight and idle-timer settings of a running MIDlet ("BackLightAlways").
void JavaSettings_Begin();
void JavaSettings_End();
// The idle reset's period for a battery suspend time-out in seconds; 0 means no idle reset.
UINT IdleResetPeriodMs(DWORD timeoutSeconds);

// The phone-call watch of background running; any watch still held is closed first.
HRESULT RegisterActiveCallCountCallback();
void ActiveCallCountCallback(HREGNOTIFY notify, DWORD userData, const PBYTE data, const UINT size);

void ShowRotationNotice();

// The suite's "Background:" attribute is "true" (any case).
bool SuiteAllowsBackground(int suiteListIndex);
// Reads the attribute of the suite at the phone-call rules' position once, at a start, for the
// phone-call watch, whose callback runs on a platform thread while the list may be rebuilt.
void KeepBackgroundPermission();
bool BackgroundPermitted();

// The suite's key "\Software\Mivrel\PerAppSettings\<name><TAB><vendor>" under
// HKEY_CURRENT_USER, created when missing; the manager writes the suite's "Alias" there.
class PerAppSettingHelper {
public:
    // Throws CppException when the key cannot be created.
    explicit PerAppSettingHelper(const SuiteRecord& suite);
    // 1 when the value exists and was read, 0 when it does not exist.
    int GetString(const std::u16string& valueName, std::u16string& text);
    // A name or vendor holding "\" or a TAB would nest keys or make two suites share one: such a
    // suite has no per-suite key.
    static bool IsUsable(const SuiteRecord& suite);
    static std::u16string KeyPath(const SuiteRecord& suite);

private:
    RegKey m_root { HKEY_CURRENT_USER };
    RegKey m_key { HKEY_CURRENT_USER };
};
