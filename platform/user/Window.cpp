// Creating and destroying windows, their words and text, the default procedure, and the
// dispatch of internal messages to the operation they carry. A window's record goes into the
// device's directory first, then into this process's table; destruction runs the other way.
#include "platform/user/Window.h"

#include "platform/user/MessageQueue.h"
#include "platform/user/Metrics.h"
#include "platform/user/Painting.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/WindowInternals.h"
#include "platform/win/Callbacks.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"
#include "platform/win/Threads.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform::user {

namespace {

using ProcSignature = LRESULT(HWND, UINT, WPARAM, LPARAM);

// Runs a window's life from class lookup to release, with its words and text in between. Creation
// fills a directory record, then the local Window, then sends WM_NCCREATE and WM_CREATE, either of
// which can refuse. Destruction marks the window, takes down the windows it owns, hides it, and
// destroys its children between WM_DESTROY and WM_NCDESTROY. Window procedures are called with no
// lock held, because they may re-enter these functions, and shared pointers keep the Window alive
// meanwhile. Destroying another thread's window is sent as a message that RunOnOwnerThread carries
// out.
HWND FailWindow(DWORD error)
{
    SetLastError(error);
    return nullptr;
}

struct Placement {
    int x;
    int y;
    int width;
    int height;
};

// CW_USEDEFAULT: the work area for a top-level window, nothing for a child.
Placement PlaceNew(bool topLevel, int x, int y, int width, int height)
{
    Placement placement { x, y, width, height };
    RECT area = topLevel ? WorkArea() : RECT { 0, 0, 0, 0 };
    // Only x and width are tested for CW_USEDEFAULT: a default x replaces y as well, and a default
    // width replaces height.
    if (x == CW_USEDEFAULT) {
        placement.x = area.left;
        placement.y = area.top;
    }
    if (width == CW_USEDEFAULT) {
        // The size runs from the position to the far edge of the area, so the position must be
        // settled first. With an area from 0 to 480, x = 100 gives width 380, and x = 600 gives 0
        // instead of -120.
        placement.width = std::max<int>(area.right - placement.x, 0);
        placement.height = std::max<int>(area.bottom - placement.y, 0);
    }
    return placement;
}

// The last step of destruction: the window is nowhere any more.
void ReleaseWindow(const std::shared_ptr<Window>& window)
{
    DropUpdate(window);
    window->queue->ForgetWindow(window->hwnd);
    {
        UserState& state = State();
        std::lock_guard lock(state.lock);
        // The class count drops only if the entry was still there. State() may just have emptied
        // the table after a change of device root and set the system classes' counts to 0.
        if (state.windows.erase(window->id) > 0)
            --window->windowClass->windows;
    }
    // The state lock ended with the block above; it must not be held while the directory's lock is
    // taken.
    if (std::shared_ptr<Directory> directory = Directory::Current()) {
        LockedDirectory locked(*directory);
        if (WindowRecord* record = locked.Find(window->id))
            locked.Free(*record);
    }
}

// Returns handles, not records: records are reached under the directory lock, and the caller goes
// on to run procedures that may destroy any of these windows.
std::vector<HWND> ChildrenOf(std::uint32_t id)
{
    std::vector<HWND> children;
    if (std::shared_ptr<Directory> directory = Directory::Current()) {
        LockedDirectory locked(*directory);
        for (WindowRecord* record : locked.Children(id))
            children.push_back(HwndOf(record->id));
    }
    return children;
}

// Searches the whole directory, so owned windows of other threads and processes are found too.
// Children are left out, since they hang on a parent and have no owner.
std::vector<HWND> OwnedBy(std::uint32_t id)
{
    std::vector<HWND> owned;
    if (std::shared_ptr<Directory> directory = Directory::Current()) {
        LockedDirectory locked(*directory);
        for (WindowRecord* record : locked.All())
            if (record->parent == 0 && record->owner == id)
                owned.push_back(HwndOf(record->id));
    }
    return owned;
}

// WM_DESTROY to the window, its children's whole destruction, then WM_NCDESTROY.
void DestroyTree(const std::shared_ptr<Window>& window)
{
    CallProcedure(window, WM_DESTROY, 0, 0);
    // The list is taken after WM_DESTROY, so children that the handler made are included and those
    // it destroyed are not.
    for (HWND child : ChildrenOf(window->id)) {
        std::shared_ptr<Window> local = FindLocalWindow(child);
        if (local && OwnedByCurrentThread(*local)) {
            {
                UserState& state = State();
                std::lock_guard lock(state.lock);
                // A child already marked is being destroyed further up the stack, for example when
                // its own WM_DESTROY handler destroyed this parent. That outer call finishes it,
                // so a second pass here would send its messages twice.
                if (local->destroying)
                    continue;
                local->destroying = true;
            }
            // The owned windows, the focus and the hiding are dealt with by DestroyOwned for the
            // top window only; a child of the same thread goes straight to its messages and
            // release.
            DestroyTree(local);
        } else {
            DestroyWindow(child);
        }
    }
    CallProcedure(window, WM_NCDESTROY, 0, 0);
    // Release comes after WM_NCDESTROY because DefWindowProcW, and any handler, can still find the
    // window during that message.
    ReleaseWindow(window);
}

void SendSizeAndMove(const std::shared_ptr<Window>& window)
{
    std::optional<WindowRecord> record = RecordOf(window->hwnd);
    if (!record)
        return;
    // WM_SIZE and WM_MOVE speak of the client area. A record from left 10 to right 110 with insets
    // of 2 gives width 96 and x = 12. A window narrower than its insets reports 0, not a negative
    // width.
    RECT insets = NonClientInsets(record->style, record->exStyle);
    LONG width = std::max<LONG>(record->right - record->left - insets.left - insets.right, 0);
    LONG height = std::max<LONG>(record->bottom - record->top - insets.top - insets.bottom, 0);
    CallProcedure(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    CallProcedure(window, WM_MOVE, 0,
        MAKELPARAM(static_cast<unsigned>(record->left + insets.left),
            static_cast<unsigned>(record->top + insets.top)));
}

void SetTextLocal(const std::shared_ptr<Window>& window, LPCWSTR text)
{
    // A null pointer or a number in place of text gives an empty string.
    std::u16string value = text && !IS_INTRESOURCE(text) ? std::u16string(text) : std::u16string();
    {
        UserState& state = State();
        std::lock_guard lock(state.lock);
        window->text = value;
    }
    // The directory's copy is what GetWindowTextW reads for windows of other processes, so it has
    // to follow each change of the local text.
    if (std::shared_ptr<Directory> directory = Directory::Current()) {
        LockedDirectory locked(*directory);
        if (WindowRecord* record = locked.Find(window->id)) {
            CopyToField(record->title, kTitleChars, value);
            locked.Touch();
        }
    }
}

std::u16string TextOf(const std::shared_ptr<Window>& window)
{
    UserState& state = State();
    std::lock_guard lock(state.lock);
    return window->text;
}

// A procedure given as a 32-bit word is a callback id; anything else is the procedure itself.
WNDPROC ResolveProcedure(WNDPROC given)
{
    auto value = reinterpret_cast<std::uintptr_t>(given);
    if (value != 0 && value <= 0xFFFFFFFFu)
        if (ProcSignature* resolved
            = platform::win::ResolveCallback<ProcSignature>(static_cast<std::uint32_t>(value)))
            return resolved;
    return given;
}

// A pointer may not fit the 32-bit result of GetWindowLongW, so a narrow caller gets a callback
// id, which ProcedureFromWord and ResolveProcedure turn back into the procedure. Null is 0 in both
// forms.
LONG_PTR ProcedureWord(WNDPROC proc, bool narrow)
{
    if (!narrow)
        return reinterpret_cast<LONG_PTR>(proc);
    return proc ? static_cast<LONG_PTR>(platform::win::RegisterCallback<ProcSignature>(proc)) : 0;
}

// False means a nonzero id that resolves to no procedure. Zero is accepted and gives null, which
// CallWindowProcedure takes as the default procedure.
bool ProcedureFromWord(LONG_PTR value, bool narrow, WNDPROC& proc)
{
    if (!narrow) {
        proc = reinterpret_cast<WNDPROC>(value);
        return true;
    }
    proc = value == 0
        ? nullptr
        : platform::win::ResolveCallback<ProcSignature>(static_cast<std::uint32_t>(value));
    return value == 0 || proc != nullptr;
}

// The index is a byte offset, and each 4 bytes stand for one pointer-sized slot. A class with 10
// extra bytes gets (10 + 3) / 4 = 3 slots, so 0, 4 and 8 are valid, while -4, 6 and 12 give null.
LONG_PTR* ExtraSlot(Window& window, int index)
{
    if (index < 0 || index % 4 != 0 || static_cast<std::size_t>(index / 4) >= window.extra.size())
        return nullptr;
    return &window.extra[static_cast<std::size_t>(index / 4)];
}

LONG_PTR RemoteWord(HWND hwnd, int index)
{
    std::optional<WindowRecord> record = RecordOf(hwnd);
    if (!record)
        return 0;
    switch (index) {
    case GWL_STYLE:
        // The cast through signed LONG extends the sign, so a style of 0x80000000 comes back
        // negative from the 64-bit call as well as the 32-bit one.
        return static_cast<LONG>(record->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(record->exStyle);
    case GWL_ID:
        return record->controlId;
    case GWL_HWNDPARENT:
        // A child answers with its parent and a top-level window with its owner, or 0 if it has
        // none.
        return static_cast<LONG_PTR>(record->parent ? record->parent : record->owner);
    default:
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
}

LONG_PTR GetWord(HWND hwnd, int index, bool narrow)
{
    std::shared_ptr<Window> window = FindLocalWindow(hwnd);
    // These four words live only in the directory record, so they are read there even for a local
    // window. The words below live in this process's Window, which is why RemoteWord refuses them
    // for other windows.
    if (!window || index == GWL_STYLE || index == GWL_EXSTYLE || index == GWL_ID
        || index == GWL_HWNDPARENT)
        return RemoteWord(hwnd, index);
    UserState& state = State();
    std::lock_guard lock(state.lock);
    switch (index) {
    case GWL_WNDPROC:
        return ProcedureWord(window->proc, narrow);
    case GWL_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(window->instance);
    case GWL_USERDATA:
        return window->userData;
    default:
        break;
    }
    LONG_PTR* slot = ExtraSlot(*window, index);
    if (!slot) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // In a dialog this slot holds a real procedure pointer, so a narrow caller must get an id
    // instead of a cut pointer. In other windows the same slot is plain data and is returned as it
    // is.
    if (window->dialog && index == DWL_DLGPROC)
        return ProcedureWord(reinterpret_cast<WNDPROC>(*slot), narrow);
    return *slot;
}

LONG_PTR SetStyleWord(const std::shared_ptr<Window>& window, int index, DWORD value)
{
    std::optional<WindowRecord> record = RecordOf(window->hwnd);
    if (!record)
        return 0;
    DWORD old = index == GWL_STYLE ? record->style : record->exStyle;
    STYLESTRUCT change { old, value };
    bool delivered = false;
    // The handler can edit styleNew through the pointer in lParam, so the value stored below is
    // change.styleNew, not the caller's value. No lock is held here, and the record is looked up
    // again afterwards because the handler may have destroyed the window.
    SendTo(window->hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index),
        reinterpret_cast<LPARAM>(&change), {}, delivered);
    if (std::shared_ptr<Directory> directory = Directory::Current()) {
        LockedDirectory locked(*directory);
        if (WindowRecord* live = locked.Find(window->id)) {
            (index == GWL_STYLE ? live->style : live->exStyle) = change.styleNew;
            locked.Touch();
        }
    }
    SendTo(window->hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index),
        reinterpret_cast<LPARAM>(&change), {}, delivered);
    return static_cast<LONG>(old);
}

LONG_PTR SetRecordWord(const std::shared_ptr<Window>& window, int index, LONG_PTR value)
{
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return 0;
    LockedDirectory locked(*directory);
    WindowRecord* record = locked.Find(window->id);
    if (!record)
        return 0;
    LONG_PTR old = 0;
    if (index == GWL_ID) {
        old = record->controlId;
        record->controlId = static_cast<std::int32_t>(value);
    } else {
        old = static_cast<LONG_PTR>(record->owner);
        // Only a top-level window can be given another owner. For a child the value is dropped, so
        // its parent stays as it was.
        if (record->parent == 0)
            record->owner = IdOf(reinterpret_cast<HWND>(value));
    }
    locked.Touch();
    return old;
}

LONG_PTR SetWord(HWND hwnd, int index, LONG_PTR value, bool narrow)
{
    std::shared_ptr<Window> window = FindLocalWindow(hwnd);
    // A window of another process can be read in part through its record, but none of its words
    // can be set from here.
    if (!window) {
        if (RecordOf(hwnd))
            SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return SetStyleWord(window, index, static_cast<DWORD>(value));
    if (index == GWL_ID || index == GWL_HWNDPARENT)
        return SetRecordWord(window, index, value);
    // The lock is taken only now because the branches above send messages or lock the directory,
    // and neither may happen with the state lock held.
    UserState& state = State();
    std::lock_guard lock(state.lock);
    LONG_PTR old = 0;
    switch (index) {
    case GWL_WNDPROC: {
        WNDPROC proc = nullptr;
        // The new procedure is resolved before anything is stored, so an unknown id leaves the old
        // one working. The old one is returned in the caller's own form, which CallWindowProcW
        // accepts for chaining.
        if (!ProcedureFromWord(value, narrow, proc)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        old = ProcedureWord(window->proc, narrow);
        window->proc = proc;
        return old;
    }
    case GWL_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(window->instance);
        window->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWL_USERDATA:
        old = window->userData;
        window->userData = value;
        return old;
    default:
        break;
    }
    LONG_PTR* slot = ExtraSlot(*window, index);
    if (!slot) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    if (window->dialog && index == DWL_DLGPROC) {
        WNDPROC proc = nullptr;
        if (!ProcedureFromWord(value, narrow, proc)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        old = ProcedureWord(reinterpret_cast<WNDPROC>(*slot), narrow);
        *slot = reinterpret_cast<LONG_PTR>(proc);
        return old;
    }
    old = *slot;
    *slot = value;
    return old;
}

LRESULT DefaultGetText(const std::shared_ptr<Window>& window, WPARAM maxChars, LPWSTR buffer)
{
    // maxChars counts the terminator, so 0 must stop here or maxChars - 1 would wrap round. With
    // maxChars 4, a text of 10 characters is cut to 3, and 3 is returned.
    if (!buffer || maxChars == 0)
        return 0;
    std::u16string text = TextOf(window);
    std::size_t n = std::min<std::size_t>(text.size(), maxChars - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

// Runs from the default handling of WM_WINDOWPOSCHANGED, so a procedure that keeps that message to
// itself does not get WM_SIZE and WM_MOVE from here. Only the flags of pos are used; the numbers
// come from the record as it stands now.
void SendSizeAndMoveAfter(HWND hwnd, const WINDOWPOS& pos)
{
    std::shared_ptr<Window> window = FindLocalWindow(hwnd);
    std::optional<WindowRecord> record = RecordOf(hwnd);
    if (!window || !record)
        return;
    RECT insets = NonClientInsets(record->style, record->exStyle);
    if (!(pos.flags & SWP_NOSIZE)) {
        LONG width = std::max<LONG>(record->right - record->left - insets.left - insets.right, 0);
        LONG height = std::max<LONG>(record->bottom - record->top - insets.top - insets.bottom, 0);
        CallProcedure(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    }
    if (!(pos.flags & SWP_NOMOVE))
        CallProcedure(window, WM_MOVE, 0,
            MAKELPARAM(static_cast<unsigned>(record->left + insets.left),
                static_cast<unsigned>(record->top + insets.top)));
}

} // namespace

void TraceProcedureFault(
    const char* kind, HWND hwnd, UINT message, const std::exception& fault) noexcept
{
    char where[96];
    std::snprintf(where, sizeof where, "%s of 0x%llX, message 0x%04X", kind,
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(hwnd)), message);
    platform::win::TraceEdgeFault(where, fault);
}

// A std::exception from the procedure is traced and the message goes to the default procedure
// instead. A throw in WM_NCCREATE or WM_CREATE therefore does not stop creation, as the defaults
// return TRUE and 0. Exceptions of other types pass through to the caller.
LRESULT CallWindowProcedure(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!proc)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    try {
        return proc(hwnd, message, wParam, lParam);
    } catch (const std::exception& fault) {
        TraceProcedureFault("window procedure", hwnd, message, fault);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CallProcedure(
    const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The procedure is copied under the lock and called outside it. If it replaces itself through
    // SetWindowLongPtrW, the new one serves the next message, not this one.
    WNDPROC proc = nullptr;
    {
        UserState& state = State();
        std::lock_guard lock(state.lock);
        proc = window->proc;
    }
    return CallWindowProcedure(proc, window->hwnd, message, wParam, lParam);
}

BOOL DestroyOwned(const std::shared_ptr<Window>& window)
{
    {
        UserState& state = State();
        std::lock_guard lock(state.lock);
        // Testing and setting the mark under one lock lets a single call do the work. A
        // DestroyWindow from inside the window's own WM_DESTROY handler returns TRUE here and does
        // nothing more.
        if (window->destroying)
            return TRUE;
        window->destroying = true;
    }
    // Owned windows go first, while their owner is still whole. DestroyWindow is used because they
    // may belong to another thread, which then has to destroy them itself.
    for (HWND owned : OwnedBy(window->id))
        DestroyWindow(owned);
    LeaveFocusAndActivation(window);
    std::optional<RECT> uncovered;
    if (std::shared_ptr<Directory> directory = Directory::Current()) {
        LockedDirectory locked(*directory);
        if (WindowRecord* record = locked.Find(window->id)) {
            // The area has to be read before WS_VISIBLE is cleared and the record freed. It is
            // invalidated only after the whole tree is gone.
            if (locked.Visible(*record))
                uncovered = locked.ScreenRect(*record);
            record->style &= ~WS_VISIBLE;
            locked.Touch();
        }
    }
    DestroyTree(window);
    if (uncovered)
        InvalidateScreenArea(*uncovered, window->hwnd);
    return TRUE;
}

bool MarkDialogWindow(HWND hwnd)
{
    std::shared_ptr<Window> window = FindLocalWindow(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    UserState& state = State();
    std::lock_guard lock(state.lock);
    window->dialog = true;
    return true;
}

// The window is looked up afresh, since it may have gone before the message was served. The 0
// returned in that case makes the DestroyWindow that sent the message report failure.
LRESULT RunOnOwnerThread(
    HWND hwnd, UINT message, WPARAM wParam, LPARAM, const std::vector<std::uint8_t>& payload)
{
    std::shared_ptr<Window> window = FindLocalWindow(hwnd);
    if (!window || !OwnedByCurrentThread(*window))
        return 0;
    switch (message) {
    case kOpDestroy:
        return DestroyOwned(window);
    case kOpShow:
        return ShowOwned(window, static_cast<int>(wParam));
    case kOpEnable:
        return EnableOwned(window, wParam != 0);
    case kOpActivate:
        // A window handle travels in wParam as its 32-bit id and is turned back into a HWND here.
        ActivateOwned(window, HwndOf(static_cast<std::uint32_t>(wParam)));
        return 0;
    case kOpDeactivate:
        DeactivateOwned(window, HwndOf(static_cast<std::uint32_t>(wParam)));
        return 0;
    case kOpSetPos: {
        WINDOWPOS pos {};
        if (!DecodeWindowPos(payload, pos))
            return FALSE;
        // The target comes from the message itself, whatever handle the payload held.
        pos.hwnd = hwnd;
        return SetPosOwned(window, pos);
    }
    default:
        return 0;
    }
}

} // namespace platform::user

using namespace platform::user;

// Once the directory record is allocated, a refused creation has to give it back: a failed
// WM_NCCREATE does so through ReleaseWindow, a failed WM_CREATE through DestroyOwned.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        std::shared_ptr<WindowClass> windowClass = FindClass(className);
        if (!windowClass)
            return FailWindow(ERROR_CANNOT_FIND_WND_CLASS);
        // This is noted before parent is cleared, because afterwards a message-only window looks
        // like any other window without a parent. WS_CHILD on such a window is dropped below,
        // while WS_CHILD with the desktop or null as parent is an error.
        bool messageOnly = parent == HWND_MESSAGE;
        if (messageOnly || IsDesktop(parent))
            parent = nullptr;
        bool child = (style & WS_CHILD) && !messageOnly;
        if (child && !parent)
            return FailWindow(ERROR_TLW_WITH_WSCHILD);
        if (!child)
            style &= ~WS_CHILD;
        std::uint32_t parentId = 0;
        std::uint32_t ownerId = 0;
        if (parent) {
            if (!RecordOf(parent))
                return nullptr;
            // A window that is not a child is owned by the top-level window above the given
            // parent: passing a button inside a dialog makes the dialog the owner.
            if (child)
                parentId = IdOf(parent);
            else
                ownerId = IdOf(RootOf(parent));
        }
        std::shared_ptr<Directory> directory = Directory::Current();
        if (!directory)
            return nullptr;
        int processSlot = directory->OwnSlot();
        if (processSlot < 0)
            return FailWindow(ERROR_NO_MORE_USER_HANDLES);
        if (!EnsureReachable())
            return nullptr;
        Placement place = PlaceNew(!child, x, y, width, height);

        // Made before the record is allocated, so running out of memory here leaves no record
        // behind.
        auto window = std::make_shared<Window>();
        {
            LockedDirectory locked(*directory);
            WindowRecord* record = locked.Allocate(static_cast<std::uint32_t>(processSlot));
            if (!record)
                return FailWindow(ERROR_NO_MORE_USER_HANDLES);
            record->threadId = GetCurrentThreadId();
            record->parent = parentId;
            record->owner = ownerId;
            record->style = style & ~WS_VISIBLE; // ShowWindow below makes it visible
            record->exStyle = exStyle;
            record->flags = kRecordCreating | (messageOnly ? kRecordMessageOnly : 0);
            record->controlId
                = child ? static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(menu)) : 0;
            record->left = place.x;
            record->top = place.y;
            // A negative size is stored as an empty rectangle: x = 20 with width -5 gives right =
            // 20.
            record->right = place.x + std::max(place.width, 0);
            record->bottom = place.y + std::max(place.height, 0);
            CopyToField(record->className, kClassNameChars, windowClass->name);
            locked.Raise(*record);
            window->id = record->id;
        }
        window->hwnd = HwndOf(window->id);
        window->windowClass = windowClass;
        window->queue = CurrentQueue();
        window->threadId = GetCurrentThreadId();
        window->proc = windowClass->proc;
        window->instance = instance;
        window->menu = child ? nullptr : menu;
        window->extra.assign(static_cast<std::size_t>(windowClass->windowExtra + 3) / 4, 0);
        {
            UserState& state = State();
            std::lock_guard lock(state.lock);
            // The window must be in the table before its first message. DefWindowProcW returns 0
            // for a window it cannot find, and a 0 from WM_NCCREATE would abandon the creation.
            state.windows[window->id] = window;
            ++windowClass->windows;
        }

        HWND hwnd = window->hwnd;
        // The structure lists height before width and y before x. Its style still has WS_VISIBLE
        // if the caller gave it, although the record does not yet.
        CREATESTRUCTW create { param, instance, menu, parent, place.height, place.width, place.y,
            place.x, static_cast<LONG>(style), windowName, className, exStyle };
        if (!CallProcedure(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
            // A window refused at this stage gets WM_NCDESTROY but no WM_DESTROY, since it never
            // saw WM_CREATE.
            CallProcedure(window, WM_NCDESTROY, 0, 0);
            ReleaseWindow(window);
            return nullptr;
        }
        {
            LockedDirectory locked(*directory);
            if (WindowRecord* record = locked.Find(window->id))
                record->flags &= ~kRecordCreating;
        }
        if (CallProcedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
            // If the handler has already destroyed the window itself, the destroying mark turns
            // this call into a no-op.
            DestroyOwned(window);
            return nullptr;
        }
        if (!FindLocalWindow(hwnd))
            return nullptr; // destroyed while it was being made
        SendSizeAndMove(window);
        if (style & WS_VISIBLE)
            ShowOwned(window, SW_SHOW);
        return hwnd;
    });
}

HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        return CreateWindowExW(
            0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
    });
}

BOOL DestroyWindow(HWND hwnd)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<Window> window = FindLocalWindow(hwnd);
        if (window && OwnedByCurrentThread(*window))
            return DestroyOwned(window);
        if (IsDesktop(hwnd)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        bool delivered = false;
        // The owner thread does the work and this thread waits for its answer. Success needs both
        // delivery and a nonzero result, since an undelivered message says nothing about the
        // window.
        LRESULT result = SendTo(hwnd, kOpDestroy, 0, 0, {}, delivered);
        return delivered && result ? TRUE : FALSE;
    });
}

// Asks for the narrow form: procedures come back as callback ids, and other words keep only their
// low 32 bits, so user data 0x100000005 reads as 5.
LONG GetWindowLongW(HWND hwnd, int index)
{
    return platform::win::Guarded(
        0L, [&]() -> LONG { return static_cast<LONG>(GetWord(hwnd, index, true)); });
}

LONG SetWindowLongW(HWND hwnd, int index, LONG newLong)
{
    return platform::win::Guarded(
        0L, [&]() -> LONG { return static_cast<LONG>(SetWord(hwnd, index, newLong, true)); });
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index)
{
    return platform::win::Guarded(
        LONG_PTR(0), [&]() -> LONG_PTR { return GetWord(hwnd, index, false); });
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR newLong)
{
    return platform::win::Guarded(
        LONG_PTR(0), [&]() -> LONG_PTR { return SetWord(hwnd, index, newLong, false); });
}

LRESULT CallWindowProcW(WNDPROC prevWndFunc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = ResolveProcedure(prevWndFunc);
    // A null procedure gives 0 here and does not fall back to the default one, unlike in
    // CallWindowProcedure.
    return proc ? CallWindowProcedure(proc, hwnd, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform::win::Guarded(LRESULT(0), [&]() -> LRESULT {
        std::shared_ptr<Window> window = FindLocalWindow(hwnd);
        if (!window)
            return 0;
        switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            // The title is set here and not in CreateWindowExW, so a procedure that handles
            // WM_NCCREATE without passing it on starts with an empty text.
            if (create)
                SetTextLocal(window, create->lpszName);
            return TRUE;
        }
        case WM_SETTEXT:
            SetTextLocal(window, reinterpret_cast<LPCWSTR>(lParam));
            return TRUE;
        case WM_GETTEXT:
            return DefaultGetText(window, wParam, reinterpret_cast<LPWSTR>(lParam));
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(TextOf(window).size());
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (pos)
                SendSizeAndMoveAfter(hwnd, *pos);
            return 0;
        }
        case WM_PAINT: {
            PaintHooks hooks;
            {
                // The hooks are copied under the lock and called after it, because painting may
                // come back into functions that take the same lock.
                UserState& state = State();
                std::lock_guard lock(state.lock);
                hooks = state.paintHooks;
            }
            if (hooks.defaultPaint)
                return hooks.defaultPaint(hwnd);
            // With no hook to paint, the update region still has to be cleared, or the window
            // would go on being asked to paint.
            ValidateRect(hwnd, nullptr);
            return 0;
        }
        case WM_ERASEBKGND: {
            PaintHooks hooks;
            {
                UserState& state = State();
                std::lock_guard lock(state.lock);
                hooks = state.paintHooks;
            }
            return hooks.eraseBackground
                ? hooks.eraseBackground(hwnd, reinterpret_cast<HDC>(wParam))
                : 0;
        }
        default:
            return 0;
        }
    });
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount)
{
    return platform::win::Guarded(0, [&]() -> int {
        if (!text || maxCount <= 0)
            return 0;
        // The buffer is emptied first, so an unknown window or an undelivered message leaves a
        // valid empty string.
        text[0] = 0;
        // Windows of this process are asked by message, so a procedure with its own WM_GETTEXT
        // answer is heard. For the rest the directory's title is read, which never waits on
        // another process.
        if (FindLocalWindow(hwnd)) {
            bool delivered = false;
            LRESULT n = SendTo(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                reinterpret_cast<LPARAM>(text), {}, delivered);
            return delivered ? static_cast<int>(n) : 0;
        }
        std::optional<WindowRecord> record = RecordOf(hwnd);
        if (!record)
            return 0;
        std::u16string title = FieldText(record->title, kTitleChars);
        std::size_t n = std::min<std::size_t>(title.size(), static_cast<std::size_t>(maxCount - 1));
        std::copy_n(title.data(), n, text);
        text[n] = 0;
        return static_cast<int>(n);
    });
}

int GetWindowTextLengthW(HWND hwnd)
{
    return platform::win::Guarded(0, [&]() -> int {
        // Splits the same way as GetWindowTextW, so the length comes from the same source as the
        // text; the terminator is not counted.
        if (FindLocalWindow(hwnd)) {
            bool delivered = false;
            LRESULT n = SendTo(hwnd, WM_GETTEXTLENGTH, 0, 0, {}, delivered);
            return delivered ? static_cast<int>(n) : 0;
        }
        std::optional<WindowRecord> record = RecordOf(hwnd);
        return record ? static_cast<int>(FieldText(record->title, kTitleChars).size()) : 0;
    });
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        bool delivered = false;
        // Unlike reading, this is sent to windows of other processes too. Their default procedure
        // stores the text in the owning process and refreshes the directory's title.
        LRESULT result = SendTo(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), {}, delivered);
        return delivered && result ? TRUE : FALSE;
    });
}
