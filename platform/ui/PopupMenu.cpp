// TrackPopupMenuEx: the scripted answer, or a real pop-up run. Each open level of the menu is a
// window of the class "#32768" (topmost, never activated, so the owner keeps the keys); the run
// takes the keys of its thread in the modal loop before they are dispatched, and holds the pen
// capture, so a tap anywhere reaches it. One run per thread at a time.
#include "platform/ui/Menus.h"

#include "platform/gdi/Gdi.h"
#include "platform/ui/MenuInternals.h"
#include "platform/ui/Scripted.h"
#include "platform/user/User.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"

#include <algorithm>
#include <memory>

using namespace platform::user;

namespace {

// The class name is shared by EnsurePopupClass, which registers it, and OpenLevel, which creates
// every level's window from it.
constexpr char16_t kPopupClass[] = u"#32768";
constexpr int kPaddingX = 4;
// Each row keeps a column on the left for the check mark and one on the right for the sub-menu
// arrow, whether or not the item uses them. Layout adds both to the width and Paint cuts both from
// the text rectangle, so the two must change together.
constexpr int kCheckWidth = 12;
constexpr int kArrowWidth = 12;
constexpr int kSeparatorHeight = 7;

// One open level. `items` and `rows` run in parallel: Layout makes exactly one rectangle per item,
// and painting, tapping and choosing use the same index for both. `selected` is such an index, or
// -1 when nothing is selected. The window's user data points at this object, so it must stay at
// one address for as long as the window lives.
struct Level {
    HMENU menu = nullptr;
    std::vector<MenuItemView> items;
    std::vector<RECT> rows; // client coordinates
    int selected = -1;
    HWND window = nullptr;
};

// The state of one run, living on the stack of RunPopup. `levels` is a single path from the first
// menu to the deepest open sub-menu, and keys act on the last one. Levels are held by pointer so
// that growing the vector doesn't move a Level its window points to. The run ends through `done`;
// `command` stays 0 unless an item was picked, which is how a cancel is told from a choice.
struct Run {
    HWND owner = nullptr;
    bool notify = true;
    std::vector<std::unique_ptr<Level>> levels;
    bool done = false;
    UINT command = 0;
};

// Lets EndMenu reach the run of its own thread. It points at a local of RunPopup, which puts the
// earlier value back before it returns.
thread_local Run* t_run = nullptr;

LRESULT CALLBACK PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

bool EnsurePopupClass()
{
    WNDCLASSW existing {};
    if (GetClassInfoW(nullptr, kPopupClass, &existing))
        return true;
    WNDCLASSW wc {};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = PopupProc;
    wc.lpszClassName = kPopupClass;
    // A window class may give a system colour index plus one instead of a brush; the one is added
    // so that index 0 isn't taken for no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_MENU + 1));
    // Registration can fail because another thread registered the class after the first look, so a
    // class that exists by now counts as success too.
    return RegisterSystemClass(wc) != 0 || GetClassInfoW(nullptr, kPopupClass, &existing);
}

void FillSolid(HDC dc, const RECT& rect, int colorIndex)
{
    FillRect(dc, &rect, GetSysColorBrush(colorIndex));
}

// The mark spans 3 to 10 pixels from the row's left edge, inside the 12 pixels of kCheckWidth. The
// old pen goes back into the DC before the new one is deleted, since a selected pen must not be
// deleted.
void DrawCheck(HDC dc, const RECT& row, COLORREF color)
{
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(dc, pen);
    int midY = (row.top + row.bottom) / 2;
    POINT mark[]
        = { { row.left + 3, midY }, { row.left + 5, midY + 3 }, { row.left + 10, midY - 3 } };
    Polyline(dc, mark, 3);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Redraws the whole level from its items and rows. The background is filled first, so a row that
// lost the selection needs no separate erasing. The stock font is put back at the end but not
// deleted.
void Paint(HWND hwnd, const Level& level)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    if (!dc)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    FillSolid(dc, client, COLOR_MENU);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SetBkMode(dc, TRANSPARENT);
    for (std::size_t i = 0; i < level.items.size(); ++i) {
        const MenuItemView& item = level.items[i];
        RECT row = level.rows[i];
        if (item.Separator()) {
            // A line one pixel high through the middle of the row: a separator from 18 to 25 gets
            // its line from 21 to 22.
            RECT line { row.left + 2, (row.top + row.bottom) / 2, row.right - 2,
                (row.top + row.bottom) / 2 + 1 };
            FillSolid(dc, line, COLOR_BTNSHADOW);
            continue;
        }
        bool selected = static_cast<int>(i) == level.selected;
        if (selected)
            FillSolid(dc, row, COLOR_HIGHLIGHT);
        // The grey of an item that can't be chosen wins over the selection colour, because a tap
        // can select such a row.
        int textColor = !item.Selectable() ? COLOR_GRAYTEXT
            : selected                     ? COLOR_HIGHLIGHTTEXT
                                           : COLOR_MENUTEXT;
        SetTextColor(dc, GetSysColor(textColor));
        if (item.state & MF_CHECKED)
            DrawCheck(dc, row, GetSysColor(textColor));
        RECT text { row.left + kCheckWidth + kPaddingX, row.top, row.right - kArrowWidth,
            row.bottom };
        DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (item.subMenu) {
            RECT arrow { row.right - kArrowWidth, row.top, row.right - 2, row.bottom };
            // DT_NOPREFIX belongs to the arrow only; the item's text is drawn without it, so an
            // ampersand there underlines the next character.
            DrawTextW(dc, u">", 1, &arrow, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &paint);
}

LRESULT CALLBACK PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until OpenLevel has stored the pointer, which happens after CreateWindowExW returns.
    // Messages sent during creation therefore go to the default procedure.
    auto* level = reinterpret_cast<Level*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    switch (message) {
    case WM_PAINT:
        if (level) {
            Paint(hwnd, *level);
            return 0;
        }
        break;
    case WM_MOUSEACTIVATE:
        // Refusing activation on a tap keeps the owner active, and with it the keyboard focus that
        // brings the keys to this thread's loop.
        return 3; // MA_NOACTIVATE
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Rows under each other, as wide as the widest text; the size of the whole in `size`.
void Layout(Level& level, SIZE& size)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFont = dc ? SelectObject(dc, GetStockObject(SYSTEM_FONT)) : nullptr;
    TEXTMETRICW metrics {};
    if (dc)
        GetTextMetricsW(dc, &metrics);
    // Without a DC the metrics stay zero, and the lower bound of 10 still gives rows 14 pixels
    // high.
    int rowHeight = std::max<int>(metrics.tmHeight, 10) + 4;
    int width = 40;
    for (const MenuItemView& item : level.items) {
        SIZE extent {};
        if (dc && !item.Separator() && !item.text.empty())
            GetTextExtentPoint32W(
                dc, item.text.c_str(), static_cast<int>(item.text.size()), &extent);
        // A text 30 pixels wide needs 30 + 12 + 12 + 2 * 4 = 62 pixels. An item without text needs
        // 32, so the starting width of 40 decides.
        width = std::max<int>(width, extent.cx + kCheckWidth + kArrowWidth + 2 * kPaddingX);
    }
    if (dc) {
        SelectObject(dc, oldFont);
        DeleteDC(dc);
    }
    level.rows.clear();
    int y = 0;
    for (const MenuItemView& item : level.items) {
        int height = item.Separator() ? kSeparatorHeight : rowHeight;
        // Rows touch each other and cover the full width, so a point in the client area falls on
        // one row. With rows 20 high and a separator second, the tops are 0, 20 and 27.
        level.rows.push_back({ 0, y, width, y + height });
        y += height;
    }
    size = { width, std::max(y, 1) };
}

int FirstSelectable(const Level& level)
{
    for (std::size_t i = 0; i < level.items.size(); ++i)
        if (level.items[i].Selectable())
            return static_cast<int>(i);
    return -1;
}

// Opens a level at a screen position; `anchor` is the parent row on the screen (or null for
// the first level, placed by the TPM_ alignment at x, y).
bool OpenLevel(Run& run, HMENU menu, int index, const RECT* anchor, UINT flags, int x, int y)
{
    // Sent before the snapshot, so that items the owner adds, greys or checks in its handler show
    // in this level. The low word is the item's position in the parent, the high word says it
    // isn't the window menu.
    if (run.notify)
        SendMessageW(run.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
            MAKELPARAM(static_cast<unsigned>(index), FALSE));
    auto level = std::make_unique<Level>();
    level->menu = menu;
    if (!SnapshotMenu(menu, level->items) || level->items.empty())
        return false;
    SIZE size {};
    Layout(*level, size);
    const int width = size.cx + 2; // the border
    const int height = size.cy + 2;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (anchor) {
        // A sub-menu opens to the right of its row, or to the left where it would cross the
        // screen's edge. On a screen 240 wide, a level of 100 beside a row ending at 180 would
        // reach 280, so it ends at the row's left edge instead.
        x = anchor->right + width <= screenWidth ? anchor->right : anchor->left - width;
        y = anchor->top;
    } else {
        if (flags & TPM_RIGHTALIGN)
            x -= width;
        else if (flags & TPM_CENTERALIGN)
            x -= width / 2;
        if (flags & TPM_BOTTOMALIGN)
            y -= height;
        else if (flags & TPM_VCENTERALIGN)
            y -= height / 2;
    }
    // Keeps the level on the screen whatever the alignment gave. The inner max matters for a level
    // larger than the screen: the upper bound would be negative, and std::clamp requires it not to
    // be below the lower one. Such a level starts at 0.
    x = std::clamp(x, 0, std::max(screenWidth - width, 0));
    y = std::clamp(y, 0, std::max(screenHeight - height, 0));
    level->selected = FirstSelectable(*level);
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kPopupClass,
        nullptr, WS_POPUP | WS_BORDER, x, y, width, height, run.owner, nullptr, nullptr, nullptr);
    if (!window)
        return false;
    level->window = window;
    // The pointer must be in place before the window is shown, because UpdateWindow below paints
    // at once. Moving the unique_ptr into the vector leaves the Level itself where it is.
    SetWindowLongPtrW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(level.get()));
    run.levels.push_back(std::move(level));
    // Shown without activation, for the same reason that PopupProc refuses it.
    ShowWindow(window, SW_SHOWNA);
    UpdateWindow(window);
    return true;
}

// The window goes before its Level, since PopupProc reads the Level through the window's user
// data. Closing the last level ends the run, and `command` is then still 0 unless Choose had set
// it.
void CloseTop(Run& run)
{
    if (run.levels.empty())
        return;
    DestroyWindow(run.levels.back()->window);
    run.levels.pop_back();
    if (run.levels.empty())
        run.done = true;
}

void Select(Level& level, int index)
{
    if (level.selected == index)
        return;
    level.selected = index;
    InvalidateRect(level.window, nullptr, TRUE);
}

// Steps to the next selectable item, wrapping at both ends. With 5 items, going up from 0 gives (0
// - 1 + 5) % 5 = 4; with nothing selected, down starts at the first and up at the last. The number
// of tries is bounded by the item count, so a menu with nothing selectable leaves the selection
// alone instead of looping.
void Move(Level& level, int step)
{
    int count = static_cast<int>(level.items.size());
    int at = level.selected;
    for (int tries = 0; tries < count; ++tries) {
        at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
        if (level.items[static_cast<std::size_t>(at)].Selectable()) {
            Select(level, at);
            return;
        }
    }
}

// Picks an item for both keys and taps. A plain item ends the run with its id; one with a sub-menu
// opens the next level and the run goes on. An index of -1 or an unselectable item does nothing.
// `level` must be the deepest open one, because OpenLevel appends behind the last.
void Choose(Run& run, Level& level, int index)
{
    if (index < 0 || !level.items[static_cast<std::size_t>(index)].Selectable())
        return;
    const MenuItemView& item = level.items[static_cast<std::size_t>(index)];
    if (!item.subMenu) {
        run.done = true;
        run.command = item.id;
        return;
    }
    RECT anchor = level.rows[static_cast<std::size_t>(index)];
    // A RECT is two points in a row, so both corners are converted from client to screen
    // coordinates in one call.
    MapWindowPoints(level.window, nullptr, reinterpret_cast<POINT*>(&anchor), 2);
    OpenLevel(run, item.subMenu, index, &anchor, 0, 0, 0);
}

void OnKey(Run& run, UINT key)
{
    Level& top = *run.levels.back();
    switch (key) {
    case VK_UP:
        Move(top, -1);
        break;
    case VK_DOWN:
        Move(top, 1);
        break;
    case VK_RETURN:
        Choose(run, top, top.selected);
        break;
    case VK_RIGHT:
        if (top.selected >= 0 && top.items[static_cast<std::size_t>(top.selected)].subMenu)
            Choose(run, top, top.selected);
        break;
    // Left only steps back from a sub-menu; on the first level it does nothing, whereas Escape
    // there closes the level and so cancels the run.
    case VK_LEFT:
        if (run.levels.size() > 1)
            CloseTop(run);
        break;
    case VK_ESCAPE:
        CloseTop(run);
        break;
    default:
        break;
    }
}

// A tap: on a row it picks, outside every level it cancels.
void OnPenDown(Run& run, POINT screen)
{
    // Deepest level first, because a sub-menu can lie over its parent and the tap belongs to the
    // one on top.
    for (std::size_t l = run.levels.size(); l-- > 0;) {
        Level& level = *run.levels[l];
        POINT local = screen;
        ScreenToClient(level.window, &local);
        for (std::size_t i = 0; i < level.rows.size(); ++i) {
            if (!PtInRect(&level.rows[i], local))
                continue;
            // Levels below the tapped one hang from another choice and must go before Choose may
            // open a new one. This stops at level `l`, so `level` stays valid and the run isn't
            // ended here.
            while (run.levels.size() > l + 1)
                CloseTop(run);
            Select(level, static_cast<int>(i));
            Choose(run, level, static_cast<int>(i));
            return;
        }
        RECT client;
        GetClientRect(level.window, &client);
        if (PtInRect(&client, local))
            return; // the border
    }
    run.done = true;
}

// Keys and the pen belong to the run while it is up.
bool TakeInput(Run& run, MSG& msg)
{
    switch (msg.message) {
    case WM_KEYDOWN:
        OnKey(run, static_cast<UINT>(msg.wParam));
        return true;
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        return true;
    case WM_LBUTTONDOWN: {
        POINT point { GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam) };
        // The position is relative to the window the message was addressed to, usually the capture
        // window, while the tap may lie on another level. Screen coordinates let OnPenDown test
        // them all.
        ClientToScreen(msg.hwnd, &point);
        OnPenDown(run, point);
        return true;
    }
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

std::vector<std::u16string> Texts(const std::vector<MenuItemView>& items)
{
    std::vector<std::u16string> texts;
    for (const MenuItemView& item : items)
        texts.push_back(item.Separator() ? std::u16string() : item.text);
    return texts;
}

// The picked command, 0 when cancelled; `shown` gets the texts of the first level.
UINT RunPopup(HMENU menu, UINT flags, int x, int y, HWND owner, std::vector<std::u16string>& shown)
{
    if (!EnsurePopupClass())
        return 0;
    Run run;
    run.owner = owner;
    run.notify = !(flags & TPM_NONOTIFY);
    Run* outer = t_run;
    // Set before the first level opens, since the owner's WM_INITMENUPOPUP handler may already
    // call EndMenu. The previous value is kept so that a run started from inside another one hands
    // the thread back to it.
    t_run = &run;
    if (OpenLevel(run, menu, 0, nullptr, flags, x, y)) {
        shown = Texts(run.levels.front()->items);
        HWND captureWindow = run.levels.front()->window;
        SetCapture(captureWindow);
        ModalLoop loop;
        // Besides a choice or a cancel, the loss of the owner ends the run, as nobody would be
        // left to take the result.
        loop.ended = [&] { return run.done || run.levels.empty() || !IsWindow(owner); };
        loop.preTranslate = [&](MSG& msg) { return !run.levels.empty() && TakeInput(run, msg); };
        RunModalLoop(loop);
        // The capture is given up only if it is still ours; another window may have taken it
        // during the loop.
        if (GetCapture() == captureWindow)
            ReleaseCapture();
    }
    // Covers every way out, including EndMenu and a picked command, which leave the levels open.
    while (!run.levels.empty())
        CloseTop(run);
    t_run = outer;
    return run.command;
}

std::vector<std::u16string> ItemTexts(HMENU menu)
{
    std::vector<MenuItemView> items;
    SnapshotMenu(menu, items);
    return Texts(items);
}

} // namespace

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!IsMenu(menu)) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        if (!IsWindow(owner)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        bool notify = !(flags & TPM_NONOTIFY);
        if (notify)
            SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
        PopupMenuRecord record { menu, owner, flags, x, y, {}, 0, false };
        std::optional<UINT> scripted = TakePopupMenuAnswer();
        if (scripted) {
            // The scripted answer opens no window, but the owner still gets the chance to update
            // its menu before the texts are recorded, as in a real run.
            if (notify)
                SendMessageW(
                    owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, FALSE));
            record.items = ItemTexts(menu);
            record.command = *scripted;
            record.scripted = true;
        } else {
            record.command = RunPopup(menu, flags, x, y, owner, record.items);
        }
        RecordPopupMenu(record);
        // The owner may have been destroyed while the menu was up, so it is checked again.
        if (notify && IsWindow(owner))
            SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
        // With TPM_RETURNCMD the caller gets the id itself, 0 for a cancel, and no WM_COMMAND is
        // posted. Otherwise the command is posted, so the owner handles it only after this call
        // has returned to its message loop.
        if (flags & TPM_RETURNCMD)
            return static_cast<BOOL>(record.command);
        if (record.command != 0)
            PostMessageW(owner, WM_COMMAND, MAKEWPARAM(record.command, 0), 0);
        return record.command != 0;
    });
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    return platform::win::Guarded(
        FALSE, [&]() -> BOOL { return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr); });
}

// Only marks the run of the calling thread as done; RunPopup closes the levels when its loop ends.
// A command that was already picked is kept.
BOOL EndMenu()
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!t_run)
            return FALSE;
        t_run->done = true;
        return TRUE;
    });
}
