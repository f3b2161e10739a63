// Guards for natives written in C++ over the core's handle scopes, temporary roots and object
// pins: each undoes what it did on every way out of the native (return, pending exception,
// block). VM run thread only, inside a native call.
#pragma once

#include "platform/vm/VmCore.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvNativeMethod.h"

#include <array>
#include <cstdint>
#include <span>

// A handle scope of N slots in the native's own frame. The capacity is N, so the slots the core
// may hand out are the slots that exist; an (N+1)th Declare ends the run fatally.
template <std::int32_t N> class HandleScope {
    static_assert(N > 0, "a handle scope holds at least one slot");

public:
    HandleScope() { vmNativeBeginHandleScope(N, &m_scope, m_slots.data()); }
    ~HandleScope() { vmNativeEndHandleScope(&m_scope); }
    HandleScope(const HandleScope&) = delete;
    HandleScope& operator=(const HandleScope&) = delete;

    // A zeroed slot that the collector keeps alive and rewrites while the scope is open.
    JavaRef* Declare() { return vmNativeDeclareHandle(&m_scope); }

private:
    vmHandleScope m_scope {};
    std::array<JavaRef, N> m_slots {};
};

// Enters a native local in the temporary roots for the guard's lifetime; the count goes back to
// what it was, so guards nest in any order of construction.
class TempRoot {
public:
    explicit TempRoot(JavaRef& local)
        : m_savedCount(vmTemporaryRoots ? vmTemporaryRoots->count : 0)
    {
        vmNativeAddTemporaryRoot(&local);
    }
    ~TempRoot()
    {
        if (vmTemporaryRoots)
            vmTemporaryRoots->count = m_savedCount;
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

private:
    std::int32_t m_savedCount;
};

// Pins a Java array so that its elements keep their address while the native works on them
// (the collector may run meanwhile); Elements() is empty for null or an array that cannot be
// pinned. T is the element type: std::int8_t, char16_t, std::int32_t, JavaRef...
template <class T> class PinnedArray {
public:
    explicit PinnedArray(JavaRef array)
        : m_array(array)
    {
        if (!m_array || mvMemory_objectLock(m_array) != 0) {
            m_array = 0;
            return;
        }
        m_elements = std::span<T>(static_cast<T*>(mvNativeMethod_getArrayData(m_array)),
            static_cast<std::size_t>(mvNativeMethod_getArrayLength(m_array)));
    }
    ~PinnedArray()
    {
        if (m_array)
            mvMemory_objectUnlock(m_array);
    }
    PinnedArray(const PinnedArray&) = delete;
    PinnedArray& operator=(const PinnedArray&) = delete;

    bool Pinned() const { return m_array != 0; }
    std::span<T> Elements() const { return m_elements; }

private:
    JavaRef m_array;
    std::span<T> m_elements;
};
