// libFuzzer target: bytes as an SMS-DELIVER PDU from the network, read as the radio reads it.
// A refusal is fine; a read outside the bytes is the fault, and so is a PDU that reads back
// differently once the network's builder has written it again.
#include "platform/radio/SmsPdu.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::radio;
    const std::vector<uint8_t> pdu(data, data + size);
    const auto deliver = ParseDeliverPdu(pdu);
    if (!deliver)
        return 0;
    const auto again = ParseDeliverPdu(BuildDeliverPdu(*deliver));
    if (!again || again->userData.header != deliver->userData.header
        || again->userData.length != deliver->userData.length
        || again->userData.alphabet != deliver->userData.alphabet)
        std::abort();
    return 0;
}
