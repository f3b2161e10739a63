// The named event; see CEvent.h.
#include "proj/mivreldaemon/CEvent.h"

#include "platform/win/Errors.h"
#include "platform/win/Sync.h"
#include "utils/Exceptions.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"

// Wraps a named kernel event: the constructor creates or opens it, SetEvent and ResetEvent change
// its state, and Wait blocks on it. An event that cannot be had and a failed wait throw
// HresultException, whose message is the text the log record built. Failures in the other calls
// are only logged, so a caller of SetEvent gets no sign of them.
CEvent::CEvent(const std::u16string& name, bool manualReset)
    : m_name(name)
{
    HANDLE handle = CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, m_name.c_str());
    // Read straight after the call, before anything can overwrite it. It matters on success too,
    // where ERROR_ALREADY_EXISTS tells an opened event from a new one.
    const DWORD error = GetLastError();
    if (!handle) {
        std::u16string message;
        {
            LogRecord record(kTraceError, "CEvent::CEvent", __LINE__, __FILE__);
            record << "CreateEvent(" << m_name << ") failed, err=" << static_cast<int32_t>(error);
            message = record.GetMessage();
        }
        throw HresultException(message, static_cast<LONG>(error));
    }
    m_handle.Reset(handle);
    m_created = error != ERROR_ALREADY_EXISTS;
}

CEvent::~CEvent()
{
    // Release takes the handle out of the wrapper first, so that m_handle's own destructor does
    // not close it again.
    if (m_handle.IsValid() && !CloseHandle(m_handle.Release()))
        LogRecord(kTraceError, "CEvent::~CEvent", __LINE__, __FILE__)
            << "CloseHandle(" << m_name << ") failed, err=" << static_cast<int32_t>(GetLastError());
}

void CEvent::SetEvent()
{
    if (!::SetEvent(m_handle.Get()))
        LogRecord(kTraceError, "CEvent::SetEvent", __LINE__, __FILE__)
            << "SetEvent(" << m_name << ") failed, err=" << static_cast<int32_t>(GetLastError());
}

void CEvent::ResetEvent()
{
    if (!::ResetEvent(m_handle.Get()))
        LogRecord(kTraceError, "CEvent::ResetEvent", __LINE__, __FILE__)
            << "ResetEvent(" << m_name << ") failed, err=" << static_cast<int32_t>(GetLastError());
}

DWORD CEvent::Wait(DWORD timeoutMs)
{
    const DWORD result = WaitForSingleObject(m_handle.Get(), timeoutMs);
    if (result == WAIT_OBJECT_0)
        return result;
    if (result == WAIT_TIMEOUT) {
        LogRecord(kTraceWarn, "CEvent::Wait", __LINE__, __FILE__)
            << "WaitForSingleObject(" << m_name << ") is nonsignaled during time-out interval.";
        return result;
    }
    // Saved before the log record is built, since logging may change the last error.
    const DWORD error = GetLastError();
    std::u16string message;
    {
        LogRecord record(kTraceError, "CEvent::Wait", __LINE__, __FILE__);
        record << "WaitForSingleObject(" << m_name
               << ") failed, result=" << static_cast<uint32_t>(result)
               << ", err=" << static_cast<int32_t>(error);
        message = record.GetMessage();
    }
    throw HresultException(message, static_cast<LONG>(error));
}
