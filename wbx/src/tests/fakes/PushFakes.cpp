// Recording fakes of the push natives' callbacks.
#include "PushFakes.h"

#include "natives/PushCallbacks.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Utf.h"

#include <string>

namespace {

// Null text or a length of zero or less gives an empty string, so a negative length never reaches
// the cast, which would turn it into a huge size.
std::string Utf8(const char16_t* text, int32_t length)
{
    return text && length > 0 ? ToUtf8(std::u16string_view(text, static_cast<std::size_t>(length)))
                              : std::string();
}

void ResetPushFakes()
{
    PushFakes& fakes = Fakes();
    fakes.calls.Clear();
    // A test may have changed the answer, so it goes back to the same 1 that the struct starts
    // with.
    fakes.callbackAnswer = 1;
}

} // namespace

MIVREL_TEST_RESET(Services, ResetPushFakes);

PushFakes& Fakes() { return platform::win::Module<PushFakes>(); }

int32_t AmPushSetConnectionInfo(void* queryContext, const QmPushRegistration* r)
{
    // The context is written as a decimal number, and an empty field still leaves its bar: context
    // 16 with no filter gives "AmPushSetConnectionInfo 16 url|class||suite|vendor".
    Fakes().calls.Record("AmPushSetConnectionInfo "
        + std::to_string(reinterpret_cast<std::uintptr_t>(queryContext)) + " "
        + Utf8(r->url, r->urlLength) + "|" + Utf8(r->midletClass, r->midletClassLength) + "|"
        + Utf8(r->filter, r->filterLength) + "|" + Utf8(r->suite, r->suiteLength) + "|"
        + Utf8(r->vendor, r->vendorLength));
    // The call is already recorded here, so it shows up whatever answer the test has chosen.
    return Fakes().callbackAnswer;
}

int32_t AmPushAddConnection(
    void* listContext, const char16_t* name, int32_t nameLength, const QmPushSuite* owner)
{
    // Spaces set off the context and the name; the bar stands only between the owner's suite and
    // vendor.
    Fakes().calls.Record("AmPushAddConnection "
        + std::to_string(reinterpret_cast<std::uintptr_t>(listContext)) + " "
        + Utf8(name, nameLength) + " " + Utf8(owner->suite, owner->suiteLength) + "|"
        + Utf8(owner->vendor, owner->vendorLength));
    return Fakes().callbackAnswer;
}

namespace {

// The push natives hand their answers over before a query; these tests call the port directly.
[[maybe_unused]] const bool g_answersRegistered
    = (QmPushSetAnswers({ AmPushSetConnectionInfo, AmPushAddConnection }), true);

} // namespace
