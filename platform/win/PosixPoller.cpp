// epoll and an eventfd behind Poller.
#include "platform/win/PosixPoller.h"

#include "platform/win/Errors.h"
#include "platform/win/PosixFd.h"

#include <algorithm>
#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::win {

namespace {

constexpr std::uint64_t kWakeKey = ~std::uint64_t { 0 };
constexpr int kEventsPerWait = 16;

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

void Poller::Wait(std::int64_t timeoutMs, std::vector<std::uint64_t>& keys)
{
    keys.clear();
    epoll_event events[kEventsPerWait];
    int timeout
        = timeoutMs < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeoutMs, 0x7FFFFFFF));
    for (;;) {
        int n = RetryOnEintr(
            [&] { return ::epoll_wait(m_epollFd, events, kEventsPerWait, timeout); });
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
            break;
        timeout = 0;
    }
    m_armed.store(false);
}

} // namespace platform::win
