// epoll and an eventfd behind Poller.
#include "platform/win/PosixPoller.h"

#include "platform/win/Errors.h"
#include "platform/win/PosixFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::win {

namespace {

constexpr std::uint64_t kWakeKey = ~std::uint64_t { 0 };
constexpr int kEventsPerWait = 16;

using SpinClock = std::chrono::steady_clock;

std::int64_t SinceNs(SpinClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SpinClock::now() - start).count();
}

} // namespace

Poller::Poller()
    : m_epollFd(::epoll_create1(EPOLL_CLOEXEC))
    , m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (!Valid() || !Add(m_wakeFd, kWakeKey, false))
        SetLastErrorFromErrno(errno);
}

Poller::~Poller()
{
    UniqueFd(m_epollFd).Reset();
    UniqueFd(m_wakeFd).Reset();
}

bool Poller::Add(int fd, std::uint64_t key, bool exclusive)
{
    ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
    epoll_event event {};
    event.events = EPOLLIN | (exclusive ? EPOLLEXCLUSIVE : 0u);
    event.data.u64 = key;
    return ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) == 0;
}

void Poller::Remove(int fd) { ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr); }

void Poller::Wake()
{
    if (!m_armed.exchange(false))
        return; // not sleeping: it tests again before it sleeps
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

bool Poller::Collect(int timeoutMs, std::vector<std::uint64_t>& keys)
{
    epoll_event events[kEventsPerWait];
    int timeout = timeoutMs;
    bool found = false;
    for (;;) {
        int n = RetryOnEintr(
            [&] { return ::epoll_wait(m_epollFd, events, kEventsPerWait, timeout); });
        found = found || n > 0;
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u64 != kWakeKey) {
                keys.push_back(events[i].data.u64);
                continue;
            }
            std::uint64_t count = 0;
            [[maybe_unused]] ssize_t r = ::read(m_wakeFd, &count, sizeof count);
        }
        // a full batch may leave ready descriptors behind, which an exclusive wake-up
        // would not announce to anyone else
        if (n < kEventsPerWait)
            return found;
        timeout = 0;
    }
}

void Poller::Wait(std::int64_t timeoutMs, std::vector<std::uint64_t>& keys)
{
    keys.clear();
    int timeout
        = timeoutMs < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeoutMs, 0x7FFFFFFF));
    const std::int64_t budgetNs
        = m_spinning && timeout != 0 && m_peerProcessor != CurrentProcessor() ? m_spin.BudgetNs()
                                                                              : 0;
    bool found = false;
    if (budgetNs > 0) {
        const SpinClock::time_point start = SpinClock::now();
        // while the set looks without sleeping, a packet wakes the next sleeping reader
        // (the broker's thread) instead, which finds it read or reads it itself
        while (!(found = Collect(0, keys)) && SinceNs(start) < budgetNs) { }
        if (found)
            m_spin.Found(SinceNs(start));
        else
            m_spin.Missed();
    }
    if (!found)
        Collect(timeout, keys);
    m_armed.store(false);
}

int CurrentProcessor()
{
    int processor = ::sched_getcpu();
    return processor < 0 ? 0 : processor;
}

std::int64_t SpinGauge::BudgetNs()
{
    if (m_skipped > 0) {
        --m_skipped;
        return 0;
    }
    return std::clamp(m_foundNs * 3, kMinSpinNs, kMaxSpinNs);
}

void SpinGauge::Found(std::int64_t tookNs)
{
    m_foundNs = (m_foundNs * 3 + tookNs) / 4;
    m_misses = 0;
    m_skip = 0;
}

void SpinGauge::Missed()
{
    if (++m_misses < kMissesBeforeBackOff)
        return;
    m_skip = std::min(std::max(m_skip * 2, 1u), kMaxSkip);
    // a random number of waits up to the skip, so that two threads backing off alike do not
    // keep missing each other
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    m_skipped = m_random % (m_skip + 1);
}

} // namespace platform::win
