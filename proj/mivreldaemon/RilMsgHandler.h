// The daemon's radio side: one link to the radio interface, on whose callback thread every
// arrived SMS is composed and routed, one at a time. A port-addressed message is kept when a
// virtual-machine window listens on its port, a suite registered it for push (the sender passing
// the entry's filter) or, in the test harness mode, for the relay; then the listener is told,
// the host is started on the push MIDlet, the relay is woken, and the time stamp is taken so
// that the SMS filter deletes the Inbox copy. Everything else stays in the Inbox. After every
// new message, kept or not, "MivrelOnlySmsMsgEvent" is set; the filter waits for it.
#pragma once

#include "platform/radio/Ril.h"
#include "proj/mivreldaemon/CEvent.h"
#include "proj/mivreldaemon/DaemonState.h"

class RilMsgHandler {
public:
    using Initializer = HRESULT (*)(DWORD index, RILRESULTCALLBACK result, RILNOTIFYCALLBACK notify,
        DWORD classes, DWORD_PTR parameter, HRIL* ril);
    static constexpr int kInitAttempts = 15;
    // The notify message's wParam: connection type 2 of the local protocol and the port.
    static constexpr WPARAM kNotifyTypeBits = 0x02000000;

    explicit RilMsgHandler(DaemonState& state);
    ~RilMsgHandler(); // gives the link back
    RilMsgHandler(const RilMsgHandler&) = delete;
    RilMsgHandler& operator=(const RilMsgHandler&) = delete;

    // Opens the link on radio index 1, up to kInitAttempts tries one after the other; throws
    // IOException "RIL_Initialize failed" with the last result.
    void Init(Initializer initialize = RIL_Initialize);
    HRIL GetHandle() const { return m_ril; }

    static void ResultCallback(
        DWORD code, HRESULT commandId, const void* data, DWORD size, DWORD_PTR parameter);
    static void NotifyCallback(DWORD code, const void* data, DWORD size, DWORD_PTR parameter);

    // Builds, routes and keeps one delivered message (the radio's in-deliver record).
    void ComposeMessage(const RILMESSAGE& message);

private:
    DaemonState& m_state;
    MivrelOnlySmsMsgEvent m_arrived;
    HRIL m_ril = nullptr;
};
