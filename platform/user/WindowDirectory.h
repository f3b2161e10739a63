// The device's window directory: one file in run/user/, mapped by every process of the device
// root, that lists every window (its id, owner process and thread, parent, owner, styles,
// position, place in the Z order, class and title), the processes that own windows, the device's
// foreground, focus, capture, pen and key state, and the registered message names. What it says
// about a window is the truth for every process; the window's procedure and words stay in the
// process that made it.
//
// A window id is the HWND value: bits 2-11 its slot, bits 12-30 the slot's generation, bits 0, 1
// and 31 clear; a freed slot counts its generation on, so an id comes back only after half a
// million windows have used its slot. Slot 0 stands for the desktop, which has no record.
//
// Everything is read and changed under the directory's lock (LockedDirectory), held for a few
// word stores at a time, never across a message or a wait. The windows of a process that has
// died are freed by the next sweep; every process sweeps before it lists windows.
#pragma once

#include "platform/user/UserTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::user {

namespace posix {
class SharedFile;
}

constexpr std::uint32_t kMaxWindows = 1024;
constexpr std::uint32_t kMaxProcesses = 64;
constexpr std::size_t kClassNameChars = 64; // with the terminator
constexpr std::size_t kTitleChars = 160;
constexpr std::uint32_t kMaxRegisteredMessages = 256;
constexpr std::size_t kMessageNameChars = 128;

constexpr std::uint32_t kDesktopId = 0x1000; // slot 0, generation 1

// WindowRecord::flags
constexpr std::uint32_t kRecordMessageOnly = 1;
constexpr std::uint32_t kRecordCreating = 2; // until WM_NCCREATE gave it its title

struct WindowRecord {
    std::uint32_t id; // 0 while the slot is free
    std::uint32_t process; // slot in the process table
    std::uint32_t threadId;
    std::uint32_t parent; // 0 for a top-level window
    std::uint32_t owner;
    std::uint32_t style;
    std::uint32_t exStyle;
    std::uint32_t flags;
    std::int32_t controlId;
    std::int32_t left; // in the parent's client area; on the screen for a top-level window
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    std::uint32_t reserved;
    std::uint64_t z; // larger is nearer the top among its siblings
    char16_t className[kClassNameChars];
    char16_t title[kTitleChars];
};
static_assert(sizeof(WindowRecord) == 512);

struct ProcessRecord {
    std::uint32_t pid; // 0 while free
    std::uint32_t reserved;
    std::uint64_t startTime;
};
static_assert(sizeof(ProcessRecord) == 16);

struct DirectoryHeader {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint64_t sizeBytes;
    alignas(16) unsigned char lock[64];
    std::uint64_t zCounter;
    std::uint32_t nextSlot;
    std::uint32_t changeCount;
    std::uint32_t foreground;
    std::uint32_t focus; // the focus window of the foreground window's thread
    std::uint32_t capture;
    std::uint32_t penWindow; // the window the pen went down on, while it is down
    std::uint32_t penDown;
    std::int32_t penX;
    std::int32_t penY;
    std::uint32_t cursor; // system cursor id
    std::int32_t workTop; // the strips the work area leaves out
    std::int32_t workBottom;
    std::uint32_t messageCount;
    std::uint32_t keyState[8]; // one bit per virtual key, set while down
    std::uint32_t reserved[5];
};
static_assert(sizeof(DirectoryHeader) == 192);

struct DirectoryLayout {
    DirectoryHeader header;
    ProcessRecord processes[kMaxProcesses];
    std::uint32_t generations[kMaxWindows];
    char16_t messageNames[kMaxRegisteredMessages][kMessageNameChars];
    WindowRecord windows[kMaxWindows];
};

inline std::uint32_t IdOf(HWND hwnd)
{
    auto value = reinterpret_cast<std::uintptr_t>(hwnd);
    return value > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(value);
}
inline HWND HwndOf(std::uint32_t id)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
}

struct ProcessAddress {
    std::uint32_t pid = 0;
    std::uint64_t startTime = 0;
    bool operator==(const ProcessAddress&) const = default;
};

class Directory {
public:
    // The current device root's directory, mapped on first use and again after the root
    // changed; nullptr with the last error set when run/user/windows cannot be made.
    static std::shared_ptr<Directory> Current();
    static void ForgetForTests();

    ~Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    DirectoryLayout& Layout() const { return *m_layout; }
    // run/user of this device root.
    const std::string& RunDir() const { return m_runDir; }

    // This process's slot in the process table, taken on first use; -1 when it is full.
    int OwnSlot();
    bool IsOwnSlot(std::uint32_t slot) const { return m_ownSlot.load() == static_cast<int>(slot); }

    // Frees the windows of processes that have died; at most every few milliseconds unless
    // `force`.
    void Sweep(bool force = false);
    // Whether the process of that slot still runs (this process always does); sweeps when not.
    bool ProcessAlive(std::uint32_t slot, const ProcessAddress& address);

private:
    Directory(std::unique_ptr<posix::SharedFile> file, std::string runDir);

    std::unique_ptr<posix::SharedFile> m_file;
    DirectoryLayout* m_layout;
    std::string m_runDir;
    std::mutex m_slotLock;
    std::atomic<int> m_ownSlot { -1 };
    std::atomic<std::int64_t> m_lastSweepMs { 0 };
};

// The directory's lock for a scope, and what may be done under it.
class LockedDirectory {
public:
    explicit LockedDirectory(Directory& directory);
    ~LockedDirectory();
    LockedDirectory(const LockedDirectory&) = delete;
    LockedDirectory& operator=(const LockedDirectory&) = delete;

    Directory& Owner() const { return m_directory; }
    DirectoryHeader& Header() const { return m_layout.header; }
    ProcessRecord& Process(std::uint32_t slot) const { return m_layout.processes[slot]; }

    // The record of a live id; nullptr for a free slot, a stale or malformed id, the desktop.
    WindowRecord* Find(std::uint32_t id) const;
    WindowRecord* Find(HWND hwnd) const { return Find(IdOf(hwnd)); }
    // A zeroed record with its new id, or nullptr when every slot is taken.
    WindowRecord* Allocate(std::uint32_t processSlot);
    void Free(WindowRecord& record);
    // Every live record, in slot order.
    std::vector<WindowRecord*> All() const;
    // The children of `parentId` (0: the device's top-level windows, message-only ones left
    // out), nearest the top first.
    std::vector<WindowRecord*> Children(std::uint32_t parentId) const;

    // Visible with every parent.
    bool Visible(const WindowRecord& record) const;
    // Screen position of the client area's top left corner (the desktop's for id 0).
    POINT ClientOrigin(std::uint32_t id) const;
    RECT ScreenRect(const WindowRecord& record) const;
    RECT ClientSize(const WindowRecord& record) const; // {0, 0, width, height}
    // The top-level window of `id` (itself when top-level).
    WindowRecord* Root(std::uint32_t id) const;

    // To the top of its siblings; a top-level window's owned windows come along above it.
    void Raise(WindowRecord& record);
    // Just below `above` among its siblings; to the bottom when `above` is nullptr.
    void PlaceBelow(WindowRecord& record, WindowRecord* above);
    // Marks a change readers can see (WindowChangeCount).
    void Touch() { ++m_layout.header.changeCount; }

    // The number of a registered message name; 0 when the table is full.
    UINT RegisterMessage(std::u16string_view name);

private:
    Directory& m_directory;
    DirectoryLayout& m_layout;
};

// The non-client parts of a window of these styles: {left, top, right, bottom} insets.
RECT NonClientInsets(DWORD style, DWORD exStyle);

// Copies `text` into a record's fixed field, cut to fit with its terminator.
void CopyToField(char16_t* field, std::size_t fieldChars, std::u16string_view text);
std::u16string FieldText(const char16_t* field, std::size_t fieldChars);

} // namespace platform::user
