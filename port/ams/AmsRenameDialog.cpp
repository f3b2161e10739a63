// The name travels through the ANSI code page before it is checked and stored, so the name kept
// is the one the host will show.
#include "port/ams/AmsRenameDialog.h"

#include "graphics/DialogBase.h"
#include "host/FocusAndPower.h"
#include "platform/shell/AygShell.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/user/Keys.h"
#include "platform/user/User.h"
#include "platform/win/Registry.h"
#include "qzc/src/qzms_list.h"
#include "utils/Exceptions.h"
#include "utils/LocaleMgr.h"
#include "utils/RegUtil.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"

#include <cwctype>

namespace {

constexpr int kNameField = 427;
constexpr UINT kDuplicateText = 1037;
constexpr UINT kNotStoredText = 1038;
constexpr UINT kCaptionText = 2522;
constexpr const char16_t* kPerAppSettingsKey = u"Software\\Mivrel\\PerAppSettings";

// The buffer has one unit more than maxChars because GetWindowTextW counts the terminator in its
// size. The string is then cut to the length copied, so no trailing nulls reach the comparisons;
// an empty field and a failed call both give an empty string.
std::u16string FieldText(HWND field, int maxChars)
{
    std::u16string text(static_cast<size_t>(maxChars) + 1, u'\0');
    const int n = GetWindowTextW(field, reinterpret_cast<LPWSTR>(text.data()), maxChars + 1);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

// Removes blanks at both ends and keeps those inside: for "  my game " first is 2, the last
// non-blank is 8, and the length taken is 8 - 2 + 1 = 7. Text made only of blanks has no first
// position and gives an empty string.
std::u16string Trim(const std::u16string& text)
{
    const char16_t* blanks = u" \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::u16string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

bool WStrEqualsNoCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

// Walks the sub keys and compares the name each one shows. Throws RegistryException when the
// settings key exists but cannot be opened, so a failed lookup is not taken for a free name.
bool IsAliasInUse(const std::u16string& name)
{
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(
        HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(kPerAppSettingsKey), 0, KEY_READ, &key);
    if (opened == ERROR_FILE_NOT_FOUND)
        return false; // no suite has settings yet
    if (opened != ERROR_SUCCESS)
        throw RegistryException(
            u"RegOpenKeyExW(" + std::u16string(kPerAppSettingsKey) + u") failed", opened);
    bool inUse = false;
    for (DWORD index = 0; !inUse; ++index) {
        char16_t sub[256] {};
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, reinterpret_cast<LPWSTR>(sub), &length, nullptr, nullptr,
                nullptr, nullptr)
                != ERROR_SUCCESS
            || sub[0] == 0)
            break;
        const std::u16string subKey(sub);
        std::u16string shown;
        // A missing or empty alias falls back to the key name up to its first tab: "Chess\tX"
        // shows as "Chess". Without a tab, find gives npos and the whole key name is used.
        if (!RegUtil::GetString(HKEY_CURRENT_USER, RegUtil::MakeKeyPath(kPerAppSettingsKey, subKey),
                u"Alias", shown)
            || shown.empty())
            shown = subKey.substr(0, subKey.find(u'\t'));
        // A match also ends the loop through its condition, so a later key cannot overwrite it.
        inUse = WStrEqualsNoCase(shown, name);
    }
    RegCloseKey(key);
    return inUse;
}

cAppRenameDialog::cAppRenameDialog(HWND, const SuiteRecord& suite)
    : AmsDialog(310, 209, kAmsDialogCloseNotHandled)
    , m_suite(suite)
{
}

HWND cAppRenameDialog::Field() const { return GetDlgItem(m_window, kNameField); }

BOOL cAppRenameDialog::OnInitDialog()
{
    InitialiseFullScreen();
    if (!CreateMenuBar())
        return FALSE;
    ShowWindow(m_menuBar, SW_SHOW);
    ShowWindow(m_window, SW_SHOW);
    PlaceFullScreen();
    OverrideBack();
    SetWindowTextW(Field(), reinterpret_cast<LPCWSTR>(u""));
    // EM_LIMITTEXT counts characters while kAliasMaxBytes counts bytes, so this fits only
    // single-byte text; OnNameChanged lowers the limit for wider characters.
    SendMessageW(Field(), EM_LIMITTEXT, kAliasMaxBytes, 0);
    SetFocus(Field());
    return FALSE;
}

// Keeps the field's character limit in step with the byte limit. With 31 double-byte characters
// the name has 62 bytes, so the limit drops to 31 and typing stops; deleting one leaves 60 bytes
// and the limit returns to 62.
void cAppRenameDialog::OnNameChanged()
{
    const std::u16string text = FieldText(Field(), kAliasMaxBytes);
    if (text.empty())
        return;
    const auto bytes
        = static_cast<int>(WideToAcpString(text.c_str(), static_cast<int>(text.size())).size());
    // m_limitLowered records which limit is in force, so a message is sent when the byte count
    // crosses the bound and not on each keystroke.
    if (bytes >= kAliasMaxBytes && !m_limitLowered) {
        SendMessageW(Field(), EM_LIMITTEXT, text.size(), 0);
        m_limitLowered = true;
    } else if (bytes < kAliasMaxBytes && m_limitLowered) {
        SendMessageW(Field(), EM_LIMITTEXT, kAliasMaxBytes, 0);
        m_limitLowered = false;
    }
}

void cAppRenameDialog::ShowFailure(UINT textId, const std::u16string& name)
{
    std::u16string text;
    LocaleMgr_FormatStr(text, textId, name.c_str());
    ShowMessageBox(m_window, text.c_str(), LocaleMgr_LoadStr(kCaptionText), 0);
}

// Three ways out: a name in use keeps the dialog open for another try, a failed store ends it with
// IDCANCEL after a message, and the rest ends it with IDOK. An empty name stores nothing and still
// ends with IDOK.
void cAppRenameDialog::OnOKCommand()
{
    const std::u16string typed = FieldText(Field(), kAliasMaxBytes + 1);
    const std::u16string name
        = Trim(AcpStringToWString(WideToAcpString(typed.c_str(), static_cast<int>(typed.size()))));
    if (!name.empty()) {
        try {
            if (IsAliasInUse(name)) {
                ShowFailure(kDuplicateText, name);
                return;
            }
            // IsUsable is asked first, so no path is built for a suite that fails it. KeyPath's
            // first character is dropped before the path is used below HKEY_CURRENT_USER, so its
            // result must not be empty.
            if (!PerAppSettingHelper::IsUsable(m_suite)
                || !RegUtil::SetString(HKEY_CURRENT_USER,
                    PerAppSettingHelper::KeyPath(m_suite).substr(1), u"Alias", name, 1))
                throw RegistryException(u"the suite's settings key cannot be written", E_FAIL);
        } catch (const HresultException& e) {
            TraceW(kTraceError, "cAppRenameDialog::OnOKCommand", __LINE__, 1, 1, u"%s",
                e.GetMessage().c_str());
            // The user learns that the name was not kept.
            ShowFailure(kNotStoredText, name);
            End(IDCANCEL);
            return;
        }
    }
    // The suite list is refreshed before the dialog ends, so the opener finds the new name when it
    // acts on IDOK.
    cQzmsList::Update();
    End(IDOK);
}

bool cAppRenameDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result)
{
    switch (message) {
    case WM_COMMAND:
        // The change is only observed here: false leaves the message unhandled, so it goes on to
        // the usual processing.
        if (LOWORD(wParam) == kNameField && HIWORD(wParam) == EN_CHANGE) {
            OnNameChanged();
            return false;
        }
        if (LOWORD(wParam) == IDOK) {
            OnOKCommand();
            result = TRUE;
            return true;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            End(IDCANCEL);
            result = TRUE;
            return true;
        }
        return false;
    case WM_HOTKEY:
        // The high word of a hot key message's lParam is the virtual key. The back key is passed
        // to the focused window, where it can delete a character.
        if (HIWORD(lParam) == VK_TBACK) {
            SHSendBackToFocusWindow(message, wParam, lParam);
            result = TRUE;
            return true;
        }
        return false;
    default:
        return false;
    }
}

INT_PTR AmsOpenRenameDialog(HWND opener, const SuiteRecord& suite)
{
    cAppRenameDialog dialog(opener, suite);
    return dialog.DoModal(opener);
}
