// The handset's SMS library as the daemon's test relay uses it: open a provider for sending,
// send one message (a run of text with the provider's data, which carries the user-data
// header), close. The stand-in sends nothing over the air: it records every message into a sink
// that tests read, and a test can make any call fail.
#pragma once

#include "platform/radio/RadioServices.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <string>
#include <vector>

using SMS_HANDLE = std::uint32_t;
using SMS_MESSAGE_ID = DWORD;

constexpr DWORD SMS_MODE_RECEIVE = 1;
constexpr DWORD SMS_MODE_SEND = 2;

// How the body of a message is coded.
enum SMS_DATA_ENCODING {
    SMSDE_OPTIMAL = 0,
    SMSDE_GSM = 1,
    SMSDE_UCS2 = 2,
};

constexpr DWORD SMS_OPTION_DELIVERY_NONE = 0;
constexpr DWORD PS_MESSAGE_CLASS1 = 1;
constexpr DWORD PSRO_NONE = 0;
constexpr int SMS_MAX_HEADER_DATA_BYTES = 140;

// The text provider's record that goes with each message: its options, class and the
// user-data header's elements. Zero-filled before use.
struct TEXT_PROVIDER_SPECIFIC_DATA {
    DWORD dwMessageOptions;
    DWORD psMessageClass;
    DWORD psReplaceOption;
    DWORD dwHeaderDataSize;
    BYTE pbHeaderData[SMS_MAX_HEADER_DATA_BYTES];
    BYTE reserved[532];
};
static_assert(sizeof(TEXT_PROVIDER_SPECIFIC_DATA) == 688);

// S_OK with a handle (and, when asked, an event the library owns until SmsClose); E_INVALIDARG
// for a null handle pointer or a mode other than send.
HRESULT SmsOpen(LPCWSTR provider, DWORD mode, SMS_HANDLE* handle, HANDLE* messageAvailableEvent);
// Records the message; E_INVALIDARG for an unknown handle, a null destination or body, or
// provider data shorter than the record.
HRESULT SmsSendMessage(SMS_HANDLE handle, const SMS_ADDRESS* smscAddress,
    const SMS_ADDRESS* destination, const SYSTEMTIME* validityPeriod, const BYTE* data,
    DWORD dataSize, const BYTE* providerData, DWORD providerDataSize, SMS_DATA_ENCODING encoding,
    DWORD options, SMS_MESSAGE_ID* messageId);
HRESULT SmsClose(SMS_HANDLE handle);

namespace platform::radio {

// One message as SmsSendMessage got it.
struct SentSms {
    std::u16string provider;
    SMS_ADDRESS_TYPE addressType = SMSAT_UNKNOWN;
    std::u16string destination; // up to the address's NUL
    bool destinationTerminated = false; // a NUL within the address field
    bool smscGiven = false;
    bool validityGiven = false;
    SMS_DATA_ENCODING encoding = SMSDE_OPTIMAL;
    DWORD options = 0;
    std::u16string text; // the body as UTF-16 units
    std::vector<BYTE> header; // the provider data's header elements
    DWORD messageClass = 0;
    DWORD messageOptions = 0;
    DWORD replaceOption = 0;
};

enum class SmsCall { Open, Send, Close };

// What the library was given, in order; cleared by the test reset and by ClearSentSms.
std::vector<SentSms> SentSmsMessages();
void ClearSentSms();
// The nth call (1-based, counted from now) of that kind answers `result` and does nothing else.
void FailSmsCall(SmsCall call, int nth, HRESULT result);
// Handles open now.
int OpenSmsHandles();

} // namespace platform::radio
