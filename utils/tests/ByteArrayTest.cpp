/*
 * Checks the owning ByteArray and RefStaticByteArray, which works in a buffer supplied by its
 * caller, often by running the same cases against both through a shared interface. Where the two
 * differ, in growth and capacity, each has its own expectations. Serialized arrays are written in
 * both byte orders and read back from little-endian bytes, including lengths that must be refused.
 * The last tests cover the hex formatter and RefStaticWString, which keeps wide characters in a
 * caller's buffer.
 */
#include "utils/ByteArray.h"

#include "platform/win/Utf.h"
#include "utils/DataInputStream.h"
#include "utils/DataOutputStream.h"
#include "utils/Exceptions.h"
#include "utils/OutputStreams.h"
#include "utils/tests/StreamFixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using streamtest::ChunkedSource;
using streamtest::FromHex;
using streamtest::Hex;
using streamtest::Thrown;

// Both arrays over the same five bytes 01..05, to run one table against each.
struct Arrays {
    // Declared first because members are built in this order and both arrays take this buffer.
    // owned copies its five bytes, so writes through it do not reach fixed; the 0xEE bytes show a
    // write past the size.
    BYTE storage[8] = { 1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE };
    ByteArray owned { 5, storage };
    RefStaticByteArray fixed { storage, 8 };
    // A fixed array starts empty over its buffer; resizing to 5 exposes the bytes already there.
    Arrays() { fixed.Resize(5); }
};

TEST(ByteArray, ReadAtAndWriteAtMoveOnlyBytesInsideTheSize)
{
    // n is cut to what lies between offset and the size: offset 2 with n 10 moves 5 - 2 = 3. An
    // offset at or past the end, or a negative offset or n, moves nothing.
    struct Case {
        int offset;
        int n;
        int moved;
    } cases[] = {
        { 0, 5, 5 },
        { 2, 10, 3 },
        { 4, 1, 1 },
        { 5, 1, 0 },
        { 9, 2, 0 },
        { -1, 3, 0 },
        { 1, -2, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " n " << c.n);
        Arrays arrays;
        for (IByteArray* array :
            { static_cast<IByteArray*>(&arrays.owned), static_cast<IByteArray*>(&arrays.fixed) }) {
            BYTE out[16] = {};
            EXPECT_EQ(array->ReadAt(c.offset, out, c.n), c.moved);
            if (c.moved > 0) {
                EXPECT_EQ(out[0], c.offset + 1);
            }
            // The first byte after the moved ones must still be zero, so ReadAt copied no more
            // than it returned.
            EXPECT_EQ(out[c.moved], 0);
            const BYTE in[16] = { 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA };
            EXPECT_EQ(array->WriteAt(c.offset, in, c.n), c.moved);
            EXPECT_EQ(array->GetSize(), 5);
        }
        // WriteAt stayed inside the five bytes, so the fixed array's spare bytes are untouched.
        EXPECT_EQ(arrays.storage[5], 0xEE);
    }
}

TEST(ByteArray, GrowingFillsWithZerosButAFixedArrayKeepsItsBuffer)
{
    BYTE source[2] = { 7, 8 };
    ByteArray owned(2, source);
    owned.Resize(5);
    EXPECT_EQ(Hex(owned), "0708000000");
    owned.Resize(1);
    EXPECT_EQ(Hex(owned), "07");

    BYTE storage[4] = { 1, 2, 3, 4 };
    RefStaticByteArray fixed(storage, 4);
    // Shrinking only lowers the count: bytes 3 and 4 stay in the buffer and reappear when the
    // array grows back.
    fixed.Resize(2);
    fixed.Resize(4);
    EXPECT_EQ(Hex(fixed), "01020304");

    ByteArray empty;
    EXPECT_EQ(empty.GetData(), nullptr);
    RefStaticByteArray emptyFixed(storage, 4);
    EXPECT_EQ(emptyFixed.GetData(), storage);
}

TEST(ByteArray, FixedArrayRefusesToOutgrowItsCapacityAndChangesNothing)
{
    // The code depends on the call: Resize, Append and Assign past the capacity give kNoMemory,
    // Reserve and PushBack give kOverflow.
    constexpr HRESULT kNoMemory = static_cast<HRESULT>(0x80070008);
    constexpr HRESULT kOverflow = static_cast<HRESULT>(0x8007006F);
    struct Case {
        const char* what;
        int filled; // bytes in the array of capacity 4 before the call
        void (*act)(RefStaticByteArray&);
        const char* message;
        HRESULT code;
    } cases[] = {
        { "Resize(5)", 3, [](RefStaticByteArray& a) { a.Resize(5); }, "not enough memory",
            kNoMemory },
        { "Resize(-1)", 3, [](RefStaticByteArray& a) { a.Resize(-1); },
            "newSize cannot be negative", E_INVALIDARG },
        { "Reserve(5)", 3, [](RefStaticByteArray& a) { a.Reserve(5); }, "buffer overflow",
            kOverflow },
        { "fifth PushBack", 4,
            [](RefStaticByteArray& a) {
                BYTE b = 9;
                a.PushBack(&b);
            },
            "buffer overflow", kOverflow },
        { "Append past the end", 3, [](RefStaticByteArray& a) { a.Append("xy", 2); },
            "not enough memory", kNoMemory },
        { "Assign of 5 bytes", 3, [](RefStaticByteArray& a) { a.Assign(ByteArray(5, "abcde")); },
            "not enough memory", kNoMemory },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BYTE storage[4] = {};
        RefStaticByteArray fixed(storage, 4);
        for (BYTE b = 1; b <= c.filled; ++b)
            fixed.PushBack(&b);
        int sizeBefore = fixed.GetSize();
        // The array holds c.filled of 4 bytes here, so appending 2 to 3 asks for 5. A refused call
        // must leave the size alone, not keep the part that would fit.
        auto e = Thrown<IOException>([&] { c.act(fixed); });
        EXPECT_EQ(ToUtf8(e.GetMessage()), c.message);
        EXPECT_EQ(e.GetCode(), c.code);
        EXPECT_EQ(fixed.GetSize(), sizeBefore);
    }
    BYTE storage[4] = {};
    RefStaticByteArray fixed(storage, 4);
    fixed.Resize(4);
    EXPECT_EQ(fixed.GetSize(), 4);
    EXPECT_EQ(Thrown<IOException>([] { ByteArray().Resize(-1); }).GetCode(), E_INVALIDARG);
}

TEST(ByteArray, AppendPushBackAndAssignBuildTheSameBytesInBothArrays)
{
    BYTE storage[16] = {};
    RefStaticByteArray fixed(storage, 16);
    ByteArray owned;
    for (IByteArray* array :
        { static_cast<IByteArray*>(&owned), static_cast<IByteArray*>(&fixed) }) {
        BYTE b = 0x10;
        array->PushBack(&b);
        array->Append("\x20\x30", 2);
        array->Append(nullptr, 0);
        EXPECT_EQ(Hex(*array), "102030");
    }
    ByteArray copy;
    copy.Assign(fixed);
    EXPECT_EQ(Hex(copy), "102030");
    fixed.Assign(ByteArray(1, "\x7F"));
    EXPECT_EQ(Hex(fixed), "7f");
}

TEST(ByteArray, SerializesAsLengthAndBytesInTheStreamsByteOrder)
{
    ByteArray array(3, "\x01\x0A\xFF");
    BYTE storage[3] = { 1, 10, 255 };
    RefStaticByteArray fixed(storage, 3);
    fixed.Resize(3);
    for (const ISerializable* object :
        { static_cast<const ISerializable*>(&array), static_cast<const ISerializable*>(&fixed) }) {
        EXPECT_EQ(object->GetSerialTypeId(), 28);
        ByteArray little;
        GeneralByteArrayOutputStream littleSink(little);
        DataOutputStream(littleSink).WriteObject(*object);
        // A four-byte length, then the bytes: 3 is 03000000 here and 00000003 in the reversed
        // stream, while the payload keeps its order.
        EXPECT_EQ(Hex(little), "03000000010aff");

        ByteArray big;
        GeneralByteArrayOutputStream bigSink(big);
        ByteOrderReversedDataOutputStream(bigSink).WriteObject(*object);
        EXPECT_EQ(Hex(big), "00000003010aff");
    }

    ChunkedSource source(FromHex("03000000010aff"
                                 "00000000"),
        2);
    DataInputStream in(source);
    ByteArray back;
    BYTE fixedStorage[8];
    RefStaticByteArray fixedBack(fixedStorage, 8);
    in.ReadObject(back).ReadObject(fixedBack);
    EXPECT_EQ(Hex(back), "010aff");
    EXPECT_EQ(fixedBack.GetSize(), 0);
}

TEST(ByteArray, DeserializeRefusesSizesFromThePeerBeforeSizingTheArray)
{
    // The headers are little-endian lengths: 01000001 is 0x01000001, one above 16 MiB. Length 5
    // exceeds only the fixed array's capacity of 4, so the owning array skips that row.
    struct Case {
        const char* header;
        bool fixedOnly;
        const char* message;
        HRESULT code;
    } cases[] = {
        { "ffffffff", false, "invalid arg", E_INVALIDARG },
        { "00000080", false, "invalid arg", E_INVALIDARG }, // INT_MIN
        { "ffffff7f", false, "invalid arg", E_INVALIDARG }, // 2 GiB
        { "01000001", false, "invalid arg", E_INVALIDARG }, // just above the 16 MiB limit
        { "05000000", true, "not enough memory",
            static_cast<HRESULT>(0x80070008) }, // above capacity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        BYTE storage[4] = { 9, 9, 9, 9 };
        RefStaticByteArray fixed(storage, 4);
        ByteArray owned(2, "ab");
        for (IByteArray* array :
            { static_cast<IByteArray*>(&owned), static_cast<IByteArray*>(&fixed) }) {
            if (c.fixedOnly && array == &owned)
                continue;
            ChunkedSource source(FromHex(std::string(c.header) + "0102030405"));
            DataInputStream in(source);
            int sizeBefore = array->GetSize();
            auto e
                = Thrown<IOException>([&] { in.ReadObject(*dynamic_cast<ISerializable*>(array)); });
            EXPECT_EQ(ToUtf8(e.GetMessage()), c.message);
            EXPECT_EQ(e.GetCode(), c.code);
            EXPECT_EQ(array->GetSize(), sizeBefore);
            EXPECT_EQ(source.Consumed(), 4) << "nothing past the size was read";
        }
    }
}

TEST(ByteArray, ToStringShowsTheBytesInHexWithALineFeedAfterEveryTwentieth)
{
    EXPECT_EQ(ToUtf8(ByteArray(3, "\x01\x0A\xFF").ToString()), "{0x01, 0x0A, 0xFF}");
    EXPECT_EQ(ToUtf8(ByteArray().ToString()), "{}");

    std::vector<BYTE> bytes(21);
    for (int i = 0; i < 21; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<BYTE>(i);
    // A full line of 20 ends with a bare line feed; when another byte follows, the separator comes
    // first, so 21 bytes give 0x13, comma, space, line feed, 0x14.
    std::string twenty = ToUtf8(FormatBytesAsHex(bytes.data(), 20, u' ', 20));
    EXPECT_TRUE(twenty.ends_with("0x12, 0x13\n")) << twenty;
    std::string line = ToUtf8(FormatBytesAsHex(bytes.data(), 21, u' ', 20));
    EXPECT_TRUE(line.ends_with("0x12, 0x13, \n0x14")) << line;
    EXPECT_EQ(line.find('\n'), line.rfind('\n'));

    // Separator 0 drops both the 0x prefix and the gaps. With a colon, three bytes at a width of 2
    // stay on one line.
    EXPECT_EQ(ToUtf8(FormatBytesAsHex(bytes.data() + 9, 3, 0, 20)), "090A0B");
    EXPECT_EQ(ToUtf8(FormatBytesAsHex(bytes.data() + 9, 3, u':', 2)), "0x09:0x0A:0x0B");
    EXPECT_EQ(ToUtf8(FormatBytesAsHex(nullptr, 3, u' ', 20)), "");
}

TEST(RefStaticWString, AppendsWhatFitsAndRefusesSingleCharactersPastTheCapacity)
{
    char16_t buffer[5] = u"ab";
    // A size of -1 measures the text already in the buffer, here 2 of 5 characters.
    RefStaticWString text(buffer, 5, -1);
    EXPECT_EQ(text.GetSize(), 2);
    // Append cuts without an error: 2 held plus 3 of the 10 fill the capacity, leaving no
    // terminator. PushBack, Resize and Reserve throw instead.
    text.Append(u"0123456789", 10);
    EXPECT_EQ(std::u16string(buffer, 5), u"ab012");
    EXPECT_EQ(text.GetSize(), 5);
    EXPECT_EQ(Thrown<IOException>([&] { text.PushBack(u'x'); }).GetCode(),
        static_cast<HRESULT>(0x8007006F));
    EXPECT_EQ(
        Thrown<IOException>([&] { text.Resize(6); }).GetCode(), static_cast<HRESULT>(0x8007006F));
    EXPECT_EQ(
        Thrown<IOException>([&] { text.Reserve(6); }).GetCode(), static_cast<HRESULT>(0x8007006F));

    text.Resize(1);
    // One character per byte: 0xE9 becomes U+00E9, and the length 2 leaves the second z out.
    text.AppendNarrow("\xE9zz", 2);
    EXPECT_EQ(std::u16string(buffer, 3), u"a\u00E9z");

    char16_t copy[8] = {};
    // Three characters are held, so reading from position 1 gives 2 of the 10 asked for; at
    // position 3 nothing is left.
    EXPECT_EQ(text.Read(1, copy, 10), 2);
    EXPECT_EQ(std::u16string(copy), u"\u00E9z");
    EXPECT_EQ(text.Read(3, copy, 1), 0);

    char16_t existing[] = u"xyz";
    // Capacity -1 is measured too, and the terminator does not count: 3 for an array of 4 units.
    RefStaticWString exact(existing, -1, -1);
    EXPECT_EQ(exact.GetSize(), 3);
    EXPECT_EQ(exact.GetCapacity(), 3);
}

} // namespace
