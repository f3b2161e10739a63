// The window directory's records, Z order and sweeps (see the header for the scheme).
#include "platform/user/WindowDirectory.h"

#include "platform/user/PosixShared.h"
#include "platform/user/Styles.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/ModuleState.h"
#include "platform/win/PosixProcessAlive.h"
#include "platform/win/Text.h"

#include <algorithm>
#include <chrono>

namespace platform::user {

namespace {

// Maps the shared window table into the process and supplies the operations on it.
// Directory::Current hands out the mapping; a LockedDirectory built on it holds the lock kept in
// the file's header, and the WindowRecord pointers it returns point straight into shared memory,
// so they are good only while it lives. OwnSlot and Sweep build a LockedDirectory themselves and
// are called with the lock not held. Parents and owners are stored as plain ids, so questions
// about the window tree are answered by walking records.
constexpr std::uint32_t kMagic = 0x4457564D; // "MVWD"
constexpr std::uint32_t kVersion = 1;
// Nineteen bits, which fill bits 12 to 30 of an id; a larger generation would run into bit 31,
// which Find refuses.
constexpr std::uint32_t kGenerationLimit = 0x7FFFF;
constexpr std::int64_t kSweepIntervalMs = 10;
constexpr int kDefaultStripPixels = 26;
constexpr std::uint32_t kArrowCursor = 32512;

std::uint32_t MakeId(std::uint32_t slot, std::uint32_t generation)
{
    // Slot 5 in generation 3 gives 0x3000 | 0x14 = 0x3014. SlotOf takes it back: 0x3014 >> 2 is
    // 0xC05, whose low ten bits are 5.
    return (generation << 12) | (slot << 2);
}
std::uint32_t SlotOf(std::uint32_t id) { return (id >> 2) & 0x3FF; }

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void InitLayout(void* base)
{
    auto* layout = static_cast<DirectoryLayout*>(base);
    DirectoryHeader& header = layout->header;
    header.version = kVersion;
    header.sizeBytes = sizeof(DirectoryLayout);
    header.lock.Init();
    // Slot 0 stands for the desktop, so Allocate's first search starts at 1.
    header.nextSlot = 1;
    header.workTop = kDefaultStripPixels;
    header.workBottom = kDefaultStripPixels;
    header.cursor = kArrowCursor;
    header.magic = kMagic;
}

struct DirectoryHolder {
    std::mutex lock;
    std::shared_ptr<Directory> current;
    platform::win::DeviceBound device; // the root current belongs to
};

DirectoryHolder& Holder() { return platform::win::Module<DirectoryHolder>(); }

bool SameName(std::u16string_view a, const char16_t* field, std::size_t fieldChars)
{
    std::size_t length = 0;
    while (length < fieldChars && field[length] != 0)
        ++length;
    return platform::win::EqualsNoCase(a, std::u16string_view(field, length));
}

} // namespace

void CopyToField(char16_t* field, std::size_t fieldChars, std::u16string_view text)
{
    // One place is kept for the terminator, so fieldChars must be at least 1. The rest of the
    // field is zeroed and nothing of a longer earlier text stays: "abc" in a field of 8 leaves
    // three characters and five zeros.
    std::size_t n = std::min(text.size(), fieldChars - 1);
    std::copy_n(text.data(), n, field);
    std::fill(field + n, field + fieldChars, u'\0');
}

std::u16string FieldText(const char16_t* field, std::size_t fieldChars)
{
    // A field that is full to its last place has no terminator, so the scan is bounded by the
    // field's size too.
    std::size_t length = 0;
    while (length < fieldChars && field[length] != 0)
        ++length;
    return std::u16string(field, length);
}

Directory::Directory(std::unique_ptr<posix::SharedFile> file, std::string runDir)
    : m_file(std::move(file))
    , m_layout(static_cast<DirectoryLayout*>(m_file->Base()))
    , m_runDir(std::move(runDir))
{
}

Directory::~Directory() = default;

std::shared_ptr<Directory> Directory::Current()
{
    DirectoryHolder& holder = Holder();
    std::lock_guard lock(holder.lock);
    // The mapping is reused only while the device root it was claimed for is still the current
    // one. A caller that kept the earlier shared_ptr keeps that mapping alive after the reset
    // below.
    if (holder.current && holder.device.Current())
        return holder.current;
    holder.current.reset();
    std::string runDir = platform::win::DeviceRunDir() + "/user";
    posix::MakeDirectory(runDir);
    auto file
        = posix::SharedFile::Open(runDir + "/windows", sizeof(DirectoryLayout), kMagic, InitLayout);
    // The holder is empty at this point, so a later call tries to open the file again.
    if (!file)
        return nullptr;
    holder.current.reset(new Directory(std::move(file), runDir));
    holder.device.Claim();
    return holder.current;
}

void Directory::ForgetForTests()
{
    DirectoryHolder& holder = Holder();
    std::lock_guard lock(holder.lock);
    holder.current.reset();
}

int Directory::OwnSlot()
{
    int slot = m_ownSlot.load();
    if (slot >= 0)
        return slot;
    std::lock_guard slotLock(m_slotLock);
    // Another thread may have found the slot while this one waited for m_slotLock.
    if ((slot = m_ownSlot.load()) >= 0)
        return slot;
    ProcessAddress own { posix::OwnProcessId(), platform::win::OwnStartTime() };
    // The first pass takes the table as it stands, the second comes after a forced sweep. Sweep
    // takes the directory's lock itself, so it has to run before this pass takes it.
    for (int attempt = 0; attempt < 2 && slot < 0; ++attempt) {
        if (attempt == 1)
            Sweep(true); // the table may be full of dead processes
        LockedDirectory locked(*this);
        // The whole table is searched for this process before a free place is taken. A Directory
        // made anew after ForgetForTests thus finds the record entered earlier instead of entering
        // the process twice.
        for (std::uint32_t i = 0; i < kMaxProcesses && slot < 0; ++i) {
            ProcessRecord& record = locked.Process(i);
            if (record.pid == own.pid && record.startTime == own.startTime)
                slot = static_cast<int>(i);
        }
        for (std::uint32_t i = 0; i < kMaxProcesses && slot < 0; ++i) {
            ProcessRecord& record = locked.Process(i);
            if (record.pid == 0) {
                record.pid = own.pid;
                record.startTime = own.startTime;
                slot = static_cast<int>(i);
            }
        }
    }
    // With a full table this stores -1 again, so the next call repeats the search.
    m_ownSlot.store(slot);
    return slot;
}

void Directory::Sweep(bool force)
{
    std::int64_t now = NowMs();
    if (!force && now - m_lastSweepMs.load() < kSweepIntervalMs)
        return;
    m_lastSweepMs.store(now);
    ProcessAddress table[kMaxProcesses];
    {
        // The addresses are copied out so that the system is asked about up to 64 processes with
        // the lock released.
        LockedDirectory locked(*this);
        for (std::uint32_t i = 0; i < kMaxProcesses; ++i)
            table[i] = { locked.Process(i).pid, locked.Process(i).startTime };
    }
    std::vector<std::uint32_t> dead;
    for (std::uint32_t i = 0; i < kMaxProcesses; ++i)
        if (table[i].pid != 0 && !IsOwnSlot(i)
            && !platform::win::ProcessAlive(table[i].pid, table[i].startTime))
            dead.push_back(i);
    if (dead.empty())
        return;
    std::vector<std::string> sockets;
    {
        LockedDirectory locked(*this);
        for (std::uint32_t slot : dead) {
            ProcessRecord& process = locked.Process(slot);
            // The lock was free during the checks, so another process may have swept this slot and
            // a new one may have taken it. Only a slot that still holds the pid and start time
            // found dead is cleared.
            if (process.pid != table[slot].pid || process.startTime != table[slot].startTime)
                continue;
            for (WindowRecord* record : locked.All())
                if (record->process == slot)
                    locked.Free(*record);
            // The path is made from the process record, so it is built before the record is
            // cleared; the file itself is removed after the lock is released.
            sockets.push_back(m_runDir + "/" + std::to_string(process.pid) + "-"
                + std::to_string(process.startTime) + ".sock");
            process = ProcessRecord {};
        }
        locked.Touch();
    }
    for (const std::string& path : sockets)
        posix::RemoveFile(path);
}

bool Directory::ProcessAlive(std::uint32_t slot, const ProcessAddress& address)
{
    // This process needs no check, and `address` is not looked at for it.
    if (IsOwnSlot(slot))
        return true;
    if (platform::win::ProcessAlive(address.pid, address.startTime))
        return true;
    Sweep(true);
    return false;
}

LockedDirectory::LockedDirectory(Directory& directory)
    : m_directory(directory)
    , m_layout(directory.Layout())
{
    m_layout.header.lock.Lock();
}

LockedDirectory::~LockedDirectory() { m_layout.header.lock.Unlock(); }

WindowRecord* LockedDirectory::Find(std::uint32_t id) const
{
    if (id == 0 || (id & 0x80000003u) != 0)
        return nullptr;
    std::uint32_t slot = SlotOf(id);
    // The whole id is compared, not just the slot, so a stale handle fails even when its slot is
    // in use again: 0x3014 finds nothing once slot 5 holds 0x4014.
    if (slot == 0 || slot >= kMaxWindows || m_layout.windows[slot].id != id)
        return nullptr;
    return &m_layout.windows[slot];
}

WindowRecord* LockedDirectory::Allocate(std::uint32_t processSlot)
{
    DirectoryHeader& header = m_layout.header;
    for (std::uint32_t n = 0; n < kMaxWindows; ++n) {
        // The search starts behind the slot given out last and wraps round, so a freed slot is not
        // reused at once while others are free. From nextSlot 1023 it tries 1023, skips 0 and goes
        // on with 1.
        std::uint32_t slot = (header.nextSlot + n) % kMaxWindows;
        if (slot == 0 || m_layout.windows[slot].id != 0)
            continue;
        std::uint32_t& generation = m_layout.generations[slot];
        // Zero marks a slot that was never used; Free sets generations of 1 and up.
        if (generation == 0)
            generation = 1;
        WindowRecord& record = m_layout.windows[slot];
        record = WindowRecord {};
        record.id = MakeId(slot, generation);
        record.process = processSlot;
        header.nextSlot = (slot + 1) % kMaxWindows;
        return &record;
    }
    return nullptr;
}

void LockedDirectory::Free(WindowRecord& record)
{
    // The id is read first, because clearing the record wipes it and the header references below
    // are matched by it.
    std::uint32_t id = record.id;
    std::uint32_t slot = SlotOf(id);
    std::uint32_t& generation = m_layout.generations[slot];
    // The count wraps from 0x7FFFF to 1, passing over 0.
    generation = generation >= kGenerationLimit ? 1 : generation + 1;
    record = WindowRecord {};
    DirectoryHeader& header = m_layout.header;
    for (std::uint32_t* reference :
        { &header.foreground, &header.focus, &header.capture, &header.penWindow })
        if (*reference == id)
            *reference = 0;
    Touch();
}

std::vector<WindowRecord*> LockedDirectory::All() const
{
    std::vector<WindowRecord*> records;
    for (std::uint32_t slot = 1; slot < kMaxWindows; ++slot)
        if (m_layout.windows[slot].id != 0)
            records.push_back(&m_layout.windows[slot]);
    return records;
}

std::vector<WindowRecord*> LockedDirectory::Children(std::uint32_t parentId) const
{
    // Top-level windows store parent 0, so the desktop's id is turned into that.
    if (parentId == kDesktopId)
        parentId = 0;
    std::vector<WindowRecord*> children;
    for (WindowRecord* record : All())
        if (record->parent == parentId && (parentId != 0 || !(record->flags & kRecordMessageOnly)))
            children.push_back(record);
    // Topmost windows come before the others whatever their z; within each group the larger z
    // comes first. The topmost style of a child window has no effect here.
    std::sort(children.begin(), children.end(), [](const WindowRecord* a, const WindowRecord* b) {
        bool aTop = a->parent == 0 && (a->exStyle & WS_EX_TOPMOST);
        bool bTop = b->parent == 0 && (b->exStyle & WS_EX_TOPMOST);
        if (aTop != bTop)
            return aTop;
        return a->z > b->z;
    });
    return children;
}

bool LockedDirectory::Visible(const WindowRecord& record) const
{
    const WindowRecord* current = &record;
    // The bound ends the walk should parent ids ever form a ring. A chain that breaks at a freed
    // parent or exceeds 64 levels counts as hidden.
    for (int depth = 0; current && depth < 64; ++depth) {
        if (!(current->style & WS_VISIBLE) || (current->flags & kRecordMessageOnly))
            return false;
        if (current->parent == 0)
            return true;
        current = Find(current->parent);
    }
    return false;
}

POINT LockedDirectory::ClientOrigin(std::uint32_t id) const
{
    POINT origin { 0, 0 };
    const WindowRecord* current = Find(id);
    for (int depth = 0; current && depth < 64; ++depth) {
        // Each level adds its own position and the inset of its client area. A top-level window at
        // left 10 with inset 2 and a child at 5 with inset 1 give x = 18.
        RECT insets = NonClientInsets(current->style, current->exStyle);
        origin.x += current->left + insets.left;
        origin.y += current->top + insets.top;
        current = current->parent ? Find(current->parent) : nullptr;
    }
    return origin;
}

RECT LockedDirectory::ScreenRect(const WindowRecord& record) const
{
    // A top-level window's rectangle is in screen coordinates already.
    POINT origin = record.parent ? ClientOrigin(record.parent) : POINT { 0, 0 };
    return { record.left + origin.x, record.top + origin.y, record.right + origin.x,
        record.bottom + origin.y };
}

RECT LockedDirectory::ClientSize(const WindowRecord& record) const
{
    RECT insets = NonClientInsets(record.style, record.exStyle);
    LONG width = (record.right - record.left) - insets.left - insets.right;
    LONG height = (record.bottom - record.top) - insets.top - insets.bottom;
    // A window smaller than its insets has an empty client area, not a negative one.
    return { 0, 0, std::max<LONG>(width, 0), std::max<LONG>(height, 0) };
}

WindowRecord* LockedDirectory::Root(std::uint32_t id) const
{
    WindowRecord* current = Find(id);
    // Gives nullptr when a parent on the way no longer has a record.
    for (int depth = 0; current && current->parent != 0 && depth < 64; ++depth)
        current = Find(current->parent);
    return current;
}

void LockedDirectory::Raise(WindowRecord& record)
{
    DirectoryHeader& header = m_layout.header;
    record.z = ++header.zCounter;
    if (record.parent == 0) {
        // owned windows stay above their owner, in the order they had among themselves
        std::vector<WindowRecord*> owned;
        for (WindowRecord* other : All())
            if (other->parent == 0 && other->owner == record.id && other != &record)
                owned.push_back(other);
        // Sorted by their old z, lowest first, so the renumbering keeps their order. With zCounter
        // at 10 the raised window gets 11, and owned windows that had 4 and 7 get 12 and 13.
        std::sort(owned.begin(), owned.end(),
            [](const WindowRecord* a, const WindowRecord* b) { return a->z < b->z; });
        for (WindowRecord* other : owned)
            other->z = ++header.zCounter;
    }
    Touch();
}

void LockedDirectory::PlaceBelow(WindowRecord& record, WindowRecord* above)
{
    std::vector<WindowRecord*> siblings = Children(record.parent);
    std::erase(siblings, &record);
    auto at = siblings.end();
    if (above) {
        at = std::find(siblings.begin(), siblings.end(), above);
        // When `above` is not among the siblings, the record goes to the top instead.
        at = at == siblings.end() ? siblings.begin() : at + 1;
    }
    siblings.insert(at, &record);
    DirectoryHeader& header = m_layout.header;
    // The siblings are renumbered above every value given out so far. With zCounter at 20 and
    // three siblings it becomes 24 and they get 24, 23 and 22 from the top down; the next Raise
    // then gives 25.
    header.zCounter += siblings.size() + 1;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        siblings[i]->z = header.zCounter - i;
    Touch();
}

UINT LockedDirectory::RegisterMessage(std::u16string_view name)
{
    DirectoryHeader& header = m_layout.header;
    // A name already in the table, in whatever case, gives its earlier number, so processes that
    // register the same name agree on it.
    for (std::uint32_t i = 0; i < header.messageCount && i < kMaxRegisteredMessages; ++i)
        if (SameName(name, m_layout.messageNames[i], kMessageNameChars))
            return 0xC000 + i;
    if (header.messageCount >= kMaxRegisteredMessages)
        return 0;
    std::uint32_t index = header.messageCount++;
    CopyToField(m_layout.messageNames[index], kMessageNameChars, name);
    return 0xC000 + index;
}

} // namespace platform::user
