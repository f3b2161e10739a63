// The suite list screen: two list views over the main window (suites, and the MIDlets of the
// current suite), the soft-key menus the screen keeps itself and pops up from its soft keys, and
// the commands on the selected suite.
#include "port/ams/AmsList.h"

#include "port/ams/AmsDialog.h"
#include "port/ams/AmsInfoDialogs.h"
#include "port/ams/AmsListDialogs.h"
#include "port/ams/AmsMenuBar.h"
#include "port/ams/AmsModule.h"
#include "port/ams/AmsPermissions.h"
#include "port/ams/AmsWindow.h"
#include "port/ams/SuiteListCtrl.h"
#include "port/ams/VOImage.h"

#include "graphics/DialogBase.h"
#include "graphics/QZDialog.h"
#include "host/FocusAndPower.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiText.h"
#include "platform/shell/AygShell.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/ShellExecute.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menus.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/user/Keys.h"
#include "platform/user/User.h"
#include "platform/win/Debug.h"
#include "platform/win/Handles.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_list.h"
#include "utils/LocaleMgr.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace {

// Shows the installed suites and the MIDlets of one suite in two list views that share the main
// window, and runs the commands on the selected row. AmsList_Begin creates the lists once;
// AmsList_ShowView then switches, refills and selects, and most other functions do nothing until
// both lists exist. Window messages enter through AmsList_ProcessMessage and become command ids
// for OnCommand, whether they come from a soft key, a pop-up or an activated row. A row is turned
// into a model position by AmsList_SuiteOfRow, since in category mode the two differ. Starting a
// MIDlet and leaving are posted to the parent window.
constexpr UINT kStrInstall = 1006;
constexpr UINT kStrUpdate = 1009;
constexpr UINT kStrMenu = 1014;
constexpr UINT kStrUpdateInfo = 1036;
constexpr UINT kStrContains = 1211;
constexpr UINT kStrConfirmDelete = 1212;
constexpr UINT kStrDeleteCaption = 1213;
constexpr UINT kStrDeleted = 1214;
constexpr UINT kStrNoApplications = 1273;
constexpr UINT kStrChangeCategory = 1330;
constexpr UINT kStrViewCategory = 1331;
constexpr UINT kStrAllCategories = 1332;
constexpr UINT kStrDeleteAll = 1483;
constexpr UINT kStrUpdateQuestion = 1700;
constexpr UINT kStrNoSuchMidlet = 1706;
constexpr UINT kStrNoUpdateInfo = 1709;
constexpr UINT kStrCancel = 2503;

constexpr int32_t kDeleteConfirmAttribute = 37;
constexpr int32_t kDeleteNotifyAttribute = 39;
constexpr int kDeleteNotifyStatus = 912;
constexpr DWORD kCreateNewConsole = 0x00000010;
constexpr UINT kQuestionStyle = MB_YESNO | MB_ICONEXCLAMATION; // 0x34
// One more than the menus may use, so that MenuCategories can notice a list that is too long for
// the id ranges.
constexpr int kMaxCategoryNames = 16;

// The view number indexes `lists`, and 1 - view names the other list, so the two view constants
// must stay 0 and 1. The handles are plain values that the destructor does not free;
// AmsList_Destroy and ResetList release them.
struct ListModule {
    std::unique_ptr<SuiteListCtrl> lists[2];
    int view = kAmsListSuites;
    bool initialised = false;
    HWND parent = nullptr;
    // A position in the suite model, not a suite id, so it loses its meaning when the model
    // changes.
    int currentSuite = -1;
    HFONT font = nullptr;
    // Category mode: the model positions of the rows, and the pending return to every category.
    std::vector<int> rowToModel;
    bool rebuildPending = false;
    // The soft-key pop-ups of the suite view ("Install", "Menu"), the category menus in them,
    // and the item count of "Menu" before the category entries.
    HMENU menus = nullptr;
    HMENU viewMenu = nullptr;
    HMENU moveMenu = nullptr;
    // -1 stands for "no category entries added yet" and lets AddCategoryMenus run.
    int menuItemsBefore = -1;
    // True while TrackPopupMenuEx is running, so that the Back key can close the pop-up instead of
    // leaving the view.
    bool popupShown = false;
    int categoryEntries = 0;
    std::vector<int32_t> categoryNumbers; // by menu entry
    AmsDeleteNotifier notifier = nullptr;
};

ListModule& List() { return platform::win::Module<ListModule>(); }

bool InCategoryMode() { return GetSettingDword(u"AppCategory") != 0; }

HWND ListWindow(int view)
{
    const auto& list = List().lists[view];
    return list ? list->GetHwnd() : nullptr;
}

HWND Current() { return ListWindow(List().view); }

// A start index of -1 searches from the first row. The result is -1 when nothing is selected,
// which AmsList_SuiteOfRow accepts and passes on as "no suite".
int SelectedRow(HWND list)
{
    if (!list)
        return -1;
    return static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Sets selection and focus together. When the list refuses the row, for example because it is
// empty, the scrolling is skipped.
void SelectRow(HWND list, int row)
{
    LVITEMW item {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    if (SendMessageW(
            list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item))
        == FALSE)
        return;
    SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

RECT ParentClient()
{
    RECT r {};
    GetClientRect(List().parent, &r);
    return r;
}

// strnlen bounds the length by the field size, so a field filled to its last byte without a
// terminator is not read past its end.
std::u16string Utf8Field(const char* text, size_t size)
{
    return Utf8ToWString(text, static_cast<int>(strnlen(text, size)));
}

std::u16string SuiteName(const SuiteRecord& suite)
{
    return Utf8Field(suite.name, sizeof suite.name);
}

// The alias in the suite's settings key wins over the stored name. IsUsable is asked before
// KeyPath, and the first character of the path is dropped; DeleteSettingsKey does the same, so
// both work on the same key.
std::u16string DisplayName(const SuiteRecord& suite)
{
    std::u16string alias;
    if (PerAppSettingHelper::IsUsable(suite)
        && RegUtil::GetString(
            HKEY_CURRENT_USER, PerAppSettingHelper::KeyPath(suite).substr(1), u"Alias", alias))
        return alias;
    return SuiteName(suite);
}

// The attribute's text, bounded to its field; empty when absent.
std::u16string AttributeByIndex(int32_t suiteId, int32_t index)
{
    QzmsAttribute attribute {};
    if (qzms_getAttributeByIndex(suiteId, index, &attribute) != 0)
        return {};
    return Ams_AttributeText(attribute.value, sizeof attribute.value);
}

// Keeps the bytes as stored instead of converting them to UTF-16, because the delete notifier
// takes them in this form.
std::string AttributeBytes(int32_t suiteId, int32_t index)
{
    QzmsAttribute attribute {};
    if (qzms_getAttributeByIndex(suiteId, index, &attribute) != 0)
        return {};
    return std::string(attribute.value, strnlen(attribute.value, sizeof attribute.value));
}

int32_t ViewCategory() { return qzms_getViewCategory(); }

// The categories the menus and the command ranges use: at most 15, so that the view ids
// (127 + n) and the move ids (142 + n) never meet; a longer list keeps its last entry, the
// pseudo category "all".
std::vector<QzmsCategory> MenuCategories()
{
    std::vector<QzmsCategory> list(kMaxCategoryNames);
    qzms_getCategoryList(list.data(), kMaxCategoryNames);
    // The count may exceed the 16 entries that were read, so it is cut to the buffer. With exactly
    // 16 categories the last one, index 15, then moves into slot 14, the entry that was there is
    // dropped and 15 remain.
    list.resize(static_cast<size_t>(std::min(qzms_getCategoryCount(), kMaxCategoryNames)));
    if (list.size() > static_cast<size_t>(kAmsMaxCategories)) {
        list[kAmsMaxCategories - 1] = list.back();
        list.resize(kAmsMaxCategories);
    }
    return list;
}

// Maps list rows to model positions. If three suites have the categories 2, 3 and 2, category 2
// gives the table {0, 2}, so row 1 stands for the suite at position 2. The value -1 takes in every
// suite.
void FillRowTable(int32_t category)
{
    ListModule& list = List();
    list.rowToModel.clear();
    const auto& suites = cQzmsList::Suites();
    for (size_t i = 0; i < suites.size(); ++i)
        if (category == -1 || suites[i].category == category)
            list.rowToModel.push_back(static_cast<int>(i));
}

// Returns null when the image data cannot be loaded. The caller owns the bitmap and must delete
// it.
HBITMAP MakeIconBitmap(const ByteArray& bytes)
{
    const int size = Ams_ListIconSize();
    HDC screen = GetDC(nullptr);
    CVOImage image;
    HBITMAP bitmap = nullptr;
    if (image.LoadFromBuffer(screen, bytes.GetData(), static_cast<int>(bytes.GetSize())))
        bitmap = image.CreateBitmap(size, size, size, size, RGB(255, 255, 255));
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// The image index of a suite's or MIDlet's icon in the list, `standard` when there is none.
int IconImage(SuiteListCtrl& list, const SuiteRecord& suite, int32_t midlet, int standard)
{
    ByteArray icon;
    if (!cQzmsList::GetMidletIcon(&suite, midlet, &icon))
        return standard;
    HBITMAP bitmap = MakeIconBitmap(icon);
    if (!bitmap)
        return standard;
    const int index = list.AddImage(bitmap);
    // The bitmap belongs to this function, so it is deleted even when AddImage fails; a negative
    // index then falls back to the standard image.
    DeleteObject(bitmap);
    return index < 0 ? standard : index;
}

// A negative image leaves LVIF_IMAGE out of the mask, so the iItem has text alone; the row that
// reports an empty list uses this.
void InsertRow(HWND list, int row, const std::u16string& text, int image)
{
    LVITEMW item {};
    item.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0);
    item.iItem = row;
    item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(text.c_str()));
    item.iImage = image;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void SetColumnWidth(HWND list)
{
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, GetSystemMetrics(SM_CXSCREEN));
}

// The images are reset with the rows because a refill adds its icons again and the old rows held
// the old indexes.
void ClearRows(int view)
{
    SendMessageW(ListWindow(view), LVM_DELETEALLITEMS, 0, 0);
    List().lists[view]->ResetImages();
}

// Fails for no selection, for a row outside the table and for the "no applications" row, which has
// no suite behind it. Callers can therefore pass the result of SelectedRow unchecked.
bool ReadRow(int row, SuiteRecord* record)
{
    const int suite = AmsList_SuiteOfRow(row);
    return suite >= 0 && cQzmsList::GetRecordByIndex(suite, record);
}

std::u16string LoadStr(UINT id) { return LocaleMgr_LoadStr(id); }

int Question(const std::u16string& text, UINT captionId, UINT style)
{
    return ShowMessageBox(List().parent, text.c_str(), LocaleMgr_LoadStr(captionId), style);
}

// ---- menus

std::u16string CategoryName(const QzmsCategory& category)
{
    std::u16string name = Utf8Field(category.name, sizeof category.name);
    // Just an ASCII first letter is raised, since toupper is not defined for arbitrary UTF-16
    // values. An empty name stays empty, and AddCategoryMenus uses that to recognise the "all"
    // entry.
    if (!name.empty() && name[0] < 128)
        name[0] = static_cast<char16_t>(std::toupper(static_cast<int>(name[0])));
    return name;
}

// A negative entry means the last one, which is "all". The loop visits every item, so the earlier
// check mark is removed in the same pass.
void CheckViewEntry(int entry)
{
    ListModule& list = List();
    if (!list.viewMenu)
        return;
    const int count = GetMenuItemCount(list.viewMenu);
    if (entry < 0)
        entry = count - 1;
    for (int i = 0; i < count; ++i)
        CheckMenuItem(list.viewMenu, static_cast<UINT>(i),
            MF_BYPOSITION | (i == entry ? MF_CHECKED : MF_UNCHECKED));
}

void AddCategoryMenus()
{
    ListModule& list = List();
    HMENU menu = GetSubMenu(list.menus, 1);
    HMENU application = menu ? GetSubMenu(menu, 0) : nullptr;
    if (!application)
        return;
    // Keeps the entries from being added twice. If the menu had 6 items, 6 is remembered and the
    // three inserts below make it 9; the next call sees 9 against 6 and returns.
    if (list.menuItemsBefore >= 0 && GetMenuItemCount(menu) != list.menuItemsBefore)
        return;
    list.menuItemsBefore = GetMenuItemCount(menu);
    const std::vector<QzmsCategory> categories = MenuCategories();
    list.categoryEntries = static_cast<int>(categories.size());
    list.categoryNumbers.clear();
    for (const QzmsCategory& category : categories)
        list.categoryNumbers.push_back(category.number);
    list.viewMenu = CreatePopupMenu();
    list.moveMenu = CreatePopupMenu();
    const int32_t viewing = ViewCategory();
    for (size_t n = 0; n < categories.size(); ++n) {
        std::u16string name = CategoryName(categories[n]);
        const auto id = static_cast<UINT>(n);
        const bool empty = name.empty();
        if (empty)
            name = LoadStr(kStrAllCategories);
        // The id carries the index into categoryNumbers, not the category's own number. OnCommand
        // subtracts the base again to find the entry.
        AppendMenuW(list.viewMenu,
            MF_STRING | (categories[n].number == viewing && viewing != -1 ? MF_CHECKED : 0),
            kAmsViewCategoryFirst + id, reinterpret_cast<LPCWSTR>(name.c_str()));
        // A suite cannot be moved to "all", so the unnamed entry is left out here. The other ids
        // keep their index n, so the gap does not shift them.
        if (!empty)
            AppendMenuW(list.moveMenu, MF_STRING, kAmsMoveCategoryFirst + id,
                reinterpret_cast<LPCWSTR>(name.c_str()));
    }
    if (viewing == -1)
        CheckViewEntry(-1);
    AppendMenuW(application, MF_POPUP, reinterpret_cast<UINT_PTR>(list.moveMenu),
        reinterpret_cast<LPCWSTR>(LocaleMgr_LoadStr(kStrChangeCategory)));
    // Places the new items ahead of the last one. With 6 items `before` is 5: separator at 5, the
    // view menu at 6, separator at 7, and the former last item ends at 8.
    const UINT before = static_cast<UINT>(std::max(0, GetMenuItemCount(menu) - 1));
    InsertMenuW(menu, before, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuW(menu, before + 1, MF_BYPOSITION | MF_POPUP,
        reinterpret_cast<UINT_PTR>(list.viewMenu),
        reinterpret_cast<LPCWSTR>(LocaleMgr_LoadStr(kStrViewCategory)));
    InsertMenuW(menu, before + 2, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
}

// Destroying the loaded menu also destroys the pop-ups attached to it, so the view and move menus
// are just forgotten. Resetting the count lets the next loaded menu get its category entries.
void DestroyMenus()
{
    ListModule& list = List();
    if (list.menus)
        DestroyMenu(list.menus);
    list.menus = list.viewMenu = list.moveMenu = nullptr;
    list.menuItemsBefore = -1;
    list.categoryEntries = 0;
    list.categoryNumbers.clear();
}

// Chooses the bar by list.view, so the view must be set before the call. The soft-key bar is
// created on each call, but the pop-up menu is loaded once and kept until DestroyMenus.
void SetupMenus()
{
    ListModule& list = List();
    if (list.view == kAmsListSuites) {
        AMS_CreateMenuBar(kAmsSuiteMenuBar);
        AMS_OverrideKey(VK_TBACK, true);
        if (!list.menus) {
            list.menus = LoadMenuW(Ams_GetResourceInstance(), MAKEINTRESOURCEW(kAmsSuiteMenuBar));
            if (!list.menus)
                TraceW(kTraceError, "AmsList_SetupMenus", __LINE__, 1, 1, u"menu %u not found",
                    kAmsSuiteMenuBar);
        }
        HMENU install = list.menus ? GetSubMenu(list.menus, 0) : nullptr;
        // The item is removed from the loaded menu itself. On later calls it is already gone and
        // DeleteMenu merely fails; it comes back only with a newly loaded menu.
        if (install && GetSettingDword(u"DisableAmsOtaDL") != 0)
            DeleteMenu(install, ID_AMS_DOWNLOAD, MF_BYCOMMAND);
        if (list.menus && InCategoryMode())
            AddCategoryMenus();
    } else {
        AMS_CreateMenuBar(kAmsMidletMenuBar);
        AMS_OverrideKey(VK_TBACK, true);
    }
}

void GrayAll(HMENU menu, bool gray)
{
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i)
        EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | (gray ? MF_GRAYED : MF_ENABLED));
}

void OnInitMenuPopUp(HMENU popup)
{
    ListModule& list = List();
    HMENU menu = list.menus ? GetSubMenu(list.menus, 1) : nullptr;
    HMENU application = menu ? GetSubMenu(menu, 0) : nullptr;
    // The message arrives for other pop-ups too; only the first submenu of "Menu" depends on the
    // selected suite.
    if (!application || popup != application)
        return;
    SuiteRecord suite {};
    const bool selected
        = list.view == kAmsListSuites && ReadRow(SelectedRow(ListWindow(kAmsListSuites)), &suite);
    // With a suite selected this enables everything first, so that no gray state from the
    // previously selected suite remains. The steps below then gray single items again.
    GrayAll(application, !selected);
    if (list.moveMenu)
        GrayAll(list.moveMenu, !selected);
    if (!selected)
        return;
    const bool categories = InCategoryMode();
    if (categories && list.moveMenu) {
        const int count = GetMenuItemCount(list.moveMenu);
        for (int i = 0; i < count; ++i) {
            const UINT id = GetMenuItemID(list.moveMenu, i);
            const auto n = static_cast<size_t>(id - kAmsMoveCategoryFirst);
            const int32_t number = n < list.categoryNumbers.size() ? list.categoryNumbers[n] : -1;
            // An entry is grayed when the suite is in ROM, when it already has that category, and
            // at position 1 of the menu whatever the category's number.
            if (suite.romSuite || i == 1 || number == suite.category)
                EnableMenuItem(list.moveMenu, static_cast<UINT>(i), MF_BYPOSITION | MF_GRAYED);
        }
    }
    // "Delete all" works on the listed rows in category mode and on the whole model otherwise, so
    // the count is taken over the same set.
    const int32_t deletable = categories ? cQzmsList::CountDeletableInCategory(ViewCategory())
                                         : cQzmsList::CountDeletable();
    EnableMenuItem(application, ID_APP_DEL_ALL, deletable > 0 ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(
        application, ID_APP_DEL, suite.romSuite || suite.deletionRefused ? MF_GRAYED : MF_ENABLED);
    EnableMenuItem(application, ID_APP_INFO, MF_ENABLED);
    EnableMenuItem(application, ID_APP_MIDLET_INFO_URL, MF_ENABLED);
    EnableMenuItem(application, ID_APP_PERM,
        Ams_HasShownPermissionGroup(suite.suiteId) ? MF_ENABLED : MF_GRAYED);
}

// ---- commands

void OnCommand(UINT id, bool fromSoftKey);

// A soft key with a pop-up: the pop-up over the key, its choice run as a command.
void PopUp(int index)
{
    ListModule& list = List();
    HMENU popup = list.menus ? GetSubMenu(list.menus, index) : nullptr;
    if (!popup)
        return;
    // Key 0 opens at the left edge and the other at the right edge; both grow upwards from the
    // bottom of the client area.
    RECT r = ParentClient();
    list.popupShown = true;
    const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(popup,
        TPM_RETURNCMD | (index == 0 ? TPM_LEFTALIGN : TPM_RIGHTALIGN) | TPM_BOTTOMALIGN,
        index == 0 ? 0 : r.right, r.bottom, list.parent, nullptr));
    list.popupShown = false;
    // With TPM_RETURNCMD the choice is returned and no WM_COMMAND is sent for it; 0 means the
    // pop-up was closed. Passing false matters: ID_AMS_DOWNLOAD chosen inside the pop-up starts
    // the download instead of opening the same pop-up again.
    if (chosen)
        OnCommand(chosen, false);
}

void RunSuiteOrMidlet(int suite, int midlet, bool post, int* chosen);

void OnRunCommand()
{
    ListModule& list = List();
    const int row = SelectedRow(Current());
    if (row < 0)
        return;
    if (list.view == kAmsListSuites) {
        const int suite = AmsList_SuiteOfRow(row);
        // 0xFFFF says that no particular MIDlet was named: a suite with one MIDlet runs it, one
        // with several opens the MIDlet view.
        if (suite >= 0)
            RunSuiteOrMidlet(suite, 0xFFFF, true, nullptr);
    } else {
        // The suite position goes into the high word and the MIDlet into the low word: suite 3,
        // row 1 gives 0x00030001.
        PostMessageW(list.parent, AMS_LIST_RUN_MIDLET,
            (static_cast<WPARAM>(list.currentSuite) << 16) | static_cast<WPARAM>(row), 0);
    }
}

// Runs (posts) or, for a start request, returns the MIDlet; the MIDlet view for several.
void RunSuiteOrMidlet(int suite, int midlet, bool post, int* chosen)
{
    ListModule& list = List();
    // The answer is set before the early returns, so each of them reports "nothing to start".
    if (chosen)
        *chosen = 0xFFFF;
    SuiteRecord record {};
    if (!cQzmsList::GetRecordByIndex(suite, &record))
        return;
    if (record.midletCount >= 2) {
        // A refill is skipped only when this suite's MIDlets are on the screen already.
        const bool changed = list.currentSuite != suite;
        list.currentSuite = suite;
        AmsList_ShowView(kAmsListMidlets, changed || list.view != kAmsListMidlets, false);
        // The view is left open for the user's choice. If a MIDlet was named, the code goes on and
        // runs it with the view behind it: of 3 MIDlets, number 2 is accepted and number 3 ends in
        // the message below.
        if (midlet == 0xFFFF)
            return;
    } else if (midlet == 0xFFFF) {
        midlet = 0;
    }
    // This also catches a suite without MIDlets, for which 0xFFFF has become 0 and 0 >= 0 holds.
    if (midlet >= record.midletCount) {
        std::u16string text;
        LocaleMgr_FormatStr(text, kStrNoSuchMidlet, suite, midlet);
        MessageBoxW(list.parent, reinterpret_cast<LPCWSTR>(text.c_str()),
            LocaleMgr_LoadStr(kStrAmsCaption), MB_OK);
        return;
    }
    if (chosen)
        *chosen = midlet;
    // When `post` is false the caller starts the MIDlet itself from `chosen`; AmsList_SelectSuite
    // works that way.
    if (post)
        PostMessageW(list.parent, AMS_LIST_RUN_MIDLET,
            (static_cast<WPARAM>(suite) << 16) | static_cast<WPARAM>(midlet), 0);
}

void DeleteSettingsKey(const SuiteRecord& suite)
{
    if (PerAppSettingHelper::IsUsable(suite))
        RegDeleteKeyW(HKEY_CURRENT_USER,
            reinterpret_cast<LPCWSTR>(PerAppSettingHelper::KeyPath(suite).substr(1).c_str()));
}

// 1 when the suite was deleted; `dismissed` when the question was closed without an answer.
int AppDelInner(const SuiteRecord& suite, bool ask, bool& dismissed)
{
    dismissed = false;
    try {
        // Repeats the rule of the grayed menu item, because "delete all" reaches this function
        // without a check per suite.
        if (suite.romSuite || suite.deletionRefused)
            return 0;
        const std::u16string confirm = AttributeByIndex(suite.suiteId, kDeleteConfirmAttribute);
        // A suite with its own confirmation text is asked about even when `ask` is false, as in
        // "delete all". Its text replaces the standard question.
        if (ask || !confirm.empty()) {
            std::u16string text;
            if (!confirm.empty()) {
                text = confirm;
            } else {
                const std::u16string name = DisplayName(suite);
                LocaleMgr_FormatStr(text, kStrConfirmDelete, name.c_str());
            }
            // With a single MIDlet the list of names would add nothing to the question, so it
            // starts at two. A MIDlet whose record cannot be read is left out.
            if (suite.midletCount >= 2) {
                text += u"\n";
                text += LoadStr(kStrContains);
                for (int32_t n = 0; n < suite.midletCount; ++n) {
                    MidletInfo info {};
                    if (qzms_getMidletInfo(suite.suiteId, n, &info) == 0)
                        text += Utf8Field(info.midletName, sizeof info.midletName) + u"\n";
                }
            }
            const int answer = Question(text, kStrDeleteCaption, kQuestionStyle);
            // 0 means the box was closed without a button. An explicit "no" leaves `dismissed`
            // false, so "delete all" skips just this suite and goes on.
            if (answer == 0)
                dismissed = true;
            if (answer != IDOK && answer != IDYES)
                return 0;
        }
        // Read before the deletion, since the attribute can no longer be looked up by the suite's
        // id afterwards.
        const std::string notify = AttributeBytes(suite.suiteId, kDeleteNotifyAttribute);
        if (qzms_deleteSuite(suite.suiteId) != 0) {
            TraceW(kTraceError, "AmsList_AppDel_Inner", __LINE__, 1, 1,
                u"qzms_deleteSuite(%d) failed", suite.suiteId);
            return 0;
        }
        // Reached only after a successful deletion. Without a registered notifier the report is
        // traced and dropped; the deletion still counts as done.
        if (!notify.empty()) {
            if (List().notifier)
                List().notifier(notify, kDeleteNotifyStatus);
            else
                TraceW(kTraceError, "AmsList_AppDel_Inner", __LINE__, 1, 1,
                    u"no report queue: status %d for the deleted suite not sent",
                    kDeleteNotifyStatus);
        }
        return 1;
    } catch (const std::exception& e) {
        TraceA(kTraceError, "AmsList_AppDel_Inner", __LINE__, 1, 1, "%s", e.what());
        return 0;
    }
}

// The model is updated before the list is refilled from it. The current suite is dropped because
// it is a model position, and positions move when a suite goes.
void AfterDeleting()
{
    cQzmsList::Update();
    List().currentSuite = -1;
    AmsList_ShowView(kAmsListSuites, true, false);
}

void OnAppDel()
{
    try {
        ListModule& list = List();
        SuiteRecord suite {};
        if (list.view != kAmsListSuites || !ReadRow(SelectedRow(Current()), &suite))
            return;
        bool dismissed = false;
        if (!AppDelInner(suite, true, dismissed))
            return;
        // `suite` is a local copy of the record, so the key path can still be formed although the
        // suite is gone.
        DeleteSettingsKey(suite);
        const std::u16string name = DisplayName(suite);
        std::u16string text;
        LocaleMgr_FormatStr(text, kStrDeleted, name.c_str());
        Question(text, kStrDeleteCaption, MB_ICONINFORMATION);
        AfterDeleting();
    } catch (const std::exception& e) {
        TraceA(kTraceError, "AmsList_OnAppDel", __LINE__, 1, 1, "%s", e.what());
    }
}

void OnAppDelAll()
{
    ListModule& list = List();
    if (list.view != kAmsListSuites)
        return;
    const int answer = Question(LoadStr(kStrDeleteAll), kStrDeleteCaption, kQuestionStyle);
    if (answer != IDOK && answer != IDYES)
        return;
    // The records first: deleting changes the model's positions.
    std::vector<SuiteRecord> suites;
    const auto& all = cQzmsList::Suites();
    // In category mode the user sees a part of the suites, so just the listed ones are taken. The
    // bounds check covers a table older than the model.
    if (InCategoryMode()) {
        for (int position : list.rowToModel)
            if (position >= 0 && static_cast<size_t>(position) < all.size())
                suites.push_back(all[static_cast<size_t>(position)]);
    } else {
        suites = all;
    }
    for (const SuiteRecord& suite : suites) {
        bool dismissed = false;
        if (AppDelInner(suite, false, dismissed))
            DeleteSettingsKey(suite);
        // Closing a suite's own question ends the whole run; the suites deleted before it stay
        // deleted.
        if (dismissed)
            break;
    }
    std::u16string text;
    LocaleMgr_FormatStr(text, kStrDeleted, u"");
    Question(text, kStrDeleteCaption, MB_ICONINFORMATION);
    AfterDeleting();
}

void OnAppInfoUrl()
{
    SuiteRecord suite {};
    if (!ReadRow(SelectedRow(Current()), &suite))
        return;
    QzmsAttribute attribute {};
    std::u16string address;
    // A failed lookup leaves the address empty, which leads to the "no update information" message
    // at the end.
    if (qzms_getAttribute(suite.suiteId, "MIDlet-Info-URL", &attribute) == 0)
        address = Ams_AttributeText(attribute.value, sizeof attribute.value);
    const std::u16string name = SuiteName(suite);
    std::u16string text;
    // Only web addresses: the shell would start a program for a path or another scheme.
    if (!address.empty() && Ams_IsWebAddress(address)) {
        LocaleMgr_FormatStr(text, kStrUpdateQuestion, name.c_str(), address.c_str());
        const INT_PTR answer
            = ShowMessageBoxWithKeys(List().parent, text.c_str(), LocaleMgr_LoadStr(kStrUpdateInfo),
                LocaleMgr_LoadStr(kStrUpdate), LocaleMgr_LoadStr(kStrCancel));
        if (answer == 2)
            return;
        SHELLEXECUTEINFO info {};
        info.cbSize = sizeof info;
        info.hwnd = List().parent;
        info.lpVerb = u"Open";
        info.lpFile = reinterpret_cast<LPCWSTR>(address.c_str());
        info.nShow = SW_SHOW;
        // A failure to open the address is written to the debug output; the user gets no message.
        if (!ShellExecuteExW(&info)) {
            const std::u16string line = u"ShellExecuteEx(" + address + u") failed\n";
            OutputDebugStringW(reinterpret_cast<LPCWSTR>(line.c_str()));
        }
        return;
    }
    if (!address.empty())
        TraceW(kTraceError, "AmsList_OnAppMIDletInfoURL", __LINE__, 1, 1,
            u"not a web address, not opened: %s", address.c_str());
    // Reached when the address is absent, empty or not a web address.
    LocaleMgr_FormatStr(text, kStrNoUpdateInfo, name.c_str());
    ShowMessageBoxWithKeys(List().parent, text.c_str(), LocaleMgr_LoadStr(kStrUpdateInfo), u"",
        LocaleMgr_LoadStr(kStrCancel));
}

void OnDownload()
{
    std::u16string command;
    // The result needs no check: without a registered command the text stays empty,
    // Ams_BrowserFileName returns an empty name and nothing is started.
    RegUtil::GetString(HKEY_CLASSES_ROOT, u"http\\Shell\\Open\\Command", u"Default", command);
    const std::u16string file = Ams_BrowserFileName(command);
    if (file.empty()) {
        TraceW(kTraceError, "AmsList_OnDownload", __LINE__, 1, 1,
            u"no browser program in \"%s\": nothing started", command.c_str());
        return;
    }
    // Just the file name of the registered command is used, together with a fixed directory, so
    // its path and arguments are dropped. A command ending in "\browser.exe %1" starts
    // "\windows\browser.exe".
    const std::u16string program = u"\\windows\\" + file;
    PROCESS_INFORMATION process {};
    if (CreateProcessW(reinterpret_cast<LPCWSTR>(program.c_str()), nullptr, nullptr, nullptr, FALSE,
            kCreateNewConsole, nullptr, nullptr, nullptr, &process)) {
        // Closing both handles does not end the new process; the manager does not wait for it.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        TraceW(kTraceError, "AmsList_OnDownload", __LINE__, 1, 1,
            u"CreateProcess(%s) failed, err=%u", program.c_str(),
            static_cast<unsigned>(GetLastError()));
    }
}

void OnChangeViewCategory(int n)
{
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"AmsList_OnChangeViewCategory()\n");
    ListModule& list = List();
    // The last entry is "all", so it and any index outside the list become -1. With 5 entries, 0
    // to 3 use their own numbers, while 4 and -1 show everything.
    const int32_t category = n < 0 || n >= list.categoryEntries - 1
        ? -1
        : list.categoryNumbers[static_cast<size_t>(n)];
    qzms_setViewCategory(category);
    // The category is passed on as it is: here -1 means every suite, whereas -2 would ask for the
    // stored view category.
    AmsList_UpdateSuiteList_inner(category);
    CheckViewEntry(category == -1 ? -1 : n);
}

void OnAppChangeCategory(int n)
{
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"AmsList_OnAppChangeCategory()\n");
    ListModule& list = List();
    SuiteRecord suite {};
    // The index is checked before it is used on categoryNumbers, and a suite must be selected.
    if (n < 0 || n >= list.categoryEntries || !ReadRow(SelectedRow(Current()), &suite))
        return;
    const int32_t category = list.categoryNumbers[static_cast<size_t>(n)];
    if (category != -1 && category != suite.category) {
        qzms_setSuiteCategory(suite.suiteId, category);
        // The view category follows the suite, so that the refilled list shows the category it was
        // moved to. The refill reads the stored value, so it must be set before AmsList_ShowView.
        qzms_setViewCategory(category);
        cQzmsList::Update();
        AmsList_ShowView(kAmsListSuites, true, false);
        SetFocus(Current());
    }
    {
        // The inner block limits the lock to the flush. It is also entered when the category did
        // not change.
        QzmsStoreLock hold;
        qzms_idx_flush(1);
    }
}

// From the MIDlet view Back returns to the suites without a refill, since the model has not
// changed; from the suites it leaves the manager's window.
void OnBack()
{
    if (List().view == kAmsListSuites)
        SHNavigateBack();
    else
        AmsList_ShowView(kAmsListSuites, false, false);
}

void RunDialog(UINT id)
{
    ListModule& list = List();
    SuiteRecord suite {};
    const bool selected = ReadRow(SelectedRow(Current()), &suite);
    HWND owner = Ams_GetMainWindow();
    switch (id) {
    case ID_APP_INFO:
        // ReadRow treats any row number as a suite row, so a row of the MIDlet list would name the
        // wrong suite; the view test keeps that out.
        if (list.view == kAmsListSuites && selected) {
            cAppInfoDialog dialog(list.parent, suite);
            dialog.DoModal(GetActiveWindow() ? GetActiveWindow() : owner);
        }
        return;
    case ID_PROP_JAVAINFO: {
        cJavaInfoDialog dialog(list.parent);
        dialog.DoModal(owner);
        return;
    }
    case ID_APP_PERM:
        if (list.view == kAmsListSuites && selected) {
            TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"OnAppPerm() MidletList = 0x%08X\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(list.parent)));
            AmsList_RunPermissionDialog(list.parent, suite);
        }
        return;
    case ID_APP_RENAME_MIDLET:
        if (selected && AmsList_RunRenameDialog(GetActiveWindow(), suite)) {
            // The rename changes the text in the list, so after a confirmed dialog the model is
            // read again and the rows are rebuilt.
            cQzmsList::Update();
            AmsList_ShowView(kAmsListSuites, true, false);
        }
        return;
    case ID_PROP_JAVANETWORKSETTINGS:
        if (selected)
            AmsList_RunNetworkSettingsDialog(owner, suite);
        return;
    case ID_PROP_JAVASETTINGS:
        AmsList_RunJavaSettingsDialog(owner);
        return;
    case ID_PROP_LOCALBROWSE:
        AmsList_RunLocalBrowseDialog(owner);
        return;
    default:
        return;
    }
}

// Serves the trace line in OnCommand alone; an id without a case, such as ID_AMS_MENU, is traced
// with an empty name.
const char16_t* CommandName(UINT id)
{
    switch (id) {
    case IDOK:
        return u"IDOK";
    case ID_AMS_DOWNLOAD:
        return u"ID_AMS_DOWNLOAD";
    case ID_APP_DEL:
        return u"ID_APP_DEL";
    case ID_APP_PERM:
        return u"ID_APP_PERM";
    case ID_APP_INFO:
        return u"ID_APP_INFO";
    case ID_PROP_JAVAINFO:
        return u"ID_PROP_JAVAINFO";
    case ID_PROP_JAVASETTINGS:
        return u"ID_PROP_JAVASETTINGS";
    case ID_EXIT:
        return u"ID_EXIT";
    case ID_APP_DEL_ALL:
        return u"ID_APP_DEL_ALL";
    case ID_APP_MIDLET_INFO_URL:
        return u"ID_APP_MIDLET_INFO_URL";
    case ID_BACK:
        return u"ID_BACK";
    case ID_PROP_LOCALBROWSE:
        return u"ID_PROP_LOCALBROWSE";
    case ID_APP_RENAME_MIDLET:
        return u"ID_APP_RENAME_MIDLET";
    case ID_PROP_JAVANETWORKSETTINGS:
        return u"ID_PROP_JAVANETWORKSETTINGS";
    default:
        return u"";
    }
}

// `fromSoftKey`: the command came from a soft key, whose pop-up it opens (101 and 102).
void OnCommand(UINT id, bool fromSoftKey)
{
    ListModule& list = List();
    // Outside category mode both ranges have length 0, so no id can fall into them. With 4
    // categories the view ids are 127 to 130 and the move ids 142 to 145.
    const auto categories = static_cast<UINT>(InCategoryMode() ? list.categoryEntries : 0);
    if (id >= kAmsViewCategoryFirst && id < kAmsViewCategoryFirst + categories) {
        OnChangeViewCategory(static_cast<int>(id - kAmsViewCategoryFirst));
        return;
    }
    if (id >= kAmsMoveCategoryFirst && id < kAmsMoveCategoryFirst + categories) {
        OnAppChangeCategory(static_cast<int>(id - kAmsMoveCategoryFirst));
        return;
    }
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"%s(%s)\n", u"AmsList_OnCommand", CommandName(id));
    // In the MIDlet view the same ids are not taken as pop-up keys and go on to the switch.
    if (fromSoftKey && list.view == kAmsListSuites
        && (id == ID_AMS_DOWNLOAD || id == ID_AMS_MENU)) {
        PopUp(id == ID_AMS_DOWNLOAD ? 0 : 1);
        return;
    }
    switch (id) {
    case IDOK:
        OnRunCommand();
        return;
    case ID_AMS_DOWNLOAD:
        OnDownload();
        return;
    case ID_APP_DEL:
        OnAppDel();
        return;
    case ID_APP_DEL_ALL:
        OnAppDelAll();
        return;
    case ID_APP_MIDLET_INFO_URL:
        OnAppInfoUrl();
        return;
    case ID_EXIT:
        // Exit closes the manager from the suite view only; from the MIDlet view it goes one step
        // back.
        if (list.view == kAmsListSuites)
            PostMessageW(list.parent, AMS_LIST_EXIT, 0, 0);
        else
            AmsList_ShowView(kAmsListSuites, false, false);
        return;
    case ID_BACK:
        OnBack();
        return;
    default:
        RunDialog(id);
        return;
    }
}

void OnActivate(WPARAM wParam)
{
    ListModule& list = List();
    // AmsList_Begin sets the flag, and the first activation with WA_ACTIVE in the suite view then
    // returns the list to all categories. In another view the flag stays set and waits for a later
    // activation.
    if (LOWORD(wParam) == WA_ACTIVE && InCategoryMode() && list.rebuildPending
        && list.view == kAmsListSuites) {
        OnChangeViewCategory(-1);
        list.rebuildPending = false;
    }
}

void Trace(
    const char16_t* prefix, const char16_t* handler, UINT message, WPARAM wParam, LPARAM lParam)
{
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"%s%s(0x%04X 0x%08X 0x%08X)\n", prefix, handler,
        message, static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
}

// The category chooser.
class ChooseCategoryDialog : public QZDialog {
public:
    // The answer starts as the current category, so an empty combo box or WM_CLOSE_MODAL_DIALOG
    // leaves it unchanged.
    ChooseCategoryDialog(int32_t current, std::u16string name)
        : QZDialog(kAmsChooserDialog)
        , m_chosen(current)
        , m_name(std::move(name))
    {
    }
    int32_t Chosen() const { return m_chosen; }

protected:
    INT_PTR OnInitDialog() override
    {
        HWND combo = GetDlgItem(Window(), kAmsChooserCombo);
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        std::vector<QzmsCategory> categories(kMaxCategoryNames);
        qzms_getCategoryList(categories.data(), kMaxCategoryNames);
        // The count is limited to the buffer, whatever the store reports, since it bounds the
        // loop's index.
        const int32_t n = std::clamp(qzms_getCategoryCount(), 0, kMaxCategoryNames);
        for (int32_t i = 0; i < n; ++i) {
            const QzmsCategory& category = categories[static_cast<size_t>(i)];
            // -1 is the pseudo category "all", which cannot be assigned to a suite; category 1 is
            // not offered either.
            if (category.number == -1 || category.number == 1)
                continue;
            const std::u16string name = Utf8Field(category.name, sizeof category.name);
            const LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0,
                reinterpret_cast<LPARAM>(reinterpret_cast<LPCWSTR>(name.c_str())));
            // The category number travels with the item. Skipped categories make the combo's index
            // differ from the index in the list, so the index alone could not be turned back.
            if (item >= 0)
                SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(item), category.number);
        }
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
        SetDlgItemTextW(Window(), kAmsChooserName, reinterpret_cast<LPCWSTR>(m_name.c_str()));
        SHINITDLGINFO init { SHIDIM_FLAGS, Window(), SHIDIF_SIZEDLGFULLSCREEN };
        SHInitDialog(&init);
        SHMENUBARINFO bar {};
        bar.cbSize = sizeof bar;
        bar.hwndParent = Window();
        bar.nToolBarId = kAmsChooserMenuBar;
        bar.hInstRes = Ams_GetResourceInstance();
        if (SHCreateMenuBar(&bar))
            ShowWindow(bar.hwndMB, SW_SHOW);
        return TRUE;
    }
    void OnDestroy() override { }
    void OnFirstActivate() override { }
    INT_PTR OnCommand(WORD commandId, WORD, HWND) override
    {
        if (commandId != IDOK && commandId != IDCANCEL)
            return 0;
        HWND combo = GetDlgItem(Window(), kAmsChooserCombo);
        const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL is negative without a selection; the previous answer is then kept.
        if (item >= 0)
            m_chosen = static_cast<int32_t>(
                SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
        EndModal(commandId);
        return 1;
    }
    INT_PTR DlgProc(UINT message, WPARAM, LPARAM) override
    {
        if (message == WM_CLOSE_MODAL_DIALOG) {
            EndModal(IDCANCEL);
            return 1;
        }
        return 0;
    }

private:
    int32_t m_chosen;
    std::u16string m_name;
};

// The menu and the font are released first because the destructor would lose these handles. The
// object is then built anew in the same storage, so references from List() stay usable.
void ResetList()
{
    ListModule& list = List();
    if (list.menus)
        DestroyMenu(list.menus);
    if (list.font)
        DeleteObject(list.font);
    list.~ListModule();
    new (&list) ListModule();
}

} // namespace

int AmsList_Begin(HWND parent, bool keepHidden)
{
    ListModule& list = List();
    // Set on each call, also for lists that already exist, so that each new start of the screen
    // comes back to all categories at its next activation.
    if (InCategoryMode())
        list.rebuildPending = true;
    // Later calls renew the menus alone; `parent` and `keepHidden` count for the first creation.
    if (list.initialised) {
        SetupMenus();
        return 1;
    }
    list.view = kAmsListSuites;
    list.currentSuite = -1;
    list.parent = parent;
    AmsList_Create(keepHidden);
    return 1;
}

void AmsList_Create(bool keepHidden)
{
    ListModule& list = List();
    if (InCategoryMode())
        list.menuItemsBefore = -1;
    SetupMenus();
    const RECT r = ParentClient();
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"AmsWnd clientRect = (%d, %d) (%d, %d) \n", r.left,
        r.top, r.right, r.bottom);
    // One font serves both lists and is kept until AmsList_Destroy, so the size setting is read
    // when the font is made.
    if (!list.font) {
        LOGFONTW font {};
        GetObjectW(GetStockObject(SYSTEM_FONT), sizeof font, &font);
        DWORD points = GetSettingDword(u"AMS_Font_Size");
        if (points == 0)
            points = 12;
        HDC screen = GetDC(nullptr);
        // Points become pixels: 12 points at 96 pixels an inch are 12 * 96 / 72 = 16. The negative
        // sign asks for the character height rather than the cell height.
        font.lfHeight = -static_cast<LONG>(points) * GetDeviceCaps(screen, LOGPIXELSY) / 72;
        ReleaseDC(nullptr, screen);
        font.lfWeight = FW_DONTCARE;
        list.font = CreateFontIndirectW(&font);
    }
    for (int kind : { kAmsListSuites, kAmsListMidlets }) {
        HWND window = CreateWindowExW(0x10000020, WC_LISTVIEW, u"",
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS
                | LVS_NOCOLUMNHEADER,
            r.left, r.top, r.right - r.left, r.bottom - r.top, list.parent, nullptr,
            Ams_GetResourceInstance(), nullptr);
        // The slot of a failed list stays null, so `initialised` ends up false below and the entry
        // points that test it do nothing.
        if (!window) {
            TraceW(kTraceError, "AmsList_Create", __LINE__, 1, 1, u"list %d not created", kind);
            continue;
        }
        if (list.font)
            SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(list.font), FALSE);
        SendMessageW(
            window, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_AUTOSIZECOLUMNS | LVS_EX_FULLROWSELECT);
        auto control = std::make_unique<SuiteListCtrl>(kind);
        control->SubclassWindow(window);
        control->CreateImageList();
        // A list view in report style shows no rows without a column, so one is added although the
        // header is hidden.
        LVCOLUMNW column {};
        column.mask = LVCF_WIDTH;
        column.cx = r.right - r.left;
        SendMessageW(window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
        list.lists[kind] = std::move(control);
    }
    list.view = kAmsListSuites;
    if (HWND suites = ListWindow(kAmsListSuites)) {
        // Both windows are created visible and cover the same area, so the MIDlet list is hidden
        // until it is needed.
        ShowWindow(ListWindow(kAmsListMidlets), SW_HIDE);
        SelectRow(suites, 0);
    }
    list.initialised = ListWindow(kAmsListSuites) && ListWindow(kAmsListMidlets);
    // AmsList_Resize returns at once while `initialised` is false, so it has to follow the
    // assignment.
    AmsList_Resize();
    if (!keepHidden)
        Ams_BringToForeground(list.parent);
    SetFocus(Current());
}

void AmsList_Fill(bool keepHidden)
{
    if (List().initialised)
        AmsList_ShowView(kAmsListSuites, true, keepHidden);
}

void AmsList_Focus()
{
    if (!List().initialised)
        return;
    SetActiveWindow(List().parent);
    SetFocus(Current());
}

void AmsList_Resize()
{
    ListModule& list = List();
    if (!list.initialised)
        return;
    const RECT r = ParentClient();
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"AmsWnd ClientRect= (%d,%d) (%d,%d) \n", r.left,
        r.top, r.right, r.bottom);
    // The hidden list is resized as well, so that it fits when AmsList_ShowView brings it up.
    for (int view : { kAmsListSuites, kAmsListMidlets }) {
        HWND window = ListWindow(view);
        MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        SetColumnWidth(window);
    }
    // A smaller client area may have pushed the selected row out of sight, so it is scrolled back.
    const int row = SelectedRow(Current());
    if (row >= 0)
        SendMessageW(Current(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    InvalidateRect(Current(), nullptr, TRUE);
}

void AmsList_Destroy()
{
    ListModule& list = List();
    if (list.font)
        DeleteObject(list.font);
    list.font = nullptr;
    for (auto& control : list.lists) {
        if (!control)
            continue;
        // The handle is fetched before reset(), which destroys the object that knows it. IsWindow
        // covers a window that has gone by then.
        HWND window = control->GetHwnd();
        control.reset();
        if (window && IsWindow(window))
            DestroyWindow(window);
    }
    DestroyMenus();
    cQzmsList::Uninit();
    list.initialised = false;
    list.rowToModel.clear();
    list.rowToModel.shrink_to_fit();
}

bool AmsList_IsInitialised() { return List().initialised; }

// Returns the MIDlet for the caller to start. 0xFFFF means there is none: the lists do not exist,
// the suite or MIDlet was not found, or the suite has several MIDlets and the user must choose in
// the view now open.
int AmsList_SelectSuite(int suite, int midlet)
{
    ListModule& list = List();
    if (!list.initialised)
        return 0xFFFF;
    if (list.view == kAmsListMidlets)
        AmsList_ShowView(kAmsListSuites, false, false);
    SelectRow(ListWindow(kAmsListSuites), suite);
    int chosen = 0xFFFF;
    RunSuiteOrMidlet(suite, midlet, false, &chosen);
    return chosen;
}

LRESULT AmsList_ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    handled = false;
    ListModule& list = List();
    if (!list.initialised)
        return 0;
    switch (message) {
    case WM_ACTIVATE:
        Trace(u"AmsList ", u"AmsList_OnActivate", message, wParam, lParam);
        // `handled` stays false here, so the caller can carry on with its own handling of the
        // activation.
        OnActivate(wParam);
        return 0;
    case WM_SETFOCUS:
        handled = true;
        Trace(u"", u"AmsList_OnSetFocus", message, wParam, lParam);
        SetActiveWindow(list.parent);
        SetFocus(Current());
        return 0;
    case WM_NOTIFY: {
        handled = true;
        Trace(u"AmsList ", u"AmsList_OnNotify", message, wParam, lParam);
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Activating a row takes the same path as IDOK. The command reads the selected row itself,
        // and iItem serves the trace only.
        if (header && header->code == LVN_ITEMACTIVATE) {
            const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"LVN_ITEMACTIVATE iItem=%d\n",
                activate->iItem);
            OnCommand(IDOK, false);
        }
        return 0;
    }
    case WM_COMMAND:
        handled = true;
        Trace(u"", u"AmsList_OnCommand", message, wParam, lParam);
        // The soft keys send their command without a control.
        OnCommand(LOWORD(wParam), lParam == 0 && HIWORD(wParam) == 0);
        return 0;
    case WM_INITMENUPOPUP:
        handled = true;
        Trace(u"", u"AmsList_OnInitMenuPopUp", message, wParam, lParam);
        OnInitMenuPopUp(reinterpret_cast<HMENU>(wParam));
        return 0;
    case WM_ENTERMENULOOP:
        handled = true;
        return 0;
    case WM_HOTKEY:
        handled = true;
        Trace(u"", u"AmsList_OnHotKey", message, wParam, lParam);
        // The bar takes Back before an open pop-up sees it: Back then closes the pop-up.
        if ((LOWORD(lParam) & MOD_KEYUP) && HIWORD(lParam) == VK_TBACK) {
            // PopUp is still waiting inside TrackPopupMenuEx at this moment; EndMenu makes that
            // call return 0, so no command follows.
            if (list.popupShown)
                EndMenu();
            else
                OnBack();
        }
        return 0;
    default:
        return 0;
    }
}

void AmsList_ShowView(int view, bool refill, bool keepFocus)
{
    ListModule& list = List();
    if (!list.initialised)
        return;
    // Set first, because SetupMenus picks the bar by it and AmsList_UpdateSuiteList_inner fills
    // the list it names.
    list.view = view;
    SetupMenus();
    HWND shown = ListWindow(view);
    ShowWindow(shown, SW_SHOW);
    ShowWindow(ListWindow(1 - view), SW_HIDE);
    if (!keepFocus)
        SetFocus(shown);
    if (refill) {
        // -2 asks for the stored view category.
        if (view == kAmsListSuites)
            AmsList_UpdateSuiteList_inner(-2);
        else
            AmsList_FillMidletList();
    }
    SetColumnWidth(shown);
    const int remembered = list.lists[view]->GetLastSelected();
    const int count = static_cast<int>(SendMessageW(shown, LVM_GETITEMCOUNT, 0, 0));
    // The MIDlet view starts at the top. In the suite view a remembered row is used only while it
    // exists: row 7 in a list that has shrunk to 7 rows falls back to row 0.
    if (view == kAmsListMidlets || remembered < 0 || remembered >= count)
        SelectRow(shown, 0);
    else
        SelectRow(shown, remembered);
    SendMessageW(shown, LVM_ENSUREVISIBLE, 0, FALSE);
}

// Refills the list of the current view, so the suite view must be the current one. `viewCategory`
// matters in category mode alone: -2 takes the stored category, -1 every suite, any other value
// that category.
void AmsList_UpdateSuiteList_inner(int32_t viewCategory)
{
    ListModule& list = List();
    if (!list.initialised)
        return;
    const int view = list.view;
    HWND window = ListWindow(view);
    SuiteListCtrl& control = *list.lists[view];
    try {
        ClearRows(view);
        const auto& suites = cQzmsList::Suites();
        if (suites.empty()) {
            // The message row must not lead to a suite, so the table is emptied along with the
            // list.
            list.rowToModel.clear();
            InsertRow(window, 0, LoadStr(kStrNoApplications), -1);
            return;
        }
        std::vector<int> rows;
        if (InCategoryMode()) {
            FillRowTable(viewCategory == -2 ? ViewCategory() : viewCategory);
            rows = list.rowToModel;
        } else {
            for (size_t i = 0; i < suites.size(); ++i)
                rows.push_back(static_cast<int>(i));
        }
        int row = 0;
        for (int position : rows) {
            SuiteRecord suite {};
            if (!cQzmsList::GetRecordByIndex(position, &suite))
                continue;
            // The suite is shown with the icon of its first MIDlet; GetMidletIcon counts from 1.
            // Standard image 0 stands in for suites and image 1 for MIDlets.
            const int image = IconImage(control, suite, 1, 0);
            InsertRow(window, row++, DisplayName(suite), image);
        }
        SelectRow(window, 0);
    } catch (const std::exception& e) {
        TraceA(kTraceError, "AmsList_UpdateSuiteList_inner", __LINE__, 1, 1, "%s", e.what());
    }
}

void AmsList_FillMidletList()
{
    ListModule& list = List();
    SuiteRecord suite {};
    if (!list.initialised || !cQzmsList::GetRecordByIndex(list.currentSuite, &suite))
        return;
    HWND window = ListWindow(kAmsListMidlets);
    ClearRows(kAmsListMidlets);
    for (int32_t n = 0; n < suite.midletCount; ++n) {
        MidletInfo info {};
        if (qzms_getMidletInfo(suite.suiteId, n, &info) != 0)
            continue;
        // qzms_getMidletInfo counts MIDlets from 0 but the icon lookup from 1, hence n + 1.
        const int image = IconImage(*list.lists[kAmsListMidlets], suite, n + 1, 1);
        InsertRow(window, n, Utf8Field(info.midletName, sizeof info.midletName), image);
    }
}

int32_t Ams_ChooseCategoryDialog(HWND parent, int32_t currentCategory, const char16_t* suiteName)
{
    ChooseCategoryDialog dialog(currentCategory, suiteName ? suiteName : u"");
    dialog.DoModal(Ams_GetResourceInstance(), parent);
    return dialog.Chosen();
}

// The number is checked because it indexes an array of two.
HWND AmsList_GetList(int view) { return view == 0 || view == 1 ? ListWindow(view) : nullptr; }
int AmsList_GetView() { return List().view; }
int AmsList_GetCurrentSuite() { return List().currentSuite; }

HMENU AmsList_GetPopup(int index)
{
    ListModule& list = List();
    return list.view == kAmsListSuites && list.menus ? GetSubMenu(list.menus, index) : nullptr;
}

// In category mode the row goes through the table; with {0, 2} row 1 is suite 2 and row 2 gives
// -1. Otherwise row and position are the same, and the size check rejects the message row of an
// empty list.
int AmsList_SuiteOfRow(int row)
{
    if (row < 0)
        return -1;
    if (InCategoryMode()) {
        const auto& table = List().rowToModel;
        return static_cast<size_t>(row) < table.size() ? table[static_cast<size_t>(row)] : -1;
    }
    return static_cast<size_t>(row) < cQzmsList::Suites().size() ? row : -1;
}

bool Ams_IsWebAddress(const std::u16string& address)
{
    auto startsWith = [&](std::u16string_view scheme) {
        if (address.size() <= scheme.size())
            return false;
        for (size_t i = 0; i < scheme.size(); ++i) {
            char16_t c = address[i];
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
            if (c != scheme[i])
                return false;
        }
        return true;
    };
    return startsWith(u"http://") || startsWith(u"https://");
}

// Takes a lower-case program name out of a shell command. For a quoted "\Windows\Browser.exe"
// followed by %1 it drops the opening quote, cuts after ".exe", which removes the closing quote
// and the argument, and returns what follows the last backslash: browser.exe. A command without
// ".exe" gives an empty name.
std::u16string Ams_BrowserFileName(const std::u16string& command)
{
    std::u16string text = command;
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    if (!text.empty() && text[0] == u'"')
        text.erase(0, 1);
    const size_t exe = text.find(u".exe");
    if (exe == std::u16string::npos)
        return {};
    text.resize(exe + 4);
    const size_t slash = text.rfind(u'\\');
    return slash == std::u16string::npos ? text : text.substr(slash + 1);
}

void Ams_SetDeleteNotifier(AmsDeleteNotifier notifier) { List().notifier = notifier; }

MIVREL_TEST_RESET(Host, ResetList);
