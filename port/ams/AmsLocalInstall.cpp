// The search runs once per Search command on the timer's thread. The dialog waits for it before
// it goes: WM_DESTROY cancels the walk and waits on the idle event, a wait in which the window
// thread still serves the list changes the search sends it.
#include "port/ams/AmsLocalInstall.h"

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiText.h"
#include "platform/shell/MenuBar.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Resources.h"
#include "platform/user/Keys.h"
#include "platform/user/User.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/MmTimer.h"
#include "platform/win/Sync.h"
#include "platform/win/Text.h"
#include "port/ams/AmsWindow.h"
#include "port/ams/CmdLineUtil.h"
#include "utils/LocaleMgr.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <cwctype>

namespace {

using platform::win::StartsWithNoCase;

// Walks the device's directories for files with wanted extensions and shows them in a list from
// which one can be installed. The first activation builds the list and posts the search command; a
// one-shot timer then runs the walker, whose reporter feeds each match back into the dialog. Row n
// of the list belongs to path n of the results. The idle event covers the timer thread's whole
// run, while the open and finished flags decide whether matches are still taken. Choosing a row
// closes the dialog and queues a command line for the main window.
constexpr WORD kSearchCommand = 6;
constexpr UINT kNothingFoundText = 2526;
// Equals ID_PROP_LOCALBROWSE of the suite list, so posting it to the opener asks for this dialog
// again.
constexpr UINT kReopenCommand = 117;
constexpr LPARAM kNoBrowser = 3;

// The rotation the current dialog was laid out for; the constructor sets it and WM_SETTINGCHANGE
// compares against it.
int s_rotation = -1;

std::u16string Trim(const std::u16string& text)
{
    const char16_t* blanks = u" \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::u16string::npos)
        return {};
    // A non-blank exists here, so the last one is found too: "  .jad " gives first 2, last 5 and
    // length 4.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string Narrow(const std::u16string& text)
{
    return WideToAcpString(text.c_str(), static_cast<int>(text.size()));
}

} // namespace

std::u16string StripFileExtension(const std::u16string& text)
{
    const size_t dot = text.rfind(u'.');
    return dot == std::u16string::npos ? text : text.substr(0, dot);
}

bool WStrEndsWithNoCase(const std::u16string& text, const std::u16string& ending)
{
    // Without this test the subtraction below would wrap round for a text shorter than the ending.
    if (text.size() < ending.size())
        return false;
    return StartsWithNoCase(text.substr(text.size() - ending.size()), ending);
}

// ---- the walker

std::vector<std::u16string> FileFinder::SplitList(const std::u16string& text)
{
    std::vector<std::u16string> pieces;
    size_t start = 0;
    // The end test includes size() so that a trailing ';' still ends cleanly: its last piece is
    // empty and dropped. ".jad ; .jar" yields ".jad" and ".jar".
    while (start <= text.size()) {
        size_t end = text.find(u';', start);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string piece = Trim(text.substr(start, end - start));
        if (!piece.empty())
            pieces.push_back(std::move(piece));
        start = end + 1;
    }
    return pieces;
}

HRESULT FileFinder::Find(const std::u16string& root, const std::u16string& skipText,
    const std::u16string& extensionText, IReporter* reporter)
{
    m_root = root;
    m_skip = SplitList(skipText);
    m_extensions = SplitList(extensionText);
    m_reporter = reporter;
    m_cancel = false;
    m_reporter->OnStart();
    const HRESULT result = Search(m_root, 0);
    m_reporter->OnFinish(result);
    m_cancel = false;
    return result;
}

bool FileFinder::Skipped(const std::u16string& directory) const
{
    // A prefix test, so one entry also covers every directory beneath it.
    for (const std::u16string& skip : m_skip)
        if (StartsWithNoCase(directory, skip))
            return true;
    return false;
}

// Recurses into subdirectories and ignores their results: one that cannot be listed is reported
// through OnError and the walk goes on. Only a failure at depth 0 reaches the caller of Find; a
// cancelled walk returns 0.
HRESULT FileFinder::Search(const std::u16string& directory, int depth)
{
    if (depth == 0)
        m_found.clear();
    const std::u16string pattern = directory + u"\\*";
    WIN32_FIND_DATAW data {};
    HANDLE find = FindFirstFileW(reinterpret_cast<LPCWSTR>(pattern.c_str()), &data);
    if (find == INVALID_HANDLE_VALUE) {
        // Read at once, before building the message text can change the thread's last error.
        const DWORD error = GetLastError();
        m_reporter->OnError(error, u"FindFirstFile(" + pattern + u")");
        return E_FAIL;
    }
    const bool skipped = Skipped(directory);
    do {
        if (m_cancel)
            break;
        const std::u16string name(reinterpret_cast<const char16_t*>(data.cFileName));
        if (name == u"." || name == u"..")
            continue;
        const std::u16string full = directory + u"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A link could lead out of the device or round a loop.
            if (!skipped && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                && depth + 1 < kMaxDepth)
                Search(full, depth + 1);
            continue;
        }
        if (skipped)
            continue;
        for (const std::u16string& extension : m_extensions) {
            if (WStrEndsWithNoCase(name, extension)) {
                m_reporter->OnFound(directory, name);
                m_found.push_back(full);
                // One match is enough; a file fitting two extensions is still reported once.
                break;
            }
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return 0;
}

// ---- the dialog's reporter

class cLocalBrowseDialog::Reporter : public FileFinder::IReporter {
public:
    explicit Reporter(cLocalBrowseDialog& dialog)
        : m_dialog(dialog)
    {
    }
    void OnFound(const std::u16string& directory, const std::u16string& name) override
    {
        // Matches that arrive after the dialog began to close are dropped, so no further rows are
        // sent to a list about to be destroyed.
        if (!m_dialog.m_open || m_dialog.m_finished)
            return;
        m_dialog.AddResult(directory + u"\\" + name, name);
    }
    void OnStart() override { m_dialog.m_finished = false; }
    void OnFinish(HRESULT) override { m_dialog.m_finished = true; }
    void OnError(DWORD, const std::u16string&) override { }

private:
    cLocalBrowseDialog& m_dialog;
};

// ---- the dialog

cLocalBrowseDialog::cLocalBrowseDialog(HWND opener)
    : AmsDialog(307, 210, kAmsDialogCloseNotHandled)
    , m_opener(opener)
    , m_idle(CreateEventW(nullptr, TRUE, TRUE, nullptr))
{
    s_rotation = GetScreenRotation();
}

cLocalBrowseDialog::~cLocalBrowseDialog()
{
    // The timer thread uses this object and signals m_idle at its end, so it must be done before
    // the handle is closed.
    StopSearch();
    if (m_idle)
        CloseHandle(m_idle);
}

std::vector<std::u16string> cLocalBrowseDialog::Results() const
{
    std::lock_guard guard(m_lock);
    return m_results;
}

bool cLocalBrowseDialog::Searching() const
{
    // A zero timeout only polls the event and never blocks the caller.
    return m_idle && WaitForSingleObject(m_idle, 0) != WAIT_OBJECT_0;
}

BOOL cLocalBrowseDialog::OnInitDialog()
{
    InitialiseFullScreen();
    if (!CreateMenuBar())
        return FALSE;
    OverrideBack();
    // Both soft keys stay off until a search has ended, since there is nothing to install before
    // that.
    EnableKeys(false);
    ShowWindow(m_menuBar, SW_SHOW);
    ShowWindow(m_window, SW_SHOW);
    // Remembers that the opener was told of this window, so that Finish takes the notice back just
    // when one was given.
    m_notified = true;
    SendMessageW(m_opener, WM_SET_MODAL_DIALOG, reinterpret_cast<WPARAM>(m_window), 0);
    return TRUE;
}

void cLocalBrowseDialog::EnableKeys(bool enable)
{
    if (!m_menuBar)
        return;
    // TRUE in the third argument selects the key by position, not by command id.
    SHEnableSoftkey(m_menuBar, 0, TRUE, enable ? TRUE : FALSE);
    SHEnableSoftkey(m_menuBar, 1, TRUE, enable ? TRUE : FALSE);
}

void cLocalBrowseDialog::CreateList()
{
    RECT client {};
    GetClientRect(m_window, &client);
    const int w = client.right - client.left, h = client.bottom - client.top;
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0,
        "cLocalBrowseDialog clientRect = (%d, %d) (%d, %d) \n", static_cast<int>(client.top),
        static_cast<int>(client.left), w, h);
    HWND list = CreateWindowExW(0x10000020, WC_LISTVIEWW, u"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS
            | LVS_NOCOLUMNHEADER,
        0, 0, w, h, m_window, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!list || !m_list.SubclassWindow(list))
        return;
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, 0x10000020);
    m_list.CreateImageList();
    LVCOLUMNW column {};
    // Report view shows no rows without a column, so one is made as wide as the client area.
    column.mask = LVCF_WIDTH;
    column.cx = w;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    ShowWindow(list, SW_SHOW);
    SetFocus(list);
    if (!m_font) {
        LOGFONTW font {};
        GetObjectW(GetStockObject(SYSTEM_FONT), sizeof font, &font);
        DWORD size = ReadSettingDword(u"AMS_Font_Size");
        if (size == 0)
            size = 12;
        HDC dc = GetDC(m_window);
        font.lfWeight = FW_DONTCARE;
        // Converts points to pixels; the negative sign asks for character height rather than cell
        // height. 12 points at 96 dpi give -(12 * 96 / 72) = -16.
        font.lfHeight = -static_cast<LONG>(size * GetDeviceCaps(dc, LOGPIXELSY) / 72);
        ReleaseDC(m_window, dc);
        m_font = CreateFontIndirectW(&font);
    }
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
    // Posted rather than called, so the search starts after the activation message has been
    // handled.
    PostMessageW(m_window, WM_COMMAND, kSearchCommand, 0);
}

void cLocalBrowseDialog::OnSearch()
{
    if (WaitForSingleObject(m_idle, 0) != WAIT_OBJECT_0)
        return; // one search at a time
    m_open = true;
    EnableKeys(false);
    // Must come before the timer is set: the callback runs on another thread, and a reset after
    // its SetEvent would leave the dialog waiting for ever.
    ResetEvent(m_idle);
    if (!timeSetEvent(10, 10, &cLocalBrowseDialog::SearchNow, reinterpret_cast<DWORD_PTR>(this),
            TIME_ONESHOT)) {
        // No callback will come to signal the event, so it is done here; otherwise StopSearch
        // would never return.
        SetEvent(m_idle);
        EnableKeys(true);
    }
}

void CALLBACK cLocalBrowseDialog::SearchNow(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* dialog = reinterpret_cast<cLocalBrowseDialog*>(user);
    if (dialog->m_open)
        dialog->Search();
    // Must stay the last use of the dialog: once the event is set, the window thread may destroy
    // the object. It is also reached when the search was called off before the timer fired.
    SetEvent(dialog->m_idle);
}

// Runs on the timer's thread. The lock is released before each SendMessage, because a window
// thread waiting for it in Results() could not serve the message and both would hang.
void cLocalBrowseDialog::Search()
{
    {
        std::lock_guard guard(m_lock);
        m_results.clear();
    }
    SendMessageW(List(), LVM_DELETEALLITEMS, 0, 0);
    m_list.ResetImages();
    Reporter reporter(*this);
    const std::u16string skip
        = SoftwareReg::GetString(u"Gfs_Java_PhysicalPath") + u" ; \\Windows\\Profiles";
    m_finder.Find(u"", skip, u".jad ; .jar", &reporter);
    if (!m_open)
        return; // the dialog is going
    // This row has no path behind it; OnInstall finds row 0 outside the empty results and does
    // nothing.
    if (Results().empty())
        InsertRow(0, LocaleMgr_LoadStr(kNothingFoundText));
    EnableKeys(true);
}

void cLocalBrowseDialog::InsertRow(int at, const std::u16string& text)
{
    LVITEMW item {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = at;
    item.iImage = 0;
    // The message only reads the text and the control keeps its own copy, so the cast and the
    // caller's temporary string do no harm.
    item.pszText = reinterpret_cast<LPWSTR>(const_cast<char16_t*>(text.c_str()));
    SendMessageW(List(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void cLocalBrowseDialog::AddResult(const std::u16string& full, const std::u16string& name)
{
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "Add file: %s\n", Narrow(full).c_str());
    // The command line encloses the path in angle brackets.
    if (full.find(u'>') != std::u16string::npos)
        return;
    // The directory is part of the key, so files of the same name in different directories are
    // listed separately.
    const std::u16string key = StripFileExtension(full);
    int twin = -1, count = 0;
    {
        std::lock_guard guard(m_lock);
        for (size_t i = 0; i < m_results.size() && twin < 0; ++i)
            if (StripFileExtension(m_results[i]) == key)
                twin = static_cast<int>(i);
        if (twin >= 0 && !WStrEndsWithNoCase(full, u".jad"))
            return; // the first file of the pair stays
        // The descriptor replaces its archive but goes to the end. With "\a\x.jar" at 0 of 3
        // results, index 0 is erased, the ".jad" becomes index 2 and count is 3 again.
        if (twin >= 0)
            m_results.erase(m_results.begin() + twin);
        m_results.push_back(full);
        count = static_cast<int>(m_results.size());
    }
    // The same change as in m_results: the old row goes first, which makes count - 1 the end of
    // the list for the insertion.
    if (twin >= 0)
        SendMessageW(List(), LVM_DELETEITEM, static_cast<WPARAM>(twin), 0);
    InsertRow(count - 1, StripFileExtension(name));
}

void cLocalBrowseDialog::OnInstall()
{
    // Both tests are needed: m_finished is set when the walk ends, the event only after the
    // closing row and key changes are done too.
    if (!m_finished || WaitForSingleObject(m_idle, 0) != WAIT_OBJECT_0)
        return;
    const auto row = static_cast<int>(
        SendMessageW(List(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    const std::vector<std::u16string> results = Results();
    // No selection gives -1.
    if (row < 0 || row >= static_cast<int>(results.size()))
        return;
    const std::u16string command = u"-I <" + results[static_cast<size_t>(row)] + u">";
    // The path is already copied into the command, so the dialog can end first. The command line
    // is pushed before the message that announces it, so the receiver finds it there.
    Finish(IDCANCEL);
    PendingCmdLine_Push(command);
    Ams_PostMessage(AMS_COMMANDLINE, 0, kNoBrowser);
}

void cLocalBrowseDialog::StopSearch()
{
    // Cleared first, so a timer that has not fired yet skips its search. A second call returns at
    // once, as the event is manual-reset and stays set.
    m_open = false;
    m_finder.Cancel();
    // Serves the list changes the search still sends while it winds down.
    if (m_idle)
        WaitForSingleObject(m_idle, INFINITE);
}

void cLocalBrowseDialog::Finish(INT_PTR result)
{
    End(result);
    if (m_notified)
        SendMessageW(m_opener, WM_SET_MODAL_DIALOG, 0, 0);
}

bool cLocalBrowseDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result)
{
    switch (message) {
    case WM_ACTIVATE:
        // Later activations must not build a second list or start another search.
        if (m_activations++ == 0)
            CreateList();
        return false;
    case WM_SETTINGCHANGE: {
        const int rotation = GetScreenRotation();
        if (rotation != s_rotation) {
            // Stored before ending, so a further setting change with the same rotation does not
            // end the dialog and post the command twice.
            s_rotation = rotation;
            End(IDOK);
            PostMessageW(m_opener, WM_COMMAND, kReopenCommand, 0);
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
        // The low word carries the modifiers and the high word the key; acting on the release
        // alone closes the dialog once per press.
        if (LOWORD(lParam) == MOD_KEYUP && HIWORD(lParam) == VK_TBACK) {
            Finish(IDCANCEL);
            result = TRUE;
            return true;
        }
        return false;
    case WM_CLOSE_MODAL_DIALOG:
        Finish(IDOK);
        result = TRUE;
        return true;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kSearchCommand:
            OnSearch();
            result = TRUE;
            return true;
        case IDOK:
            OnInstall();
            result = TRUE;
            return true;
        case IDCANCEL:
            Finish(IDCANCEL);
            result = TRUE;
            return true;
        default:
            return false;
        }
    case WM_DESTROY:
        // The search sends messages to the list, so it has to be over before the list window is
        // destroyed.
        StopSearch();
        if (HWND list = List())
            DestroyWindow(list);
        // WM_SETFONT does not hand over ownership; the font is deleted here, after the list that
        // used it is gone.
        if (m_font)
            DeleteObject(m_font);
        m_font = nullptr;
        return false;
    default:
        return false;
    }
}

INT_PTR AmsOpenLocalInstallDialog(HWND opener)
{
    cLocalBrowseDialog dialog(opener);
    // DoModal runs until the dialog ends, so the object can live on the stack; its destructor
    // waits for the timer's thread.
    return dialog.DoModal(opener);
}
