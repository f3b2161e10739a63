// The platform-request list shared by the VM run thread and the VM window.
#include "host/PlatformRequests.h"

#include "platform/win/ModuleState.h"

#include <deque>
#include <mutex>

namespace {

struct RequestList {
    std::mutex lock; // guards urls and busy
    std::deque<std::u16string> urls;
    bool busy = false;
    PlatformRequestPoster poster = nullptr;
};

RequestList& List() { return platform::win::Module<RequestList>(); }

} // namespace

void SetPlatformRequestPoster(PlatformRequestPoster poster) { List().poster = poster; }

void QueuePlatformRequest(std::u16string url)
{
    bool idle = false;
    {
        std::lock_guard guard(List().lock);
        List().urls.push_back(std::move(url));
        idle = !List().busy;
    }
    if (idle && List().poster)
        List().poster();
}

std::optional<std::u16string> PlatformRequestList_Take()
{
    std::lock_guard guard(List().lock);
    if (List().urls.empty())
        return std::nullopt;
    std::u16string url = std::move(List().urls.front());
    List().urls.pop_front();
    return url;
}

bool PlatformRequestList_Empty()
{
    std::lock_guard guard(List().lock);
    return List().urls.empty();
}

void PlatformRequestList_Clear()
{
    std::lock_guard guard(List().lock);
    List().urls.clear();
}

void PlatformRequestList_SetBusy(bool busy)
{
    std::lock_guard guard(List().lock);
    List().busy = busy;
}

namespace {

// The poster stays: the VM window sets it once, when it is created.
void ResetRequestListForTests()
{
    std::lock_guard guard(List().lock);
    List().urls.clear();
    List().busy = false;
}

} // namespace
MIVREL_TEST_RESET(Host, ResetRequestListForTests);
