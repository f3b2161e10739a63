// Owner of one kernel handle (thread, process, event, file): closes it when it goes, tracing a
// failure. Null and INVALID_HANDLE_VALUE both mean that nothing is held.
#pragma once

#include "platform/win/Types.h"

class WinHandle {
public:
    WinHandle() = default;
    explicit WinHandle(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~WinHandle() { CloseNoThrow(); }
    WinHandle(const WinHandle&) = delete;
    WinHandle& operator=(const WinHandle&) = delete;
    WinHandle(WinHandle&& other) noexcept
        : m_handle(other.Release())
    {
    }
    WinHandle& operator=(WinHandle&& other) noexcept;

    // CloseHandle when a handle is held (a failure is traced), then null. -1 is left in place.
    void Close();
    // The same; owners call it from their destructors.
    void CloseNoThrow();

    HANDLE Get() const { return m_handle; }
    bool IsValid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    // Closes what is held and takes `handle`.
    void Reset(HANDLE handle = nullptr);
    HANDLE Release();

private:
    HANDLE m_handle = nullptr;
};
