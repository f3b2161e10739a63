// Owners of the media layer's kernel objects: a handle, a mutex and an event, each closed by its
// destructor. Creation failures throw Win32Exception; the owner thread uses each object, and a
// mutex's Lock and Unlock may come from any thread.
#pragma once

#include "platform/win/Types.h"

#include <string>

class MmapiWinHandle {
public:
    explicit MmapiWinHandle(HANDLE handle = nullptr)
        : m_handle(handle)
    {
    }
    ~MmapiWinHandle() { Close(); }
    MmapiWinHandle(const MmapiWinHandle&) = delete;
    MmapiWinHandle& operator=(const MmapiWinHandle&) = delete;

    HANDLE Get() const { return m_handle; }
    bool IsValid() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE handle)
    {
        Close();
        m_handle = handle;
    }
    // Closes the handle (a failure is logged) and forgets it; nothing for none.
    void Close();

private:
    HANDLE m_handle;
};

class MmapiCMutex {
public:
    // An empty name makes an unnamed mutex; a named one may exist already (IsCreatedNew false).
    explicit MmapiCMutex(const std::u16string& name = {});

    // True once the mutex is taken, false on a time-out. A mutex whose holder ended holding it
    // is taken all the same: with `abandoned` given, it is reported there (what it guards may be
    // half changed); without, the mutex is released again and a Win32Exception thrown, as for
    // any failure.
    bool Lock(DWORD timeoutMs, bool* abandoned = nullptr);
    void Unlock();

    bool IsCreatedNew() const { return m_createdNew; }
    const std::u16string& Name() const { return m_name; }

private:
    std::u16string m_name;
    MmapiWinHandle m_handle;
    bool m_createdNew = true;
};

class MmapiCEvent {
public:
    MmapiCEvent(bool manualReset, const std::u16string& name = {});
    virtual ~MmapiCEvent();
    MmapiCEvent(const MmapiCEvent&) = delete;
    MmapiCEvent& operator=(const MmapiCEvent&) = delete;

    // A failure is logged; nothing is thrown.
    void Set();
    HANDLE Get() const { return m_handle; }
    bool IsCreatedNew() const { return m_createdNew; }

private:
    std::u16string m_name;
    HANDLE m_handle = nullptr;
    bool m_createdNew = true;
};
