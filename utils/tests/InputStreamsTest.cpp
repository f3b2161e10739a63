/*
 * Checks the readers that turn stored bytes back into bits, bytes, numbers and text. The bit and
 * array readers run on short literal arrays, with reads issued in sequence so that each
 * expectation depends on the position left by the one before. The big-endian reader is compared
 * with bytes packed by Python's struct module, an independent source of the expected layout. Bad
 * counts and truncated data go through both the throwing reader and its no-throw twin, which
 * reports false instead.
 */
#include "utils/InputStreams.h"
#include "utils/DataInputStream.h"

#include "platform/win/Utf.h"
#include "utils/Exceptions.h"
#include "utils/tests/StreamFixtures.h"
#include "utils/tests/TypedValues.h"

#include <gtest/gtest.h>

namespace {

using namespace streamtest;

ByteArray Bytes(std::vector<BYTE> bytes)
{
    return ByteArray(static_cast<int>(bytes.size()), bytes.data());
}

TEST(GeneralBitInputStream, UnpacksGsmSeptetsAndEndsWithEofException)
{
    // "Hello" packed as GSM 03.38 septets, least significant bit first.
    ByteArray packed = Bytes({ 0xC8, 0x32, 0x9B, 0xFD, 0x06 });
    // The size is in bytes. 0xC8 gives 0x48 'H' from its low 7 bits; its top bit becomes the
    // lowest bit of the next septet, with the low 6 bits of 0x32 above it: 0x65 'e'.
    GeneralBitInputStream bits(packed, packed.GetSize());
    std::string text;
    for (int i = 0; i < 5; ++i)
        text.push_back(static_cast<char>(bits.ReadBits(7)));
    EXPECT_EQ(text, "Hello");

    ByteArray seven = Bytes({ 1, 2, 3, 4, 5, 6, 7 });
    GeneralBitInputStream atEnd(seven, 7);
    // The first byte lands in the lowest 8 bits. 32 + 24 bits use up the 7 bytes exactly, so the
    // next read finds nothing left.
    EXPECT_EQ(atEnd.ReadBits(32), 0x04030201u);
    EXPECT_EQ(atEnd.ReadBits(24), 0x070605u);
    auto e = Thrown<EOFException>([&] { atEnd.ReadBits(7); });
    // The HRESULT form of Win32 error 38, ERROR_HANDLE_EOF.
    EXPECT_EQ(e.GetCode(), static_cast<HRESULT>(0x80070026));

    // The limit is what counts, not the array: bits beyond it are never read.
    GeneralBitInputStream limited(seven, 1);
    // A request for 16 bits with 8 left returns those 8 without failing; the exception comes when
    // no bit is left.
    EXPECT_EQ(limited.ReadBits(16), 0x01u);
    EXPECT_THROW(limited.ReadBits(1), EOFException);

    auto tooShort = Thrown<IOException>([&] { GeneralBitInputStream(seven, 8); });
    EXPECT_EQ(tooShort.GetCode(), E_INVALIDARG);
    // The result is a 32-bit value, so a width of 33 is refused even though 56 bits are there.
    EXPECT_THROW(GeneralBitInputStream(seven, 7).ReadBits(33), IOException);
}

TEST(GeneralByteArrayInputStream, ReadsSkipsAndSeeksWithinTheArray)
{
    ByteArray source = Bytes({ 10, 20, 30, 40, 50 });
    GeneralByteArrayInputStream in(source);
    BYTE buffer[8] = {};
    EXPECT_EQ(in.Read(buffer, 2), 2);
    EXPECT_EQ(buffer[1], 20);
    EXPECT_EQ(in.Skip(2), 2);
    EXPECT_EQ(in.Available(), 1);
    EXPECT_EQ(in.ReadByte(), 50);
    EXPECT_EQ(in.ReadByte(), -1);
    // At the end the block read reports 0 bytes, while the single-byte read reports -1, since 0 is
    // a valid byte.
    EXPECT_EQ(in.Read(buffer, 8), 0);
    EXPECT_EQ(in.Skip(3), 0);
    EXPECT_EQ(in.Seek(-2, kSeekEnd), 3);
    EXPECT_EQ(in.Read(buffer, 8), 2);
    // The position is 5 here, so -9 would lead to -4 and is clamped to 0; 99 is clamped to the
    // size, 5.
    EXPECT_EQ(in.Seek(-9, kSeekCurrent), 0);
    EXPECT_EQ(in.Seek(99, kSeekBegin), 5);
    EXPECT_THROW(in.Seek(0, 7), IOException);
}

TEST(ByteOrderReversedDataInputStream, ReadsWhatPythonStructPacksBigEndian)
{
    std::vector<BYTE> packed = FromHex(RunPython(PythonPackScript('>')));
    // The huge piece delivers the data in one go; a piece of 1 forces the reader to assemble
    // values from many short reads.
    for (int piece : { 1 << 30, 1 }) {
        SCOPED_TRACE(piece);
        ChunkedSource source(packed, piece);
        ByteOrderReversedDataInputStream in(source);
        ExpectEveryValue(in);
        EXPECT_EQ(in.ReadWString(), u"AB");
        EXPECT_EQ(in.ReadWString(), u"");
        // One code unit for U+20AC and a surrogate pair for U+1D11E.
        EXPECT_EQ(in.ReadWString(), u"\u20AC\U0001D11E");
        EXPECT_EQ(in.ReadString(), "hi");
        EXPECT_EQ(in.ReadString(), "");
        EXPECT_EQ(source.Available(), 0);
    }

    // One word, both orders.
    ChunkedSource big({ 1, 2, 3, 4 }), little({ 1, 2, 3, 4 });
    EXPECT_EQ(ByteOrderReversedDataInputStream(big).ReadInt(), 0x01020304);
    EXPECT_EQ(DataInputStream(little).ReadInt(), 0x04030201);
}

TEST(ByteOrderReversedDataInputStream, RefusesCountsOutOfRangeAndReportsTruncation)
{
    // As signed numbers these are -1, the smallest int, the largest int and 1048577, which is 2^20
    // + 1.
    for (const char* count : { "ffffffff", "80000000", "7fffffff", "00100001" }) {
        SCOPED_TRACE(count);
        ChunkedSource source(FromHex(std::string(count) + "41424344"));
        ByteOrderReversedDataInputStream in(source);
        auto e = Thrown<IOException>([&] { in.ReadString(); });
        EXPECT_EQ(e.GetCode(), E_INVALIDARG);
        // The count is rejected before any of the text behind it is read.
        EXPECT_EQ(source.Consumed(), 4);

        ChunkedSource again(FromHex(std::string(count) + "41424344"));
        NoThrowByteOrderReversedDataInputStream quiet(again);
        std::string text = "kept";
        EXPECT_FALSE(quiet.ReadString(text));
        EXPECT_EQ(text, "kept");
    }

    // The count promises 5 bytes and one follows.
    ChunkedSource shortText(FromHex("0000000541"), 1);
    auto e = Thrown<IOException>([&] { ByteOrderReversedDataInputStream(shortText).ReadString(); });
    EXPECT_EQ(ToUtf8(e.GetMessage()), "read data truncated, expectedBytes=5, actualBytes=1");
    EXPECT_EQ(e.GetCode(), static_cast<HRESULT>(0x8007001E));

    ChunkedSource three({ 0, 0, 1 });
    NoThrowByteOrderReversedDataInputStream quiet(three);
    std::int32_t value = 7;
    // Three bytes cannot fill a 32-bit integer, so the read reports false.
    EXPECT_FALSE(quiet.ReadInt(value));
    ChunkedSource four({ 0, 0, 1, 2 });
    EXPECT_TRUE(NoThrowByteOrderReversedDataInputStream(four).ReadInt(value));
    EXPECT_EQ(value, 0x0102);
}

} // namespace
