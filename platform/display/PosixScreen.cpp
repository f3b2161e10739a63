// The screen file: made under an exclusive flock, so that two processes opening it at once agree
// on one header, and mapped shared by every process of the device. The lock is a robust mutex in
// the header, the frame counter a futex word beside it.
#include "platform/display/PosixScreen.h"

#include "platform/win/Errors.h"
#include "platform/win/PosixFd.h"
#include "platform/win/PosixRobustMutex.h"

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::display {

using platform::win::SetLastErrorFromErrno;
using platform::win::UniqueFd;

namespace {

constexpr std::uint32_t kMagic = 0x4353564D; // "MVSC"
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kPixelOffset = 128;
constexpr int kMaxSide = 4096;

std::int64_t MonotonicNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// `ns` must not be negative: futex takes a tv_nsec of 0 to 999999999. 1500000000 gives 1 s and
// 500000000 ns.
timespec ToTimespec(std::int64_t ns)
{
    return { time_t(ns / 1'000'000'000), long(ns % 1'000'000'000) };
}

// 101 pixels take 202 bytes and get 204; 240 take 480 and need no padding.
int StrideFor(int width)
{
    return (width * 2 + 3) & ~3; // rows start on 32-bit boundaries, as DIB rows do
}

struct Header {
    std::uint32_t magic; // stored last when the file is made
    std::uint32_t version;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t strideBytes;
    std::uint32_t format;
    std::uint32_t frame; // futex word: bumped after every finished change
    std::uint32_t pixelOffset;
    std::uint8_t reserved[32];
    platform::win::RobustSharedMutex lock; // recursive
};
// Processes share these bytes directly, so a moved field would make them misread each other's
// data. Eight words and 32 reserved bytes put the lock at 64.
static_assert(offsetof(Header, frame) == 24);
static_assert(offsetof(Header, lock) == 64);
static_assert(sizeof(Header) <= kPixelOffset);

// Width is checked before StrideFor sees it, so the cast to int cannot meet a wild value. The size
// test runs in 64 bits and wants the file to hold the last row: 240 x 320 needs 128 + 480 * 320 =
// 153728 bytes, and a longer file passes too.
bool HeaderIsSound(const Header& head, std::uint64_t fileBytes)
{
    return head.magic == kMagic && head.version == kVersion && head.format == kScreenFormatRgb565
        && head.pixelOffset == kPixelOffset && head.width >= 1 && head.width <= kMaxSide
        && head.height >= 1 && head.height <= kMaxSide
        && head.strideBytes == std::uint32_t(StrideFor(int(head.width)))
        && fileBytes >= std::uint64_t(kPixelOffset) + std::uint64_t(head.strideBytes) * head.height;
}

// Unlocks the flock taken for the open, on every path.
struct FlockHold {
    int fd;
    ~FlockHold() { platform::win::LockRetrying(fd, LOCK_UN); }
};

Header& HeaderAt(void* base) { return *static_cast<Header*>(base); }

} // namespace

std::unique_ptr<ScreenMapping> ScreenMapping::Open(const std::string& path, ScreenSize size)
{
    if (size.width < 1 || size.width > kMaxSide || size.height < 1 || size.height > kMaxSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!fd) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    if (platform::win::LockRetrying(fd.Get(), LOCK_EX) != 0) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    // Declared after fd, so it is destroyed first and unlocks while the descriptor is still open.
    // The lock covers everything from reading the header to storing the magic.
    FlockHold hold { fd.Get() };

    struct stat st { };
    if (::fstat(fd.Get(), &st) != 0) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    Header head {};
    // A file shorter than the header, a new empty one included, counts as not sound and is made
    // afresh rather than reported as an error.
    bool sound = std::uint64_t(st.st_size) >= sizeof head
        && ::pread(fd.Get(), &head, sizeof head, 0) == ssize_t(sizeof head)
        && HeaderIsSound(head, std::uint64_t(st.st_size));
    std::size_t bytes;
    if (sound) {
        // The header's size counts here; the caller's `size` matters for a fresh file alone.
        bytes = kPixelOffset + std::size_t(head.strideBytes) * head.height;
    } else {
        // Missing, or left half made by a process that died making it: nobody maps it yet.
        bytes = kPixelOffset + std::size_t(StrideFor(size.width)) * size.height;
        // Cutting to zero first drops the old contents, so growing again gives zero bytes
        // throughout: black pixels, and a magic that does not match until the end.
        if (::ftruncate(fd.Get(), 0) != 0 || ::ftruncate(fd.Get(), off_t(bytes)) != 0) {
            SetLastErrorFromErrno(errno);
            return nullptr;
        }
    }
    platform::win::SharedMapping shared = platform::win::SharedMapping::Map(fd.Get(), bytes);
    if (!shared) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    auto mapping = std::make_unique<ScreenMapping>(std::move(shared));
    if (!sound) {
        Header& fresh = HeaderAt(mapping->m_base);
        fresh.version = kVersion;
        fresh.width = std::uint32_t(size.width);
        fresh.height = std::uint32_t(size.height);
        fresh.strideBytes = std::uint32_t(StrideFor(size.width));
        fresh.format = kScreenFormatRgb565;
        fresh.frame = 0;
        fresh.pixelOffset = kPixelOffset;
        // Done for a fresh file alone: initialising the mutex again would wreck it for a process
        // that holds it.
        fresh.lock.Init(platform::win::RobustSharedMutex::Kind::Recursive);
        // A maker that dies before this store leaves the magic at 0, so the next opener finds the
        // file unsound and starts again.
        __atomic_store_n(&fresh.magic, kMagic, __ATOMIC_RELEASE);
    }
    return mapping;
}

// m_base is read from the member, since the parameter has been moved from; this needs m_mapping
// declared before m_base.
ScreenMapping::ScreenMapping(platform::win::SharedMapping mapping)
    : m_mapping(std::move(mapping))
    , m_base(m_mapping.Address())
{
}

int ScreenMapping::Width() const { return int(HeaderAt(m_base).width); }
int ScreenMapping::Height() const { return int(HeaderAt(m_base).height); }
int ScreenMapping::StrideBytes() const { return int(HeaderAt(m_base).strideBytes); }
BYTE* ScreenMapping::Pixels() const { return static_cast<BYTE*>(m_base) + kPixelOffset; }

LockResult ScreenMapping::Lock(DWORD timeoutMs)
{
    int error = 0;
    // Taken as a number, INFINITE would be a wait of about 49.7 days.
    const std::int64_t waitMs = timeoutMs == INFINITE ? -1 : std::int64_t(timeoutMs);
    switch (HeaderAt(m_base).lock.Lock(waitMs, &error)) {
    case platform::win::RobustLock::Acquired:
        return LockResult::Acquired;
    case platform::win::RobustLock::AcquiredFromDeadOwner:
        return LockResult::AcquiredFromDeadWriter;
    case platform::win::RobustLock::TimedOut:
        SetLastError(ERROR_TIMEOUT);
        return LockResult::TimedOut;
    case platform::win::RobustLock::Failed:
        break;
    }
    SetLastErrorFromErrno(error);
    return LockResult::Failed;
}

void ScreenMapping::Unlock() { HeaderAt(m_base).lock.Unlock(); }

std::uint32_t ScreenMapping::Frame() const
{
    // Acquire pairs with the bump: a reader that sees the new count also sees the pixels written
    // before it.
    return __atomic_load_n(&HeaderAt(m_base).frame, __ATOMIC_ACQUIRE);
}

void ScreenMapping::BumpFrame()
{
    // The count changes before the wake, or a woken reader would find the old value and sleep
    // again. INT_MAX wakes every waiter.
    __atomic_add_fetch(&HeaderAt(m_base).frame, 1, __ATOMIC_SEQ_CST);
    ::syscall(SYS_futex, &HeaderAt(m_base).frame, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

bool ScreenMapping::WaitForFrameOtherThan(std::uint32_t seen, DWORD timeoutMs) const
{
    // Fixed once, so that early wake-ups do not lengthen the wait. With INFINITE it is not used.
    std::int64_t deadline = MonotonicNs() + std::int64_t(timeoutMs) * 1'000'000;
    for (;;) {
        // Tested before the clock, so a change that has already happened gives true even with a
        // timeout of 0. The kernel compares the word with `seen` again before sleeping, so a bump
        // just after this load is not missed; signals and stray wake-ups come round to this test.
        if (Frame() != seen)
            return true;
        timespec remaining {};
        if (timeoutMs != INFINITE) {
            std::int64_t left = deadline - MonotonicNs();
            if (left <= 0)
                return false;
            remaining = ToTimespec(left);
        }
        // Shared futex (no private flag): the writers bumping it live in other processes.
        ::syscall(SYS_futex, &HeaderAt(m_base).frame, FUTEX_WAIT, seen,
            timeoutMs == INFINITE ? nullptr : &remaining, nullptr, 0);
    }
}

} // namespace platform::display
