/*
 * Wraps the named event in a handle that the object owns, and turns failed system calls into
 * IOException carrying the last error.
 */
#include "smsfilter/SmsMsgEvent.h"

#include "platform/win/Errors.h"
#include "platform/win/Sync.h"
#include "utils/Exceptions.h"

MivrelOnlySmsMsgEvent::MivrelOnlySmsMsgEvent()
    : m_event(CreateEventW(nullptr, TRUE, FALSE, u"MivrelOnlySmsMsgEvent"))
{
    if (!m_event.IsValid())
        throw IOException(u"CreateEvent(MivrelOnlySmsMsgEvent) failed", GetLastError());
}

bool MivrelOnlySmsMsgEvent::Wait(DWORD timeoutMs)
{
    const DWORD result = WaitForSingleObject(m_event.Get(), timeoutMs);
    if (result == WAIT_OBJECT_0)
        return true;
    // A timeout is an ordinary answer and returns false; anything but these two results is thrown.
    if (result == WAIT_TIMEOUT)
        return false;
    throw IOException(u"WaitForSingleObject(MivrelOnlySmsMsgEvent) failed", GetLastError());
}

void MivrelOnlySmsMsgEvent::Reset()
{
    if (!ResetEvent(m_event.Get()))
        throw IOException(u"ResetEvent(MivrelOnlySmsMsgEvent) failed", GetLastError());
}
