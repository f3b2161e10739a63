// The test relay's waiter: the port a relay connection waits on and the store slot the radio's
// callback thread hands it, with an auto-reset event that orders the hand-over. One waiter per
// daemon; the connection thread writes the port before it waits, the callback thread writes the
// index before it sets the event, both under the waiter's lock.
#pragma once

#include "platform/win/Types.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

class WmaSmsNciData {
public:
    static constexpr DWORD kWaitMs = 300000;

    // Registers the port, clears the index, resets the event and waits for it up to the wait
    // (kWaitMs unless a test shortened it). WAIT_OBJECT_0 with the index to read, or
    // WAIT_TIMEOUT; the port stays registered after a time-out.
    DWORD WaitForEvent(int32_t port);
    // From the radio side: when a relay waits on `port`, hands it the slot and sets the event;
    // false when nobody waits on that port.
    bool Deliver(int32_t port, int32_t index);
    void Reset(); // port and index back to -1

    int32_t GetPort();
    int32_t GetIndex();
    void SetWaitForTests(DWORD waitMs);

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_signalled = false;
    int32_t m_port = -1;
    int32_t m_index = -1;
    DWORD m_waitMs = kWaitMs;
};
