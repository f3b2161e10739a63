// What the host uses of the handset's radio: the SMS service centre's address.
#pragma once

#include "platform/win/Types.h"

constexpr int SMS_MAX_ADDRESS_LENGTH = 256;

enum SMS_ADDRESS_TYPE {
    SMSAT_UNKNOWN = 0,
    SMSAT_INTERNATIONAL,
    SMSAT_NATIONAL,
    SMSAT_NETWORKSPECIFIC,
    SMSAT_SUBSCRIBER,
    SMSAT_ALPHANUMERIC,
    SMSAT_ABBREVIATED,
};

struct SMS_ADDRESS {
    SMS_ADDRESS_TYPE smsatAddressType;
    WCHAR ptsAddress[SMS_MAX_ADDRESS_LENGTH];
};

HRESULT SmsGetSMSC(SMS_ADDRESS* psmsaSMSC);
