// A toolkit object locked for the length of a scope: checked by its tag when locked, unlocked on
// every way out (an error slot that throws in a test, too). VM run thread only.
#pragma once

#include "toolkit/QginObject.h"

#include <cstdint>

template <class T> class QginLocked {
public:
    QginLocked(int32_t handle, int32_t tagOffset, uint32_t tag)
        : m_handle(handle)
        , m_object(static_cast<T*>(QginHandleLockTyped(handle, tagOffset, tag)))
    {
    }
    // Untagged records (line records).
    explicit QginLocked(int32_t handle)
        : m_handle(handle)
        , m_object(static_cast<T*>(QginHandleLock(handle)))
    {
    }
    ~QginLocked() { Unlock(); }
    QginLocked(const QginLocked&) = delete;
    QginLocked& operator=(const QginLocked&) = delete;

    explicit operator bool() const { return m_object != nullptr; }
    T* operator->() const { return m_object; }
    T* Get() const { return m_object; }
    // Early unlock, before a call that may delete or move the object.
    void Unlock()
    {
        if (m_object)
            QginHandleUnlock(m_handle);
        m_object = nullptr;
    }

private:
    int32_t m_handle;
    T* m_object;
};
