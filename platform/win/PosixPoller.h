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

// How long a thread in a quick exchange with another looks for what it waits for before it
// sleeps, so that neither its sleep nor its wake-up is in the round trip: about three times
// what the last finds took, never past kMaxSpinNs. After a few spins in a row that missed
// (a slow peer, or one that waits for this thread's processor) it spins only at a random one
// of the next 2, 4, ... 16 waits, until one finds again. One thread's.
class SpinGauge {
public:
    static constexpr std::int64_t kMaxSpinNs = 20'000;
    static constexpr std::int64_t kMinSpinNs = 2'000;
    static constexpr unsigned kMissesBeforeBackOff = 3;
    static constexpr unsigned kMaxSkip = 16;

    // The spin for the next wait; 0: sleep at once.
    std::int64_t BudgetNs();
    // What the spin given by BudgetNs came to: found after `tookNs`, or missed.
    void Found(std::int64_t tookNs);
    void Missed();

private:
    std::int64_t m_foundNs = kMaxSpinNs / 3; // a running mean
    unsigned m_misses = 0; // in a row
    unsigned m_skip = 0;
    unsigned m_skipped = 0; // waits still to sleep at once
    std::uint32_t m_random = 0x9E3779B9u;
};

// The processor the calling thread runs on now (0 when not known).
int CurrentProcessor();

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
    // limit); the keys of the ready descriptors, a wake not among them. Disarms the set. A
    // spinning set first looks without sleeping for as long as its SpinGauge says.
    void Wait(std::int64_t timeoutMs, std::vector<std::uint64_t>& keys);
    // Whether Wait spins first (the readers of the window layer's sockets); owner thread.
    void SetSpinning(bool spinning) { m_spinning = spinning; }
    // The processor the thread that sent the last packet it read ran on (-1: not known): on
    // this thread's own, Wait sleeps at once so that the peer can run.
    void NotePeerProcessor(int processor) { m_peerProcessor = processor; }

private:
    // One epoll_wait and what it found; false when nothing.
    bool Collect(int timeoutMs, std::vector<std::uint64_t>& keys);

    bool m_spinning = false;
    int m_peerProcessor = -1;
    SpinGauge m_spin;
    int m_epollFd = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_armed { false };
};

} // namespace platform::win
