// The list controls subclass a list view: their procedure sees every message first and hands
// what it does not take to the list view's own.
#include "port/ams/SuiteListCtrl.h"

#include "platform/gdi/GdiIcons.h"
#include "platform/shell/AygShell.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Resources.h"
#include "platform/user/User.h"
#include "port/ams/AmsPermissions.h"
#include "port/ams/VOImage.h"
#include "qzc/src/qzms_list.h"
#include "utils/LocaleMgr.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"

#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One context menu entry: the string that labels it and the command sent to the parent when it is
// chosen. OnContextMenu uses the row number as the menu item id, so the order of the rows below is
// part of the contract: moving a row changes which item its conditions apply to.
struct ContextRow {
    UINT stringId;
    WPARAM command;
};

// Menu item id = row number (1-7).
constexpr ContextRow kSuiteContextMenuTable[] = {
    { 1501, IDOK },
    { 1502, 103 },
    { 1507, 123 },
    { 1503, 106 },
    { 1504, 107 },
    { 1036, 115 },
    { 1035, 40002 },
};
constexpr UINT kChangeCategoryString = 1330;
// OnContextMenu compares category names with this localized string to find the one category that
// is treated apart.
constexpr UINT kFixedCategoryString = 1522;
constexpr int32_t kInfoUrlAttribute = 35;

// The controls of this process by window; the window procedure finds its object here.
std::mutex& ControlsLock()
{
    // The lock covers the map alone. Find releases it before the object is used, so it does not
    // keep a control alive while a message is being handled.
    static std::mutex lock;
    return lock;
}

std::map<HWND, SuiteListCtrl*>& Controls()
{
    static std::map<HWND, SuiteListCtrl*> controls;
    return controls;
}

SuiteListCtrl* Find(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(ControlsLock());
    auto it = Controls().find(hwnd);
    return it == Controls().end() ? nullptr : it->second;
}

// The setting is read on every call, so a change takes effect the next time a menu is opened.
bool InCategoryMode() { return GetSettingDword(u"AppCategory") != 0; }

bool SameTextIgnoringCase(const std::u16string& a, const char16_t* b)
{
    // A null b compares as an empty text.
    std::u16string other = b ? b : u"";
    if (a.size() != other.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded; other characters must match exactly. The test also keeps
        // large UTF-16 values out of std::tolower, whose argument must fit an unsigned char.
        auto lower = [](char16_t c) {
            return c < 128 ? static_cast<char16_t>(std::tolower(static_cast<int>(c))) : c;
        };
        if (lower(a[i]) != lower(other[i]))
            return false;
    }
    return true;
}

std::u16string Wide(const char* text, size_t size)
{
    std::u16string out;
    // The scan stops at size, so a name that fills its whole field needs no terminating zero.
    const size_t n = strnlen(text, size);
    // Category names are ASCII in the store's table; other bytes pass as Latin-1.
    for (size_t i = 0; i < n; ++i)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
    return out;
}

void DestroyImageList(HIMAGELIST& list)
{
    if (!list)
        return;
    if (!ImageList_Destroy(list))
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "m_imageList.Destroy() failed, Error=%d\n",
            static_cast<int>(GetLastError()));
    // Cleared even after a failed destroy, so a second call does nothing. WM_DESTROY and the
    // destructor both come here for the same list.
    list = nullptr;
}

} // namespace

int Ams_ListIconSize()
{
    const DWORD size = GetSettingDword(u"AmsListIconSize");
    // The value is unsigned, so a negative number stored in the setting reads as a huge one and
    // also falls back to 16. 256 is still accepted, 257 gives 16.
    return size == 0 || size > 256 ? 16 : static_cast<int>(size);
}

bool Ams_HasShownPermissionGroup(int32_t suiteId)
{
    const int32_t groups = qzms_pcs_getGroupCount(suiteId);
    for (int32_t g = 0; g < groups; ++g) {
        QzmsPcsGroupInfo info {};
        // A group whose value cannot be read is passed over, and the search goes on with the next
        // one.
        if (qzms_pcs_getGroupValue(suiteId, g, &info) == 0 && IsGroupShown(info))
            return true;
    }
    return false;
}

SuiteListCtrl::SuiteListCtrl(int kind)
    : m_kind(kind)
{
}

SuiteListCtrl::~SuiteListCtrl()
{
    if (m_hwnd) {
        {
            // The entry goes first, so WindowProc can no longer find this object while it is being
            // taken apart. The lock is dropped before the window call below.
            std::lock_guard<std::mutex> hold(ControlsLock());
            Controls().erase(m_hwnd);
        }
        // The window may already be gone by now; the old procedure is put back only on a live one.
        if (IsWindow(m_hwnd) && m_defaultProc)
            SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_defaultProc));
    }
    DestroyImageList(m_imageList);
}

bool SuiteListCtrl::SubclassWindow(HWND list)
{
    // One object serves one window: a second call is refused, because m_defaultProc can hold just
    // one previous procedure.
    if (!list || m_hwnd)
        return false;
    m_hwnd = list;
    {
        // The object is entered in the map before the procedure is swapped. In the other order, a
        // message arriving between the two steps would miss its object and go to DefWindowProcW
        // instead of this control.
        std::lock_guard<std::mutex> hold(ControlsLock());
        Controls()[list] = this;
    }
    m_defaultProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc)));
    return m_defaultProc != nullptr;
}

LRESULT CALLBACK SuiteListCtrl::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    SuiteListCtrl* self = Find(hwnd);
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    // Copied before the handler runs, so forwarding the message afterwards does not need the
    // object.
    const WNDPROC next = self->m_defaultProc;
    LRESULT result = 0;
    if (self->ProcessWindowMessage(message, wParam, lParam, result))
        return result;
    return next ? CallWindowProcW(next, hwnd, message, wParam, lParam)
                : DefWindowProcW(hwnd, message, wParam, lParam);
}

bool SuiteListCtrl::MakeImageList(HIMAGELIST& list)
{
    DestroyImageList(list);
    const int size = Ams_ListIconSize();
    list = ImageList_Create(size, size, 0, 0, 16);
    if (!list)
        return false;
    // The order fixes the image indexes: the suite icon becomes image 0 and the MIDlet icon image
    // 1. TrimImages relies on these two coming first.
    for (int resource : { kAmsSuiteIconResource, kAmsMidletIconResource }) {
        HICON icon = static_cast<HICON>(LoadImageW(LocaleMgr_GetResourceInstance(),
            MAKEINTRESOURCEW(resource), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        // The language resources are tried first, then the program's own module.
        if (!icon)
            icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                MAKEINTRESOURCEW(resource), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        HBITMAP bitmap = IconToBitmap(icon, size, size);
        if (icon)
            DestroyIcon(icon);
        const int index = bitmap ? ImageList_Add(list, bitmap, nullptr) : -1;
        // ImageList_Add copies the picture, so the bitmap is still ours to delete whether or not
        // the add worked.
        if (bitmap)
            DeleteObject(bitmap);
        if (index < 0)
            return false;
    }
    // An image list can be made before SubclassWindow, but it is then not handed to any list view.
    if (m_hwnd) {
        SendMessageW(m_hwnd, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(list));
        SendMessageW(m_hwnd, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(list));
    }
    return true;
}

void SuiteListCtrl::TrimImages(HIMAGELIST list)
{
    if (!list)
        return;
    // Runs from the last image down, because ImageList_Remove shifts the later ones forward. With
    // 5 images it removes 4, 3 and 2 and leaves 0 and 1.
    for (int i = ImageList_GetImageCount(list) - 1; i >= kAmsStandardImages; --i)
        ImageList_Remove(list, i);
}

// Not virtual: MidletListCtrl hides this and ResetImages with versions that work on its own list,
// so the static type of the object decides which list is meant.
bool SuiteListCtrl::CreateImageList() { return MakeImageList(m_imageList); }

void SuiteListCtrl::ResetImages() { TrimImages(m_imageList); }

int SuiteListCtrl::AddImage(HBITMAP bitmap)
{
    // Returns the new image's index, or -1 without a list or a bitmap. The list keeps a copy; the
    // caller still owns the bitmap.
    return m_imageList && bitmap ? ImageList_Add(m_imageList, bitmap, nullptr) : -1;
}

void SuiteListCtrl::PostToParent(WPARAM command)
{
    // Posted, not sent: the message handler returns before the parent acts on the command. The
    // parent can tell the lists apart by the window in lParam.
    PostMessageW(GetParent(m_hwnd), WM_COMMAND, command, reinterpret_cast<LPARAM>(m_hwnd));
}

int SuiteListCtrl::SelectedRow() const
{
    // Starting at -1 searches from the top; the result is -1 when no row is selected.
    return static_cast<int>(
        SendMessageW(m_hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// The row must be 0 or more, since LVM_SETITEMSTATE takes -1 as every item. Callers check for an
// empty list or a missed hit first.
void SuiteListCtrl::SelectRow(int row)
{
    LVITEMW item {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(
        m_hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    SendMessageW(m_hwnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    m_lastSelected = row;
}

int SuiteListCtrl::HitTest(int x, int y) const
{
    LVHITTESTINFO hit {};
    hit.pt = { x, y };
    return static_cast<int>(SendMessageW(m_hwnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

bool SuiteListCtrl::ProcessWindowMessage(
    UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (message) {
    case WM_DESTROY:
        DestroyImageList(m_imageList);
        return true;
    case WM_CONTEXTMENU:
        OnContextMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return true;
    case WM_KEYDOWN:
        // Every key press stops here, including keys OnKeyDown ignores, so the list view does no
        // key navigation of its own.
        OnKeyDown(wParam);
        return true;
    case WM_LBUTTONDOWN:
        OnTap(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return true;
    // Swallowed because the first press has already gone through OnTap; a quick second one must
    // not start anything more.
    case WM_LBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

void SuiteListCtrl::OnKeyDown(WPARAM key)
{
    const int count = static_cast<int>(SendMessageW(m_hwnd, LVM_GETITEMCOUNT, 0, 0));
    // On an empty list there is no row to run or move to (row -1 would mean every row).
    if (count <= 0)
        return;
    const int selected = SelectedRow();
    switch (key) {
    case VK_RETURN: {
        if (selected < 0)
            return;
        RECT r {};
        // LVM_GETITEMRECT reads the wanted kind of rectangle from left before it overwrites the
        // structure.
        r.left = LVIR_BOUNDS;
        SendMessageW(
            m_hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&r));
        // The gesture is tested at the middle of the row. A press held long enough to count as a
        // context menu request does not also run the row.
        SHRGINFO gesture { sizeof(SHRGINFO), m_hwnd,
            { (r.left + r.right) / 2, (r.top + r.bottom) / 2 }, SHRG_RETURNCMD };
        if (SHRecognizeGesture(&gesture) != GN_CONTEXTMENU)
            PostToParent(IDOK);
        return;
    }
    case VK_UP:
        // Wraps around: with 5 rows, up from row 0 goes to row 4, as it does when nothing is
        // selected.
        SelectRow(selected <= 0 ? count - 1 : selected - 1);
        return;
    case VK_DOWN:
        SelectRow(selected < 0 || selected >= count - 1 ? 0 : selected + 1);
        return;
    default:
        return;
    }
}

void SuiteListCtrl::OnTap(int x, int y)
{
    if (cQzmsList::Suites().empty())
        return;
    SHRGINFO gesture { sizeof(SHRGINFO), m_hwnd, { x, y }, SHRG_RETURNCMD };
    const DWORD recognised = SHRecognizeGesture(&gesture);
    const int row = HitTest(x, y);
    if (row < 0)
        return;
    // The row is selected even when the tap was a context menu gesture, because OnContextMenu
    // works on the selected row and not on the point touched.
    SelectRow(row);
    if (recognised != GN_CONTEXTMENU)
        PostToParent(IDOK);
}

void SuiteListCtrl::OnContextMenu(int x, int y)
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // In category mode the row counts within the viewed category, so the same row number can mean
    // another suite than in the full list.
    const bool categories = InCategoryMode();
    SuiteRecord record {};
    // The placeholder row of an empty store has no record: no commands then.
    const int found = categories
        ? cQzmsList::GetRecordInCategory(qzms_getViewCategory(), row, &record)
        : cQzmsList::GetRecordByIndex(row, &record);
    if (!found)
        return;
    const bool permissions = Ams_HasShownPermissionGroup(record.suiteId);
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    // Left-out items do not renumber the rest: without row 2, the third row still has id 3 and
    // command 123. A list of kind 1 stops after the first row.
    for (UINT n = 1; n <= 5; ++n) {
        if (n == 2 && record.deletionRefused)
            continue;
        if (n == 4 && !permissions)
            continue;
        AppendMenuW(menu, MF_STRING, n,
            reinterpret_cast<LPCWSTR>(LocaleMgr_LoadStr(kSuiteContextMenuTable[n - 1].stringId)));
        if (m_kind == 1)
            break;
    }
    int categoryEntries = 0;
    if (m_kind == 0) {
        // Item 6 appears only if the suite has a non-empty value for this attribute.
        QzmsAttribute info {};
        if (qzms_getAttributeByIndex(record.suiteId, kInfoUrlAttribute, &info) == 0
            && info.value[0])
            AppendMenuW(menu, MF_STRING, 6,
                reinterpret_cast<LPCWSTR>(LocaleMgr_LoadStr(kSuiteContextMenuTable[5].stringId)));
        AppendMenuW(menu, MF_STRING, 7,
            reinterpret_cast<LPCWSTR>(LocaleMgr_LoadStr(kSuiteContextMenuTable[6].stringId)));
        if (categories) {
            HMENU sub = CreatePopupMenu();
            const std::vector<QzmsCategory>& list = cQzmsList::Categories();
            // Ids 142 and up must stay apart from the view ids 127 + n: at most 15 categories.
            categoryEntries = std::min<int>(static_cast<int>(list.size()), kAmsMaxCategories);
            for (int i = 0; sub && i < categoryEntries; ++i) {
                std::u16string name = Wide(list[static_cast<size_t>(i)].name, sizeof list[0].name);
                if (name.empty())
                    continue;
                if (name[0] < 128)
                    name[0] = static_cast<char16_t>(std::toupper(static_cast<int>(name[0])));
                UINT flags = MF_STRING;
                // The fixed category can be picked only for a ROM suite. For the other categories,
                // the one the suite is already in is greyed.
                if (SameTextIgnoringCase(name, LocaleMgr_LoadStr(kFixedCategoryString))) {
                    if (!record.romSuite)
                        flags |= MF_GRAYED;
                } else if (list[static_cast<size_t>(i)].number == record.category) {
                    flags |= MF_GRAYED;
                }
                // The id follows the index in Categories(), counting skipped empty names: entry 3
                // is 145 even if entry 2 was left out. The parent can subtract 142 to get the
                // index back.
                AppendMenuW(sub, flags, kAmsChangeCategoryFirst + static_cast<UINT>(i),
                    reinterpret_cast<LPCWSTR>(name.c_str()));
            }
            if (sub)
                AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
                    reinterpret_cast<LPCWSTR>(LocaleMgr_LoadStr(kChangeCategoryString)));
        }
    }
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTALIGN, x, y, m_hwnd, nullptr));
    // This also destroys the category submenu, which belongs to the menu once it is attached.
    DestroyMenu(menu);
    // Closing the menu without a choice gives 0, which matches neither range, so nothing is
    // posted. Rows 1 to 7 are translated through the table; a category id is posted as it is.
    if (chosen >= 1 && chosen <= 7)
        PostToParent(kSuiteContextMenuTable[chosen - 1].command);
    else if (categories && chosen >= kAmsChangeCategoryFirst
        && chosen < kAmsChangeCategoryFirst + static_cast<UINT>(categoryEntries))
        PostToParent(chosen);
}

MidletListCtrl::MidletListCtrl()
    : SuiteListCtrl(0)
{
}

// Only this class's own list is released here; the base destructor then takes the window out of
// the map and releases m_imageList.
MidletListCtrl::~MidletListCtrl() { DestroyImageList(m_midletImageList); }

bool MidletListCtrl::CreateImageList() { return MakeImageList(m_midletImageList); }

void MidletListCtrl::ResetImages() { TrimImages(m_midletImageList); }

// Replaces the base handling without calling it, so there is no context menu and no gesture test.
// Key presses reach the list view, which moves the selection itself, and m_lastSelected follows
// taps only.
bool MidletListCtrl::ProcessWindowMessage(
    UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (message) {
    case WM_DESTROY:
        DestroyImageList(m_midletImageList);
        return true;
    case WM_SETFOCUS:
    case WM_LBUTTONDBLCLK:
        return true;
    case WM_KEYUP:
        // Other keys go on to the list view.
        if (wParam != VK_RETURN)
            return false;
        PostToParent(IDOK);
        return true;
    case WM_LBUTTONDOWN: {
        const int row = HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (row >= 0) {
            SelectRow(row);
            PostToParent(IDOK);
        }
        return true;
    }
    default:
        return false;
    }
}
