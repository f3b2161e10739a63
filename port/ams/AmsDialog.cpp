// The dialogs run from the program's own templates; their soft-key bars come from the language
// module. One map from dialog window to object serves every dialog of the thread.
#include "port/ams/AmsDialog.h"

#include "graphics/MivrelMsgBox.h"
#include "host/VmWindow.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiText.h"
#include "platform/shell/AygShell.h"
#include "platform/shell/MenuBar.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Resources.h"
#include "platform/user/Keys.h"
#include "platform/user/Metrics.h"
#include "platform/user/User.h"
#include "platform/win/Debug.h"
#include "utils/LocaleMgr.h"
#include "utils/TextConv.h"
#include "utils/UiLanguage.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <cstring>
#include <map>

namespace {

constexpr UINT DM_RESETSCROLL = WM_USER + 2;

// Filled by DialogProc at WM_INITDIALOG and emptied at WM_DESTROY, so an entry lives as long as
// its window. There is no lock, so dialogs must stay on one thread.
std::map<HWND, AmsDialog*>& Dialogs()
{
    static std::map<HWND, AmsDialog*> dialogs;
    return dialogs;
}

RECT ClientRect(HWND window)
{
    RECT r {};
    GetClientRect(window, &r);
    return r;
}

// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child)
{
    RECT r {};
    GetWindowRect(child, &r);
    // A RECT is laid out as two POINTs, top left and bottom right, so both corners are converted
    // in one call. The null source means screen coordinates, which is what GetWindowRect returns.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace

// ---- scrolling

void CVScrollableDialogImpl::Reset(HWND dialog)
{
    // Must come before the other methods, which all work on this window, and again when the object
    // serves a new one; otherwise the old position would carry over.
    m_dialog = dialog;
    m_page = 0;
    m_position = 0;
    m_content = {};
    m_scrollChildren = true;
}

// The furthest the content can move up: 500 of content in a page of 200 gives 300. Content that
// fits gives 0.
int CVScrollableDialogImpl::MaxPosition() const
{
    const int range = m_content.bottom - m_content.top;
    return m_page < range ? range - m_page : 0;
}

void CVScrollableDialogImpl::SetScrollSize(const RECT& content)
{
    // Stored first, because SetPage derives the range and the largest position from it.
    m_content = content;
    const RECT client = ClientRect(m_dialog);
    SetPage(client.bottom - client.top);
}

void CVScrollableDialogImpl::SetPage(int page)
{
    m_page = page;
    const int old = m_position;
    // A larger page can leave the old position past the end. With content 500 and position 300, a
    // page growing to 260 allows only 240, so the children move down by 60 to close the gap.
    const int position = std::min(old, MaxPosition());
    SCROLLINFO info {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    info.nMin = 0;
    info.nMax = m_content.bottom - m_content.top;
    info.nPage = static_cast<UINT>(std::max(page, 0));
    info.nPos = position;
    SetScrollInfo(m_dialog, SB_VERT, &info, TRUE);
    m_position = position;
    if (m_scrollChildren && position != old)
        ScrollWindowEx(m_dialog, 0, -(position - old), nullptr, nullptr, nullptr, nullptr,
            SW_ERASE | SW_INVALIDATE | SW_SCROLLCHILDREN);
}

// Moves the bar and the children together; a positive delta moves the content up. The position is
// not clamped here, so line and page steps are bounded in OnVScroll.
void CVScrollableDialogImpl::ScrollBy(int delta)
{
    if (delta == 0)
        return;
    m_position += delta;
    SetScrollPos(m_dialog, SB_VERT, m_position, TRUE);
    if (m_scrollChildren)
        ScrollWindowEx(m_dialog, 0, -delta, nullptr, nullptr, nullptr, nullptr,
            SW_ERASE | SW_INVALIDATE | SW_SCROLLCHILDREN);
}

void CVScrollableDialogImpl::OnVScroll(int code, int thumbPosition)
{
    SCROLLINFO info {};
    info.cbSize = sizeof info;
    info.fMask = SIF_PAGE;
    const int page
        = GetScrollInfo(m_dialog, SB_VERT, &info) ? static_cast<int>(info.nPage) : m_page;
    const int last = MaxPosition();
    int delta = 0;
    switch (code) {
    // A line is a tenth of the page and a page step nine tenths, which keeps some old content in
    // view: 20 and 180 for a page of 200. Each is cut to the distance left, so from 290 of 300 a
    // line moves 10.
    case SB_LINEUP:
        if (m_position > 0)
            delta = -std::min(page / 10, m_position);
        break;
    case SB_LINEDOWN:
        if (m_position < last)
            delta = std::min(page / 10, last - m_position);
        break;
    case SB_PAGEUP:
        if (m_position > 0)
            delta = -std::min(9 * page / 10, m_position);
        break;
    case SB_PAGEDOWN:
        if (m_position < last)
            delta = std::min(9 * page / 10, last - m_position);
        break;
    // Only the final thumb position is taken. Tracking messages go to the default case, so the
    // content stays still during the drag.
    case SB_THUMBPOSITION:
        delta = thumbPosition - m_position;
        break;
    default:
        return;
    }
    ScrollBy(delta);
}

bool CVScrollableDialogImpl::NeedsScrollBar() const
{
    // Asks the window rather than the members, so the answer matches what the bar was last told. A
    // window without scroll data needs no bar.
    SCROLLINFO info {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!GetScrollInfo(m_dialog, SB_VERT, &info))
        return false;
    return static_cast<int>(info.nPage) < info.nMax - info.nMin;
}

// Moves by the smallest amount that brings the span into view. With a client height of 200, a row
// from 190 to 215 scrolls by 15, one from -30 to -5 by -30, and one already visible by 0. The
// bottom edge is tested first and decides for a row that crosses both edges.
void CVScrollableDialogImpl::EnsureVisible(int top, int bottom)
{
    const RECT client = ClientRect(m_dialog);
    int delta = 0;
    if (bottom > client.bottom)
        delta = bottom - client.bottom;
    else if (top < client.top)
        delta = top - client.top;
    ScrollBy(delta);
}

void CVScrollableDialogImpl::OnSettingChange(WPARAM wParam)
{
    if (wParam != SETTINGCHANGE_RESET)
        return;
    SendMessageW(m_dialog, DM_RESETSCROLL, 1, 1);
    // The dialog fills the space between the top bar and the menu bar: a screen of 320 with 26 for
    // each leaves a height of 268.
    const int top = GetWorkAreaTop();
    SetWindowPos(m_dialog, nullptr, 0, top, GetSystemMetrics(SM_CXSCREEN),
        GetSystemMetrics(SM_CYSCREEN) - GetMenuBarHeight() - top, SWP_NOZORDER);
}

// ---- the dialog

AmsDialog::AmsDialog(WORD templateId, UINT menuBarId, INT_PTR closeResult)
    : m_templateId(templateId)
    , m_menuBarId(menuBarId)
    , m_closeResult(closeResult)
{
}

// Blocks until the dialog ends and returns the value given to End, or -1 when the template is
// missing. The object travels as the dialog parameter, so DialogProc can tie it to its window.
INT_PTR AmsDialog::DoModal(HWND owner)
{
    m_owner = owner;
    // Reset so that an object shown a second time builds its rows again at the first activation.
    m_activations = 0;
    HINSTANCE program = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(m_templateId), RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(program, found) : nullptr;
    const auto* dialogTemplate
        = loaded ? static_cast<LPCDLGTEMPLATEW>(LockResource(loaded)) : nullptr;
    if (!dialogTemplate)
        return -1;
    return DialogBoxIndirectParamW(
        program, dialogTemplate, owner, &AmsDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR AmsDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The only message that carries the object. The map entry is made before OnInitDialog runs,
    // because sizing and showing the window there already sends messages that must find it.
    if (message == WM_INITDIALOG) {
        auto* object = reinterpret_cast<AmsDialog*>(lParam);
        if (!object)
            return FALSE;
        object->m_window = dialog;
        Dialogs()[dialog] = object;
        return object->OnInitDialog();
    }
    auto it = Dialogs().find(dialog);
    // Messages that come before WM_INITDIALOG, or after the entry is erased, get the default
    // handling.
    if (it == Dialogs().end())
        return FALSE;
    AmsDialog& object = *it->second;
    INT_PTR result = 0;
    // A dialog built with kAmsDialogCloseNotHandled gets this message in its own OnMessage
    // instead.
    if (message == WM_CLOSE_MODAL_DIALOG && object.m_closeResult != kAmsDialogCloseNotHandled) {
        object.End(object.m_closeResult);
        return TRUE;
    }
    if (message == WM_HELP) {
        LaunchHelp();
        return TRUE;
    }
    // Runs before the clean-up below, so at WM_DESTROY a derived dialog still has its menu bar and
    // map entry.
    const bool handled = object.OnMessage(message, wParam, lParam, result);
    if (message == WM_DESTROY) {
        // The bar may have been destroyed already, so the handle is tested first.
        if (object.m_menuBar && IsWindow(object.m_menuBar))
            DestroyWindow(object.m_menuBar);
        object.m_menuBar = nullptr;
        Dialogs().erase(dialog);
    }
    return handled ? result : FALSE;
}

bool AmsDialog::OnMessage(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }

void AmsDialog::InitialiseFullScreen()
{
    SHINITDLGINFO init { SHIDIM_FLAGS, m_window, SHIDIF_SIZEDLGFULLSCREEN };
    SHInitDialog(&init);
}

bool AmsDialog::CreateMenuBar()
{
    SHMENUBARINFO bar {};
    bar.cbSize = sizeof bar;
    bar.hwndParent = m_window;
    bar.nToolBarId = m_menuBarId;
    bar.hInstRes = LocaleMgr_GetResourceInstance();
    m_menuBar = SHCreateMenuBar(&bar) ? bar.hwndMB : nullptr;
    return m_menuBar != nullptr;
}

void AmsDialog::PlaceFullScreen()
{
    const int top = GetWorkAreaTop();
    SetWindowPos(m_window, nullptr, 0, top, GetSystemMetrics(SM_CXSCREEN),
        GetSystemMetrics(SM_CYSCREEN) - GetMenuBarHeight() - top, SWP_NOZORDER);
}

// The first half of the parameter says which flags to change, the second gives their new values.
// With both set, the back key loses its default action and reaches the dialog as WM_HOTKEY.
void AmsDialog::OverrideBack()
{
    const UINT both = SHMBOF_NODEFAULT | SHMBOF_NOTIFY;
    SendMessageW(m_menuBar, SHCMBM_OVERRIDEKEY, VK_TBACK, MAKELPARAM(both, both));
}

void AmsDialog::End(INT_PTR result) { EndDialog(m_window, result); }

// ---- the scrolling rows

AmsRowsDialog::AmsRowsDialog(HWND)
    : AmsDialog(306, 209, IDOK)
{
}

BOOL AmsRowsDialog::OnInitDialog()
{
    // Comes first because the sizing steps below send WM_SIZE, whose handler already uses the
    // scroller.
    m_scroll.Reset(m_window);
    InitialiseFullScreen();
    if (!CreateMenuBar())
        return FALSE;
    // Placed before it is shown: showing activates it, and the rows are built at the first
    // activation for the final size.
    PlaceFullScreen();
    ShowWindow(m_menuBar, SW_SHOW);
    ShowWindow(m_window, SW_SHOW);
    return TRUE;
}

int AmsRowsDialog::LineHeight(HWND window)
{
    // No font is selected into the DC, so this is the line height of its default font and not of a
    // font set on the window.
    HDC dc = GetDC(window);
    TEXTMETRICW metrics {};
    GetTextMetricsW(dc, &metrics);
    ReleaseDC(window, dc);
    return metrics.tmHeight + metrics.tmExternalLeading;
}

RECT AmsRowsDialog::RowRect(const DialogRow& row) const
{
    // Label and value may differ in height or position; their union makes scrolling treat them as
    // one row.
    RECT label = ChildRect(row.label), value = ChildRect(row.value), both {};
    UnionRect(&both, &label, &value);
    return both;
}

int AmsRowsDialog::LastRowBottom() const
{
    // In client coordinates as they are now, so the result shifts as the dialog scrolls. Without
    // rows it is 0, the top.
    return m_rows.empty() ? 0 : RowRect(m_rows.back()).bottom;
}

void AmsRowsDialog::DestroyRows()
{
    for (const DialogRow& row : m_rows) {
        DestroyWindow(row.label);
        DestroyWindow(row.value);
    }
    // The handles are dead after the loop; clearing the list keeps later messages from using them.
    m_rows.clear();
}

// Returning false leaves the message to the dialog's default handling, even where work was done
// for it here. Only cases that return true replace that handling and pass on a result.
bool AmsRowsDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result)
{
    switch (message) {
    case WM_ACTIVATE:
        // The counter rises only for WA_ACTIVE, as the first test cuts off the second, so an
        // activation by click neither builds the rows nor uses up the first turn.
        if (LOWORD(wParam) == WA_ACTIVE && m_activations++ == 0)
            BuildRows();
        return false;
    case WM_SETFOCUS:
        for (const DialogRow& row : m_rows) {
            ShowWindow(row.label, SW_SHOW);
            ShowWindow(row.value, SW_SHOW);
        }
        return false;
    case WM_SIZE:
        // The high word is the new client height, which is the page. The rows are narrowed
        // afterwards, as only the new page shows whether a bar takes some of their width.
        m_scroll.SetPage(HIWORD(lParam));
        if (m_scroll.NeedsScrollBar())
            NarrowRows(LOWORD(lParam));
        return false;
    case WM_VSCROLL:
        // The cast keeps the sign of the 16-bit position, which HIWORD alone would lose.
        m_scroll.OnVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        result = 0;
        return true;
    case WM_SETTINGCHANGE:
        m_scroll.OnSettingChange(wParam);
        return false;
    case WM_KEYUP:
        if (wParam == VK_ESCAPE) {
            End(IDOK);
            result = TRUE;
            return true;
        }
        return false;
    case WM_HOTKEY:
        // The low word holds the modifiers and the high word the key, so this acts when the back
        // key is released.
        if (LOWORD(lParam) == MOD_KEYUP && HIWORD(lParam) == VK_TBACK) {
            End(IDOK);
            result = TRUE;
            return true;
        }
        return false;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            End(IDOK);
            result = TRUE;
            return true;
        }
        // Focus moving to a value field scrolls its whole row into view, label included. lParam is
        // the control that sent the notification.
        if (HIWORD(wParam) == EN_SETFOCUS) {
            for (const DialogRow& row : m_rows) {
                if (row.value == reinterpret_cast<HWND>(lParam)) {
                    const RECT r = RowRect(row);
                    m_scroll.EnsureVisible(r.top, r.bottom);
                }
            }
        }
        return false;
    case WM_DESTROY:
        DestroyRows();
        return false;
    default:
        return false;
    }
}

// ---- the child pop-up

void CCloseChildDialog::OnActivate(HWND dialog, WPARAM wParam, LPARAM lParam)
{
    // Logs which window activation came from or went to, and on the way keeps m_child up to date
    // for OnDestroy.
    char line[600];
    std::snprintf(line, sizeof line, "[CCloseChildDialog::OnActivate] WA_ACTIVE=%d ",
        static_cast<int>(LOWORD(wParam)));
    std::string text = line;
    HWND other = reinterpret_cast<HWND>(lParam);
    // The format must take exactly two strings, class name first and title second. The converted
    // strings are temporaries that last until snprintf returns.
    auto describe = [](HWND window, const char* format) {
        char16_t name[128] {}, title[128] {};
        GetClassNameW(window, reinterpret_cast<LPWSTR>(name), 128);
        GetWindowTextW(window, reinterpret_cast<LPWSTR>(title), 128);
        char out[600];
        std::snprintf(out, sizeof out, format,
            WideToAcpString(name, static_cast<int>(std::char_traits<char16_t>::length(name)))
                .c_str(),
            WideToAcpString(title, static_cast<int>(std::char_traits<char16_t>::length(title)))
                .c_str());
        return std::string(out);
    };
    if (other) {
        text += describe(other, "prevClassName=%s, prevWindowText=%s \n");
        if (HWND parent = GetParent(other))
            text += describe(parent, "prevParentClassName=%s, prevParentWindowText=%s \n");
        // Losing activation to a window of its own means a pop-up is open, so it is remembered;
        // getting activation back from it clears the handle.
        if (GetParent(other) == dialog)
            m_child = LOWORD(wParam) == WA_INACTIVE ? other : nullptr;
    } else {
        text += "\n";
    }
    OutputDebugStringW(reinterpret_cast<LPCWSTR>(
        Utf8ToWString(text.c_str(), static_cast<int>(text.size())).c_str()));
}

void CCloseChildDialog::OnDestroy()
{
    // A pop-up still open when the dialog goes is destroyed with it. IsWindow covers one that has
    // closed without the dialog being activated again.
    if (m_child && IsWindow(m_child))
        DestroyWindow(m_child);
    m_child = nullptr;
}

// ---- message box with keys

INT_PTR ShowMessageBoxWithKeys(HWND owner, const char16_t* text, const char16_t* caption,
    const char16_t* leftText, const char16_t* rightText)
{
    // One box serves all callers, so its texts and keys are set anew on each call and before
    // DoModal; otherwise those of the previous message would show.
    MivrelMsgBox& box = MivrelMsgBox::Shared();
    HINSTANCE instance = LocaleMgr_GetResourceInstance();
    box.Setup(owner, text, caption, 15, instance);
    box.SetKeys(IDOK, IDCANCEL, IDCANCEL, leftText, rightText);
    return box.DoModal(instance, owner);
}

std::u16string Ams_AttributeText(const char* value, size_t fieldBytes)
{
    // The field has a fixed size and may be full with no terminator, so the length is bounded:
    // four bytes "abcd" give four characters, while "ab" followed by zeros gives two.
    return AcpStringToWString(std::string(value, strnlen(value, fieldBytes)));
}
