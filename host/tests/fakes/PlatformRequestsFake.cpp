/*
 * Logs each URL handed to QueuePlatformRequest, and Queued turns that log back into UTF-16 for the
 * tests.
 */
#include "host/tests/fakes/PlatformRequestsFake.h"

#include "platform/win/ModuleState.h"

#include "host/PlatformRequests.h"
#include "platform/win/Utf.h"

void QueuePlatformRequest(std::u16string url)
{
    // The recorder holds narrow strings, hence the UTF-8. Lone surrogates are kept here and in
    // Queued alike, so a URL with an unpaired one still compares equal after the round trip.
    platform_requests_fake::Recorder().Record(
        platform::win::ToUtf8(url, platform::win::LoneSurrogates::Keep));
}

namespace platform_requests_fake {

platform::testsupport::CallRecorder& Recorder()
{
    static auto* urls = new platform::testsupport::CallRecorder;
    return *urls;
}

std::vector<std::u16string> Queued()
{
    std::vector<std::u16string> urls;
    for (const std::string& line : Recorder().Calls())
        urls.push_back(platform::win::FromUtf8(line, platform::win::LoneSurrogates::Keep));
    return urls;
}

void Reset() { Recorder().Clear(); }

} // namespace platform_requests_fake

MIVREL_TEST_RESET(Host, platform_requests_fake::Reset);
