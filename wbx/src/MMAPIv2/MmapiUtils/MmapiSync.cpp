// The media layer's handle, mutex and event owners; see MmapiSync.h.
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiSync.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "platform/win/Sync.h"

namespace {

// A null name is what makes CreateMutexW and CreateEventW create an unnamed object. The pointer
// belongs to `name` and is good only as long as that string is unchanged.
const char16_t* NameOrNull(const std::u16string& name)
{
    return name.empty() ? nullptr : name.c_str();
}

} // namespace

void MmapiWinHandle::Close()
{
    // INVALID_HANDLE_VALUE is not passed to CloseHandle either; both forms of "no handle" end up
    // as null.
    if (!IsValid()) {
        m_handle = nullptr;
        return;
    }
    if (!CloseHandle(m_handle)) {
        const DWORD error = GetLastError();
        MmapiLogRecord(kMmapiLogError, "MmapiWinHandle::Close", __LINE__, __FILE__)
            << "CloseHandle(" << static_cast<const void*>(m_handle) << ") failed, "
            << "err"
            << "=" << error;
    }
    // Forgotten even after a failed close, so that the destructor or a later Reset does not try
    // the same handle again.
    m_handle = nullptr;
}

MmapiCMutex::MmapiCMutex(const std::u16string& name)
    : m_name(name)
{
    // FALSE means the creator does not own the mutex yet; it must call Lock like everyone else.
    HANDLE handle = CreateMutexW(nullptr, FALSE, NameOrNull(name));
    // Read at once, on success too: ERROR_ALREADY_EXISTS comes with a valid handle to the existing
    // mutex, and any later call could overwrite it.
    const DWORD error = GetLastError();
    if (!handle) {
        MmapiLogRecord record(kMmapiLogError, "MmapiCMutex::MmapiCMutex", __LINE__, __FILE__);
        record << "CreateMutex(" << name << ") failed, "
               << "err"
               << "=" << error;
        throw Win32Exception(record.GetMessage(), error);
    }
    m_handle.Reset(handle);
    m_createdNew = error != ERROR_ALREADY_EXISTS;
}

// The thread that takes the mutex owns it and may take it again, with one Unlock for each
// successful Lock. `abandoned` is only ever set to true here, so the caller must initialise it to
// false.
bool MmapiCMutex::Lock(DWORD timeoutMs, bool* abandoned)
{
    const DWORD result = WaitForSingleObject(m_handle.Get(), timeoutMs);
    if (result == WAIT_OBJECT_0)
        return true;
    if (result == WAIT_TIMEOUT)
        return false;
    DWORD error = GetLastError();
    if (result == WAIT_ABANDONED_0) {
        if (abandoned) {
            *abandoned = true;
            return true;
        }
        // taken from a dead holder: given back, so that the throw leaves no one blocked
        ReleaseMutex(m_handle.Get());
        // An abandoned wait is not a failed call, so GetLastError says nothing about it; the
        // wait's own result becomes the exception's code.
        error = WAIT_ABANDONED_0;
    }
    MmapiLogRecord record(kMmapiLogError, "MmapiCMutex::Lock", __LINE__, __FILE__);
    record << "WaitForSingleObject(" << m_name << ") failed, "
           << "err"
           << "=" << error;
    throw Win32Exception(record.GetMessage(), error);
}

void MmapiCMutex::Unlock()
{
    // ReleaseMutex fails unless the calling thread owns the mutex, so Unlock belongs on the thread
    // that locked. The failure is only logged.
    if (!ReleaseMutex(m_handle.Get())) {
        const DWORD error = GetLastError();
        MmapiLogRecord(kMmapiLogError, "MmapiCMutex::Unlock", __LINE__, __FILE__)
            << "ReleaseMutex(" << m_name << ") failed, "
            << "err"
            << "=" << error;
    }
}

MmapiCEvent::MmapiCEvent(bool manualReset, const std::u16string& name)
    : m_name(name)
{
    // The event starts unsignalled. If the name already exists, the existing event is opened with
    // its own reset mode and state, and `manualReset` has no effect.
    m_handle = CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, NameOrNull(name));
    const DWORD error = GetLastError();
    if (!m_handle) {
        MmapiLogRecord record(kMmapiLogError, "MmapiCEvent::MmapiCEvent", __LINE__, __FILE__);
        record << "CreateEvent(" << name << ") failed, "
               << "err"
               << "=" << error;
        throw Win32Exception(record.GetMessage(), error);
    }
    m_createdNew = error != ERROR_ALREADY_EXISTS;
}

MmapiCEvent::~MmapiCEvent()
{
    // The handle is not null here, because the constructor throws when creation fails. An error
    // can only be logged, as a destructor must not throw.
    if (!CloseHandle(m_handle)) {
        const DWORD error = GetLastError();
        MmapiLogRecord(kMmapiLogError, "MmapiCEvent::~MmapiCEvent", __LINE__, __FILE__)
            << "CloseHandle(" << m_name << ") failed, "
            << "err"
            << "=" << error;
    }
}

void MmapiCEvent::Set()
{
    if (!EventModify(m_handle, EVENT_SET)) {
        // Taken before the record is built, since logging may change the thread's last error.
        const DWORD error = GetLastError();
        MmapiLogRecord(kMmapiLogError, "MmapiCEvent::Set", __LINE__, __FILE__)
            << "SetEvent(" << m_name << ") failed, "
            << "err"
            << "=" << error;
    }
}
