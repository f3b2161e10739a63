// The device's windows as a list for tests, the display and the graphics layer, and the reset
// of this process's window state between tests.
#include "platform/user/Inspect.h"

#include "platform/user/Broker.h"
#include "platform/user/Styles.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/WindowInternals.h"
#include "platform/win/ModuleState.h"

#include <map>

namespace platform::user {

namespace {

// Copies what it reads from the directory into plain values that outlast the directory's lock.
// List has Walk gather windows into a Listing under one lock, then, with the lock released, leaves
// out those whose process is no longer alive. The smaller readers copy header fields in a single
// locked look. ResetUserForTests clears the local state first, then this process's directory
// records, and lets go of the directory last.
struct Listing {
    std::vector<WindowInfo> windows;
    // Keyed by process slot, so a process with many windows is checked for life once.
    std::map<std::uint32_t, ProcessAddress> processes;
    // Runs parallel to windows: slots[i] belongs to windows[i], so Walk must add to both together.
    std::vector<std::uint32_t> slots; // of each window
};

WindowInfo InfoOf(LockedDirectory& locked, const WindowRecord& record, int zIndex)
{
    WindowInfo info;
    info.hwnd = HwndOf(record.id);
    info.parent = HwndOf(record.parent);
    info.owner = HwndOf(record.owner);
    info.className = FieldText(record.className, kClassNameChars);
    info.title = FieldText(record.title, kTitleChars);
    info.rect = locked.ScreenRect(record);
    info.style = record.style;
    info.exStyle = record.exStyle;
    info.visible = locked.Visible(record);
    // Reflects the window's own style alone; a disabled parent does not show here.
    info.enabled = !(record.style & WS_DISABLED);
    info.processId = locked.Process(record.process).pid;
    info.threadId = record.threadId;
    info.zIndex = zIndex;
    return info;
}

void Walk(LockedDirectory& locked, std::uint32_t parent, bool deep, Listing& listing)
{
    // Counting restarts under each parent. Top-level A with children B and C, followed by
    // top-level D, lists as A 0, B 0, C 1, D 1. List drops dead processes' windows afterwards
    // without renumbering, so gaps can remain.
    int z = 0;
    for (WindowRecord* record : locked.Children(parent)) {
        listing.windows.push_back(InfoOf(locked, *record, z++));
        listing.slots.push_back(record->process);
        const ProcessRecord& process = locked.Process(record->process);
        listing.processes[record->process] = { process.pid, process.startTime };
        if (deep)
            Walk(locked, record->id, true, listing);
    }
}

std::vector<WindowInfo> List(bool deep)
{
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return {};
    directory->Sweep();
    Listing listing;
    {
        LockedDirectory locked(*directory);
        Walk(locked, 0, deep, listing);
    }
    std::map<std::uint32_t, bool> alive;
    for (const auto& [slot, address] : listing.processes)
        alive[slot] = directory->ProcessAlive(slot, address);
    std::vector<WindowInfo> windows;
    for (std::size_t i = 0; i < listing.windows.size(); ++i)
        if (alive[listing.slots[i]])
            windows.push_back(std::move(listing.windows[i]));
    return windows;
}

} // namespace

std::vector<WindowInfo> ListWindows() { return List(true); }

std::vector<WindowInfo> ListTopLevelWindows() { return List(false); }

InputState CurrentInputState()
{
    InputState state;
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return state;
    LockedDirectory locked(*directory);
    // The three handles are read under one lock and so belong to the same moment.
    state.foreground = HwndOf(locked.Header().foreground);
    state.focus = HwndOf(locked.Header().focus);
    state.capture = HwndOf(locked.Header().capture);
    return state;
}

std::uint32_t WindowChangeCount()
{
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return 0;
    LockedDirectory locked(*directory);
    return locked.Header().changeCount;
}

void ResetUserForTests()
{
    std::vector<std::uint32_t> ids;
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        UserState& state = State();
        std::lock_guard lock(state.lock);
        // The ids are saved before the windows are cleared, because the directory records are
        // freed by id further down.
        for (const auto& [id, window] : state.windows)
            ids.push_back(id);
        state.windows.clear();
        state.classes.clear();
        // System classes stay registered, but their windows have just been forgotten, so their
        // counts return to zero.
        for (auto& windowClass : state.systemClasses)
            windowClass->windows = 0;
        for (const auto& [threadId, queue] : state.queues)
            if (std::shared_ptr<ThreadQueue> live = queue.lock())
                queues.push_back(live);
        state.keyFilter = nullptr;
    }
    for (const auto& queue : queues)
        queue->Clear();
    if (std::shared_ptr<Directory> directory = Directory::Current()) {
        LockedDirectory locked(*directory);
        for (std::uint32_t id : ids)
            if (WindowRecord* record = locked.Find(id))
                locked.Free(*record);
    }
    Broker::StopForTests();
    // Must come last: freeing the records above still needs the current directory.
    Directory::ForgetForTests();
}
MIVREL_TEST_RESET(User, ResetUserForTests);

} // namespace platform::user
