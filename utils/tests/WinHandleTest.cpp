/*
 * Checks that WinHandle closes a real event handle, hands it over when moved, and takes null and
 * INVALID_HANDLE_VALUE as nothing to close, with the debug output showing whether a close failed.
 */
#include "utils/WinHandle.h"

#include "platform/win/Debug.h"
#include "platform/win/Handles.h"
#include "platform/win/Sync.h"

#include <gtest/gtest.h>

namespace {

TEST(WinHandle, NullAndInvalidMeanNothingIsHeld)
{
    platform::win::StartDebugCapture();
    WinHandle invalid(INVALID_HANDLE_VALUE);
    invalid.Close();
    EXPECT_EQ(invalid.Get(), INVALID_HANDLE_VALUE);
    WinHandle empty;
    empty.CloseNoThrow();
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_EQ(platform::win::CapturedDebugOutput(), u"");
    platform::win::StopDebugCapture();
}

TEST(WinHandle, ClosesItsHandleOnceAndTracesAFailure)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    {
        WinHandle owner(event);
        WinHandle moved(std::move(owner));
        EXPECT_EQ(owner.Get(), nullptr);
        EXPECT_EQ(moved.Get(), event);
    }
    // The wait fails because moved closed the event at the end of the block; owner had given it
    // up.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);

    platform::win::StartDebugCapture();
    // Holds the value of a handle already closed, so Close fails with error 6, invalid handle, and
    // still lets go of it.
    WinHandle stale(event);
    stale.Close();
    EXPECT_EQ(stale.Get(), nullptr);
    std::u16string trace = platform::win::CapturedDebugOutput();
    EXPECT_EQ(trace.rfind(u"[ERROR][WinHandle::Close]CloseHandle(0x", 0), 0u);
    EXPECT_NE(trace.find(u") failed, err=6\n"), std::u16string::npos);
    platform::win::StopDebugCapture();
}

} // namespace
