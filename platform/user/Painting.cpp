// Update regions and the WM_PAINT they make. A window's region is its bounding rectangle in
// client coordinates; the owner thread's queue counts its windows with one, so that a wait for
// QS_PAINT wakes. Windows of other processes are invalidated through a process message.
#include "platform/user/Painting.h"

#include "platform/user/MessageQueue.h"
#include "platform/user/Rects.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternals.h"
#include "platform/win/Bytes.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"

#include <algorithm>
#include <map>

namespace platform::user {

namespace {

// Keeps one pending update rectangle and an erase flag for each window of this process, both
// guarded by State().lock. Invalidating clips a rectangle to the client area and merges it in;
// validating, dropping or taking the region clears it. The queue's paint count has to follow
// `hasUpdate`: plus one when it turns true, minus one when it turns false, in both cases after the
// lock is let go. For a window of another process the rectangle is encoded and posted as
// kOpInvalidate, which ends in InvalidateLocal over there. WM_PAINT and WM_ERASEBKGND are sent
// from here without the lock held.
bool Empty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// Starts from a zero rectangle, so if GetClientRect writes nothing the area is empty and
// InvalidateLocal has nothing to add.
RECT ClientArea(HWND hwnd)
{
    RECT client {};
    GetClientRect(hwnd, &client);
    return client;
}

// Four 32-bit values, 16 bytes in all. DecodeRect in SendMessage.cpp reads them in the same order,
// and RunProcessMessage takes a shorter payload to mean the whole client area.
std::vector<std::uint8_t> EncodeRect(const RECT& rect)
{
    std::vector<std::uint8_t> bytes;
    platform::win::ByteWriter out(bytes);
    out.Write<std::int32_t>(rect.left);
    out.Write<std::int32_t>(rect.top);
    out.Write<std::int32_t>(rect.right);
    out.Write<std::int32_t>(rect.bottom);
    return bytes;
}

// Takes `cut` out of the bounding rectangle where it covers a whole side of it.
RECT Subtract(const RECT& update, const RECT& cut)
{
    RECT result = update;
    // For an update of (0,0)-(100,100), a cut of (0,0)-(100,30) leaves (0,30)-(100,100). A cut of
    // (20,20)-(50,50) spans neither direction and leaves the update as it was, since a bounding
    // rectangle cannot hold a hole.
    bool spansWidth = cut.left <= update.left && cut.right >= update.right;
    bool spansHeight = cut.top <= update.top && cut.bottom >= update.bottom;
    if (spansWidth && cut.top <= update.top && cut.bottom > update.top)
        result.top = std::min(cut.bottom, update.bottom);
    else if (spansWidth && cut.bottom >= update.bottom && cut.top < update.bottom)
        result.bottom = std::max(cut.top, update.top);
    else if (spansHeight && cut.left <= update.left && cut.right > update.left)
        result.left = std::min(cut.right, update.right);
    else if (spansHeight && cut.right >= update.right && cut.left < update.right)
        result.right = std::max(cut.left, update.left);
    return result;
}

} // namespace

void InvalidateLocal(const std::shared_ptr<Window>& window, const RECT* rect, bool erase)
{
    RECT client = ClientArea(window->hwnd);
    RECT area = client;
    // A rectangle wholly outside the client area adds nothing, and so makes no WM_PAINT.
    if (rect && !IntersectRect(&area, rect, &client))
        return;
    if (Empty(area))
        return;
    bool added = false;
    {
        UserState& state = State();
        std::lock_guard lock(state.lock);
        if (!state.windows.count(window->id))
            return; // destroyed meanwhile
        if (!window->hasUpdate) {
            window->hasUpdate = true;
            window->update = area;
            added = true;
        } else {
            // The union is again one bounding rectangle: (0,0)-(10,10) and (90,90)-(100,100)
            // become (0,0)-(100,100).
            UnionRect(&window->update, &window->update, &area);
        }
        // Once one invalidation has asked for an erase, a later one without it does not take that
        // back.
        window->eraseUpdate = window->eraseUpdate || erase;
    }
    // The count is of windows, not of invalidations, so a window that already had a region wakes
    // the queue without being counted twice.
    if (added)
        window->queue->AddPaintPending(1);
    else
        window->queue->NoteChange(QS_PAINT);
}

// Reads `hasUpdate` under the lock before clearing it, so that of two threads that drop or take
// the region at once, one alone lowers the count.
void DropUpdate(const std::shared_ptr<Window>& window)
{
    bool had = false;
    {
        UserState& state = State();
        std::lock_guard lock(state.lock);
        had = window->hasUpdate;
        window->hasUpdate = false;
        window->eraseUpdate = false;
    }
    if (had)
        window->queue->AddPaintPending(-1);
}

void InvalidateScreenArea(const RECT& screenRect, HWND except)
{
    struct Target {
        HWND hwnd;
        RECT client;
    };
    // Targets are gathered first and posted to afterwards, because PostTo looks each window up
    // under the directory's lock itself.
    std::vector<Target> targets;
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return;
    std::uint32_t exceptId = IdOf(except);
    {
        LockedDirectory locked(*directory);
        for (WindowRecord* record : locked.All()) {
            if (record->id == exceptId || !locked.Visible(*record))
                continue;
            bool inside = false;
            // Climbs the parent chain, so that the descendants of `except` at any depth are left
            // out along with it.
            for (const WindowRecord* up = record; up && up->parent; up = locked.Find(up->parent))
                inside = inside || up->parent == exceptId;
            if (inside)
                continue;
            // With the client origin at (100,50) and a size of 200 by 100, a screen area of
            // (150,60)-(400,120) meets it in (150,60)-(300,120), which goes out as
            // (50,10)-(200,70) in client coordinates.
            POINT origin = locked.ClientOrigin(record->id);
            RECT client = locked.ClientSize(*record);
            OffsetRect(&client, origin.x, origin.y);
            RECT hit {};
            if (!IntersectRect(&hit, &client, &screenRect))
                continue;
            OffsetRect(&hit, -origin.x, -origin.y);
            targets.push_back({ HwndOf(record->id), hit });
        }
    }
    for (const Target& target : targets)
        PostTo(target.hwnd, kOpInvalidate, TRUE, 0, EncodeRect(target.client));
}

bool TakeUpdateRegion(HWND hwnd, RECT& rect, bool& erase)
{
    rect = RECT {};
    erase = false;
    std::shared_ptr<Window> window = FindLocalWindow(hwnd);
    if (!window)
        return false;
    bool had = false;
    {
        UserState& state = State();
        std::lock_guard lock(state.lock);
        had = window->hasUpdate;
        if (had) {
            rect = window->update;
            erase = window->eraseUpdate;
        }
        window->hasUpdate = false;
        window->eraseUpdate = false;
    }
    // The region was taken and cleared in one locked step, so an invalidation that comes after it
    // starts a new region and counts the window again.
    if (had)
        window->queue->AddPaintPending(-1);
    return had;
}

void SetPaintHooks(const PaintHooks& hooks)
{
    UserState& state = State();
    std::lock_guard lock(state.lock);
    state.paintHooks = hooks;
}

} // namespace platform::user

using namespace platform::user;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        // No window, or the desktop, means every visible window that meets the screen; these are
        // invalidated with an erase whatever `erase` says.
        if (!hwnd || IsDesktop(hwnd)) {
            RECT screen {};
            GetWindowRect(GetDesktopWindow(), &screen);
            InvalidateScreenArea(screen, nullptr);
            return TRUE;
        }
        if (std::shared_ptr<Window> window = FindLocalWindow(hwnd)) {
            InvalidateLocal(window, rect, erase != FALSE);
            return TRUE;
        }
        if (!RecordOf(hwnd))
            return FALSE;
        // An empty payload stands for a null `rect`: the receiver then invalidates the whole
        // client area.
        return PostTo(hwnd, kOpInvalidate, erase ? TRUE : FALSE, 0,
                   rect ? EncodeRect(*rect) : std::vector<std::uint8_t> {})
            ? TRUE
            : FALSE;
    });
}

BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<Window> window = FindLocalWindow(hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        bool emptied = false;
        {
            UserState& state = State();
            std::lock_guard lock(state.lock);
            if (!window->hasUpdate)
                return TRUE;
            // A null `rect` validates everything. What Subtract leaves decides whether the window
            // still counts as needing paint.
            RECT left = rect ? Subtract(window->update, *rect) : RECT {};
            if (Empty(left)) {
                window->hasUpdate = false;
                window->eraseUpdate = false;
                emptied = true;
            } else {
                window->update = left;
            }
        }
        if (emptied)
            window->queue->AddPaintPending(-1);
        return TRUE;
    });
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<Window> window = FindLocalWindow(hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        bool has = false;
        bool eraseNow = false;
        {
            UserState& state = State();
            std::lock_guard lock(state.lock);
            has = window->hasUpdate;
            if (rect)
                *rect = has ? window->update : RECT {};
            // The flag is cleared before the message goes out, so that a GetUpdateRect call made
            // by the window procedure while it erases does not start a second erase.
            if (erase && window->eraseUpdate) {
                eraseNow = true;
                window->eraseUpdate = false;
            }
        }
        if (eraseNow)
            SendMessageW(hwnd, WM_ERASEBKGND, 0, 0);
        return has ? TRUE : FALSE;
    });
}

BOOL UpdateWindow(HWND hwnd)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<Window> window = FindLocalWindow(hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        bool has = false;
        {
            UserState& state = State();
            std::lock_guard lock(state.lock);
            has = window->hasUpdate;
        }
        // Sent after the lock is released, since the procedure will normally take or validate the
        // region, which needs the same lock.
        if (has && IsWindowVisible(hwnd))
            SendMessageW(hwnd, WM_PAINT, 0, 0);
        return TRUE;
    });
}
