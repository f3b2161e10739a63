// The daemon's local protocol, server side: one request per ProcessPacket, read field by field
// (no framing), answered in one write. Connection type 2 carries the host's and the SMS filter's
// requests, little-endian; connection type 8 the test relay's, big-endian, served only while the
// setting "RunWmaTck" is on, since it sends SMS without asking the user.
//
// Every connection has its own processor on its own thread; they meet in the DaemonState.
#pragma once

#include "proj/mivreldaemon/DaemonState.h"
#include "utils/IIOInterfaces.h"

enum DaemonConnType : int {
    kDaemonConnTypeSms = 2,
    kDaemonConnTypeTck = 8,
};

enum DaemonSmsCommand : int {
    kDaemonSmsOpenListener = 1,
    kDaemonSmsCloseListener = 2,
    kDaemonSmsReceiveMessage = 3,
    kDaemonSmsFindByTimeStamp = 4,
    kDaemonSmsFindByPort = 5,
    kDaemonSmsIsOnlyDaemon = 6,
};

enum DaemonTckCommand : int {
    kDaemonTckSendSms = 1,
    kDaemonTckWaitForSms = 2,
};

// Longest text or byte array a request may carry: an SMS is at most 255 segments of 140 bytes.
constexpr int kMaxDaemonPayloadBytes = 1 << 20;

class DaemonIpcPacketProcessor {
public:
    explicit DaemonIpcPacketProcessor(DaemonState& state)
        : m_state(state)
    {
    }

    // One request: 0 when the peer closed before its first byte, 1 after it was handled. A
    // request cut short or a reply that cannot be written throws; the connection then ends.
    int ProcessPacket(IInputStream& in, IOutputStream& out);
    void HandleSms(IInputStream& in, IOutputStream& out);
    void HandleWmaNciTck(IInputStream& in, IOutputStream& out);

private:
    void WaitForSms(IDataInputStream& in, IOutputStream& out);

    DaemonState& m_state;
};

// Reads an int32 count (in the stream's byte order) and that many bytes; a negative count or one
// above kMaxDaemonPayloadBytes throws IOException "invalid arg" before anything is allocated.
ByteArray ReadDaemonByteArray(IDataInputStream& in);
