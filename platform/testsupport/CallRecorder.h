// What a test fake behind a neighbour's header was asked to do, one line per call in the order
// the calls came ("OnVmKeyMessage 256 0x75 0x00000001 0": the name, then the arguments). Calls
// may come from any thread; a test waits for the ones it expects with a deadline.
#pragma once

#include "platform/win/Types.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::testsupport {

class CallRecorder {
public:
    void Record(std::string line);
    std::vector<std::string> Calls() const;
    // The calls whose line starts with `prefix` ("OnVmKeyMessage 256" finds the key-downs).
    std::vector<std::string> CallsStartingWith(std::string_view prefix) const;
    // Waits until `count` calls in all start with `prefix`; false when the deadline comes first.
    bool WaitFor(std::string_view prefix, size_t count, DWORD timeoutMs) const;
    void Clear();

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_recorded;
    std::vector<std::string> m_calls;
};

} // namespace platform::testsupport
