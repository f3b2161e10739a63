// A thread's sleep on descriptors: an epoll set with a wake descriptor of its own, for the wait
// engine's waits that also watch descriptors (the window layer's message sockets) and for the
// window layer's broker. A descriptor added as exclusive wakes one sleeping set among all that
// hold it, the one that added it first, so that several threads can share the reading of
// one socket without all waking for each packet.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace platform::win {

class Poller {
public:
    Poller();
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    // False when the descriptors could not be made (the last error set).
    bool Valid() const { return m_epollFd >= 0 && m_wakeFd >= 0; }

    // `key` comes back from Wait when `fd` can be read or has hung up. Adding a descriptor
    // again puts this set behind the others that hold it.
    bool Add(int fd, std::uint64_t key, bool exclusive);
    void Remove(int fd);

    // Marks the set as about to sleep: the next Wake ends its Wait. Any thread may wake it.
    void Arm() { m_armed.store(true); }
    void Wake();
    // Sleeps until a descriptor is ready or the set is woken, at most `timeoutMs` (negative: no
    // limit); the keys of the ready descriptors, a wake not among them. Disarms the set.
    void Wait(std::int64_t timeoutMs, std::vector<std::uint64_t>& keys);

private:
    int m_epollFd = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_armed { false };
};

} // namespace platform::win
