/*
 * Checks how the exception classes store codes, messages and call stacks, how throwing leaves a
 * trace line, and how CatchAtEdge turns exceptions into trace lines at the outer end of a thread.
 * Debug output is captured around the throwing code and compared as whole text. A capture
 * therefore has to start before the throw and be read before it is stopped.
 */
#include "utils/Exceptions.h"

#include "platform/win/Debug.h"
#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "platform/win/Utf.h"
#include "utils/tests/StreamFixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using streamtest::Thrown;

TEST(Exceptions, PositiveCodesBecomeWin32HresultsOthersStayAsTheyAre)
{
    // A positive code keeps its low 16 bits under 0x80070000: 1629 is 0x65D and becomes
    // 0x8007065D. Codes that are already HRESULTs are negative as a LONG, so they pass unchanged,
    // as does 0.
    struct Case {
        LONG code;
        HRESULT stored;
    } cases[] = {
        { 5, static_cast<HRESULT>(0x80070005) },
        { static_cast<LONG>(ERROR_DATATYPE_MISMATCH), static_cast<HRESULT>(0x8007065D) },
        { WSAECONNREFUSED, static_cast<HRESULT>(0x8007274D) },
        { E_INVALIDARG, static_cast<HRESULT>(0x80070057) },
        { E_FAIL, E_FAIL },
        { 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(IOException(u"x", c.code).GetCode(), c.stored);
        EXPECT_EQ(RegistryException(u"x", c.code).GetCode(), c.stored);
        EXPECT_EQ(HresultException(u"x", c.code).GetCode(), c.stored);
    }
    EXPECT_EQ(IllegalArgumentException(u"no '://' exist").GetCode(), E_INVALIDARG);
}

TEST(Exceptions, ThrownMessageIsTheTracedLineWithoutItsTag)
{
    platform::win::StartDebugCapture();
    auto named = Thrown<IOException>(
        [] { ThrowIOException("RegKey::ReadValue", u"RegQueryValueEx(x) failed, err=2", 2); });
    // Without a method name the bracketed prefix disappears from both the message and the trace.
    // Code 111 is 0x6F, hence 0x8007006F.
    auto bare = Thrown<IOException>([] { ThrowIOException(nullptr, u"buffer overflow", 111); });
    std::u16string trace = platform::win::CapturedDebugOutput();
    platform::win::StopDebugCapture();

    EXPECT_EQ(ToUtf8(named.GetMessage()), "[RegKey::ReadValue]RegQueryValueEx(x) failed, err=2");
    EXPECT_EQ(named.GetCode(), static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(ToUtf8(bare.GetMessage()), "buffer overflow");
    EXPECT_EQ(bare.GetCode(), static_cast<HRESULT>(0x8007006F));
    // Both throws left one line, in order. Each is the message with "[ERROR]" before it and a
    // newline after it.
    EXPECT_EQ(ToUtf8(trace),
        "[ERROR][RegKey::ReadValue]RegQueryValueEx(x) failed, err=2\n[ERROR]buffer overflow\n");
}

TEST(Exceptions, CopiesKeepCodeMessageAndDynamicType)
{
    try {
        try {
            throw RegistryException(u"[RegKey::Close]RegCloseKey() failed, err=6", 6);
        } catch (const HresultException& e) {
            // Copying through the base reference slices the object, so the copy keeps code and
            // message but is a plain HresultException.
            HresultException copy(e);
            EXPECT_EQ(copy.GetCode(), e.GetCode());
            EXPECT_EQ(copy.GetMessage(), e.GetMessage());
            // A bare throw passes on the original object. Throwing e by name would copy it as
            // HresultException, and the outer handler for IOException would no longer match.
            throw;
        }
    } catch (const IOException& e) {
        EXPECT_NE(dynamic_cast<const RegistryException*>(&e), nullptr);
    }
}

TEST(Exceptions, CppExceptionKeepsTheCallStackWhereItWasRaised)
{
    CppException e(u"[IInputStream::ReadFully]read data truncated");
    CppException copy(e);
    EXPECT_EQ(ToUtf8(copy.GetMessage()), "[IInputStream::ReadFully]read data truncated");
    // This must be an ASSERT, because the first frame is read below and would not exist in an
    // empty stack.
    ASSERT_FALSE(e.GetCallStack().empty());
    EXPECT_LE(e.GetCallStack().size(), static_cast<std::size_t>(CppException::kMaxFrames));
    EXPECT_NE(e.GetCallStack()[0].dwReturnAddr, 0u);
    EXPECT_EQ(copy.GetCallStack().size(), e.GetCallStack().size());
}

namespace sample {
// The named namespace inside the unnamed one gives the demangled name two qualifiers to show.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace sample

TEST(Exceptions, DescriptionsNameTheDemangledRunTimeType)
{
    // The static type is std::exception, so the right name can only come from run-time type
    // information. Binding to a const reference keeps the temporary alive.
    const std::exception& standard = sample::ParseError("bad header");
    EXPECT_EQ(DescribeException(standard), "(anonymous namespace)::sample::ParseError(bad header)");
    EXPECT_EQ(DescribeException(std::bad_alloc()), "std::bad_alloc(std::bad_alloc)");

    const HresultException& ours = RegistryException(u"[RegKey::Open]failed", 2);
    EXPECT_EQ(ToUtf8(DescribeCaughtException(ours)), "RegistryException([RegKey::Open]failed)");
    EXPECT_EQ(
        ToUtf8(DescribeCaughtException(CppException(u"truncated"))), "CppException(truncated)");
}

// Derives from nothing an edge catches, as the VM's run exit does.
struct LeavesTheRun { };

// One exception to raise inside a thread, with the complete trace text expected from it.
struct EntryCase {
    const char* what;
    void (*work)();
    std::u16string line;
};

// An exception with an HRESULT is traced as that number in decimal: 5 becomes 0x80070005, which is
// -2147024891. The other two are traced by type name and message.
const EntryCase kEntryCases[] = {
    { "hresult", [] { throw IOException(u"denied", 5); },
        u"[ERROR][SampleEntry]caught -2147024891\n" },
    { "ours without code", [] { throw CppException(u"torn"); },
        u"[ERROR][SampleEntry]caught CppException(torn)\n" },
    { "standard", [] { throw std::runtime_error("boom"); },
        u"[ERROR][SampleEntry]caught std::runtime_error(boom)\n" },
};

// Shaped as the host's thread entries are: the loop inside the edge, 0 as the thread's exit.
DWORD WINAPI SampleEntry(LPVOID parameter)
{
    // The exception has to stop here, since one that escaped a thread's entry function would end
    // the process. The parameter is a borrowed pointer to a static case, which outlives the
    // thread.
    CatchAtEdge("SampleEntry", static_cast<const EntryCase*>(parameter)->work);
    return 0;
}

TEST(CatchAtEdge, AThreadEntryTracesWhatItCaughtOnceAndTheThreadEndsNormally)
{
    for (const EntryCase& c : kEntryCases) {
        SCOPED_TRACE(c.what);
        platform::win::StartDebugCapture();
        HANDLE thread
            = CreateThread(nullptr, 0, SampleEntry, const_cast<EntryCase*>(&c), 0, nullptr);
        ASSERT_NE(thread, nullptr);
        // The trace is complete once the thread has ended, so the wait comes before the output is
        // read. Ten seconds bounds a hang.
        ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
        // Starts at 1 so that the expected 0 can only come from the thread.
        DWORD exitCode = 1;
        EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
        CloseHandle(thread);
        EXPECT_EQ(exitCode, 0u);
        EXPECT_EQ(platform::win::CapturedDebugOutput(), c.line);
        platform::win::StopDebugCapture();
    }
    EXPECT_TRUE(CatchAtEdge("SampleEntry", [] {}));
    // A type the edge does not recognize passes through to the caller instead of being swallowed.
    EXPECT_THROW(CatchAtEdge("SampleEntry", [] { throw LeavesTheRun(); }), LeavesTheRun);
}

} // namespace
