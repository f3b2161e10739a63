// Until the radio is built: the SMS service centre cannot be had.
#include "platform/radio/RadioServices.h"

HRESULT SmsGetSMSC(SMS_ADDRESS* psmsaSMSC) { return psmsaSMSC ? E_FAIL : E_INVALIDARG; }
