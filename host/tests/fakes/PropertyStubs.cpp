// The scripted answers behind the radio, network-address and exception hand-over fakes.
#include "host/tests/fakes/PropertyStubs.h"

#include "host/VmWndException.h"
#include "platform/radio/RadioServices.h"
#include "platform/win/Utf.h"
#include "wbx/mivrel_sock/NetServices.h"

#include <mutex>

namespace {

struct Scripted {
    std::mutex lock;
    HRESULT smscResult = E_FAIL;
    std::u16string smscAddress;
    int smscCalls = 0;
    std::vector<std::string> hostAddresses;
};

Scripted& Script()
{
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

void SetHostAddresses(const std::vector<std::string>& addresses)
{
    std::lock_guard guard(Script().lock);
    Script().hostAddresses = addresses;
}

platform::testsupport::CallRecorder& ExceptionRecorder()
{
    static auto* lines = new platform::testsupport::CallRecorder;
    return *lines;
}

std::vector<std::u16string> ExceptionTexts()
{
    std::vector<std::u16string> texts;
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
    Script().hostAddresses.clear();
}

} // namespace property_stubs

HRESULT SmsGetSMSC(SMS_ADDRESS* psmsaSMSC)
{
    Scripted& script = Script();
    std::lock_guard guard(script.lock);
    ++script.smscCalls;
    if (!psmsaSMSC)
        return E_INVALIDARG;
    if (FAILED(script.smscResult))
        return script.smscResult;
    psmsaSMSC->smsatAddressType = SMSAT_INTERNATIONAL;
    std::size_t length = script.smscAddress.size();
    if (length >= SMS_MAX_ADDRESS_LENGTH)
        length = SMS_MAX_ADDRESS_LENGTH - 1;
    script.smscAddress.copy(psmsaSMSC->ptsAddress, length);
    psmsaSMSC->ptsAddress[length] = u'\0';
    return script.smscResult;
}

void GetHostIpList(std::vector<std::string>& addresses)
{
    std::lock_guard guard(Script().lock);
    addresses = Script().hostAddresses;
}

void PostExceptionText(const char16_t* line)
{
    property_stubs::ExceptionRecorder().Record(
        platform::win::ToUtf8(line ? line : u"", platform::win::LoneSurrogates::Keep));
}
