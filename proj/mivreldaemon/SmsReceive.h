// What the daemon does with an SMS the radio delivers: the user-data header read, the body
// decoded, the sender's wildcard filter and the push launch of the host for a registered port.
// RilMsgHandler (RilMsgHandler.h) routes each message with these.
#pragma once

#include "platform/win/Time.h"
#include "platform/win/Types.h"
#include "utils/ByteArray.h"
#include "wbx/src/SmsMsg.h"

#include <cstdint>
#include <optional>
#include <string>

// The fields of a TS 23.040 user-data header that the daemon reads.
struct SmsUdhFields {
    int32_t dstPort = -1;
    int32_t srcPort = -1;
    uint16_t reference = 0;
    uint8_t referenceBits = 0;
    uint8_t total = 0;
    uint8_t sequence = 0;
};

// The information elements (no length byte before them): 16-bit ports (0x05), 8-bit (0x00)
// and 16-bit (0x08) concatenation; others are skipped by their length, a repeated one wins
// last. S_OK; E_INVALIDARG for no bytes; E_FAIL for a known element of the wrong length or one
// that ends early (the fields are then partly filled).
HRESULT ParseSmsUdh(const BYTE* header, int length, SmsUdhFields& fields);

// Big-endian UTF-16 units; an odd count throws IOException "byte array input must be even
// number " (E_INVALIDARG).
void DecodeUcs2Bytes(const BYTE* bytes, int count, std::u16string& text);

// 1 when the filter matches the whole sender: "*" any run (also none), "?" one character, any
// other character itself.
int MatchSenderFilter(const std::u16string& filter, const std::u16string& sender);

// The service-centre time in Java milliseconds (0 before 1970); an invalid time throws
// IOException "SystemTimeToFileTime() failed".
void SetSmsTimeStamp(SmsMsg& msg, const SYSTEMTIME& receiveTime);

// The host's arguments for a push start; nullopt when a field holds a double quote, which
// would end its value early and add options of its own.
std::optional<std::u16string> PushLaunchCommandLine(
    const std::u16string& suite, const std::u16string& vendor, const std::u16string& midletClass);

// Starts "Mivrel_Dir\Mivrel_VM.exe" on the MIDlet registered for sms:// on the port when the
// sender passes its filter; 1 when it started, else 0.
int LaunchPushMidlet(int32_t dstPort, const std::u16string& sender);
