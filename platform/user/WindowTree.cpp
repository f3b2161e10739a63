// The device's tree of windows as every process sees it through the directory: whether a
// handle is a window, parents, owners, siblings in Z order, and finding windows by class and
// title. Records of processes that have died are left out (and swept) wherever windows are
// looked up or listed.
#include "platform/user/Window.h"
#include "platform/user/WindowClasses.h"

#include "platform/user/WindowInternals.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"
#include "platform/win/Text.h"

#include <algorithm>
#include <functional>
#include <map>

namespace platform::user {

namespace {

using Select = std::function<std::vector<WindowRecord*>(LockedDirectory&)>;

// Copies of the records `select` picks, without those of processes that have died.
std::vector<WindowRecord> LiveRecords(const Select& select)
{
    // The result is empty when there is no current directory, so callers see "no windows" and not
    // a failure.
    std::vector<WindowRecord> records;
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return records;
    // Sweeping comes before the lock is taken. It does not replace the liveness check below, since
    // a process can also die between the sweep and the copying.
    directory->Sweep();
    std::map<std::uint32_t, ProcessAddress> processes;
    {
        // The pointers `select` returns lead into the shared directory, so the records are copied
        // while the lock is held. What leaves this block no longer depends on it.
        LockedDirectory locked(*directory);
        for (WindowRecord* record : select(locked)) {
            records.push_back(*record);
            // The pid is kept together with the start time because the system can give the pid of
            // a dead process to a new one.
            const ProcessRecord& process = locked.Process(record->process);
            processes[record->process] = { process.pid, process.startTime };
        }
    }
    // Liveness is asked once per process slot and after the lock is released: ten windows of two
    // processes cost two checks.
    std::map<std::uint32_t, bool> alive;
    for (const auto& [slot, address] : processes)
        alive[slot] = directory->ProcessAlive(slot, address);
    // Erasing keeps the order of the remaining records, so a list `select` gave in Z order stays
    // in Z order.
    std::erase_if(records, [&](const WindowRecord& record) { return !alive[record.process]; });
    return records;
}

bool SameText(std::u16string_view a, std::u16string_view b)
{
    return platform::win::EqualsNoCase(a, b);
}

// The class name a FindWindowW class argument stands for (an atom of this process's classes).
std::optional<std::u16string> ClassArgument(LPCWSTR className)
{
    // No class name means that any class will do, which the caller must be able to tell from a
    // name that matches nothing.
    if (!className)
        return std::nullopt;
    if (!IS_INTRESOURCE(className))
        return std::u16string(className);
    // An atom without a class gives a one-character name and not nullopt. With nullopt,
    // FindWindowW would drop the class condition and return some unrelated window.
    std::shared_ptr<WindowClass> windowClass = FindClass(className);
    return windowClass ? windowClass->name : std::u16string(u"\x1");
}

// Adds descendants depth first, each window before its own children: if A has the child A1 and B
// is the next sibling of A, the order is A, A1, B. Each level is a separate LiveRecords call, so
// no lock is held across the recursion. A window of a dead process is left out, and nothing is
// looked up below it.
void CollectDescendants(std::uint32_t parent, std::vector<HWND>& out)
{
    for (const WindowRecord& record :
        LiveRecords([&](LockedDirectory& locked) { return locked.Children(parent); })) {
        out.push_back(HwndOf(record.id));
        CollectDescendants(record.id, out);
    }
}

} // namespace

// Gives a snapshot of the record, which may be out of date as soon as it is returned. No
// directory, an unknown handle and a dead owning process all end the same way, with
// ERROR_INVALID_WINDOW_HANDLE set, so callers return their failure value without setting an error
// themselves.
std::optional<WindowRecord> RecordOf(HWND hwnd)
{
    if (std::shared_ptr<Directory> directory = Directory::Current()) {
        std::optional<WindowRecord> copy;
        ProcessAddress address;
        {
            LockedDirectory locked(*directory);
            if (WindowRecord* record = locked.Find(hwnd)) {
                copy = *record;
                address = { locked.Process(record->process).pid,
                    locked.Process(record->process).startTime };
            }
        }
        // The process is checked outside the lock, which is why its pid and start time were copied
        // along with the record.
        if (copy && directory->ProcessAlive(copy->process, address))
            return copy;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
}

// The desktop is its own root. Unlike RecordOf, this neither checks that the owning process is
// alive nor sets an error when it finds nothing.
HWND RootOf(HWND hwnd)
{
    if (IsDesktop(hwnd))
        return hwnd;
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return nullptr;
    LockedDirectory locked(*directory);
    WindowRecord* root = locked.Root(IdOf(hwnd));
    return root ? HwndOf(root->id) : nullptr;
}

} // namespace platform::user

using namespace platform::user;

BOOL IsWindow(HWND hwnd)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        // The desktop is answered before any lookup, so it counts as a window even when there is
        // no directory.
        if (IsDesktop(hwnd))
            return TRUE;
        return RecordOf(hwnd) ? TRUE : FALSE;
    });
}

BOOL IsWindowVisible(HWND hwnd)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (IsDesktop(hwnd))
            return TRUE;
        // RecordOf settles liveness and the last error. The record is then looked up again,
        // because Visible works on the directory's own record under the lock, and the window may
        // have gone in between.
        if (!RecordOf(hwnd))
            return FALSE;
        std::shared_ptr<Directory> directory = Directory::Current();
        LockedDirectory locked(*directory);
        WindowRecord* record = locked.Find(hwnd);
        return record && locked.Visible(*record) ? TRUE : FALSE;
    });
}

BOOL IsWindowEnabled(HWND hwnd)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (IsDesktop(hwnd))
            return TRUE;
        std::optional<WindowRecord> record = RecordOf(hwnd);
        // Only the window's own style counts here: a window inside a disabled parent is still
        // reported as enabled.
        return record && !(record->style & WS_DISABLED) ? TRUE : FALSE;
    });
}

BOOL IsChild(HWND parent, HWND hwnd)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::uint32_t parentId = IdOf(parent);
        // A parent id of 0 in a record means "no parent", so 0 can never be a match.
        if (parentId == 0 || !RecordOf(hwnd))
            return FALSE;
        std::shared_ptr<Directory> directory = Directory::Current();
        LockedDirectory locked(*directory);
        const WindowRecord* current = locked.Find(hwnd);
        // Climbs the parent links only, not the owners, and starts at the parent, so a window is
        // not its own child. With C in B in A, IsChild(A, C) compares B, then A, and returns TRUE.
        // The bound ends the walk even if the links formed a circle; an ancestor more than 64
        // levels up is not found.
        for (int depth = 0; current && current->parent != 0 && depth < 64; ++depth) {
            if (current->parent == parentId)
                return TRUE;
            current = locked.Find(current->parent);
        }
        return FALSE;
    });
}

HWND GetParent(HWND hwnd)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        std::optional<WindowRecord> record = RecordOf(hwnd);
        if (!record)
            return nullptr;
        // The parent goes before the owner: a child window gives its parent, a top-level window
        // its owner.
        return HwndOf(record->parent ? record->parent : record->owner);
    });
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        std::optional<WindowRecord> record = RecordOf(hwnd);
        if (!record)
            return nullptr;
        switch (flags) {
        case GA_PARENT:
            // A top-level window gives the desktop here, where GetParent would give its owner.
            return record->parent ? HwndOf(record->parent) : GetDesktopWindow();
        case GA_ROOT:
            return RootOf(hwnd);
        case GA_ROOTOWNER: {
            // Alternates between going up to the root and crossing to that root's owner. For a
            // button in a dialog owned by a main window, the steps are the dialog, its owner, then
            // that owner's root, which has no owner and is the answer.
            HWND current = RootOf(hwnd);
            for (int depth = 0; depth < 64; ++depth) {
                std::optional<WindowRecord> root = RecordOf(current);
                if (!root || root->owner == 0)
                    break;
                current = RootOf(HwndOf(root->owner));
            }
            return current;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    });
}

HWND SetParent(HWND child, HWND newParent)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        // Only a window FindLocalWindow knows can be moved. One that exists elsewhere gives
        // ERROR_ACCESS_DENIED; for a handle that is no window, RecordOf has already set the error.
        if (!FindLocalWindow(child)) {
            if (RecordOf(child))
                SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // The desktop is stored as parent 0, which makes the child a top-level window.
        std::uint32_t parentId = IsDesktop(newParent) ? 0 : IdOf(newParent);
        // Refusing the window itself and its descendants keeps the parent links free of circles:
        // if B is in A, A cannot be moved into B.
        if (parentId != 0
            && (!RecordOf(newParent) || parentId == IdOf(child) || IsChild(child, newParent))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::optional<RECT> uncovered;
        std::uint32_t oldParent = 0;
        {
            std::shared_ptr<Directory> directory = Directory::Current();
            LockedDirectory locked(*directory);
            WindowRecord* record = locked.Find(child);
            if (!record)
                return nullptr;
            // Measured before the parent changes, so that it is the area the window covered at its
            // old place.
            if (locked.Visible(*record))
                uncovered = locked.ScreenRect(*record);
            oldParent = record->parent;
            record->parent = parentId;
            // A window with a parent has no owner, as GetWindow also assumes for GW_OWNER.
            if (parentId != 0)
                record->owner = 0;
            // Raised after the new parent is stored, so that it moves up among its new siblings
            // and not the old ones.
            locked.Raise(*record);
        }
        // Repainting waits until the lock's block has ended, since IsWindowVisible below takes the
        // lock itself.
        if (uncovered)
            InvalidateScreenArea(*uncovered, child);
        if (IsWindowVisible(child))
            InvalidateRect(child, nullptr, TRUE);
        // A former top-level window gives the desktop, which keeps null for failures.
        return oldParent ? HwndOf(oldParent) : GetDesktopWindow();
    });
}

HWND GetWindow(HWND hwnd, UINT command)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        if (IsDesktop(hwnd)) {
            if (command != GW_CHILD)
                return nullptr;
            std::vector<WindowRecord> top
                = LiveRecords([](LockedDirectory& locked) { return locked.Children(0); });
            return top.empty() ? nullptr : HwndOf(top.front().id);
        }
        std::optional<WindowRecord> record = RecordOf(hwnd);
        if (!record)
            return nullptr;
        if (command == GW_OWNER)
            return record->parent ? nullptr : HwndOf(record->owner);
        // GW_CHILD is the highest command accepted. With it and GW_OWNER handled apart, only the
        // four sibling commands reach the switch below, where the default case is GW_HWNDPREV.
        if (command > GW_CHILD) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (command == GW_CHILD) {
            std::vector<WindowRecord> children
                = LiveRecords([&](LockedDirectory& locked) { return locked.Children(record->id); });
            return children.empty() ? nullptr : HwndOf(children.front().id);
        }
        if (record->flags & kRecordMessageOnly)
            return nullptr;
        std::vector<WindowRecord> siblings
            = LiveRecords([&](LockedDirectory& locked) { return locked.Children(record->parent); });
        // The siblings are a newer snapshot than `record`, so the window may be missing from them
        // by now.
        auto at = std::find_if(siblings.begin(), siblings.end(),
            [&](const WindowRecord& sibling) { return sibling.id == record->id; });
        if (siblings.empty() || at == siblings.end())
            return nullptr;
        switch (command) {
        case GW_HWNDFIRST:
            return HwndOf(siblings.front().id);
        case GW_HWNDLAST:
            return HwndOf(siblings.back().id);
        case GW_HWNDNEXT:
            return at + 1 == siblings.end() ? nullptr : HwndOf((at + 1)->id);
        default:
            return at == siblings.begin() ? nullptr : HwndOf((at - 1)->id);
        }
    });
}

HWND GetDesktopWindow() { return HwndOf(kDesktopId); }

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        std::optional<std::u16string> wantedClass = ClassArgument(className);
        // Searches only windows without a parent, front to back, and the first match wins. Class
        // and title are compared without regard to case, and a null argument drops its condition.
        for (const WindowRecord& record :
            LiveRecords([](LockedDirectory& locked) { return locked.Children(0); })) {
            if (record.flags & kRecordCreating)
                continue; // its title is not there yet
            if (wantedClass
                && !SameText(*wantedClass, FieldText(record.className, kClassNameChars)))
                continue;
            if (windowName && !SameText(windowName, FieldText(record.title, kTitleChars)))
                continue;
            return HwndOf(record.id);
        }
        return nullptr;
    });
}

BOOL EnumWindows(WNDENUMPROC enumProc, LPARAM lParam)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!enumProc) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The callback runs over copies with no lock held, so it may call window functions itself.
        // It may also be given a window destroyed since the list was made.
        for (const WindowRecord& record :
            LiveRecords([](LockedDirectory& locked) { return locked.Children(0); }))
            if (!enumProc(HwndOf(record.id), lParam))
                break;
        return TRUE;
    });
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC enumProc, LPARAM lParam)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!enumProc) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Without a parent only the top-level windows are listed, not the windows inside them.
        if (!parent || IsDesktop(parent))
            return EnumWindows(enumProc, lParam);
        // The whole tree is gathered before the first callback, so windows the callback creates or
        // moves do not change the list.
        std::vector<HWND> descendants;
        CollectDescendants(IdOf(parent), descendants);
        for (HWND hwnd : descendants)
            if (!enumProc(hwnd, lParam))
                break;
        return TRUE;
    });
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId)
{
    return platform::win::Guarded(0u, [&]() -> DWORD {
        std::optional<WindowRecord> record = RecordOf(hwnd);
        if (!record)
            return 0;
        // The window's record holds only the slot of its process, so the pid needs another look
        // into the directory. When the lookup of the window fails, `*processId` is left untouched.
        if (processId) {
            std::shared_ptr<Directory> directory = Directory::Current();
            LockedDirectory locked(*directory);
            *processId = locked.Process(record->process).pid;
        }
        return record->threadId;
    });
}

int GetClassNameW(HWND hwnd, LPWSTR className, int maxCount)
{
    return platform::win::Guarded(0, [&]() -> int {
        if (!className || maxCount <= 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::u16string name;
        if (IsDesktop(hwnd)) {
            name = u"#32769";
        } else {
            std::optional<WindowRecord> record = RecordOf(hwnd);
            if (!record)
                return 0;
            name = FieldText(record->className, kClassNameChars);
        }
        // One unit is kept for the terminator: "Mivrel_VM" with maxCount 5 gives "Mivr" and
        // returns 4. The check for maxCount <= 0 above keeps the subtraction from going negative
        // and turning into a huge size.
        std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(maxCount - 1));
        std::copy_n(name.data(), n, className);
        className[n] = 0;
        return static_cast<int>(n);
    });
}
