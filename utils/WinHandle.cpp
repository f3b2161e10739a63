// The kernel-handle owner; see WinHandle.h.
#include "utils/WinHandle.h"

#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"

WinHandle& WinHandle::operator=(WinHandle&& other) noexcept
{
    // Release empties other before Reset closes the old handle, so at no point do both objects
    // hold it.
    if (this != &other)
        Reset(other.Release());
    return *this;
}

void WinHandle::Close()
{
    if (!IsValid())
        return;
    if (!CloseHandle(m_handle)) {
        // Read before the record is built, since later calls may overwrite the last error.
        DWORD error = GetLastError();
        LogRecord(kTraceError, "WinHandle::Close", __LINE__, __FILE__)
            .PutString("CloseHandle(")
            .PutHandle(m_handle)
            .PutString(") failed, err=")
            .PutUnsigned(error);
    }
    // Cleared after a failed close too, so the destructor does not try again.
    m_handle = nullptr;
}

void WinHandle::CloseNoThrow() { Close(); }

void WinHandle::Reset(HANDLE handle)
{
    Close();
    m_handle = handle;
}

HANDLE WinHandle::Release()
{
    HANDLE handle = m_handle;
    m_handle = nullptr;
    return handle;
}
