/*
 * Runs bodies that return, refuse or throw through the guards and checks what the caller then
 * sees: the result, the last error and the captured debug line. Running out of memory has its own
 * code, other standard exceptions share a general one, and a type outside that family passes
 * through. The last error is state that outlives a call, so tests seed it before they rely on it.
 */
#include "platform/win/Edge.h"
#include "platform/win/Debug.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <system_error>

using namespace platform::win;

// A Win32-shaped call of the kind the guard wraps; its name opens the debug line.
BOOL SampleCall(const std::function<BOOL()>& body) { return Guarded(FALSE, body); }

namespace {

// Derives from nothing an edge catches, as the VM's run exit does.
struct LeavesTheRun { };

// Differs from each error code expected here, so finding it afterwards proves that the guard left
// the last error alone.
constexpr DWORD kUntouched = 0xE0E0u;

TEST(Edge, GuardedTurnsWhatEscapesIntoTheFailureValueAndTheLastError)
{
    struct Case {
        const char* what;
        std::function<BOOL()> body;
        BOOL result;
        DWORD lastError;
        std::u16string line;
    } cases[] = {
        { "no throw", [] { return TRUE; }, TRUE, kUntouched, u"" },
        { "own refusal", [] { return Fail(ERROR_INVALID_PARAMETER, FALSE); }, FALSE,
            ERROR_INVALID_PARAMETER, u"" },
        { "out of memory", []() -> BOOL { throw std::bad_alloc(); }, FALSE, ERROR_NOT_ENOUGH_MEMORY,
            u"" },
        { "standard", []() -> BOOL { throw std::runtime_error("boom"); }, FALSE, ERROR_GEN_FAILURE,
            u"SampleCall: boom\n" },
        { "system error",
            []() -> BOOL { throw std::system_error(EDEADLK, std::generic_category(), "lock"); },
            FALSE, ERROR_GEN_FAILURE,
            u"SampleCall: lock: " + std::u16string(u"Resource deadlock avoided") + u"\n" },
    };
    // Out of memory is expected to print nothing, while other standard exceptions print the
    // wrapped function's name and what(). For the system error, what() is itself "lock: " plus the
    // system's message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(kUntouched);
        StartDebugCapture();
        EXPECT_EQ(SampleCall(c.body), c.result);
        EXPECT_EQ(GetLastError(), c.lastError);
        EXPECT_EQ(CapturedDebugOutput(), c.line);
        StopDebugCapture();
    }
}

TEST(Edge, ErrorCodeAndHresultCallsAnswerWithTheirOwnKindOfFailure)
{
    SetLastError(kUntouched);
    // A lambda that only throws would deduce void, so the return type has to be spelled out.
    EXPECT_EQ(
        GuardedError<DWORD>([]() -> DWORD { throw std::bad_alloc(); }), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(GuardedError<LONG>([]() -> LONG { throw std::logic_error("x"); }),
        static_cast<LONG>(ERROR_GEN_FAILURE));
    // The code is stored as the last error as well as returned; this one is from the second call.
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_EQ(GuardedError<DWORD>([] { return DWORD(ERROR_SUCCESS); }), ERROR_SUCCESS);
    EXPECT_EQ(GuardedHresult([]() -> HRESULT { throw std::bad_alloc(); }), E_OUTOFMEMORY);
    EXPECT_EQ(GuardedHresult([]() -> HRESULT { throw std::out_of_range("x"); }), E_FAIL);
    EXPECT_EQ(GuardedHresult([] { return S_OK; }), S_OK);
    SetLastError(kUntouched);
    // With no result to return, the last error is the only trace of the failure.
    Guarded([] { throw std::bad_alloc(); });
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST(Edge, TheRunExitPassesEveryGuard)
{
    // Each form of guard is tried, as a catch-all in just one of them would swallow the exit and
    // let the run go on.
    auto leave = []() -> BOOL { throw LeavesTheRun(); };
    EXPECT_THROW(Guarded(FALSE, leave), LeavesTheRun);
    EXPECT_THROW(Guarded([] { throw LeavesTheRun(); }), LeavesTheRun);
    EXPECT_THROW(GuardedError<DWORD>([]() -> DWORD { throw LeavesTheRun(); }), LeavesTheRun);
    EXPECT_THROW(GuardedHresult([]() -> HRESULT { throw LeavesTheRun(); }), LeavesTheRun);
}

} // namespace
