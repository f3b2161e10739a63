// Futexes, ids, /proc and pthreads for the kernel layer's threads and waits.
#include "platform/win/PosixSync.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace platform::win {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Gives threads and waits their Linux form: futex calls on plain 32-bit words, detached pthreads
// with a lower limit on their stack, a hook at thread end, and stack walks. A waiter reads a word,
// then sleeps as long as it still holds that value; a waker changes the word first and wakes
// afterwards, so a wake between the two steps is not lost. The wait does not say why it ended, so
// callers have to look at the word again.
constexpr std::size_t kStackFloorBytes = 1024 * 1024; // sanitizer frames carry red zones
#else
constexpr std::size_t kStackFloorBytes = 256 * 1024;
#endif

// Goes through syscall because glibc offers no futex function. The last two arguments are not used
// by the wait and wake operations here.
long Futex(std::uint32_t* word, int op, std::uint32_t value, const timespec* timeout)
{
    return ::syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

} // namespace

void FutexWait(std::uint32_t* word, std::uint32_t expected, std::int64_t timeoutMs, bool shared)
{
    // Wait and wake must agree on shared: the private form looks a waiter up within the process,
    // and a mismatched pair can miss each other.
    int op = shared ? FUTEX_WAIT : FUTEX_WAIT_PRIVATE;
    if (timeoutMs < 0) {
        Futex(word, op, expected, nullptr);
        return;
    }
    // A span from now, not a point in time, so a caller that waits again must pass the time left.
    // 1500 ms becomes 1 s and 500000000 ns.
    timespec timeout { static_cast<time_t>(timeoutMs / 1000),
        static_cast<long>((timeoutMs % 1000) * 1000000) };
    Futex(word, op, expected, &timeout);
}

void FutexWake(std::uint32_t* word, bool all, bool shared)
{
    Futex(word, shared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE, all ? INT_MAX : 1, nullptr);
}

void FutexBump(std::uint32_t* word, bool shared)
{
    // The word changes before the wake, so a thread about to sleep on the old value finds it
    // different and returns at once.
    __atomic_fetch_add(word, 1u, __ATOMIC_SEQ_CST);
    FutexWake(word, true, shared);
}

DWORD KernelThreadId() { return static_cast<DWORD>(::gettid()); }
DWORD KernelProcessId() { return static_cast<DWORD>(::getpid()); }

std::size_t MinimumThreadStackBytes()
{
    return std::max<std::size_t>(PTHREAD_STACK_MIN, kStackFloorBytes);
}

int StartPosixThread(std::size_t stackBytes, void* (*entry)(void*), void* arg)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackBytes != 0) {
        std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        // Raised to the minimum, then rounded up to whole pages: with a 256 KiB floor and 4 KiB
        // pages, a request for 300000 bytes becomes 303104. A request of 0 skips this and takes
        // the default.
        std::size_t size = std::max(stackBytes, MinimumThreadStackBytes());
        size = (size + page - 1) / page * page;
        if (int err = pthread_attr_setstacksize(&attr, size); err != 0) {
            pthread_attr_destroy(&attr);
            return err;
        }
    }
    pthread_t thread;
    // pthread functions return the error number and do not set errno. The thread is detached and
    // its id dropped, so it cannot be joined.
    int err = pthread_create(&thread, &attr, entry, arg);
    pthread_attr_destroy(&attr);
    return err;
}

void ParkThreadForever()
{
    // pause returns after a signal handler has run, hence the loop.
    for (;;)
        ::pause();
}

void YieldThread() { ::sched_yield(); }

void ExitPosixThread() { ::pthread_exit(nullptr); }

// The header keeps the key as a plain unsigned, and pthread_key_create writes through a pointer to
// it, so the types must be the same.
static_assert(std::is_same_v<pthread_key_t, unsigned>);

ThreadEndHook::ThreadEndHook(void (*hook)(void* value))
{
    if (int err = ::pthread_key_create(&m_key, hook); err != 0) {
        std::fprintf(stderr, "pthread_key_create: %s\n", std::strerror(err));
        std::abort();
    }
}

void ThreadEndHook::Set(void* value) { ::pthread_setspecific(m_key, value); }

__attribute__((noinline)) std::size_t CaptureCallStack(
    std::uint32_t* offsets, std::size_t maxFrames, std::size_t skip)
{
    // The caller's caller comes first: the frame after our own return address. backtrace()
    // may add frames of its own (a sanitizer's interceptor), so the count is not fixed.
    constexpr std::size_t kSpareFrames = 8;
    // Asks for spare entries because backtrace's own frames and this function's take up places
    // before the wanted ones.
    std::size_t want = std::min<std::size_t>(maxFrames + skip + kSpareFrames, 1024);
    std::vector<void*> addresses(want);
    std::size_t got
        = static_cast<std::size_t>(::backtrace(addresses.data(), static_cast<int>(want)));
    // The function must not be inlined, or this address would no longer point into its direct
    // caller.
    void* intoCaller = __builtin_return_address(0);
    auto own = std::find(addresses.begin(), addresses.begin() + static_cast<long>(got), intoCaller);
    // If that address is not in the list, index 1 is assumed to be the caller. When found at index
    // 1 with skip 0, the output starts at index 2.
    std::size_t callerFrame = own == addresses.begin() + static_cast<long>(got)
        ? std::min<std::size_t>(got, 1)
        : static_cast<std::size_t>(own - addresses.begin());
    std::size_t first = std::min(got, callerFrame + 1 + skip);
    std::size_t count = std::min(got - first, maxFrames);
    for (std::size_t i = 0; i < count; ++i) {
        void* address = addresses[first + i];
        Dl_info info {};
        // Set first, so a frame without a known module keeps its place in the output as 0.
        offsets[i] = 0;
        if (::dladdr(address, &info) && info.dli_fbase) {
            auto offset = reinterpret_cast<std::uintptr_t>(address)
                - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
            if (offset <= 0xFFFFFFFFu)
                offsets[i] = static_cast<std::uint32_t>(offset);
        }
    }
    return count;
}

} // namespace platform::win
