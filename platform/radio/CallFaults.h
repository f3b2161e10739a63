// The failures a test asks of a library stand-in's calls: the nth call of a kind fails once with
// the given result. The owner's lock guards it.
#pragma once

#include "platform/win/Types.h"

#include <map>

namespace platform::radio {

template <typename Call> class CallFaults {
public:
    void Fail(Call call, int nth, HRESULT result) { m_faults[call] = { nth, result }; }

    // Whether this call is the one a test made fail, and with what.
    bool Faulted(Call call, HRESULT& result)
    {
        auto it = m_faults.find(call);
        if (it == m_faults.end() || --it->second.countdown > 0)
            return false;
        result = it->second.result;
        m_faults.erase(it);
        return true;
    }

    void Clear() { m_faults.clear(); }

private:
    struct Fault {
        int countdown = 0;
        HRESULT result = S_OK;
    };
    std::map<Call, Fault> m_faults;
};

} // namespace platform::radio
