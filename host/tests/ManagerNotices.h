// What a test's manager window (class "Mivrel_AMS") has heard from the host: its window procedure
// keeps each notice of the VM block here, in arrival order.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Windows.h"

#include <vector>

namespace host_test {

struct Notice {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Notice&) const = default;
};

inline std::vector<Notice>& Notices()
{
    static std::vector<Notice> notices;
    return notices;
}

} // namespace host_test
