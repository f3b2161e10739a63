// SMS PDUs as 3GPP TS 23.040 lays them out, for the simulated network: SMS-SUBMIT built from what
// a handset's radio hands over, SMS-DELIVER built for the addressed handset and read back by its
// radio, and the GSM 7-bit default alphabet (TS 23.038) for texts the network itself sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::radio {

// The alphabets as the radio interface numbers them.
constexpr int kAlphabetGsm7Bit = 1;
constexpr int kAlphabet8Bit = 2;
constexpr int kAlphabetUcs2 = 3;

struct SmsAddress {
    std::string number; // as dialled: "+4912345", "0301234"
    int type = 0; // 0 unknown, 1 international, 2 national
};

struct SmsUserData {
    int alphabet = kAlphabetGsm7Bit;
    std::vector<uint8_t> header; // the information elements, without the UDHL byte
    int length = 0; // septets, bytes or UCS-2 characters of the body
    std::vector<uint8_t> body; // 7-bit: septets packed from bit 0; else the bytes
};

struct SmsTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0; // UTC
};

struct SmsDeliver {
    SmsAddress origin;
    uint8_t protocolId = 0;
    SmsTime serviceCentreTime;
    SmsUserData userData;
};

std::vector<uint8_t> BuildSubmitPdu(
    uint8_t messageReference, const SmsAddress& destination, const SmsUserData& userData);
std::vector<uint8_t> BuildDeliverPdu(const SmsDeliver& deliver);
// nullopt for a PDU that is not a well-formed SMS-DELIVER.
std::optional<SmsDeliver> ParseDeliverPdu(const std::vector<uint8_t>& pdu);

// The septets of the text in the default alphabet (an extension character takes two); nullopt
// when a character has none.
std::optional<std::vector<uint8_t>> GsmSeptets(const std::u16string& text);
std::vector<uint8_t> PackSeptets(const std::vector<uint8_t>& septets);
std::vector<uint8_t> UnpackSeptets(const std::vector<uint8_t>& packed, int count);

// A text as the network sends it to a handset: GSM 7-bit when every character has septets, else
// UCS-2; the 16-bit port element when port is not -1 (source port 0) and 8-bit concatenation
// with `reference` when it needs more than one segment.
std::vector<SmsUserData> SegmentText(const std::u16string& text, int port, uint8_t reference);

std::string ToHex(const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> FromHex(const std::string& hex);

} // namespace platform::radio
