// A named event of the handset's kernel, shared by every process that opens the name: the daemon
// sets "MivrelOnlySmsMsgEvent" after every SMS the radio tells it of, and the SMS filter in the
// messaging process waits for it. The event exists while some process holds a handle to it.
#pragma once

#include "utils/WinHandle.h"

#include <string>

class CEvent {
public:
    // Creates the event (not signalled), or opens the existing one of that name (IsCreated
    // false; the reset mode is the creator's). Neither: HresultException "CreateEvent(name)
    // failed, err=".
    CEvent(const std::u16string& name, bool manualReset);
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // A failure is traced with the name and the error, not thrown.
    void SetEvent();
    void ResetEvent();
    // WAIT_OBJECT_0 when signalled, WAIT_TIMEOUT (traced) when not within timeoutMs; any other
    // outcome is traced and thrown with the last error.
    DWORD Wait(DWORD timeoutMs);

    bool IsCreated() const { return m_created; }
    const std::u16string& GetName() const { return m_name; }
    HANDLE GetHandle() const { return m_handle.Get(); }

private:
    std::u16string m_name;
    WinHandle m_handle;
    bool m_created = false;
};

class MivrelOnlySmsMsgEvent final : public CEvent {
public:
    MivrelOnlySmsMsgEvent()
        : CEvent(u"MivrelOnlySmsMsgEvent", true)
    {
    }
};
