/*
 * Answers SmsGetSMSC from a scripted result and address and collects the lines given to
 * PostExceptionText, in one mutex-guarded state that tests set, read and reset through
 * property_stubs.
 */
#include "host/stubs/PropertyStubs.h"

#include "platform/radio/RadioServices.h"
#include "host/VmWndException.h"

#include <mutex>

namespace {

struct StubState {
    std::mutex lock;
    HRESULT smscResult = E_FAIL;
    std::u16string smscAddress;
    int smscCalls = 0;
    std::vector<std::u16string> exceptionTexts;
};

StubState& Stubs()
{
    // Never deleted, so the state is still there for a call made while the program's statics are
    // being destroyed.
    static StubState* state = new StubState;
    return *state;
}

} // namespace

namespace property_stubs {

void SetSmsCenter(HRESULT result, const std::u16string& address)
{
    std::lock_guard guard(Stubs().lock);
    Stubs().smscResult = result;
    Stubs().smscAddress = address;
}

int SmsGetSmscCalls()
{
    std::lock_guard guard(Stubs().lock);
    return Stubs().smscCalls;
}

std::vector<std::u16string> ExceptionTexts()
{
    std::lock_guard guard(Stubs().lock);
    return Stubs().exceptionTexts;
}

void Reset()
{
    std::lock_guard guard(Stubs().lock);
    Stubs().smscResult = E_FAIL;
    Stubs().smscAddress.clear();
    Stubs().smscCalls = 0;
    Stubs().exceptionTexts.clear();
}

} // namespace property_stubs

HRESULT SmsGetSMSC(SMS_ADDRESS* psmsaSMSC)
{
    std::lock_guard guard(Stubs().lock);
    // Counted before the checks, so calls with a null pointer or a scripted failure count too.
    ++Stubs().smscCalls;
    if (!psmsaSMSC)
        return E_INVALIDARG;
    if (FAILED(Stubs().smscResult))
        return Stubs().smscResult;
    psmsaSMSC->smsatAddressType = SMSAT_INTERNATIONAL;
    // An address of SMS_MAX_ADDRESS_LENGTH characters or more is cut to one less, leaving room for
    // the terminator, which copy does not write.
    std::size_t length = Stubs().smscAddress.size();
    if (length >= SMS_MAX_ADDRESS_LENGTH)
        length = SMS_MAX_ADDRESS_LENGTH - 1;
    Stubs().smscAddress.copy(psmsaSMSC->ptsAddress, length);
    psmsaSMSC->ptsAddress[length] = u'\0';
    return Stubs().smscResult;
}

void PostExceptionText(const char16_t* line)
{
    std::lock_guard guard(Stubs().lock);
    Stubs().exceptionTexts.emplace_back(line ? line : u"");
}
