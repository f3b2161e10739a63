/*
 * Collects lines of text under one mutex and lets threads read them or wait for them by prefix.
 * Readers get copies, so they can go through the result without holding the lock while recording
 * goes on.
 */
#include "platform/testsupport/CallRecorder.h"

#include <chrono>

namespace platform::testsupport {

namespace {

// A line shorter than the prefix does not match; an empty prefix matches any line.
bool StartsWith(const std::string& line, std::string_view prefix)
{
    return line.compare(0, prefix.size(), prefix) == 0;
}

size_t CountStartingWith(const std::vector<std::string>& calls, std::string_view prefix)
{
    size_t seen = 0;
    for (const std::string& line : calls)
        seen += StartsWith(line, prefix) ? 1 : 0;
    return seen;
}

} // namespace

void CallRecorder::Record(std::string line)
{
    {
        std::lock_guard guard(m_lock);
        m_calls.push_back(std::move(line));
    }
    // Notified after the lock is released, so a woken waiter can take it at once.
    m_recorded.notify_all();
}

std::vector<std::string> CallRecorder::Calls() const
{
    std::lock_guard guard(m_lock);
    return m_calls;
}

std::vector<std::string> CallRecorder::CallsStartingWith(std::string_view prefix) const
{
    std::vector<std::string> found;
    std::lock_guard guard(m_lock);
    for (const std::string& line : m_calls)
        if (StartsWith(line, prefix))
            found.push_back(line);
    return found;
}

bool CallRecorder::WaitFor(std::string_view prefix, size_t count, DWORD timeoutMs) const
{
    // Fixed once, so wakeups for other lines do not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock guard(m_lock);
    return m_recorded.wait_until(
        guard, deadline, [&] { return CountStartingWith(m_calls, prefix) >= count; });
}

void CallRecorder::Clear()
{
    std::lock_guard guard(m_lock);
    m_calls.clear();
}

} // namespace platform::testsupport
