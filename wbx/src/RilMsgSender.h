// One SMS sent through the radio interface: segmented as SmsSegmentInfo says, each segment with
// its user-data header (16-bit ports, 8-bit concatenation), handed to RIL_SendMsg and awaited.
// The host makes one sender per message on its sending thread (RilMsgSenderThread); the daemon
// keeps its own. The result callback runs on the radio's callback thread and meets the sending
// thread under m_lock (never held across RIL_SendMsg): an answer that comes while RIL_SendMsg has
// not yet returned its command id is kept by id and taken when the id is known, so it is not
// lost. A segment whose answer does not come within the result wait fails with
// HRESULT_FROM_WIN32(ERROR_TIMEOUT).
#pragma once

#include "platform/radio/Ril.h"
#include "utils/WinHandle.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class RilMsgSender {
public:
    // Opens the radio on index 1..15, the first that accepts; IOException "RIL_Initialize failed"
    // with the last HRESULT when none does.
    RilMsgSender();
    ~RilMsgSender();
    RilMsgSender(const RilMsgSender&) = delete;
    RilMsgSender& operator=(const RilMsgSender&) = delete;

    // S_OK when every segment was accepted; the failing segment's HRESULT otherwise (a number
    // starting with '0' then goes out with the other address type at the next call).
    // `segmentsAccepted` tells how many went out before the failure.
    HRESULT SendMsg(const std::u16string& number, int32_t port, bool binary, int32_t length,
        const BYTE* payload, const char16_t* text, int* segmentsAccepted = nullptr);

    static void ResultCallback(
        DWORD code, HRESULT commandId, const void* data, DWORD dataSize, DWORD_PTR parameter);

    // The longest wait for one segment's answer; tests shorten it (restored by their reset).
    static void SetResultWaitForTests(DWORD waitMs);

    LONG m_nationalNumCtrl = 0;

private:
    HRESULT SendSegment(RILMESSAGE& message, int segment);
    void ToggleNational(const std::u16string& number);

    HRIL m_ril = nullptr;
    WinHandle m_resultEvent;
    std::mutex m_lock; // guards the three below against the callback thread
    HRESULT m_sentResult = E_FAIL;
    HRESULT m_awaitedCommand = -1; // kCommandPending while RIL_SendMsg runs
    std::map<HRESULT, HRESULT> m_earlyResults; // command id -> result, answered before known
};

// The concatenation reference of the next long message of this process (its low byte goes out).
uint16_t NextSmsReference();
