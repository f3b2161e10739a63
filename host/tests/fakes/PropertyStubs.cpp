// The scripted answers behind the radio, network-address and exception hand-over fakes.
#include "host/tests/fakes/PropertyStubs.h"

#include "platform/win/ModuleState.h"

#include "platform/win/Utf.h"

#include <mutex>

namespace {

// Until a test scripts an answer the service centre query fails, and Reset returns to that same
// state.
struct Scripted {
    std::mutex lock;
    HRESULT smscResult = E_FAIL;
    std::u16string smscAddress;
    int smscCalls = 0;
};

Scripted& Script()
{
    // Never freed, so a thread that still asks during process exit finds the lock intact.
    static Scripted* scripted = new Scripted;
    return *scripted;
}

} // namespace

namespace property_stubs {

void SetSmsCenter(HRESULT result, const std::u16string& address)
{
    std::lock_guard guard(Script().lock);
    Script().smscResult = result;
    Script().smscAddress = address;
}

int SmsGetSmscCalls()
{
    std::lock_guard guard(Script().lock);
    return Script().smscCalls;
}

// Counting, address and result share one lock, so the answer comes from a single SetSmsCenter
// call. The address is copied out even when the result is a failure; the caller has to check the
// result first.
HRESULT SmsCenter(std::u16string& address)
{
    std::lock_guard guard(Script().lock);
    ++Script().smscCalls;
    address = Script().smscAddress;
    return Script().smscResult;
}

platform::testsupport::CallRecorder& ExceptionRecorder()
{
    static auto* lines = new platform::testsupport::CallRecorder;
    return *lines;
}

std::vector<std::u16string> ExceptionTexts()
{
    std::vector<std::u16string> texts;
    // Lone surrogates are kept in the conversion, so an unpaired one in an exception text is not
    // replaced on the way back.
    for (const std::string& line : ExceptionRecorder().Calls())
        texts.push_back(platform::win::FromUtf8(line, platform::win::LoneSurrogates::Keep));
    return texts;
}

void Reset()
{
    ExceptionRecorder().Clear();
    std::lock_guard guard(Script().lock);
    Script().smscResult = E_FAIL;
    Script().smscAddress.clear();
    Script().smscCalls = 0;
}

} // namespace property_stubs

MIVREL_TEST_RESET(Host, property_stubs::Reset);
