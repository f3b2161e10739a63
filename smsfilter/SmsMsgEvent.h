// "MivrelOnlySmsMsgEvent", the manual-reset event the daemon sets after every SMS the radio
// tells it of: the SMS filter waits for it before it asks the daemon about the SMS.
#pragma once

#include "utils/WinHandle.h"

class MivrelOnlySmsMsgEvent {
public:
    // Creates or opens the event; throws IOException when it can do neither.
    MivrelOnlySmsMsgEvent();

    // True when the event was set within timeoutMs; throws IOException when the wait fails.
    bool Wait(DWORD timeoutMs);
    void Reset();

private:
    WinHandle m_event;
};
