// The SMS library's service-centre query over the device root's attachment (CellConfig.h).
#include "platform/radio/CellConfig.h"
#include "platform/radio/RadioServices.h"

#include "platform/win/Utf.h"

#include <algorithm>

// Copies the configured service-centre number into the caller's record, typed international when
// it starts with '+', and fails when no configuration or number is there.
HRESULT SmsGetSMSC(SMS_ADDRESS* psmsaSMSC)
{
    if (!psmsaSMSC)
        return E_INVALIDARG;
    const auto config = platform::radio::ReadCellConfig();
    if (!config || config->smsc.empty())
        return E_FAIL;
    const std::u16string number = FromUtf8(config->smsc);
    *psmsaSMSC = {};
    psmsaSMSC->smsatAddressType = number[0] == u'+' ? SMSAT_INTERNATIONAL : SMSAT_UNKNOWN;
    // One unit is held back so the zeroed record keeps its closing NUL; a longer number is cut.
    const std::size_t n = std::min<std::size_t>(number.size(), SMS_MAX_ADDRESS_LENGTH - 1);
    std::copy_n(number.data(), n, psmsaSMSC->ptsAddress);
    return S_OK;
}
