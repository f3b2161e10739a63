// The rows are built at the first activation, when the client size is final. One pass collects
// the shown groups, so the rows are made for exactly the groups that were read; a group whose
// description cannot be read gets no row rather than the previous group's modes.
#include "port/ams/AmsPermissionDialog.h"

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiText.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Resources.h"
#include "platform/user/Metrics.h"
#include "platform/user/User.h"
#include "port/ams/AmsPermissions.h"
#include "qzc/src/qzms_pcs.h"
#include "utils/LocaleMgr.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"

#include <algorithm>

namespace {

// Shows the permission groups of one suite as rows of a label, a list and an up-down, and stores
// the modes the user changed. The first activation runs BuildRows, which reads the groups, has
// CreateRows make the controls in m_rows, and fills each list through FillChoices. Each list item
// carries its mode as item data and each row remembers its initial selection, so OnOK can write
// just the rows that differ. Resizing and scrolling work on the same rows.
struct ChoiceEntry {
    int32_t mode;
    UINT text;
};

// The fixed state and the fixed group have labels of their own (the ids of the choice table's
// first and last rows are install messages in the manager's string table).
constexpr ChoiceEntry PermissionChoiceTable[] = {
    { 0x100, 2564 },
    { 0x1, 2560 },
    { 0x2, 2561 },
    { 0x4, 2562 },
    { 0x8, 2563 },
    { 0x1000, 2565 },
};

constexpr WORD kCancelCommand = 1208;
constexpr int kPrimaryLanguageSpanish = 10;
constexpr int kPrimaryLanguagePortuguese = 22;

RECT ChildRect(HWND child)
{
    RECT r {};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The children share the id -1, so they are reached through the handles kept in their
// PermissionRow and not by GetDlgItem.
HWND CreateChild(
    HWND parent, const char16_t* className, const char16_t* text, DWORD style, const RECT& r)
{
    return CreateWindowExW(0, reinterpret_cast<LPCWSTR>(className), reinterpret_cast<LPCWSTR>(text),
        WS_CHILD | style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(-1)), GetModuleHandleW(nullptr), nullptr);
}

} // namespace

std::u16string GetQzmsPcsResStr(int32_t resourceId)
{
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "[GetQzmsPcsResStr] ResId = %d\n", resourceId);
    // Resource id 12, for example, is first looked up as string 2012 of the manager's own texts.
    // The permission store is asked when there is no such string or the id is negative.
    const auto languageId = static_cast<uint32_t>(resourceId + 2000);
    if (resourceId >= 0 && LocaleMgr_HasStr(languageId))
        return LocaleMgr_LoadStr(languageId);
    const char* text = nullptr;
    int32_t length = 0;
    if (qzms_pcs_getResourceString(resourceId, &text, &length) != 0 || !text || length <= 0)
        return {};
    // Built from the reported length, so the store's text need not end in a null.
    return AcpStringToWString(std::string(text, static_cast<size_t>(length)));
}

cAppPermConfigDlg::cAppPermConfigDlg(HWND opener, const SuiteRecord& suite)
    : AmsDialog(305, 2500, IDCANCEL)
    , m_opener(opener)
    , m_suite(suite)
    , m_spinWidth(static_cast<int>(ReadSettingDword(u"Spin_Box_Width")))
{
}

std::vector<PermissionChoice> cAppPermConfigDlg::FillChoices(int32_t modes)
{
    std::vector<PermissionChoice> choices;
    // Gives one choice per mode bit, in table order: modes 0x6 yields the entries for 0x2 and 0x4.
    // Bits without a table entry are dropped.
    for (const ChoiceEntry& entry : PermissionChoiceTable)
        if (modes & entry.mode)
            choices.push_back({ entry.mode, LocaleMgr_LoadStr(entry.text) });
    return choices;
}

BOOL cAppPermConfigDlg::OnInitDialog()
{
    // Comes first because sizing and showing the window can bring WM_SIZE, which OnMessage passes
    // to m_scroll.
    m_scroll.Reset(m_window);
    if (!CreateMenuBar())
        return FALSE;
    InitialiseFullScreen();
    ShowWindow(m_menuBar, SW_SHOW);
    return TRUE;
}

void cAppPermConfigDlg::BuildRows()
{
    const int32_t suiteId = m_suite.suiteId;
    const int32_t count = qzms_pcs_getGroupCount(suiteId);
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "numGroup = %d\n", count);
    std::vector<QzmsPcsGroupInfo> shown;
    for (int32_t i = 0; i < count; ++i) {
        QzmsPcsGroupInfo info {};
        const int32_t read = qzms_pcs_getGroupValue(suiteId, i, &info);
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0,
            "qzms_pcs_getGroupValue(%d) permGroup.int_mode= 0x%08X = %d\n", i, info.allowed, read);
        if (read == 0 && IsGroupShown(info)) {
            // Hidden groups get no row, so a row's position is not its group number. With group 1
            // of 0 to 3 hidden, the rows hold groups 0, 2 and 3, and OnOK needs those numbers.
            info.group = i;
            shown.push_back(info);
        }
    }
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "numAvailGroup = %d\n",
        static_cast<int>(shown.size()));
    // Makes exactly as many rows as there are collected groups, which is what lets the loop below
    // pair shown[j] with m_rows[j].
    CreateRows(shown.size());

    // The store's texts are those of the suite's domain.
    const bool domain = qzms_pcs_loadDomain(suiteId, 1) == 0;
    for (size_t j = 0; j < shown.size(); ++j) {
        const QzmsPcsGroupInfo& info = shown[j];
        PermissionRow& row = m_rows[j];
        row.group = info.group;
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "Group[%d] name = \"%s\" [%d]\n", info.group,
            info.name, info.extra);
        const std::u16string label = GetQzmsPcsResStr(info.extra);
        SetWindowTextW(row.label, reinterpret_cast<LPCWSTR>(label.c_str()));
        int selected = -1;
        // Adding the current mode to the allowed ones keeps it on offer even if the group no
        // longer allows it. If no choice equals the current mode, the selection stays at -1 and so
        // does row.kept.
        for (const PermissionChoice& choice : FillChoices(info.allowed | info.current)) {
            const auto at = static_cast<int>(SendMessageW(
                row.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.text.c_str())));
            SendMessageW(row.list, LB_SETITEMDATA, static_cast<WPARAM>(at), choice.mode);
            if (choice.mode == info.current)
                selected = at;
        }
        SendMessageW(row.list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
        row.kept = selected;
    }
    // Balances a successful load, and comes after the loop because GetQzmsPcsResStr may read the
    // store's texts for the labels.
    if (domain)
        qzms_pcs_unloadDomain();

    // UnionRect ignores an empty rectangle, so starting from zeros does not affect the result.
    // Just the right and bottom edges are used, with 5 added as a bottom margin.
    RECT all {};
    for (const PermissionRow& row : m_rows) {
        for (HWND window : { row.label, row.list, row.upDown }) {
            const RECT r = ChildRect(window);
            UnionRect(&all, &all, &r);
        }
    }
    m_scroll.SetScrollSize({ 0, 0, all.right, all.bottom + 5 });
}

void cAppPermConfigDlg::CreateRows(size_t n)
{
    RECT client {};
    GetClientRect(m_window, &client);
    const int w = client.right - client.left;
    const int s = m_spinWidth;
    HDC dc = GetDC(m_window);
    TEXTMETRICW metrics {};
    GetTextMetricsW(dc, &metrics);
    ReleaseDC(m_window, dc);
    int d = metrics.tmHeight + metrics.tmExternalLeading;
    if (s > 0)
        d += s * 5 / 100;
    // The low ten bits of a language id are its primary language: 0x0C0A gives 10 and 0x0416 gives
    // 22, so regional variants are covered too.
    const int primary = LocaleMgr_GetLangId() & 0x3FF;
    if (primary == kPrimaryLanguageSpanish || primary == kPrimaryLanguagePortuguese)
        d += 8;
    // With a spin width of 20 and a line height of 16, d is 17 and e is 24. The first label then
    // spans 10 to 27 and its list 33 to 57, and y moves on to 63. Extra height in d for a language
    // therefore enlarges both label and list.
    const int e = s > 0 ? d + s * 15 / 100 + 4 : d + 4;
    // Leaves room for the up-down, unless the spin width would take up the whole row; then the
    // list gets the full width.
    const int right = s < w - 10 ? w - 5 - s : w - 5;
    int y = 5;
    m_rows.assign(n, PermissionRow {});
    for (PermissionRow& row : m_rows) {
        const int top = y + 5;
        row.label
            = CreateChild(m_window, u"STATIC", u"Static", WS_VISIBLE, { 5, top, w - 5, top + d });
        const int t = top + d + 6;
        CreateSpinBox(row, { 5, t, right, t + e });
        y = t + e + 6;
    }
}

void cAppPermConfigDlg::CreateSpinBox(PermissionRow& row, const RECT& r)
{
    row.list = CreateChild(
        m_window, u"LISTBOX", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | LBS_NOINTEGRALHEIGHT, r);
    row.upDown = CreateChild(m_window, u"msctls_updown32", u"",
        WS_VISIBLE | UDS_WRAP | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_HORZ
            | UDS_EXPANDABLE,
        {});
    // The up-down was created with an empty rectangle; attaching it to the list, which must
    // already exist, is what places it at the list's right edge.
    SendMessageW(row.upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(row.list), 0);
}

void cAppPermConfigDlg::OnOK()
{
    for (const PermissionRow& row : m_rows) {
        const auto cur = static_cast<int>(SendMessageW(row.list, LB_GETCURSEL, 0, 0));
        // Skips rows still at their initial selection and rows with none, so opening the dialog
        // and pressing OK rewrites nothing.
        if (cur == row.kept || cur < 0)
            continue;
        auto value = static_cast<int32_t>(
            SendMessageW(row.list, LB_GETITEMDATA, static_cast<WPARAM>(cur), 0));
        // The store keeps the "ask once" mode with its session flag.
        if (value == 1)
            value = 17;
        // Groups are stored one by one: a failure is logged and the remaining rows are still
        // written, and the dialog closes with IDOK either way.
        if (qzms_pcs_setGroupValue(m_suite.suiteId, row.group, value) != 0)
            TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "qzms_pcs_setGroupValue(%d,%d,%d) failed\n",
                m_suite.suiteId, row.group, value);
    }
    End(IDOK);
}

void cAppPermConfigDlg::OnSize(int width)
{
    // Reserves the width of the vertical scroll bar. For a width of 240 and a bar of 13, off is
    // 224; a list at x = 5 with a spin width of 20 becomes 199 wide.
    int off = width - GetSystemMetrics(SM_CXVSCROLL);
    if (off > 3)
        off -= 3;
    const int s = m_spinWidth;
    for (const PermissionRow& row : m_rows) {
        const RECT list = ChildRect(row.list);
        const int l = list.left;
        if (s > 0 && s + l + 100 < off) {
            MoveWindow(row.list, l, list.top, off - s - l, list.bottom - list.top, TRUE);
            const RECT spin = ChildRect(row.upDown);
            MoveWindow(row.upDown, spin.left, spin.top, s, spin.bottom - spin.top, TRUE);
        } else {
            MoveWindow(row.list, l, list.top, off - l, list.bottom - list.top, TRUE);
            // Too little room or no configured spin width: the list takes the whole width and the
            // up-down is attached again to fit itself to the new edge.
            SendMessageW(row.upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(row.list), 0);
        }
    }
}

bool cAppPermConfigDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result)
{
    switch (message) {
    case WM_ACTIVATE:
        m_child.OnActivate(m_window, wParam, lParam);
        // Counts WA_ACTIVE alone, so the rows are built once and coming back from another window
        // keeps the user's selections.
        if (LOWORD(wParam) == WA_ACTIVE && m_activations++ == 0)
            BuildRows();
        return false;
    case WM_SIZE:
        // The new page height goes in before the question whether a scroll bar is needed. Sizes
        // that arrive before BuildRows find m_rows empty, and OnSize then moves nothing.
        m_scroll.SetPage(HIWORD(lParam));
        if (m_scroll.NeedsScrollBar())
            OnSize(LOWORD(lParam));
        return false;
    case WM_VSCROLL:
        // The thumb position is a 16-bit value in the high word; the cast keeps its sign when it
        // widens.
        m_scroll.OnVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        result = 0;
        return true;
    case WM_SETTINGCHANGE:
        m_scroll.OnSettingChange(wParam);
        return false;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            OnOK();
            result = TRUE;
            return true;
        case IDCANCEL:
        // Ends the dialog like IDCANCEL, without writing any mode to the store.
        case kCancelCommand:
            End(IDCANCEL);
            result = TRUE;
            return true;
        default:
            return false;
        }
    case WM_DESTROY:
        m_child.OnDestroy();
        return false;
    default:
        return false;
    }
}

INT_PTR AmsOpenPermissionDialog(HWND opener, const SuiteRecord& suite)
{
    cAppPermConfigDlg dialog(opener, suite);
    return dialog.DoModal(opener);
}
