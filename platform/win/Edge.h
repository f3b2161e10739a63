// The edge of a handset-facing call. Inside the platform, faults of the C++ library (a failed
// allocation, a system_error from a mutex or a thread) are exceptions; no exception leaves a
// Win32-shaped call. Guarded runs the call's body and turns what escapes into the call's failure
// value with the last error set:
//     BOOL ShowWindow(HWND hwnd, int command)
//     {
//         return Guarded(FALSE, [&]() -> BOOL { ... });
//     }
// std::bad_alloc gives ERROR_NOT_ENOUGH_MEMORY; any other std::exception ERROR_GEN_FAILURE and
// one line on the debug output naming the call. The VM's run exit and the unwind of ExitThread
// are neither and pass. On the path that does not throw the wrapper costs what the body costs.
#pragma once

#include "platform/win/Errors.h"

#include <exception>
#include <new>
#include <string_view>

namespace platform::win {

// The guarded call, named by the compiler where the guard is written (a default argument, so
// call sites pass nothing).
struct EdgeCall {
    const char* function;
};

// "<call>: <what()>" on the debug output; `where` names the guarded call.
void TraceEdgeFault(EdgeCall where, const std::exception& fault) noexcept;
// The same for an edge that names itself ("window procedure of 0x10002, message 0x0111").
void TraceEdgeFault(std::string_view where, const std::exception& fault) noexcept;

template <typename Result, typename Body>
Result Guarded(Result failed, Body&& body, EdgeCall where = { __builtin_FUNCTION() })
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (const std::exception& fault) {
        TraceEdgeFault(where, fault);
        SetLastError(ERROR_GEN_FAILURE);
    }
    return failed;
}

// For a call without a result: the last error tells the caller.
template <typename Body> void Guarded(Body&& body, EdgeCall where = { __builtin_FUNCTION() })
{
    try {
        body();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (const std::exception& fault) {
        TraceEdgeFault(where, fault);
        SetLastError(ERROR_GEN_FAILURE);
    }
}

// For calls whose result is a Win32 error code: ERROR_NOT_ENOUGH_MEMORY or ERROR_GEN_FAILURE,
// also left as the last error.
template <typename Code, typename Body>
Code GuardedError(Body&& body, EdgeCall where = { __builtin_FUNCTION() })
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return static_cast<Code>(ERROR_NOT_ENOUGH_MEMORY);
    } catch (const std::exception& fault) {
        TraceEdgeFault(where, fault);
        SetLastError(ERROR_GEN_FAILURE);
        return static_cast<Code>(ERROR_GEN_FAILURE);
    }
}

// For calls that answer with an HRESULT: E_OUTOFMEMORY or E_FAIL.
template <typename Body>
HRESULT GuardedHresult(Body&& body, EdgeCall where = { __builtin_FUNCTION() })
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& fault) {
        TraceEdgeFault(where, fault);
        return E_FAIL;
    }
}

// The usual refusal at an edge: the last error set, the call's failure value returned.
template <typename Result> Result Fail(DWORD error, Result failed)
{
    SetLastError(error);
    return failed;
}

// For calls that answer with BOOL; success leaves the last error as it was.
inline BOOL Finish(DWORD error)
{
    if (error == ERROR_SUCCESS)
        return TRUE;
    SetLastError(error);
    return FALSE;
}

} // namespace platform::win
