/*
 * Checks the writers: a buffer in front of a sink, a byte stream over a resizable array, and a bit
 * packer. The buffer and the bit packer hold data back until a flush or their destruction, so
 * several tests use inner scopes and look at the target afterwards. The byte stream works on the
 * array directly, which lets a test resize the array behind the stream's back and see how the next
 * write copes. For bit packing, Python's big integers supply the expected bytes.
 */
#include "utils/OutputStreams.h"

#include "platform/win/Utf.h"
#include "utils/Exceptions.h"
#include "utils/tests/StreamFixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

using namespace streamtest;

TEST(BufferedOutputStream, HandsTheWholeReplyOnInOneWrite)
{
    LimitedSink sink;
    {
        BufferedOutputStream out(sink);
        out.Flush();
        EXPECT_EQ(sink.Writes(), 0) << "an empty buffer is not written";
        EXPECT_EQ(out.Write("\x01\x02", 2), 2);
        out.WriteByte(0x03);
        EXPECT_EQ(sink.Writes(), 0);
        out.Flush();
        EXPECT_EQ(sink.Writes(), 1);
        out.Write("\x04", 1);
    } // the destructor flushes the rest
    EXPECT_EQ(Hex(sink.bytes), "01020304");
    // One write came from the explicit flush and one from the destructor, for the single byte
    // left.
    EXPECT_EQ(sink.Writes(), 2);
}

TEST(BufferedOutputStream, AShortFlushKeepsWhatDidNotGoOut)
{
    LimitedSink sink(10, 3);
    BufferedOutputStream out(sink);
    out.Write("\x01\x02\x03\x04\x05", 5);
    // This sink takes 3 of the 5 bytes, so the flush fails, yet the 2 that did not go out stay
    // buffered and the 3 sent are not kept.
    auto e = Thrown<IOException>([&] { out.Flush(); });
    EXPECT_EQ(ToUtf8(e.GetMessage()), "write data truncated");
    // The HRESULT form of Win32 error 29, ERROR_WRITE_FAULT.
    EXPECT_EQ(e.GetCode(), static_cast<HRESULT>(0x8007001D));
    EXPECT_EQ(out.GetBufferedSize(), 2);
    EXPECT_EQ(Hex(sink.bytes), "010203");
}

TEST(GeneralByteArrayOutputStream, SeekClampsAtZeroAndGrowsTheTargetWithZeros)
{
    // Origins 0, 1 and 2 count from the start, the current position and the end. On three bytes,
    // +2 from the end gives 5 and appends two zero bytes; from position 1, -9 would give -8 and
    // stops at 0.
    struct Case {
        const char* start; // target bytes before
        int position;
        int offset;
        int origin;
        int expected;
        const char* after;
    } cases[] = {
        { "", 0, -5, 0, 0, "" },
        { "", 0, 10, 0, 10, "00000000000000000000" },
        { "aabbcc", 1, 1, 1, 2, "aabbcc" },
        { "aabbcc", 1, -9, 1, 0, "aabbcc" },
        { "aabbcc", 0, -1, 2, 2, "aabbcc" },
        { "aabbcc", 0, 2, 2, 5, "aabbcc0000" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " seek " << c.offset << "," << c.origin);
        std::vector<BYTE> start = FromHex(c.start);
        ByteArray target(static_cast<int>(start.size()), start.data());
        GeneralByteArrayOutputStream out(target);
        out.Seek(c.position, 0);
        EXPECT_EQ(out.Seek(c.offset, c.origin), c.expected);
        EXPECT_EQ(out.Tell(), c.expected);
        EXPECT_EQ(Hex(target), c.after);
    }
    ByteArray target;
    GeneralByteArrayOutputStream out(target);
    auto e = Thrown<IOException>([&] { out.Seek(0, 3); });
    EXPECT_EQ(ToUtf8(e.GetMessage()), "invalid arg");
    EXPECT_EQ(e.GetCode(), E_INVALIDARG);
}

TEST(GeneralByteArrayOutputStream, WritesOverwriteInsideAndGrowPastTheEnd)
{
    BYTE storage[6] = {};
    // An array over fixed storage of 6 bytes; the steps below end at exactly that size, so the
    // same expectations hold for both targets.
    RefStaticByteArray fixed(storage, 6);
    ByteArray owned;
    for (IByteArray* target :
        { static_cast<IByteArray*>(&owned), static_cast<IByteArray*>(&fixed) }) {
        GeneralByteArrayOutputStream out(*target);
        EXPECT_EQ(out.Write("\x01\x02\x03\x04", 4), 4);
        // From position 2, AA and BB replace 03 and 04, while CC and then DD extend the array to 6
        // bytes.
        out.Seek(2, 0);
        out.Write("\xAA\xBB\xCC", 3);
        out.WriteByte(0xDD);
        EXPECT_EQ(Hex(*target), "0102aabbccdd");
        EXPECT_EQ(out.GetSize(), 6);
        out.Resize(3);
        EXPECT_EQ(Hex(*target), "0102aa");
        // Shrinking the array leaves the position where it was, now beyond the end.
        EXPECT_EQ(out.Tell(), 6);
    }
    // Writing past a shrunk end zero-fills the gap.
    GeneralByteArrayOutputStream gap(owned);
    gap.Seek(5, 0);
    // The seek had grown the array to 5 bytes. Cut back to 2, it gets zeros at 2 to 4 before EE is
    // stored at 5.
    owned.Resize(2);
    gap.WriteByte(0xEE);
    EXPECT_EQ(Hex(owned), "0102000000ee");

    GeneralByteArrayOutputStream full(fixed);
    // Seeking grows the array from 3 back to its full 6 bytes, so one more byte has no room: Win32
    // error 8, ERROR_NOT_ENOUGH_MEMORY.
    full.Seek(6, 0);
    EXPECT_EQ(Thrown<IOException>([&] { full.WriteByte(1); }).GetCode(),
        static_cast<HRESULT>(0x80070008));
}

TEST(GeneralBitOutputStream, PacksSeptetsFromTheLeastSignificantBit)
{
    ByteArray target;
    {
        GeneralBitOutputStream bits(target);
        // 0x41 | 0x42 << 7 is 0x2141, stored low byte first as 41 21.
        bits.WriteBits(0x41, 7);
        bits.WriteBits(0x42, 7);
        EXPECT_EQ(bits.GetSize(), 14);
        EXPECT_EQ(target.GetSize(), 0);
        bits.Flush();
        EXPECT_EQ(Hex(target), "4121");
        bits.Flush();
        EXPECT_EQ(target.GetSize(), 2);
    }
    ByteArray nine;
    GeneralBitOutputStream bits(nine);
    for (int i = 0; i < 9; ++i)
        bits.WriteBits(0x7F, 7);
    EXPECT_EQ(bits.GetSize(), 63);
    // 63 bits hold one full 32-bit word, which has been written; the other 31 bits still wait.
    EXPECT_EQ(nine.GetSize(), 4);
    bits.WriteBits(0, 0);
    bits.WriteBits(0xFFFFFF80u, 7); // only the low 7 bits count
    EXPECT_EQ(bits.GetSize(), 70);
}

TEST(GeneralBitOutputStream, AnyRunOfFieldsMatchesPythonBitPacking)
{
    // A fixed seed makes a failing sequence repeatable.
    std::mt19937 random(1234);
    ByteArray target;
    std::ostringstream fields;
    {
        GeneralBitOutputStream bits(target);
        for (int i = 0; i < 200; ++i) {
            int width = static_cast<int>(random() % 32) + 1;
            std::uint32_t value = static_cast<std::uint32_t>(random());
            // Shifting a 32-bit value by 32 is undefined, and a full-width field needs no mask.
            // Narrower values are masked because the script ORs them in as they are.
            if (width < 32)
                value &= (1u << width) - 1;
            bits.WriteBits(value, width);
            fields << "(" << value << "," << width << "),";
        }
    } // the destructor flushes the last bits
    // The script ORs each field in at the running bit offset p and rounds the total up to whole
    // bytes, which is also how the last partial byte has to come out.
    std::string script = "f=[" + fields.str()
        + "]\n"
          "v=0;p=0\n"
          "for x,w in f: v|=x<<p; p+=w\n"
          "print(v.to_bytes((p+7)//8,'little').hex())\n";
    EXPECT_EQ(Hex(target), RunPython(script));
}

} // namespace
