/*
 * Checks a typed reader against bytes packed by Python's struct module and against input that is
 * too short or announces impossible text lengths. Python prints hex, FromHex turns it into bytes,
 * and a ChunkedSource serves them to the DataInputStream under test. Nothing in the data marks a
 * value's type, so reads must follow the packing order. Errors are caught as copies, so message
 * and HRESULT can be compared afterwards.
 */
#include "utils/DataInputStream.h"

#include "platform/win/Utf.h"
#include "utils/Exceptions.h"
#include "utils/tests/StreamFixtures.h"
#include "utils/tests/TypedValues.h"

#include <gtest/gtest.h>

namespace {

using namespace streamtest;

TEST(DataInputStream, ReadsWhatPythonStructPacksEvenOneByteAtATime)
{
    std::vector<BYTE> packed = FromHex(RunPython(PythonPackScript('<')));
    // The first size exceeds the data, so a read gets its bytes at once. The second hands out
    // single bytes, so a four-byte value needs four reads.
    for (int piece : { 1 << 30, 1 }) {
        SCOPED_TRACE(piece);
        ChunkedSource source(packed, piece);
        DataInputStream in(source);
        ExpectEveryValue(in);
        std::u16string wide;
        std::string narrow;
        EXPECT_EQ(in.ReadWString(), u"AB");
        in.GetWString(wide);
        EXPECT_EQ(wide, u"");
        // The last of the three texts is the one the writer side produces from a null C string,
        // and it reads back as empty.
        EXPECT_EQ(in.GetWString(wide).GetString(narrow).ReadString(), "");
        EXPECT_EQ(wide, u"\u20AC\U0001D11E");
        EXPECT_EQ(narrow, "hi");
        EXPECT_EQ(source.Available(), 0);
    }
}

TEST(DataInputStream, TheChainingReadersReadTheSameValues)
{
    // The '<' packs without padding: 8 + 2 + 1 + 4 = 15 bytes. 0x0102 would come out as 0x0201 in
    // the wrong byte order.
    ChunkedSource source(FromHex(
        RunPython("import struct; print(struct.pack('<qHBi', -5, 0x0102, 0xFE, 9).hex())")));
    DataInputStream in(source);
    std::int64_t big = 0;
    std::uint16_t port = 0;
    std::uint8_t byte = 0;
    std::int32_t count = 0;
    in.GetInt64(big).GetUShort(port).GetByte(byte).GetInt(count);
    EXPECT_EQ(big, -5);
    EXPECT_EQ(port, 0x0102);
    EXPECT_EQ(byte, 0xFE);
    EXPECT_EQ(count, 9);
}

TEST(DataInputStream, AShortReadThrowsReadFault)
{
    ChunkedSource source({ 1, 2, 3 }, 1);
    DataInputStream in(source);
    auto e = Thrown<IOException>([&] { in.ReadInt(); });
    EXPECT_EQ(ToUtf8(e.GetMessage()),
        "[DataInputStream::ReadFully]read data truncated, expectedBytes=4, actualBytes=3");
    // The low word 0x1E is Win32 error 30, ERROR_READ_FAULT.
    EXPECT_EQ(e.GetCode(), static_cast<HRESULT>(0x8007001E));
}

TEST(DataInputStream, TextLengthsFromThePeerAreBoundedBeforeAnythingIsAllocated)
{
    struct Case {
        const char* what;
        const char* length; // little-endian int32
        // Results are narrowed to int so that string and buffer readers share one signature.
        int (*read)(DataInputStream&);
    } cases[] = {
        { "negative narrow", "ffffffff",
            [](DataInputStream& in) { return int(in.ReadString().size()); } },
        { "INT_MIN narrow", "00000080",
            [](DataInputStream& in) { return int(in.ReadString().size()); } },
        { "2 GiB narrow", "ffffff7f",
            [](DataInputStream& in) { return int(in.ReadString().size()); } },
        { "1 MiB + 1 narrow", "01001000",
            [](DataInputStream& in) { return int(in.ReadString().size()); } },
        { "negative wide", "feffffff",
            [](DataInputStream& in) { return int(in.ReadWString().size()); } },
        { "512 Ki + 1 wide", "01000800",
            [](DataInputStream& in) { return int(in.ReadWString().size()); } },
        { "no room for the NUL", "04000000",
            [](DataInputStream& in) {
                char b[4];
                return in.ReadCString(b, 4);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Four payload bytes follow the length, so a consumed count of 4 proves the reader stopped
        // at the length itself.
        ChunkedSource source(FromHex(std::string(c.length) + "41424344"));
        DataInputStream in(source);
        auto e = Thrown<IOException>([&] { c.read(in); });
        EXPECT_EQ(ToUtf8(e.GetMessage()), "invalid arg");
        EXPECT_EQ(e.GetCode(), E_INVALIDARG);
        EXPECT_EQ(source.Consumed(), 4);
    }

    // At the limits the texts are read.
    ChunkedSource fits(FromHex("03000000414243"));
    DataInputStream in(fits);
    char buffer[4];
    // Three characters plus the NUL fill the four bytes exactly. The returned length leaves the
    // NUL out, while a length of 4 is refused above.
    EXPECT_EQ(in.ReadCString(buffer, 4), 3);
    EXPECT_STREQ(buffer, "ABC");
}

} // namespace
