/*
 * Appends queued URLs under a lock to one process-wide list, which tests read back as a copy; it
 * outlives a test, so Reset must come before one that compares the whole list.
 */
#include "host/tests/PlatformRequestsFake.h"
#include "host/PlatformRequests.h"

#include <mutex>

namespace {

struct Recorded {
    std::mutex lock;
    std::vector<std::u16string> urls;
};

Recorded& Record()
{
    static Recorded recorded;
    return recorded;
}

} // namespace

void QueuePlatformRequest(std::u16string url)
{
    std::lock_guard guard(Record().lock);
    Record().urls.push_back(std::move(url));
}

namespace platform_requests_fake {

std::vector<std::u16string> Queued()
{
    std::lock_guard guard(Record().lock);
    return Record().urls;
}

void Reset()
{
    std::lock_guard guard(Record().lock);
    Record().urls.clear();
}

} // namespace platform_requests_fake
