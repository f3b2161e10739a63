// The test relay's waiter; see WmaSmsNciData.h.
#include "proj/mivreldaemon/WmaSmsNciData.h"

#include "platform/win/Sync.h"

#include <chrono>

DWORD WmaSmsNciData::WaitForEvent(int32_t port)
{
    // Clearing the state under the lock drops a delivery that came for a still-registered port
    // after an earlier time-out, so this wait takes new messages only.
    std::unique_lock guard(m_lock);
    m_port = port;
    m_index = -1;
    m_signalled = false;
    // The wait frees the lock so that Deliver can enter, and the predicate sends a spurious
    // wake-up back to waiting.
    const bool signalled = m_changed.wait_for(
        guard, std::chrono::milliseconds(m_waitMs), [&] { return m_signalled; });
    if (!signalled)
        return WAIT_TIMEOUT;
    m_signalled = false; // auto reset
    return WAIT_OBJECT_0;
}

bool WmaSmsNciData::Deliver(int32_t port, int32_t index)
{
    std::lock_guard guard(m_lock);
    // The test for -1 keeps a message whose own port is -1 from matching the idle state.
    if (m_port == -1 || m_port != port)
        return false;
    m_index = index;
    m_signalled = true;
    m_changed.notify_all();
    return true;
}

void WmaSmsNciData::Reset()
{
    std::lock_guard guard(m_lock);
    m_port = -1;
    m_index = -1;
}

int32_t WmaSmsNciData::GetPort()
{
    std::lock_guard guard(m_lock);
    return m_port;
}

int32_t WmaSmsNciData::GetIndex()
{
    std::lock_guard guard(m_lock);
    return m_index;
}

void WmaSmsNciData::SetWaitForTests(DWORD waitMs)
{
    std::lock_guard guard(m_lock);
    m_waitMs = waitMs;
}
