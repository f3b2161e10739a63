// Fuzzes what the daemon reads from outside: requests of the local protocol, and received
// segments going through reassembly. The first byte picks which; the store must never hold an
// incomplete message where a complete one is looked for, nor read or free outside its slots.
#include "proj/mivreldaemon/DaemonIpcPacket.h"
#include "utils/ByteArray.h"
#include "utils/InputStreams.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

class NullSink final : public IOutputStream {
public:
    int Write(const void*, int n) override { return n; }
};

void FuzzPackets(DaemonState& state, const uint8_t* data, int size)
{
    ByteArray bytes(size, data);
    GeneralByteArrayInputStream in(bytes);
    NullSink out;
    DaemonIpcPacketProcessor processor(state);
    try {
        while (processor.ProcessPacket(in, out) != 0) { }
    } catch (...) {
        // a request cut short ends the connection
    }
}

// Each 8-byte record is one segment: port, reference, total, sequence, sender, payload byte.
void FuzzSegments(DaemonState& state, const uint8_t* data, int size)
{
    for (int at = 0; at + 8 <= size; at += 8) {
        const uint8_t* r = data + at;
        auto msg = std::make_unique<SmsMsg>();
        msg->m_dstPort = r[0] & 3;
        msg->m_reference = r[1] & 3;
        msg->m_referenceBits = 8;
        msg->m_totalSegments = r[2] & 7;
        msg->m_sequence = r[3] & 7;
        msg->m_sender = (r[4] & 1) ? u"+1" : u"+2";
        msg->m_binary = r[5] & 1;
        msg->m_payload.Append(&r[6], 1);
        msg->m_text.push_back(static_cast<char16_t>(r[7]));
        bool complete = false;
        const int slot = state.store.AddSmsMsg(std::move(msg), complete);
        if (r[4] & 2 && slot >= 0)
            state.store.RemoveMsg(slot);
        if (r[4] & 4)
            state.store.RemoveSmsMsgsByDstPort(r[0] & 3);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    DaemonState state;
    state.relay.SetWaitForTests(0);
    if (data[0] & 1)
        FuzzSegments(state, data + 1, static_cast<int>(size - 1));
    else
        FuzzPackets(state, data + 1, static_cast<int>(size - 1));
    return 0;
}
