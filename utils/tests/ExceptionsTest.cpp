#include "utils/Exceptions.h"

#include "platform/win/Debug.h"
#include "platform/win/Errors.h"
#include "platform/win/Utf.h"
#include "utils/tests/StreamFixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using streamtest::Thrown;

TEST(Exceptions, PositiveCodesBecomeWin32HresultsOthersStayAsTheyAre)
{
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
    auto bare = Thrown<IOException>([] { ThrowIOException(nullptr, u"buffer overflow", 111); });
    std::u16string trace = platform::win::CapturedDebugOutput();
    platform::win::StopDebugCapture();

    EXPECT_EQ(ToUtf8(named.GetMessage()), "[RegKey::ReadValue]RegQueryValueEx(x) failed, err=2");
    EXPECT_EQ(named.GetCode(), static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(ToUtf8(bare.GetMessage()), "buffer overflow");
    EXPECT_EQ(bare.GetCode(), static_cast<HRESULT>(0x8007006F));
    EXPECT_EQ(ToUtf8(trace),
        "[ERROR][RegKey::ReadValue]RegQueryValueEx(x) failed, err=2\n[ERROR]buffer overflow\n");
}

TEST(Exceptions, CopiesKeepCodeMessageAndDynamicType)
{
    try {
        try {
            throw RegistryException(u"[RegKey::Close]RegCloseKey() failed, err=6", 6);
        } catch (const HresultException& e) {
            HresultException copy(e);
            EXPECT_EQ(copy.GetCode(), e.GetCode());
            EXPECT_EQ(copy.GetMessage(), e.GetMessage());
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
    ASSERT_FALSE(e.GetCallStack().empty());
    EXPECT_LE(e.GetCallStack().size(), static_cast<std::size_t>(CppException::kMaxFrames));
    EXPECT_NE(e.GetCallStack()[0].dwReturnAddr, 0u);
    EXPECT_EQ(copy.GetCallStack().size(), e.GetCallStack().size());
}

namespace sample {
    struct ParseError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
} // namespace sample

TEST(Exceptions, DescriptionsNameTheDemangledRunTimeType)
{
    const std::exception& standard = sample::ParseError("bad header");
    EXPECT_EQ(DescribeException(standard), "(anonymous namespace)::sample::ParseError(bad header)");
    EXPECT_EQ(DescribeException(std::bad_alloc()), "std::bad_alloc(std::bad_alloc)");

    const HresultException& ours = RegistryException(u"[RegKey::Open]failed", 2);
    EXPECT_EQ(ToUtf8(DescribeCaughtException(ours)), "RegistryException([RegKey::Open]failed)");
    EXPECT_EQ(
        ToUtf8(DescribeCaughtException(CppException(u"truncated"))), "CppException(truncated)");
}

} // namespace
