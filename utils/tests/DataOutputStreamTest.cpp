/*
 * Checks the little-endian and big-endian typed writers against layouts produced by Python and
 * Java, then against sinks that take data in pieces or run full. Values go through a writer into a
 * byte sink, whose contents are compared as hex. The reference programs emit one fixed sequence,
 * so the calls here must keep the same order.
 */
#include "utils/DataOutputStream.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Utf.h"
#include "utils/Exceptions.h"
#include "utils/OutputStreams.h"
#include "utils/tests/StreamFixtures.h"
#include "utils/tests/TypedValues.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace streamtest;

// These texts follow the typed values in the Python script's order, so a change here needs the
// same change there.
void WriteTexts(IDataOutputStream& out)
{
    out.WriteWString(u"AB");
    out.WriteWString(u"");
    out.PutWString(u"\u20AC\U0001D11E").PutString("hi");
    out.WriteCString(nullptr);
}

// Stream selects the byte order. The plain function pointer means that callers can pass lambdas
// only if they capture nothing.
template <typename Stream> std::string WrittenHex(void (*write)(IDataOutputStream&))
{
    ByteArray bytes;
    GeneralByteArrayOutputStream sink(bytes);
    Stream out(sink);
    write(out);
    return Hex(bytes);
}

TEST(DataOutputStream, ByteLayoutsMatchPythonStructInBothByteOrders)
{
    auto all = [](IDataOutputStream& out) {
        WriteEveryValue(out);
        WriteTexts(out);
    };
    EXPECT_EQ(WrittenHex<DataOutputStream>(all), RunPython(PythonPackScript('<')));
    EXPECT_EQ(WrittenHex<ByteOrderReversedDataOutputStream>(all), RunPython(PythonPackScript('>')));

    // The chaining writers write exactly what the value writers do.
    EXPECT_EQ(
        WrittenHex<DataOutputStream>(PutEveryValue), WrittenHex<DataOutputStream>(WriteEveryValue));
    EXPECT_EQ(WrittenHex<ByteOrderReversedDataOutputStream>(PutEveryValue),
        WrittenHex<ByteOrderReversedDataOutputStream>(WriteEveryValue));
}

TEST(DataOutputStream, BigEndianLayoutsMatchJavaDataOutputStream)
{
    auto java
        = platform::testsupport::RunCommand({ "java", "-cp", MIVREL_LAYOUT_CLASSES, "Layout" });
    ASSERT_EQ(java.exitCode, 0);
    // Only the first output line holds the layout to compare, and the cut also drops its newline.
    std::string expected = java.output.substr(0, java.output.find('\n'));

    // The negative values expose sign extension errors, and the unequal bytes of 0x0102 expose a
    // wrong byte order. U+1D11E lies outside the BMP and takes two UTF-16 units.
    std::string written = WrittenHex<ByteOrderReversedDataOutputStream>([](IDataOutputStream& out) {
        out.PutInt(0x01020304).PutInt(-2);
        out.PutShort(0x0102).PutShort(-2);
        out.PutInt64(0x0102030405060708LL).PutInt64(-2);
        out.PutFloat(-0.1f).PutDouble(3.141592653589793);
        out.PutByte(0xFE).PutBool(true).PutWChar(u'\u20AC');
        out.PutWString(u"AB\u20AC\U0001D11E").PutWString(u"");
    });
    EXPECT_EQ(written, expected);
}

TEST(DataOutputStream, ASinkThatTakesPiecesStillGetsEveryByte)
{
    ByteArray whole;
    GeneralByteArrayOutputStream wholeSink(whole);
    DataOutputStream reference(wholeSink);
    WriteEveryValue(reference);

    // This sink accepts at most three bytes per write, so an eight-byte value needs at least three
    // writes.
    LimitedSink pieces(3);
    DataOutputStream out(pieces);
    WriteEveryValue(out);
    EXPECT_EQ(Hex(pieces.bytes), Hex(whole));
}

TEST(DataOutputStream, AShortWriteThrowsWriteFault)
{
    // The sink would take 10 bytes per write but holds 2 in total, so a four-byte int stops
    // halfway.
    LimitedSink little(10, 2);
    DataOutputStream out(little);
    auto e = Thrown<IOException>([&] { out.WriteInt(1); });
    EXPECT_EQ(ToUtf8(e.GetMessage()),
        "[DataOutputStream::WriteFully]write data truncated, expectedBytes=4, "
        "actualWrittenBytes=2");
    // The low word 0x1D is Win32 error 29, ERROR_WRITE_FAULT.
    EXPECT_EQ(e.GetCode(), static_cast<HRESULT>(0x8007001D));

    LimitedSink big(10, 2);
    ByteOrderReversedDataOutputStream reversed(big);
    auto r = Thrown<IOException>([&] { reversed.WriteInt64(1); });
    // The reversed writer reports the same code, but its message has neither method name nor
    // counts.
    EXPECT_EQ(ToUtf8(r.GetMessage()), "write data truncated");
    EXPECT_EQ(r.GetCode(), static_cast<HRESULT>(0x8007001D));
}

} // namespace
