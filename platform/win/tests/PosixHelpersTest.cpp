// The platform's Linux owners and checks, against real processes: a robust mutex taken over from
// a holder killed with -9, a reused pid that no longer counts as alive, descriptors and mappings
// given back on every path out.
#include "platform/testsupport/TestSupport.h"
#include "platform/win/PosixFd.h"
#include "platform/win/PosixProcessAlive.h"
#include "platform/win/PosixRobustMutex.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using platform::testsupport::ChildProcess;
using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;
using platform::win::OwnStartTime;
using platform::win::ProcessAlive;
using platform::win::ProcessStartTime;
using platform::win::RetryOnEintr;
using platform::win::RobustLock;
using platform::win::RobustSharedMutex;
using platform::win::SharedMapping;
using platform::win::UniqueFd;

namespace {

// What the processes of the mutex test share: the mutex, and the pid of the child holding it.
struct SharedBlock {
    RobustSharedMutex mutex;
    std::uint32_t holder;
    std::uint32_t guarded; // changed only under the mutex
};

SharedMapping MapBlock(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd || ::ftruncate(fd.Get(), sizeof(SharedBlock)) != 0)
        return SharedMapping();
    return SharedMapping::Map(fd.Get(), sizeof(SharedBlock)); // outlives the descriptor
}

SharedBlock& Block(const SharedMapping& mapping)
{
    return *static_cast<SharedBlock*>(mapping.Address());
}

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

} // namespace

// args: the shared file. Takes the mutex, half changes what it guards, and stays until killed.
MIVREL_TEST_CHILD(posix_hold_robust_mutex)
{
    SharedMapping mapping = MapBlock(args.at(0));
    if (!mapping || Block(mapping).mutex.Lock() != RobustLock::Acquired)
        return 2;
    Block(mapping).guarded = 1;
    __atomic_store_n(&Block(mapping).holder, std::uint32_t(::getpid()), __ATOMIC_RELEASE);
    for (;;)
        ::pause();
}

MIVREL_TEST_CHILD(posix_stay_until_killed)
{
    for (;;)
        ::pause();
}

TEST(RobustSharedMutex, HolderKilledWithSigkillLeavesItToTheNextLocker)
{
    TestDeviceRoot root;
    const std::string path = root.Path() + "/robust";
    SharedMapping mapping = MapBlock(path);
    ASSERT_TRUE(mapping);
    SharedBlock& block = Block(mapping);
    block.mutex.Init();

    ChildProcess child("posix_hold_robust_mutex", { path });
    ASSERT_TRUE(WaitUntil([&] {
        return __atomic_load_n(&block.holder, __ATOMIC_ACQUIRE) == std::uint32_t(child.Pid());
    }));
    EXPECT_EQ(block.mutex.Lock(20), RobustLock::TimedOut); // a live holder keeps it

    child.Kill(9);
    ASSERT_EQ(child.Wait(), 128 + 9);
    ASSERT_EQ(block.mutex.Lock(10000), RobustLock::AcquiredFromDeadOwner);
    EXPECT_EQ(block.guarded, 1u); // the dead holder's half change is the new holder's to mend
    block.guarded = 0;
    block.mutex.Unlock();

    // marked consistent: it goes on working, in this process and in a new one
    ASSERT_EQ(block.mutex.Lock(), RobustLock::Acquired);
    block.mutex.Unlock();
    block.holder = 0;
    ChildProcess next("posix_hold_robust_mutex", { path });
    EXPECT_TRUE(WaitUntil([&] {
        return __atomic_load_n(&block.holder, __ATOMIC_ACQUIRE) == std::uint32_t(next.Pid());
    }));
}

TEST(RobustSharedMutex, RecursiveKindIsTakenAgainByItsHolderOnly)
{
    TestDeviceRoot root;
    SharedMapping mapping = MapBlock(root.Path() + "/recursive");
    ASSERT_TRUE(mapping);
    RobustSharedMutex& mutex = Block(mapping).mutex;
    mutex.Init(RobustSharedMutex::Kind::Recursive);
    ASSERT_EQ(mutex.Lock(), RobustLock::Acquired);
    EXPECT_EQ(mutex.Lock(0), RobustLock::Acquired);
    RobustLock other = RobustLock::Acquired;
    std::thread([&] { other = mutex.Lock(20); }).join();
    EXPECT_EQ(other, RobustLock::TimedOut);
    mutex.Unlock();
    mutex.Unlock();
    std::thread([&] {
        other = mutex.Lock(1000);
        mutex.Unlock();
    }).join();
    EXPECT_EQ(other, RobustLock::Acquired);
}

TEST(ProcessAlive, APidCountsOnlyWithItsOwnStartTimeAndUntilItEnds)
{
    EXPECT_TRUE(ProcessAlive(std::uint32_t(::getpid()), OwnStartTime()));
    EXPECT_NE(OwnStartTime(), 0u);
    EXPECT_FALSE(ProcessAlive(0, 0));

    ChildProcess child("posix_stay_until_killed");
    const auto pid = std::uint32_t(child.Pid());
    const std::uint64_t start = ProcessStartTime(pid);
    ASSERT_NE(start, 0u);
    EXPECT_TRUE(ProcessAlive(pid, start));
    // the same number with another start time is a later process that reuses the pid
    EXPECT_FALSE(ProcessAlive(pid, start + 1));
    EXPECT_FALSE(ProcessAlive(pid, start - 1));

    child.Kill(9);
    siginfo_t info {};
    ASSERT_EQ(RetryOnEintr([&] { return ::waitid(P_PID, pid, &info, WEXITED | WNOWAIT); }), 0);
    EXPECT_EQ(ProcessStartTime(pid), start); // still there, as a zombie nobody reaped
    EXPECT_FALSE(ProcessAlive(pid, start));
    child.Wait();
    EXPECT_FALSE(ProcessAlive(pid, start));
    EXPECT_EQ(ProcessStartTime(pid), 0u);
}

TEST(UniqueFd, ClosesOnEveryPathOutAndKeepsTheCallersErrno)
{
    int fd = OpenNull();
    {
        UniqueFd owner(fd);
    }
    EXPECT_FALSE(IsOpen(fd)) << "scope end";

    fd = OpenNull();
    try {
        UniqueFd owner(fd);
        throw std::runtime_error("unwound");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(IsOpen(fd)) << "unwinding";

    int first = OpenNull();
    UniqueFd owner(first);
    int second = OpenNull();
    owner = UniqueFd(second);
    EXPECT_FALSE(IsOpen(first)) << "move-assigned over";
    EXPECT_TRUE(IsOpen(second));
    UniqueFd moved(std::move(owner));
    EXPECT_FALSE(owner);
    EXPECT_EQ(moved.Get(), second);

    errno = ENOSPC;
    moved.Reset(OpenNull());
    EXPECT_EQ(errno, ENOSPC) << "the close of Reset";
    EXPECT_FALSE(IsOpen(second)) << "Reset";

    int kept = moved.Release();
    moved.Reset();
    EXPECT_TRUE(IsOpen(kept)) << "released";
    ::close(kept);
}

TEST(SharedMapping, UnmapsWhenItEndsAndAFailedMapIsEmptyWithErrno)
{
    TestDeviceRoot root;
    void* address = nullptr;
    {
        SharedMapping first = MapBlock(root.Path() + "/mapped");
        ASSERT_TRUE(first);
        SharedMapping second = MapBlock(root.Path() + "/mapped");
        ASSERT_TRUE(second);
        Block(first).guarded = 42;
        EXPECT_EQ(Block(second).guarded, 42u) << "one file, shared";
        SharedMapping moved(std::move(first));
        EXPECT_FALSE(first);
        address = moved.Address();
    }
    unsigned char resident = 0;
    EXPECT_EQ(::mincore(address, 1, &resident), -1);
    EXPECT_EQ(errno, ENOMEM) << "still mapped";

    errno = 0;
    SharedMapping failed = SharedMapping::Map(-1, 4096);
    EXPECT_FALSE(failed);
    EXPECT_EQ(errno, EBADF);
}

TEST(RetryOnEintr, RetriesOnlyAnInterruptedFailure)
{
    struct Case {
        std::vector<std::pair<long, int>> results; // what each call returns, and its errno
        long expected;
        int calls;
    };
    const Case cases[] = {
        { { { -1, EINTR }, { -1, EINTR }, { 7, 0 } }, 7, 3 },
        { { { -1, EINTR }, { 0, 0 } }, 0, 2 }, // end of file is a result, not a failure
        { { { -1, EAGAIN }, { 7, 0 } }, -1, 1 },
        { { { -2, EINTR }, { 7, 0 } }, -2, 1 }, // only -1 means failed
    };
    for (const Case& c : cases) {
        int calls = 0;
        long result = RetryOnEintr([&] {
            auto [value, error] = c.results.at(std::size_t(calls++));
            errno = error;
            return value;
        });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(calls, c.calls);
    }
}
