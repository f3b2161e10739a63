// Both dialogs lay out their label and spin box at the first activation and fill the list from
// the connection manager. A per-suite header is written only when the suite's own header was
// read, so a failed read never writes back another suite's cached header.
#include "port/ams/AmsNetworkDialogs.h"

#include "host/SingleInstance.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Resources.h"
#include "platform/user/Keys.h"
#include "platform/user/User.h"
#include "qzc/src/qzms.h"
#include "utils/Exceptions.h"
#include "utils/LocaleMgr.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <cstring>
#include <cwctype>

namespace {

// Lets the user pick a connection manager destination, either for the common setting or for one
// suite's stored header. The frame class does its work at the first activation: Layout places the
// controls, creates the up-down and calls the subclass's FillList, which loads m_destinations and
// selects the stored choice. On OK the subclass's OnOK matches the selected text back to an entry
// of m_destinations and stores it, and then Finish ends the dialog. List rows and m_destinations
// must therefore stay in step between FillList and OnOK.
constexpr UINT kUseDefaultText = 1722;
constexpr const char16_t* kDestNetSetting = u"ConnMgr_DestNet";

struct KnownDestination {
    const GUID* guid;
    const char16_t* name;
};

const KnownDestination KnownDestinationNames[] = {
    { &IID_DestNetInternet, u"IID_DestNetInternet" },
    { &IID_DestNetCorp, u"IID_DestNetCorp" },
    { &IID_DestNetWAP, u"IID_DestNetWAP" },
    { &IID_DestNetSecureWAP, u"IID_DestNetSecureWAP" },
};

// Handing out a reference to the static pointer lets LoadDestinations and Ams_SetDestinationEnum
// share one slot.
AmsDestinationEnum& Enumerator()
{
    static AmsDestinationEnum enumerate = &ConnMgrEnumDestinations;
    return enumerate;
}

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Gives -1 for a character that is no hex digit, which GuidFromRegistryText tests as a negative
// value.
int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

std::string Narrow(const std::u16string& text)
{
    return WideToAcpString(text.c_str(), static_cast<int>(text.size()));
}

RECT ChildRect(HWND child)
{
    RECT r {};
    GetWindowRect(child, &r);
    // Maps both corners from screen to parent client coordinates, the ones SetWindowPos expects
    // for a child window.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void Trace(const char* format, auto... args)
{
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, format, args...);
}

bool WStrStartsNoCase(const std::u16string& text, const std::u16string& start)
{
    if (text.size() < start.size())
        return false;
    for (size_t i = 0; i < start.size(); ++i)
        if (std::towlower(static_cast<wint_t>(text[i]))
            != std::towlower(static_cast<wint_t>(start[i])))
            return false;
    return true;
}

// Each dialog class holds a reference to its own variable here. The constructor overwrites it with
// the current rotation, and WM_SETTINGCHANGE compares against it to tell a rotation from other
// setting changes.
int s_settingsRotation = -1;
int s_networkRotation = -1;

} // namespace

std::u16string KnownDestinationName(const GUID& guid)
{
    for (const KnownDestination& known : KnownDestinationNames)
        if (SameGuid(*known.guid, guid))
            return known.name;
    return {};
}

std::u16string GuidRegistryText(const GUID& guid) { return platform::device::GuidText(guid); }

// The length of 38 is two braces, four dashes and 32 hex digits. Anything else, including an empty
// setting, gives nullopt.
std::optional<GUID> GuidFromRegistryText(const std::u16string& text)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}')
        return std::nullopt;
    uint8_t bytes[16] {};
    int n = 0;
    // Reads two digits per turn, the second consumed by the extra increment at the end. The groups
    // have 8, 4, 4, 4 and 12 digits, all even, so in well-formed text a pair never straddles a
    // dash; a misplaced dash fails as a bad digit.
    for (size_t i = 1; i < 37; ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != u'-')
                return std::nullopt;
            continue;
        }
        const int hi = HexDigit(text[i]), lo = i + 1 < 37 ? HexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[n++] = static_cast<uint8_t>(hi * 16 + lo);
        ++i;
    }
    if (n != 16)
        return std::nullopt;
    // The first three fields are built from the most significant byte down, so text beginning
    // {00000001-0002- gives Data1 = 1 and Data2 = 2 whatever the machine's byte order. The last
    // eight bytes are plain bytes and keep their text order.
    GUID guid {};
    guid.Data1
        = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
    guid.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid.Data4, bytes + 8, 8);
    return guid;
}

void Ams_SetDestinationEnum(AmsDestinationEnum enumerate)
{
    Enumerator() = enumerate ? enumerate : &ConnMgrEnumDestinations;
}

// ---- the shared frame

AmsDestinationDialog::AmsDestinationDialog(
    WORD templateId, HWND opener, int labelId, int listId, UINT reopenCommand, int& rotation)
    : AmsDialog(templateId, 206, IDCANCEL)
    , m_opener(opener)
    , m_spinWidth(static_cast<int>(ReadSettingDword(u"Spin_Box_Width")))
    , m_labelId(labelId)
    , m_listId(listId)
    , m_reopenCommand(reopenCommand)
    , m_rotation(rotation)
{
    m_rotation = GetScreenRotation();
}

HWND AmsDestinationDialog::List() const { return GetDlgItem(m_window, m_listId); }

BOOL AmsDestinationDialog::OnInitDialog()
{
    InitialiseFullScreen();
    if (!CreateMenuBar())
        return FALSE;
    OverrideBack();
    ShowWindow(m_menuBar, SW_SHOW);
    ShowWindow(m_window, SW_SHOW);
    // Recorded so that Finish withdraws the modal window from the opener only when it was
    // announced; a dialog that failed before this point sends nothing.
    m_notified = true;
    SendMessageW(m_opener, WM_SET_MODAL_DIALOG, reinterpret_cast<WPARAM>(m_window), 0);
    return TRUE;
}

void AmsDestinationDialog::Finish(INT_PTR result)
{
    End(result);
    if (m_notified)
        SendMessageW(m_opener, WM_SET_MODAL_DIALOG, 0, 0);
}

void AmsDestinationDialog::Layout()
{
    RECT client {};
    GetClientRect(m_window, &client);
    const int w = client.right - client.left;
    const int s = m_spinWidth;
    HWND label = GetDlgItem(m_window, m_labelId);
    const RECT l = ChildRect(label);
    SetWindowPos(label, nullptr, 5, l.top, w - 10, l.bottom - l.top, SWP_NOZORDER);
    Trace("Label SetWindowPos %d %d %d %d \n", 5, static_cast<int>(l.top), w - 10,
        static_cast<int>(l.bottom - l.top));
    HWND list = List();
    const RECT r = ChildRect(list);
    // The percentage is integer arithmetic: a spin width of 20 adds 1 to the height, and any width
    // from 0 to 19 adds nothing. With that width of 20 and a client width of 240, the list becomes
    // 240 wide and the up-down starts at x = 215.
    const int h = (r.bottom - r.top) + s * 5 / 100;
    const int width = static_cast<int>(w - 10 + s * 0.5);
    if (m_listId == 1001)
        Trace("ListBox List_Hight=%d iListBox_Width=%d bPreInstalled=%d \n", h, width,
            ReadOnly() ? 1 : 0);
    else
        Trace("ListBox List_Hight=%d iListBox_Width=%d \n", h, width);
    SetWindowPos(list, nullptr, 5, r.top, width, h, SWP_NOZORDER);
    Trace("ListBox SetWindowPos %d %d %d %d \n", 5, static_cast<int>(r.top), width, h);
    // For a read-only suite the up-down is created disabled and without WS_VISIBLE, so it does not
    // appear.
    const DWORD style = WS_CHILD | UDS_WRAP | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS
        | UDS_HORZ | UDS_EXPANDABLE | (ReadOnly() ? WS_DISABLED : WS_VISIBLE);
    const int x = w - s - 5;
    // Without a configured spin width the control starts with zero position and size, and its
    // placing is left to UDM_SETBUDDY below.
    m_upDown = CreateWindowExW(0, UPDOWN_CLASSW, u"", style, s < 1 ? 0 : x, s < 1 ? 0 : r.top,
        s < 1 ? 0 : s, s < 1 ? 0 : h, m_window, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (s >= 1) {
        Trace("UpDownHnd CreateWindowEx %d %d %d %d \n", x, static_cast<int>(r.top), s, h);
        SetWindowPos(m_upDown, nullptr, x, r.top, s, h, SWP_NOZORDER);
        Trace("UpDownHnd SetWindowPos %d %d %d %d \n", x, static_cast<int>(r.top), s, h);
    }
    // Must follow the sizing of the list, because UDS_ALIGNRIGHT fits the up-down to the right
    // edge of its buddy. FillList comes last since its call of SizeUpDown needs m_upDown to exist.
    SendMessageW(m_upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(list), 0);
    FillList(h);
}

void AmsDestinationDialog::SizeUpDown(int listHeight)
{
    InitCommonControls();
    // Attaching the buddy can change the control's size, so the configured width and list height
    // are applied again, while SWP_NOMOVE keeps the position.
    if (m_spinWidth > 0)
        SetWindowPos(m_upDown, nullptr, 0, 0, m_spinWidth, listHeight, SWP_NOMOVE | SWP_NOZORDER);
}

void AmsDestinationDialog::LoadDestinations(bool untilEmpty)
{
    m_destinations.clear();
    for (int i = 0;; ++i) {
        // Cleared for every index on purpose: with untilEmpty the result code is not looked at, so
        // a failing call that writes nothing leaves an empty description, and that ends the loop.
        // Reusing one structure would repeat the last entry instead.
        CONNMGR_DESTINATION_INFO info {};
        const HRESULT found = Enumerator()(i, &info);
        if (!untilEmpty && found != S_OK)
            break;
        const std::u16string description(reinterpret_cast<const char16_t*>(info.szDescription),
            std::char_traits<char16_t>::length(
                reinterpret_cast<const char16_t*>(info.szDescription)));
        if (untilEmpty && description.empty())
            break;
        std::u16string name = KnownDestinationName(info.guid);
        if (untilEmpty) {
            Trace("The ConnMgrDest[%d].szDesc= \"%s\"\n", i, Narrow(description).c_str());
            if (name.empty())
                Trace("The ConnMgrDest[%d].szDesc(\"%s\") cannot be found in default GUID \n", i,
                    Narrow(description).c_str());
        } else if (name.empty()) {
            name = GuidRegistryText(info.guid);
        }
        m_destinations.push_back({ name, description, info.guid });
    }
}

// Gives an empty string when nothing is selected or the list reports an error; both OnOK methods
// take that as nothing to save.
std::u16string AmsDestinationDialog::SelectedText() const
{
    HWND list = List();
    const auto cur = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    if (cur < 0)
        return {};
    const auto length = static_cast<int>(SendMessageW(list, LB_GETTEXTLEN, cur, 0));
    if (length < 0)
        return {};
    // LB_GETTEXTLEN leaves out the terminating null but LB_GETTEXT writes it, so the buffer has
    // one extra character that is trimmed afterwards.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(list, LB_GETTEXT, cur, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

bool AmsDestinationDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result)
{
    switch (message) {
    case WM_ACTIVATE:
        m_child.OnActivate(m_window, wParam, lParam);
        // The counter moves only on WA_ACTIVE because of the short circuit, so Layout runs once
        // and a later return to the dialog does not create a second up-down.
        if (LOWORD(wParam) == WA_ACTIVE && m_activations++ == 0)
            Layout();
        return false;
    case WM_SETTINGCHANGE: {
        const int rotation = GetScreenRotation();
        if (rotation != m_rotation) {
            // The suite list opens the dialog again for the new screen shape.
            m_rotation = rotation;
            End(IDOK);
            // Posted rather than sent, so the opener handles the command from a message loop and
            // not inside this handler. OnOK is not run on this path, so a changed selection is not
            // stored.
            PostMessageW(m_opener, WM_COMMAND, m_reopenCommand, 0);
        }
        return false;
    }
    case WM_KEYUP:
        if (wParam == VK_ESCAPE) {
            Finish(IDCANCEL);
            result = TRUE;
            return true;
        }
        return false;
    case WM_HOTKEY:
        // With the key overridden in OnInitDialog, Back arrives as a hotkey message; acting on the
        // release alone avoids handling one press twice.
        if (LOWORD(lParam) == MOD_KEYUP && HIWORD(lParam) == VK_TBACK) {
            Finish(IDCANCEL);
            result = TRUE;
            return true;
        }
        return false;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            Finish(IDCANCEL);
            result = TRUE;
            return true;
        }
        if (LOWORD(wParam) == IDOK) {
            // Has to run before Finish because it reads the selection from the list window. It
            // reports no failure, so the dialog ends with IDOK even when nothing was stored.
            OnOK();
            Finish(IDOK);
            result = TRUE;
            return true;
        }
        return false;
    case WM_DESTROY:
        m_child.OnDestroy();
        return false;
    default:
        return false;
    }
}

// ---- the default of all suites

cJavaSettingsDialog::cJavaSettingsDialog(HWND opener)
    : AmsDestinationDialog(304, opener, 442, 443, 109, s_settingsRotation)
{
}

void cJavaSettingsDialog::FillList(int listHeight)
{
    SizeUpDown(listHeight);
    const std::u16string setting = SoftwareReg::GetString(kDestNetSetting);
    LoadDestinations(true);
    HWND list = List();
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const ConnMgrDestination& destination : m_destinations)
        SendMessageW(
            list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(destination.description.c_str()));
    // The first row is the fallback and stays selected when the setting is empty or matches no
    // destination.
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    // The setting holds either a standard name or a GUID in text form. The prefix only decides
    // whether to parse a GUID; the name comparison below is exact and heeds case.
    const bool byName = setting.size() >= 4 && WStrStartsNoCase(setting, u"IID_");
    const std::optional<GUID> guid = byName ? std::nullopt : GuidFromRegistryText(setting);
    for (size_t i = 0; i < m_destinations.size(); ++i) {
        const ConnMgrDestination& destination = m_destinations[i];
        Trace("i=%d,net=%s\n", static_cast<int>(i), Narrow(destination.name).c_str());
        // Destinations with an unknown GUID have an empty name in this mode, so without the
        // emptiness test an empty setting would match the first of them.
        if ((!setting.empty() && setting == destination.name)
            || (guid && SameGuid(*guid, destination.guid))) {
            // Uses the vector index as the row number, which holds only while the list box does
            // not sort the added strings.
            SendMessageW(list, LB_SETCURSEL, i, 0);
            break;
        }
    }
}

void cJavaSettingsDialog::OnOK()
{
    const std::u16string text = SelectedText();
    if (text.empty())
        return;
    // The match is by description, so of two destinations with the same description the first is
    // stored.
    for (const ConnMgrDestination& destination : m_destinations) {
        if (destination.description != text)
            continue;
        // Stores the standard name where there is one and the GUID's text otherwise, the two forms
        // FillList can read back.
        std::u16string value = KnownDestinationName(destination.guid);
        if (value.empty())
            value = GuidRegistryText(destination.guid);
        try {
            SetSettingString(kDestNetSetting, value);
        } catch (const HresultException& e) {
            TraceW(kTraceError, "cJavaSettingsDialog::OnOK", __LINE__, 1, 1, u"%s",
                e.GetMessage().c_str());
        }
        return;
    }
}

// ---- the destination of one suite

cJavaNetworkSettingsDialog::cJavaNetworkSettingsDialog(HWND opener)
    : AmsDestinationDialog(2502, opener, 1000, 1001, 40002, s_networkRotation)
{
}

void cJavaNetworkSettingsDialog::FillList(int listHeight)
{
    SetKeepDestinationOnUpdate(false);
    SizeUpDown(listHeight);
    LoadDestinations(false);
    HWND list = List();
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    const char16_t* useDefault = LocaleMgr_LoadStr(kUseDefaultText);
    // The default entry takes row 0, so destination i sits in row i + 1 both when the rows are
    // inserted and when one is selected. A read-only suite shows this row alone.
    SendMessageW(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(useDefault));
    if (ReadOnly()) {
        SendMessageW(list, LB_SETCURSEL, 0, 0);
        return;
    }
    for (size_t i = 0; i < m_destinations.size(); ++i)
        SendMessageW(list, LB_INSERTSTRING, i + 1,
            reinterpret_cast<LPARAM>(m_destinations[i].description.c_str()));
    SuiteDescriptorInfo header {};
    const bool read = qzms_jdx_open(m_suite.suiteId) == 0;
    if (read)
        qzms_jdx_getSuiteInfo(&header);
    // The header was only read, so the close gets 0, as on the failing paths of OnOK; 1 is passed
    // there once the new header has been set.
    qzms_jdx_close(0);
    GUID stored {};
    std::memcpy(&stored, header.destinationNetwork, sizeof stored);
    // Only the first field is tested, so a stored GUID whose Data1 is zero selects the default
    // row.
    if (!read || stored.Data1 == 0) {
        SendMessageW(list, LB_SETCURSEL, 0, 0);
        return;
    }
    for (size_t i = 0; i < m_destinations.size(); ++i) {
        if (SameGuid(m_destinations[i].guid, stored)) {
            SendMessageW(list, LB_SETCURSEL, i + 1, 0);
            return;
        }
    }
    // The stored destination is not among those listed. Clearing the selection makes SelectedText
    // empty, so OK leaves the stored GUID as it is unless the user picks a row.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void cJavaNetworkSettingsDialog::OnOK()
{
    // A suite of the read-only image has nothing to change.
    if (ReadOnly())
        return;
    const std::u16string text = SelectedText();
    if (text.empty())
        return;
    // Points at the static zero GUID or into m_destinations; neither changes before the copy
    // below.
    const GUID* chosen = nullptr;
    static const GUID kDefault {};
    // Tested before the destinations, so a destination described by the same text as the default
    // entry would be taken for the default.
    if (text == LocaleMgr_LoadStr(kUseDefaultText)) {
        chosen = &kDefault;
    } else {
        for (const ConnMgrDestination& destination : m_destinations) {
            if (destination.description == text) {
                chosen = &destination.guid;
                break;
            }
        }
    }
    if (!chosen)
        return;
    if (qzms_jdx_open(m_suite.suiteId) != 0) {
        qzms_jdx_close(0);
        Trace("qzms_jdx_open(%d) failed\n", m_suite.suiteId);
        return;
    }
    // The whole header is read, one field replaced and the whole written back, which keeps the
    // suite's other values.
    SuiteDescriptorInfo header {};
    if (qzms_jdx_getSuiteInfo(&header) != 0) {
        qzms_jdx_close(0);
        Trace("qzms_jdx_getSuiteInfo(%d) failed\n", m_suite.suiteId);
        return;
    }
    std::memcpy(header.destinationNetwork, chosen, sizeof header.destinationNetwork);
    if (qzms_jdx_setSuiteInfo(&header) != 0) {
        qzms_jdx_close(0);
        Trace("qzms_jdx_setSuiteInfo(%d) failed\n", m_suite.suiteId);
        return;
    }
    if (qzms_jdx_close(1) != 0)
        Trace("qzms_jdx_close(%d) failed\n", m_suite.suiteId);
}

INT_PTR AmsOpenJavaSettingsDialog(HWND opener)
{
    cJavaSettingsDialog dialog(opener);
    return dialog.DoModal(opener);
}

INT_PTR AmsOpenNetworkSettingsDialog(HWND opener, const SuiteRecord& suite)
{
    cJavaNetworkSettingsDialog dialog(opener);
    // Must precede DoModal, since ReadOnly and FillList look at the suite while the dialog runs.
    dialog.SetSuite(suite);
    return dialog.DoModal(opener);
}
