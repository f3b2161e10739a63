// Position, size, Z order, visibility and enabled state of windows, and the coordinate
// conversions over them. Changes run on the window's owner thread (carried there when asked
// from elsewhere), so that WM_WINDOWPOSCHANGING / WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE,
// WM_SHOWWINDOW and WM_ENABLE reach the window's procedure on its own thread.
#include "platform/user/Window.h"

#include "platform/user/Metrics.h"
#include "platform/user/Painting.h"
#include "platform/user/Rects.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/WindowInternals.h"
#include "platform/win/Bytes.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"

#include <algorithm>

namespace platform::user {

namespace {

// Changes the position, order, visibility and enabled state kept in the shared records, then
// informs procedures and repaints. The public functions work directly when the calling thread owns
// the window and otherwise carry the request to its owner as an internal message. SetPosOwned is
// the centre: the procedure may edit the request, ApplyPos stores it in one locked step, and the
// effects follow from the returned PosChange once the lock is released. ShowOwned goes through it
// too. The remaining functions read the same records to measure windows, convert points and find
// the window under one.
std::size_t IndexAmongSiblings(LockedDirectory& locked, const WindowRecord& record)
{
    std::vector<WindowRecord*> siblings = locked.Children(record.parent);
    return static_cast<std::size_t>(
        std::find(siblings.begin(), siblings.end(), &record) - siblings.begin());
}

// Applies SetWindowPos's insert-after; true when the window's place among its siblings moved.
bool ApplyZOrder(LockedDirectory& locked, WindowRecord& record, HWND insertAfter)
{
    std::size_t before = IndexAmongSiblings(locked, record);
    DWORD exStyle = record.exStyle;
    // These two change the topmost style of top-level windows only; a child window is just raised.
    // Raise puts the window first within its group, as Children sorts topmost windows ahead of the
    // rest.
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        if (record.parent == 0)
            record.exStyle = insertAfter == HWND_TOPMOST ? (exStyle | WS_EX_TOPMOST)
                                                         : (exStyle & ~WS_EX_TOPMOST);
        locked.Raise(record);
    } else if (insertAfter == HWND_BOTTOM) {
        locked.PlaceBelow(record, nullptr);
    } else if (WindowRecord* above = locked.Find(insertAfter);
               above && above != &record && above->parent == record.parent) {
        locked.PlaceBelow(record, above);
    } else {
        // Reached for HWND_TOP, which is null and so finds no record, and also when the given
        // window is gone, is the window itself or has another parent.
        locked.Raise(record);
    }
    // A changed topmost style counts as a move even when the index stays, as with a window that
    // has no siblings.
    return before != IndexAmongSiblings(locked, record) || exStyle != record.exStyle;
}

// The window and its visible descendants of this process are to be painted anew.
void InvalidateTree(const std::shared_ptr<Window>& window)
{
    // The window itself is invalidated without a look at its visibility; callers ask for this when
    // it is visible.
    InvalidateLocal(window, nullptr, true);
    std::vector<HWND> children;
    // The ids are copied out and the lock released before the recursion, which takes the lock
    // again at each level.
    if (std::shared_ptr<Directory> directory = Directory::Current()) {
        LockedDirectory locked(*directory);
        for (WindowRecord* child : locked.Children(window->id))
            if (child->style & WS_VISIBLE)
                children.push_back(HwndOf(child->id));
    }
    for (HWND child : children)
        if (std::shared_ptr<Window> local = FindLocalWindow(child))
            InvalidateTree(local);
}

// What ApplyPos saw and did under the lock, kept so that SetPosOwned can send messages and repaint
// after the lock is released.
struct PosChange {
    bool found = false;
    bool moved = false;
    bool sized = false;
    bool reordered = false;
    bool wasVisible = false;
    bool isVisible = false;
    bool activatable = false;
    RECT oldScreen {};
    WINDOWPOS result {};
};

PosChange ApplyPos(const std::shared_ptr<Window>& window, const WINDOWPOS& pos)
{
    PosChange change;
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return change;
    LockedDirectory locked(*directory);
    WindowRecord* record = locked.Find(window->id);
    if (!record)
        return change;
    change.found = true;
    // Visibility and screen rectangle are taken before the record changes; afterwards the area the
    // window used to cover could not be worked out.
    change.wasVisible = locked.Visible(*record);
    change.oldScreen = locked.ScreenRect(*record);
    LONG left = record->left, top = record->top;
    LONG width = record->right - record->left, height = record->bottom - record->top;
    if (!(pos.flags & SWP_NOMOVE)) {
        left = pos.x;
        top = pos.y;
    }
    if (!(pos.flags & SWP_NOSIZE)) {
        // A negative size becomes 0: x = 10 with cx = -5 stores left 10 and right 10.
        width = std::max(pos.cx, 0);
        height = std::max(pos.cy, 0);
    }
    change.moved = left != record->left || top != record->top;
    change.sized = width != record->right - record->left || height != record->bottom - record->top;
    record->left = left;
    record->top = top;
    record->right = left + width;
    record->bottom = top + height;
    if (pos.flags & SWP_SHOWWINDOW)
        record->style |= WS_VISIBLE;
    // Applied after the show flag, so hiding wins when both are given.
    if (pos.flags & SWP_HIDEWINDOW)
        record->style &= ~WS_VISIBLE;
    if (!(pos.flags & SWP_NOZORDER))
        change.reordered = ApplyZOrder(locked, *record, pos.hwndInsertAfter);
    // This asks about the parents as well, so showing a child of a hidden window leaves it not
    // visible and counts as no change in visibility.
    change.isVisible = locked.Visible(*record);
    change.activatable = record->parent == 0 && !(record->flags & kRecordMessageOnly)
        && !(record->exStyle & WS_EX_NOACTIVATE);
    locked.Touch();
    // Reports the position and size actually stored. SWP_NOMOVE or SWP_NOSIZE is added when the
    // values came out unchanged, so the procedure can tell from the flags what really happened.
    change.result = WINDOWPOS { window->hwnd, pos.hwndInsertAfter, left, top, width, height,
        pos.flags | (change.moved ? 0 : SWP_NOMOVE) | (change.sized ? 0 : SWP_NOSIZE) };
    return change;
}

bool HidingCommand(int command)
{
    // Minimizing is treated as hiding: ShowOwned clears WS_VISIBLE for these commands.
    return command == SW_HIDE || command == SW_MINIMIZE || command == SW_SHOWMINIMIZED
        || command == SW_SHOWMINNOACTIVE;
}

// Carries an operation on a window of another thread or process to its owner.
BOOL Carry(HWND hwnd, UINT op, WPARAM wParam, const std::vector<std::uint8_t>* payload = nullptr,
    bool notify = false)
{
    if (IsDesktop(hwnd)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    SendOptions options;
    options.payload = payload;
    options.notify = notify;
    bool delivered = false;
    LRESULT result = SendTo(hwnd, op, wParam, 0, options, delivered);
    // FALSE stands both for a request that did not arrive and for an operation that answered 0.
    // ShowWindow and EnableWindow therefore read the earlier state themselves and ignore this
    // result.
    return delivered && result ? TRUE : FALSE;
}

std::shared_ptr<Window> OwnedWindow(HWND hwnd)
{
    std::shared_ptr<Window> window = FindLocalWindow(hwnd);
    // Null for a window of another thread of this process too, so that its operations are carried
    // to that thread.
    return window && OwnedByCurrentThread(*window) ? window : nullptr;
}

POINT OriginOf(HWND hwnd, bool& ok)
{
    ok = true;
    // A null handle stands for the screen, whose origin is 0, 0, as is the desktop's.
    if (!hwnd || IsDesktop(hwnd))
        return { 0, 0 };
    if (!RecordOf(hwnd)) {
        ok = false;
        return { 0, 0 };
    }
    std::shared_ptr<Directory> directory = Directory::Current();
    LockedDirectory locked(*directory);
    return locked.ClientOrigin(IdOf(hwnd));
}

RECT ScreenBounds()
{
    ScreenSize size = ConfiguredScreenSize();
    return { 0, 0, size.width, size.height };
}

bool Contains(const RECT& rect, POINT point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top
        && point.y < rect.bottom;
}

// GetClientRect and GetWindowRect: the screen for the desktop, else `measure` of the window.
BOOL RectOf(HWND hwnd, LPRECT rect, RECT (LockedDirectory::*measure)(const WindowRecord&) const)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (IsDesktop(hwnd)) {
        *rect = ScreenBounds();
        return TRUE;
    }
    std::optional<WindowRecord> record = RecordOf(hwnd);
    if (!record)
        return FALSE;
    std::shared_ptr<Directory> directory = Directory::Current();
    LockedDirectory locked(*directory);
    *rect = (locked.*measure)(*record);
    return TRUE;
}

// The deepest visible, enabled child of `record` under the screen point.
const WindowRecord* Descend(LockedDirectory& locked, const WindowRecord& record, POINT point)
{
    // Children come nearest the top first, so the first visible one that contains the point
    // decides and siblings beneath it are not asked.
    for (WindowRecord* child : locked.Children(record.id)) {
        if (!(child->style & WS_VISIBLE) || !Contains(locked.ScreenRect(*child), point))
            continue;
        // A disabled child still covers what lies under it: the point goes to its parent, not to a
        // sibling below.
        if (child->style & WS_DISABLED)
            return &record;
        return Descend(locked, *child, point);
    }
    return &record;
}

} // namespace

std::vector<std::uint8_t> EncodeWindowPos(const WINDOWPOS& pos)
{
    // DecodeWindowPos must read the fields in this same order. The window's own handle is left
    // out, since SetPosOwned fills it in from the window.
    std::vector<std::uint8_t> bytes;
    platform::win::ByteWriter out(bytes);
    // Written as a signed 64-bit value, so special handles such as HWND_TOPMOST, which is -1, come
    // back unchanged.
    out.Write<std::int64_t>(reinterpret_cast<std::intptr_t>(pos.hwndInsertAfter));
    out.Write<std::int32_t>(pos.x);
    out.Write<std::int32_t>(pos.y);
    out.Write<std::int32_t>(pos.cx);
    out.Write<std::int32_t>(pos.cy);
    out.U32(pos.flags);
    return bytes;
}

bool DecodeWindowPos(const std::vector<std::uint8_t>& payload, WINDOWPOS& pos)
{
    platform::win::ByteReader in(payload);
    pos.hwndInsertAfter = reinterpret_cast<HWND>(static_cast<std::intptr_t>(in.S64()));
    pos.x = in.S32();
    pos.y = in.S32();
    pos.cx = in.S32();
    pos.cy = in.S32();
    pos.flags = in.U32();
    // The fields have been assigned even when the payload was too short, so `pos` is to be used
    // only after true.
    return !in.Failed();
}

BOOL SetPosOwned(const std::shared_ptr<Window>& window, WINDOWPOS pos)
{
    pos.hwnd = window->hwnd;
    // The procedure gets a pointer to this function's own copy and may change position, size,
    // order or flags before they are applied.
    if (!(pos.flags & SWP_NOSENDCHANGING))
        CallProcedure(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    PosChange change = ApplyPos(window, pos);
    // The procedure may have destroyed the window while it handled the message.
    if (!change.found)
        return FALSE;
    bool shownOrHidden = change.wasVisible != change.isVisible;
    // With nothing changed there is no repaint, no activation and no WM_WINDOWPOSCHANGED, unless
    // SWP_FRAMECHANGED asks for it.
    if (!change.moved && !change.sized && !change.reordered && !shownOrHidden
        && !(pos.flags & SWP_FRAMECHANGED))
        return TRUE;
    // The record already holds the new place, so the windows that come to light in the old one are
    // painted from the current layout.
    if (change.wasVisible && (!change.isVisible || change.moved || change.sized))
        InvalidateScreenArea(change.oldScreen, window->hwnd);
    if (change.isVisible && !(pos.flags & SWP_NOREDRAW)
        && (!change.wasVisible || change.moved || change.sized || change.reordered))
        InvalidateTree(window);
    if (change.wasVisible && !change.isVisible)
        LeaveFocusAndActivation(window);
    // A window that is already in the foreground is not activated again.
    if (!(pos.flags & SWP_NOACTIVATE) && change.activatable && change.isVisible
        && GetForegroundWindow() != window->hwnd)
        BringToForeground(window->hwnd);
    // Sent last, when the record, focus and activation are settled, with the values that were
    // stored rather than those requested.
    CallProcedure(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&change.result));
    return TRUE;
}

BOOL ShowOwned(const std::shared_ptr<Window>& window, int command)
{
    std::optional<WindowRecord> record = RecordOf(window->hwnd);
    if (!record)
        return FALSE;
    bool wasVisible = (record->style & WS_VISIBLE) != 0;
    bool show = !HidingCommand(command);
    // Only a top-level window is activated, and a command that shows it activates it even when it
    // was visible before.
    bool activate = show && command != SW_SHOWNOACTIVATE && command != SW_SHOWNA
        && record->parent == 0 && !(record->flags & kRecordMessageOnly)
        && !(record->exStyle & WS_EX_NOACTIVATE);
    if (show != wasVisible) {
        CallProcedure(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        // Activation is kept out of this call because SetPosOwned cannot know the show command; it
        // follows below for the commands that want it.
        UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE
            | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
        SetPosOwned(window, WINDOWPOS { window->hwnd, nullptr, 0, 0, 0, 0, flags });
    }
    // WM_SHOWWINDOW and the position messages ran the window's procedure, which may have destroyed
    // it.
    if (activate && IsWindow(window->hwnd))
        BringToForeground(window->hwnd);
    // The result is the earlier visibility, not success, so a window shown for the first time
    // gives FALSE.
    return wasVisible ? TRUE : FALSE;
}

BOOL EnableOwned(const std::shared_ptr<Window>& window, bool enable)
{
    bool wasDisabled = false;
    {
        std::shared_ptr<Directory> directory = Directory::Current();
        if (!directory)
            return FALSE;
        LockedDirectory locked(*directory);
        WindowRecord* record = locked.Find(window->id);
        if (!record)
            return FALSE;
        wasDisabled = (record->style & WS_DISABLED) != 0;
        // Unequal means there is nothing to do: a window that was not disabled (false) and is to
        // be enabled (true) is in the wanted state already, and no WM_ENABLE is sent.
        if (wasDisabled != enable)
            return wasDisabled;
        record->style = enable ? (record->style & ~WS_DISABLED) : (record->style | WS_DISABLED);
        locked.Touch();
    }
    if (!enable) {
        HWND focus = window->queue->Focus();
        // A disabled window must not keep the keyboard, whether it has the focus itself or one of
        // its children does.
        if (focus == window->hwnd || IsChild(window->hwnd, focus))
            SetFocusOwned(*window->queue, nullptr);
    }
    CallProcedure(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

} // namespace platform::user

using namespace platform::user;

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (std::shared_ptr<Window> window = OwnedWindow(hwnd))
            return SetPosOwned(window, WINDOWPOS { hwnd, insertAfter, x, y, cx, cy, flags });
        std::vector<std::uint8_t> payload
            = EncodeWindowPos(WINDOWPOS { hwnd, insertAfter, x, y, cx, cy, flags });
        // With SWP_ASYNCWINDOWPOS the caller does not wait for the owner thread's answer.
        return Carry(hwnd, kOpSetPos, 0, &payload, (flags & SWP_ASYNCWINDOWPOS) != 0);
    });
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        // The null insert-after has no effect, because SWP_NOZORDER keeps ApplyZOrder from
        // running.
        return SetWindowPos(hwnd, nullptr, x, y, width, height,
            SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
    });
}

BOOL ShowWindow(HWND hwnd, int command)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (std::shared_ptr<Window> window = OwnedWindow(hwnd))
            return ShowOwned(window, command);
        if (!RecordOf(hwnd))
            return FALSE;
        // Read before the request is carried over, since the owner changes it.
        bool wasVisible = IsWindowVisible(hwnd) != FALSE;
        Carry(hwnd, kOpShow, static_cast<WPARAM>(command));
        return wasVisible ? TRUE : FALSE;
    });
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (std::shared_ptr<Window> window = OwnedWindow(hwnd))
            return EnableOwned(window, enable != FALSE);
        std::optional<WindowRecord> record = RecordOf(hwnd);
        if (!record)
            return FALSE;
        // Taken from the copy made before the request, so it still tells the earlier state after
        // the owner has answered.
        bool wasDisabled = (record->style & WS_DISABLED) != 0;
        Carry(hwnd, kOpEnable, enable ? 1 : 0);
        return wasDisabled ? TRUE : FALSE;
    });
}

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    return platform::win::Guarded(
        FALSE, [&]() -> BOOL { return RectOf(hwnd, rect, &LockedDirectory::ClientSize); });
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    return platform::win::Guarded(
        FALSE, [&]() -> BOOL { return RectOf(hwnd, rect, &LockedDirectory::ScreenRect); });
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    return platform::win::Guarded(0, [&]() -> int {
        bool fromOk = false, toOk = false;
        POINT origin = OriginOf(from, fromOk);
        POINT target = OriginOf(to, toOk);
        // Both windows are checked before the first point is changed, so a failure leaves the
        // array as it was.
        if (!fromOk || !toOk)
            return 0;
        // With origins 100, 50 and 30, 20 the offset is 70, 30, and the point 5, 5 becomes 75, 35.
        LONG dx = origin.x - target.x;
        LONG dy = origin.y - target.y;
        for (UINT i = 0; points && i < count; ++i) {
            points[i].x += dx;
            points[i].y += dy;
        }
        // Two windows with the same origin give 0, as a failure does; the cleared last error lets
        // the caller tell them apart.
        SetLastError(ERROR_SUCCESS);
        // Each half keeps the low 16 bits of its offset, so -1 appears as 0xFFFF.
        return MAKELONG(static_cast<unsigned>(dx), static_cast<unsigned>(dy));
    });
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        bool ok = false;
        POINT origin = OriginOf(hwnd, ok);
        if (!ok || !point)
            return FALSE;
        point->x += origin.x;
        point->y += origin.y;
        return TRUE;
    });
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        bool ok = false;
        POINT origin = OriginOf(hwnd, ok);
        if (!ok || !point)
            return FALSE;
        point->x -= origin.x;
        point->y -= origin.y;
        return TRUE;
    });
}

HWND WindowFromPoint(POINT point)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        std::shared_ptr<Directory> directory = Directory::Current();
        if (!directory)
            return nullptr;
        directory->Sweep();
        // If the process of the window found has died, ProcessAlive sweeps its windows away and
        // the second pass looks again at what is left. After two such misses the answer is null.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::uint32_t found = 0;
            std::uint32_t process = 0;
            ProcessAddress address;
            {
                LockedDirectory locked(*directory);
                for (WindowRecord* top : locked.Children(0)) {
                    if (!locked.Visible(*top) || !Contains(locked.ScreenRect(*top), point))
                        continue;
                    found = Descend(locked, *top, point)->id;
                    process = top->process;
                    address = { locked.Process(process).pid, locked.Process(process).startTime };
                    break;
                }
            }
            if (found == 0 || directory->ProcessAlive(process, address))
                return HwndOf(found);
        }
        return nullptr;
    });
}

HWND ChildWindowFromPoint(HWND parent, POINT point)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        std::optional<WindowRecord> record = RecordOf(parent);
        if (!record)
            return nullptr;
        std::shared_ptr<Directory> directory = Directory::Current();
        LockedDirectory locked(*directory);
        RECT client = locked.ClientSize(*record);
        if (!Contains(client, point))
            return nullptr;
        // `point` is relative to the parent's client area, while ScreenRect gives screen
        // coordinates, so the point is converted before the children are compared.
        POINT origin = locked.ClientOrigin(record->id);
        POINT screen { point.x + origin.x, point.y + origin.y };
        // Only direct children are looked at, hidden and disabled ones included, nearest the top
        // first.
        for (WindowRecord* child : locked.Children(record->id))
            if (Contains(locked.ScreenRect(*child), screen))
                return HwndOf(child->id);
        return parent;
    });
}
