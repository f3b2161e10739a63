// The radio's SMS service centre, as the test scripts it.
#include "platform/radio/RadioServices.h"

#include "host/tests/fakes/PropertyStubs.h"

HRESULT SmsGetSMSC(SMS_ADDRESS* psmsaSMSC)
{
    std::u16string address;
    // Asked before the null check, so a call with a null pointer is counted too.
    const HRESULT result = property_stubs::SmsCenter(address);
    if (!psmsaSMSC)
        return E_INVALIDARG;
    if (FAILED(result))
        return result;
    psmsaSMSC->smsatAddressType = SMSAT_INTERNATIONAL;
    std::size_t length = address.size();
    // One place is reserved for the terminator: an address of exactly SMS_MAX_ADDRESS_LENGTH
    // characters loses its last one.
    if (length >= SMS_MAX_ADDRESS_LENGTH)
        length = SMS_MAX_ADDRESS_LENGTH - 1;
    address.copy(psmsaSMSC->ptsAddress, length);
    psmsaSMSC->ptsAddress[length] = u'\0';
    return result;
}
