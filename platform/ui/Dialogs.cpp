// The dialog manager: making a dialog from a template (window, font, controls, WM_INITDIALOG,
// focus), the modal run, EndDialog, DefDlgProcW and the calls on a dialog's items. Keyboard
// navigation is DialogKeys.cpp, template reading DialogTemplate.cpp.
//
// Each dialog's state (DialogInternals.h) sits in one table of the process, keyed by window,
// from its creation to WM_NCDESTROY; the table's lock is never held across a message.
#include "platform/ui/Dialogs.h"

#include "platform/gdi/Gdi.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogInternals.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Scripted.h"
#include "platform/user/User.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Text.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform::user {

namespace {

constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;
constexpr int kScreenDpi = 96;

// The mutex covers the map, not the states in it. A state's window, font and base units are set
// before it is added here, and the fields that change afterwards (ended, result, defaultId,
// lastFocus) are atomics, so a state can be read without the lock once it has been fetched.
struct DialogTable {
    std::mutex lock;
    std::unordered_map<HWND, std::shared_ptr<DialogState>> dialogs;
};

DialogTable& Dialogs() { return platform::win::Module<DialogTable>(); }

void AddState(const std::shared_ptr<DialogState>& state)
{
    DialogTable& table = Dialogs();
    std::lock_guard lock(table.lock);
    // Assignment rather than insertion: if the system hands out a window handle again, the new
    // dialog replaces whatever entry was left under it.
    table.dialogs[state->hwnd] = state;
}

void DropState(HWND hwnd)
{
    // The reference taken here outlives the lock, so the entry is erased inside the locked block
    // and the font deleted after it. A second call for the same window finds nothing and returns,
    // which lets both WM_NCDESTROY and the end of a modal run call this.
    std::shared_ptr<DialogState> state;
    {
        DialogTable& table = Dialogs();
        std::lock_guard lock(table.lock);
        auto found = table.dialogs.find(hwnd);
        if (found == table.dialogs.end())
            return;
        state = found->second;
        table.dialogs.erase(found);
    }
    // ownsFont is false for the stock system font, which must not be deleted.
    if (state->ownsFont && state->font)
        DeleteObject(state->font);
}

// Runs before each dialog is made and returns at once when the class exists. The second lookup at
// the end covers a registration that failed because another thread registered the class in
// between.
bool EnsureDialogClass()
{
    WNDCLASSW existing {};
    if (GetClassInfoW(nullptr, kDialogClass, &existing))
        return true;
    WNDCLASSW wc {};
    wc.lpfnWndProc = DefDlgProcW;
    // The extra window bytes hold the DWL_DLGPROC and DWL_MSGRESULT slots that DefDlgProcW reads
    // and writes. A template that names its own class needs the same room in its windows.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = kDialogClass;
    return RegisterSystemClass(wc) != 0 || GetClassInfoW(nullptr, kDialogClass, &existing);
}

// Rounds to the nearest integer, halves away from zero: 5 * 6 / 4 is 7.5 and gives (30 + 2) / 4 =
// 8, while -5 gives (-30 - 2) / 4 = -8. The product is taken in 64 bits so that it cannot overflow
// before the division. The denominator must be positive.
int MulDivRound(int value, int numerator, int denominator)
{
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(
        product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// The average width of the Latin letters and the height of the font.
bool BaseUnitsOf(HFONT font, int& baseX, int& baseY)
{
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return false;
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics {};
    SIZE extent {};
    static constexpr char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    bool ok = GetTextMetricsW(dc, &metrics) && GetTextExtentPoint32W(dc, kLetters, 52, &extent);
    // The font has to leave the DC before the DC goes, since the caller may delete that font
    // later. The outputs are written only on success, so callers can preset fallbacks.
    SelectObject(dc, old);
    DeleteDC(dc);
    if (!ok)
        return false;
    // The 52 letters are measured as one string, and dividing by 26 and then halving with the
    // added 1 rounds the average: an extent of 312 gives 12, then 13 / 2 = 6. The floor of 1 keeps
    // a degenerate font from collapsing every coordinate to zero.
    baseX = std::max<int>((extent.cx / 26 + 1) / 2, 1);
    baseY = std::max<int>(metrics.tmHeight, 1);
    return true;
}

HFONT TemplateFont(const ParsedTemplate& parsed, bool& owned)
{
    owned = false;
    // Both cases use the stock font, but hasFont still tells them apart later: with 0x7FFF the
    // window and controls are sent WM_SETFONT, without a font field they are not.
    if (!parsed.hasFont || parsed.pointSize == 0x7FFF)
        return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    LOGFONTW font {};
    // Negative asks for a character height rather than a cell height. Points are 1/72 inch, so 9
    // points at 96 dpi become 9 * 96 / 72 = 12 and lfHeight is -12.
    font.lfHeight = -MulDivRound(parsed.pointSize, kScreenDpi, 72);
    // Weight is zero when the template is not an extended one, because the parser reads it from
    // that layout alone.
    font.lfWeight = parsed.weight ? parsed.weight : FW_NORMAL;
    font.lfItalic = parsed.italic ? 1 : 0;
    font.lfCharSet = DEFAULT_CHARSET;
    // One unit is held back so that the zero-initialised lfFaceName stays terminated; a longer
    // face name is cut to 31 characters.
    std::size_t n = std::min<std::size_t>(parsed.face.size(), LF_FACESIZE - 1);
    std::copy_n(parsed.face.data(), n, font.lfFaceName);
    HFONT made = CreateFontIndirectW(&font);
    if (!made)
        return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    owned = true;
    return made;
}

// Horizontal units are quarters of baseX, vertical ones eighths of baseY. The edges are scaled,
// not the sizes, so neighbours meet without gaps or overlaps: with baseX 6, an item at x 1 with cx
// 1 spans pixels 2 to 3, and an item at x 2 starts at 3. The width must therefore be taken as
// right minus left.
RECT ToPixels(const DialogState& state, short x, short y, short cx, short cy)
{
    return { MulDivRound(x, state.baseX, 4), MulDivRound(y, state.baseY, 8),
        MulDivRound(x + cx, state.baseX, 4), MulDivRound(y + cy, state.baseY, 8) };
}

// Where a dialog of this client size goes on the screen (or in its parent, for a child).
POINT Place(const ParsedTemplate& parsed, HWND owner, const RECT& client, SIZE outer)
{
    POINT at { client.left, client.top };
    // A child's position is relative to its parent's client area, so it is neither centred nor
    // clamped to the screen.
    if (parsed.style & WS_CHILD)
        return at;
    RECT area = WorkArea();
    // Centring uses the outer size, frame included, within the work area: in an area from 0 to
    // 800, a dialog 200 wide lands at 300. Otherwise the template position is relative to the
    // owner's client area, or to the screen when DS_ABSALIGN is set or there is no owner.
    if (parsed.style & (DS_CENTER | DS_CENTERMOUSE)) {
        at.x = area.left + (area.right - area.left - outer.cx) / 2;
        at.y = area.top + (area.bottom - area.top - outer.cy) / 2;
    } else if (!(parsed.style & DS_ABSALIGN) && owner) {
        ClientToScreen(owner, &at);
    }
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // std::clamp requires its upper bound not to be below the lower one, hence the inner max. A
    // dialog larger than the screen is put at 0, which keeps its top left corner visible.
    at.x = std::clamp<LONG>(at.x, 0, std::max<LONG>(screenWidth - outer.cx, 0));
    at.y = std::clamp<LONG>(at.y, 0, std::max<LONG>(screenHeight - outer.cy, 0));
    return at;
}

bool IsDefaultPushButton(const TemplateItem& item)
{
    return platform::win::EqualsNoCase(item.className, WC_BUTTON)
        && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

// The controls of the template, in its order (and so in the Z order of the dialog's
// children, which the navigation walks). False when one cannot be made.
bool CreateControls(
    HWND dialog, HINSTANCE instance, const ParsedTemplate& parsed, DialogState& state)
{
    for (const TemplateItem& item : parsed.items) {
        // The state's base units must be set before this runs, so that the controls scale with the
        // same font as the dialog's client area.
        RECT rect = ToPixels(state, item.x, item.y, item.cx, item.cy);
        std::u16string titleText = item.title.text;
        LPCWSTR title
            = item.title.ordinal ? MAKEINTRESOURCEW(item.title.number) : titleText.c_str();
        // WS_CHILD is forced and WS_POPUP removed whatever the template says, because the
        // navigation and GetDlgItem look for controls among the dialog's children. For a child
        // window the menu argument carries the control id. creationData points into the caller's
        // template, which must therefore stay readable until this loop is done.
        HWND control = CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className.c_str(),
            title, (item.style | WS_CHILD) & ~WS_POPUP, rect.left, rect.top, rect.right - rect.left,
            rect.bottom - rect.top, dialog,
            reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(item.id)), instance,
            const_cast<BYTE*>(item.creationData));
        if (!control) {
            // With DS_NOFAILCREATE a control that cannot be made is skipped and the rest are still
            // created.
            if (parsed.style & DS_NOFAILCREATE)
                continue;
            return false;
        }
        // Sending each new control to the bottom leaves the first template item on top, and
        // GW_CHILD followed by GW_HWNDNEXT then yields template order.
        SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (parsed.hasFont)
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
        // The first default push button wins. Zero stands for "none yet", here and in DM_GETDEFID,
        // so a button with id 0 cannot become the default.
        if (state.defaultId.load() == 0 && IsDefaultPushButton(item))
            state.defaultId = static_cast<int>(item.id);
    }
    return true;
}

// Window, font, controls and WM_INITDIALOG; the dialog is shown (WS_VISIBLE) and focused.
// `beforeShow` runs once WM_INITDIALOG is done (a modal run disables the owner there).
HWND CreateFromTemplate(HINSTANCE instance, const ParsedTemplate& parsed, HWND owner,
    DLGPROC dialogProc, LPARAM initParam, bool modal, const std::function<void()>& beforeShow = {})
{
    if (!EnsureDialogClass())
        return nullptr;
    platform::ui::EnsureControlClasses();
    auto state = std::make_shared<DialogState>();
    state->templateId = parsed.templateId;
    state->modal = modal;
    state->font = TemplateFont(parsed, state->ownsFont);
    // Without measurements the dialog is still laid out, with units of 6 by 13 pixels.
    if (!BaseUnitsOf(state->font, state->baseX, state->baseY)) {
        state->baseX = 6;
        state->baseY = 13;
    }
    RECT client = ToPixels(*state, parsed.x, parsed.y, parsed.cx, parsed.cy);
    HMENU menu = nullptr;
    // A child window takes an id where other windows take a menu, so a menu named by a WS_CHILD
    // template is not loaded.
    if (parsed.menu.present && !(parsed.style & WS_CHILD))
        menu = LoadMenuW(instance,
            parsed.menu.ordinal ? MAKEINTRESOURCEW(parsed.menu.number) : parsed.menu.text.c_str());
    DWORD exStyle = parsed.exStyle | ((parsed.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    const char16_t* className = parsed.className.empty() ? kDialogClass : parsed.className.c_str();
    // Created hidden, so that the move, the controls and WM_INITDIALOG happen out of sight; the
    // template's WS_VISIBLE is acted on near the end. The size passed here is provisional.
    HWND hwnd = CreateWindowExW(exStyle, className, parsed.title.c_str(),
        parsed.style & ~WS_VISIBLE, client.left, client.top, client.right - client.left,
        client.bottom - client.top, owner, menu, instance, nullptr);
    if (!hwnd) {
        // The state is not in the table yet, so DropState could not release the font; it and the
        // menu are freed by hand. Once the state is added, its font goes with DropState.
        if (state->ownsFont)
            DeleteObject(state->font);
        if (menu)
            DestroyMenu(menu);
        return nullptr;
    }
    state->hwnd = hwnd;
    // Messages sent while the window was being created found no state, so DefDlgProcW answered
    // them itself and the dialog procedure did not see them. From here on, with DWL_DLGPROC set
    // just below, it does.
    AddState(state);
    MarkDialogWindow(hwnd);
    SetWindowLongPtrW(hwnd, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(dialogProc));

    // The template gives the client area's size; the window adds its frame and caption.
    RECT window {}, inner {};
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &inner);
    // Frame, caption and menu are measured as the difference between the real window and its
    // client area, then added to the wanted client size. If the window is 200 wide with 194 of
    // client, the frame takes 6, and a 200 wide client needs a 206 wide window.
    SIZE outer { (window.right - window.left) - (inner.right - inner.left)
            + (client.right - client.left),
        (window.bottom - window.top) - (inner.bottom - inner.top) + (client.bottom - client.top) };
    POINT at = Place(parsed, owner, client, outer);
    SetWindowPos(hwnd, nullptr, at.x, at.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);

    if (parsed.hasFont)
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
    if (!CreateControls(hwnd, instance, parsed, *state)) {
        // The error is saved first because destroying the window sends messages that can overwrite
        // it.
        DWORD error = GetLastError();
        DestroyWindow(hwnd);
        SetLastError(error ? error : ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // This control is offered to WM_INITDIALOG as wParam. Null means that no visible, enabled tab
    // stop exists yet; the search is repeated afterwards, since the procedure may have added or
    // enabled one.
    HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    LRESULT focusDefault
        = SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
    // The procedure may destroy the dialog while initialising. beforeShow has not run then, so a
    // modal caller has no owner to enable again.
    if (!IsWindow(hwnd))
        return nullptr;
    if (beforeShow)
        beforeShow();
    // A dialog already ended inside WM_INITDIALOG is not shown, so it does not flash up.
    if ((parsed.style & WS_VISIBLE) && !state->ended.load())
        ShowWindow(hwnd, SW_SHOWNORMAL);
    if (parsed.style & DS_SETFOREGROUND)
        SetForegroundWindow(hwnd);
    // A nonzero answer to WM_INITDIALOG asks for the default focus; zero means the procedure has
    // placed the focus itself. The IsWindow test covers a first control that was destroyed during
    // initialisation.
    if (focusDefault && !state->ended.load()) {
        HWND target = first ? first : GetNextDlgTabItem(hwnd, nullptr, FALSE);
        if (target && IsWindow(target))
            FocusDialogControl(target);
    }
    RecordDialog({ parsed.templateId, hwnd, parsed.title, modal });
    return hwnd;
}

// The top-level window a modal dialog disables.
HWND OwnerRoot(HWND owner)
{
    // The desktop is excluded because disabling it would block input far beyond the owner. For an
    // owner that is itself a control, the window above it at the top level is the one returned.
    if (!owner || !IsWindow(owner) || owner == GetDesktopWindow())
        return nullptr;
    return GetAncestor(owner, GA_ROOT);
}

// For these messages the procedure's return value is itself the answer; for others it only says
// whether the message was handled, and the answer is in DWL_MSGRESULT.
bool IsSpecialResult(UINT message)
{
    return message == WM_INITDIALOG
        || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
        || message == WM_COMPAREITEM || message == WM_VKEYTOITEM || message == WM_CHARTOITEM;
}

// Filters out null, the dialog itself and windows that are not its descendants, such as a
// remembered control that has since been destroyed.
HWND ControlWithin(HWND dialog, HWND hwnd)
{
    return hwnd && hwnd != dialog && IsChild(dialog, hwnd) ? hwnd : nullptr;
}

} // namespace

// Returns a shared reference, so the state stays usable by the caller even if the window is
// destroyed and its entry dropped meanwhile. Null means that the window is not a dialog known
// here.
std::shared_ptr<DialogState> FindDialogState(HWND dialog)
{
    DialogTable& table = Dialogs();
    std::lock_guard lock(table.lock);
    auto found = table.dialogs.find(dialog);
    return found == table.dialogs.end() ? nullptr : found->second;
}

INT_PTR RunModalDialog(HINSTANCE instance, const ParsedTemplate& parsed, HWND owner,
    DLGPROC dialogProc, LPARAM initParam)
{
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    HWND ownerRoot = OwnerRoot(owner);
    bool disabled = false;
    HWND hwnd = CreateFromTemplate(instance, parsed, owner, dialogProc, initParam, true, [&] {
        // Recorded only if the owner was enabled. When an outer modal dialog has already disabled
        // the same window, this run leaves it disabled on the way out instead of enabling it too
        // early.
        disabled = ownerRoot && IsWindowEnabled(ownerRoot);
        if (disabled)
            EnableWindow(ownerRoot, FALSE);
    });
    std::shared_ptr<DialogState> state = hwnd ? FindDialogState(hwnd) : nullptr;
    // Showing and focusing send messages whose handlers can destroy the dialog after the owner was
    // disabled. The handle is then non-null but the state is gone: the owner is enabled again and
    // the result is 0, while a failed creation gives -1.
    if (!state) {
        if (disabled)
            EnableWindow(ownerRoot, TRUE);
        return hwnd ? 0 : -1;
    }
    // A modal dialog is shown even when its template lacks WS_VISIBLE; otherwise the user would
    // face a disabled owner and nothing to answer.
    if (!state->ended.load() && IsWindow(hwnd) && !IsWindowVisible(hwnd))
        ShowWindow(hwnd, SW_SHOWNORMAL);
    if (state->templateId && !state->ended.load() && IsWindow(hwnd))
        RunDialogHook(state->templateId, hwnd);
    ModalLoop loop;
    // A window destroyed without EndDialog also stops the loop, and the result is then 0. The
    // lambda can still read the state at that point because this function holds its own reference.
    loop.ended = [&] { return state->ended.load() || !IsWindow(hwnd); };
    // IsDialogMessageW dispatches what it accepts, so a true answer here means the message is
    // finished with and must not be dispatched again.
    loop.preTranslate = [&](MSG& msg) { return IsDialogMessageW(hwnd, &msg) != FALSE; };
    RunModalLoop(loop);
    INT_PTR result = state->ended.load() ? state->result.load() : 0;
    // The owner comes back first, so that it is what takes the activation the dialog leaves.
    if (disabled)
        EnableWindow(ownerRoot, TRUE);
    if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    // Usually WM_NCDESTROY has dropped the state already and this does nothing. It matters for a
    // window class whose procedure does not pass that message on to DefDlgProcW.
    DropState(hwnd);
    return result;
}

void FocusDialogControl(HWND control)
{
    SetFocus(control);
    // Controls that report DLGC_HASSETSEL, such as edits, get their whole text selected: 0 to -1
    // means from the start to the end.
    if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageW(control, EM_SETSEL, 0, -1);
}

WORD DialogTemplateId(HWND dialog)
{
    std::shared_ptr<DialogState> state = FindDialogState(dialog);
    return state ? state->templateId : 0;
}

bool IsModalDialogRunning(HWND dialog)
{
    std::shared_ptr<DialogState> state = FindDialogState(dialog);
    return state && state->modal && !state->ended.load();
}

} // namespace platform::user

using namespace platform::user;

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
    DLGPROC dialogProc, LPARAM initParam)
{
    return platform::win::Guarded(INT_PTR(-1), [&]() -> INT_PTR {
        ParsedTemplate parsed;
        if (!ParseDialogTemplate(dialogTemplate, parsed))
            return -1;
        return RunModalDialog(instance, parsed, owner, dialogProc, initParam);
    });
}

INT_PTR DialogBoxParamW(
    HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam)
{
    return platform::win::Guarded(INT_PTR(-1), [&]() -> INT_PTR {
        HRSRC found = FindResourceW(instance, templateName, RT_DIALOG);
        if (!found)
            return -1;
        return DialogBoxIndirectParamW(instance,
            static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(instance, found))), owner,
            dialogProc, initParam);
    });
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent,
    DLGPROC dialogProc, LPARAM initParam)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        ParsedTemplate parsed;
        if (!ParseDialogTemplate(dialogTemplate, parsed))
            return nullptr;
        // Checked after parsing, so a bad template is reported ahead of a bad parent. No parent at
        // all is allowed.
        if (parent && !IsWindow(parent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        HWND hwnd = CreateFromTemplate(instance, parsed, parent, dialogProc, initParam, false);
        // The dialog may have been destroyed while it was being shown or focused, so the hook runs
        // only for a window that still exists.
        if (hwnd && parsed.templateId && IsWindow(hwnd))
            RunDialogHook(parsed.templateId, hwnd);
        return hwnd;
    });
}

HWND CreateDialogParamW(
    HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC dialogProc, LPARAM initParam)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        HRSRC found = FindResourceW(instance, templateName, RT_DIALOG);
        if (!found)
            return nullptr;
        return CreateDialogIndirectParamW(instance,
            static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(instance, found))), parent,
            dialogProc, initParam);
    });
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DialogState> state = FindDialogState(dialog);
        if (!state) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // The result is stored before the flag. The modal loop may run on another thread and reads
        // the result as soon as it sees ended set; in the other order it could return the old
        // value.
        state->result = result;
        state->ended = true;
        // Neither branch destroys the window. RunModalDialog does that once its loop stops, while
        // a modeless dialog is merely hidden and its creator still has to destroy it.
        if (state->modal)
            PostMessageW(dialog, WM_NULL, 0, 0); // wakes the loop when another thread ends it
        else
            ShowWindow(dialog, SW_HIDE);
        return TRUE;
    });
}

BOOL MapDialogRect(HWND dialog, LPRECT rect)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DialogState> state = FindDialogState(dialog);
        if (!state || !rect) {
            SetLastError(state ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // With base units of 6 by 13, a rectangle of 0, 0, 40, 16 becomes 0, 0, 60, 26. The units
        // are those of this dialog's font, which can differ from GetDialogBaseUnits.
        rect->left = MulDivRound(rect->left, state->baseX, 4);
        rect->right = MulDivRound(rect->right, state->baseX, 4);
        rect->top = MulDivRound(rect->top, state->baseY, 8);
        rect->bottom = MulDivRound(rect->bottom, state->baseY, 8);
        return TRUE;
    });
}

LONG GetDialogBaseUnits()
{
    return platform::win::Guarded(0L, [&]() -> LONG {
        // These values stand if measuring fails, since BaseUnitsOf leaves them alone then. The
        // width goes into the low word and the height into the high word.
        int baseX = 6, baseY = 13;
        BaseUnitsOf(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), baseX, baseY);
        return MAKELONG(static_cast<unsigned>(baseX), static_cast<unsigned>(baseY));
    });
}

HWND GetDlgItem(HWND dialog, int id)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        if (!IsWindow(dialog)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // Looks at direct children in Z order, so where several controls share an id, the one
        // nearest the top, normally the earliest in the template, is found.
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (GetWindowLongW(child, GWL_ID) == id)
                return child;
        SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
        return nullptr;
    });
}

int GetDlgCtrlID(HWND hwnd)
{
    return platform::win::Guarded(0, [&]() -> int {
        if (!IsWindow(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // An id of 0 looks the same as a failure here; the last error tells them apart only for an
        // invalid window.
        return GetWindowLongW(hwnd, GWL_ID);
    });
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        HWND item = GetDlgItem(dialog, id);
        return item ? SetWindowTextW(item, text) : FALSE;
    });
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount)
{
    return platform::win::Guarded(0u, [&]() -> UINT {
        HWND item = GetDlgItem(dialog, id);
        if (!item) {
            // The caller's buffer becomes an empty string when the control is missing, so it is
            // not left holding old text.
            if (text && maxCount > 0)
                text[0] = 0;
            return 0;
        }
        return static_cast<UINT>(GetWindowTextW(item, text, maxCount));
    });
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        // The same bits print differently: 0xFFFFFFFF gives "-1" when signed and "4294967295" when
        // not. The digits are ASCII, so widening them one by one below is exact.
        std::string digits
            = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
        std::u16string text(digits.begin(), digits.end());
        return SetDlgItemTextW(dialog, id, text.c_str());
    });
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    return platform::win::Guarded(0u, [&]() -> UINT {
        // Cleared first so that every early return reports failure. Since 0 is also a valid
        // number, callers need this flag to tell the two apart.
        if (translated)
            *translated = FALSE;
        char16_t text[64];
        if (!GetDlgItem(dialog, id))
            return 0;
        GetDlgItemTextW(dialog, id, text, 64);
        const char16_t* p = text;
        while (*p == u' ' || *p == u'\t')
            ++p;
        bool negative = false;
        // A sign is accepted only for signed reads; otherwise "-5" fails at the digit test below.
        if (isSigned && (*p == u'-' || *p == u'+'))
            negative = *p++ == u'-';
        if (*p < u'0' || *p > u'9')
            return 0;
        unsigned long long value = 0;
        for (; *p >= u'0' && *p <= u'9'; ++p) {
            value = value * 10 + static_cast<unsigned>(*p - u'0');
            // Tested after each digit, so the 64-bit value never grows past ten times the limit
            // and a long run of digits cannot wrap round to a small number.
            if (value > 0xFFFFFFFFull)
                return 0;
        }
        while (*p == u' ' || *p == u'\t')
            ++p;
        // Blanks may follow the number but nothing else: "12 " reads as 12, "12a" fails.
        if (*p != 0)
            return 0;
        // The negative range is one larger: "-2147483648" is accepted, "2147483648" is not.
        if (isSigned && value > (negative ? 0x80000000ull : 0x7FFFFFFFull))
            return 0;
        if (translated)
            *translated = TRUE;
        // A negative result travels as its two's complement bits: "-5" returns 0xFFFFFFFB, which
        // the caller casts back to int.
        return negative ? static_cast<UINT>(-static_cast<long long>(value))
                        : static_cast<UINT>(value);
    });
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        HWND item = GetDlgItem(dialog, id);
        if (!item)
            return FALSE;
        SendMessageW(item, BM_SETCHECK, check, 0);
        return TRUE;
    });
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    return platform::win::Guarded(0u, [&]() -> UINT {
        HWND item = GetDlgItem(dialog, id);
        return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
    });
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        bool any = false;
        // Both ends are included and ids without a control are skipped. A checkId outside the
        // range leaves the whole group unchecked, and the result is still TRUE if a control was
        // found.
        for (int id = firstId; id <= lastId; ++id)
            if (HWND item = GetDlgItem(dialog, id)) {
                SendMessageW(item, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
                any = true;
            }
        return any ? TRUE : FALSE;
    });
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform::win::Guarded(LRESULT(0), [&]() -> LRESULT {
        HWND item = GetDlgItem(dialog, id);
        return item ? SendMessageW(item, message, wParam, lParam) : 0;
    });
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform::win::Guarded(LRESULT(0), [&]() -> LRESULT {
        std::shared_ptr<DialogState> state = FindDialogState(dialog);
        if (state) {
            auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWL_DLGPROC));
            if (proc) {
                // Cleared so that an answer left by an earlier message is not returned for this
                // one. A message sent to the same dialog from within the procedure clears it
                // again, so a procedure should set DWL_MSGRESULT after such calls, just before it
                // returns.
                SetWindowLongPtrW(dialog, DWL_MSGRESULT, 0);
                INT_PTR handled = FALSE;
                try {
                    handled = proc(dialog, message, wParam, lParam);
                } catch (const std::exception& fault) {
                    // unhandled: the dialog's own answer below
                    platform::user::TraceProcedureFault("dialog procedure", dialog, message, fault);
                }
                // WM_INITDIALOG is returned even when it is zero, because zero is meaningful
                // there: it tells CreateFromTemplate to leave the focus alone.
                if (IsSpecialResult(message) && (handled || message == WM_INITDIALOG))
                    return handled;
                // The procedure may have destroyed the dialog, and its window bytes can no longer
                // be read then.
                if (handled)
                    return IsWindow(dialog) ? GetWindowLongPtrW(dialog, DWL_MSGRESULT) : 0;
            }
        }
        switch (message) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_CLOSE: {
            // Closing becomes a Cancel command, and what happens next is up to the dialog
            // procedure. A disabled Cancel button blocks closing; a dialog without one still gets
            // the command, with a null control handle.
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            if (!cancel || IsWindowEnabled(cancel))
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case WM_SETFOCUS:
            if (state) {
                // Focus given to the dialog itself is passed on to the control that had it when
                // the dialog was last deactivated. If that control is gone, hidden or disabled,
                // the first tab stop takes it.
                HWND target = ControlWithin(dialog, state->lastFocus.load());
                if (!target || !IsWindowVisible(target) || !IsWindowEnabled(target))
                    target = GetNextDlgTabItem(dialog, nullptr, FALSE);
                if (target && target != dialog)
                    FocusDialogControl(target);
            }
            return 0;
        case WM_ACTIVATE:
            if (state && LOWORD(wParam) == WA_INACTIVE)
                if (HWND focus = ControlWithin(dialog, GetFocus()))
                    state->lastFocus = focus;
            return DefWindowProcW(dialog, message, wParam, lParam);
        case DM_GETDEFID: {
            int id = state ? state->defaultId.load() : 0;
            // The id is in the low word and DC_HASDEFID in the high word. Enter handling tests the
            // high word and falls back to IDOK when this returns 0.
            return id ? MAKELRESULT(static_cast<unsigned>(id), DC_HASDEFID) : 0;
        }
        case DM_SETDEFID:
            if (state)
                state->defaultId = static_cast<int>(wParam);
            return TRUE;
        case WM_NEXTDLGCTL: {
            // A nonzero low word of lParam means that wParam is the control's handle; otherwise
            // wParam is a direction, nonzero for the previous tab stop. The test below ignores
            // handles from outside the dialog.
            HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                         : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
            if (ControlWithin(dialog, target))
                FocusDialogControl(target);
            return 0;
        }
        case WM_NCDESTROY:
            // The children are already destroyed when this message arrives, so no control still
            // uses the font that is deleted here. The local reference keeps the state itself valid
            // until this call returns.
            DropState(dialog);
            return DefWindowProcW(dialog, message, wParam, lParam);
        default:
            if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
                return 0;
            return DefWindowProcW(dialog, message, wParam, lParam);
        }
    });
}
