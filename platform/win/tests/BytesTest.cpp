// The byte reader and writer against Python's struct module: every width in both byte orders,
// reads past the end that fail and stay failed, UTF-16 text, and the checked product.
#include "platform/win/Bytes.h"

#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace platform::win;
using platform::testsupport::RunCommand;

namespace {

// Takes two digits at a time, so "a1b2" gives 0xA1, 0xB2. A lone last digit is dropped, empty text
// gives an empty vector, and a pair that does not start with a hex digit makes stoul throw.
std::vector<std::uint8_t> Hex(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// struct.pack of the same values, as hex, in the given order.
std::vector<std::uint8_t> Packed(char order)
{
    // An explicit '<' or '>' also switches off struct's native alignment, so the fields lie back
    // to back as the reader expects them.
    const std::string script = std::string("import struct,sys\n") + "sys.stdout.write(struct.pack('"
        + order
        + "BHIQbhiqfd?', 0xA1, 0xB2C3, 0xD4E5F607, 0x0102030405060708, -2, -300, -70000,"
          " -5000000000, 1.5, -0.25, True).hex())";
    const auto result = RunCommand({ "python3", "-c", script });
    // An ASSERT cannot stand here, as it returns void from a function that returns a vector. After
    // a failed command the caller's size check is what ends the test.
    EXPECT_EQ(result.exitCode, 0);
    return Hex(result.output);
}

TEST(ByteReader, EveryWidthInBothOrdersReadsWhatStructPacked)
{
    for (const auto& [order, code] :
        { std::pair { ByteOrder::Little, '<' }, std::pair { ByteOrder::Big, '>' } }) {
        SCOPED_TRACE(code);
        const std::vector<std::uint8_t> bytes = Packed(code);
        // The widths add up to 43 bytes without padding. Stopping here keeps a failed script from
        // showing up as a dozen wrong values below.
        ASSERT_EQ(bytes.size(), 1u + 2 + 4 + 8 + 1 + 2 + 4 + 8 + 4 + 8 + 1);
        ByteReader in(bytes, order);
        EXPECT_EQ(in.U8(), 0xA1);
        EXPECT_EQ(in.U16(), 0xB2C3);
        EXPECT_EQ(in.U32(), 0xD4E5F607u);
        EXPECT_EQ(in.U64(), 0x0102030405060708ull);
        EXPECT_EQ(in.S8(), -2);
        EXPECT_EQ(in.S16(), -300);
        EXPECT_EQ(in.S32(), -70000);
        EXPECT_EQ(in.S64(), -5000000000ll);
        // 1.5 and -0.25 have exact binary forms, so plain equality holds without a tolerance.
        EXPECT_EQ(in.Read<float>(), 1.5f);
        EXPECT_EQ(in.Read<double>(), -0.25);
        EXPECT_TRUE(in.Read<bool>());
        EXPECT_FALSE(in.Failed());
        EXPECT_EQ(in.Remaining(), 0u);

        // The writer makes the same bytes
        std::vector<std::uint8_t> out;
        ByteWriter w(out, order);
        w.U8(0xA1);
        w.U16(0xB2C3);
        w.U32(0xD4E5F607u);
        w.U64(0x0102030405060708ull);
        w.Write<std::int8_t>(-2);
        w.Write<std::int16_t>(-300);
        w.Write<std::int32_t>(-70000);
        w.Write<std::int64_t>(-5000000000ll);
        // The argument's type picks the width here: 1.5f writes 4 bytes, -0.25 writes 8 and true
        // writes 1. Without the f suffix the output would be four bytes too long.
        w.Write(1.5f);
        w.Write(-0.25);
        w.Write(true);
        EXPECT_EQ(out, bytes);
    }
}

TEST(ByteReader, AReadPastTheEndFailsMovesNothingAndStaysFailed)
{
    const std::vector<std::uint8_t> bytes = { 1, 2, 3, 4, 5 };
    struct Case {
        const char* what;
        std::function<void(ByteReader&)> overrun;
    };
    // Each case overruns the same five bytes in another way. The huge counts aim at wrapping
    // arithmetic: after U8 the position is 1, and 1 + SIZE_MAX is 0; SIZE_MAX / 2 + 1 units
    // doubled to bytes is 0 too. A bounds test on the wrapped figure would let both through.
    // Utf16Z meets two non-zero units and then half a unit.
    const Case cases[] = {
        { "U16 with one byte left", [](ByteReader& in) { in.Skip(4), in.U16(); } },
        { "U32 of five bytes after two", [](ByteReader& in) { in.U16(), in.U32(); } },
        { "U64 of five bytes", [](ByteReader& in) { in.U64(); } },
        { "Take beyond", [](ByteReader& in) { EXPECT_TRUE(in.Take(6).empty()); } },
        { "Take of a huge count", [](ByteReader& in) { in.U8(), in.Take(SIZE_MAX); } },
        { "Seek past the end", [](ByteReader& in) { in.Seek(6); } },
        { "a refused value", [](ByteReader& in) { in.Fail(); } },
        { "Skip beyond", [](ByteReader& in) { EXPECT_FALSE(in.Skip(6)); } },
        { "Utf16 beyond", [](ByteReader& in) { EXPECT_TRUE(in.Utf16(3).empty()); } },
        { "Utf16 of a huge count", [](ByteReader& in) { in.Utf16(SIZE_MAX / 2 + 1); } },
        { "Utf16Z without a zero unit", [](ByteReader& in) { in.Utf16Z(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteReader in(bytes);
        c.overrun(in);
        EXPECT_TRUE(in.Failed());
        EXPECT_EQ(in.Remaining(), 0u);
        // Failure sticks: even a read that would fit gives nothing now
        EXPECT_EQ(in.U8(), 0);
        EXPECT_TRUE(in.Take(0).empty());
        // Seeking back does not clear the failure. The first byte is 1, so the 0 read next can
        // only come from the failed state.
        in.Seek(0);
        EXPECT_EQ(in.U8(), 0);
        EXPECT_TRUE(in.Failed());
    }
    ByteReader exact(bytes);
    EXPECT_EQ(exact.Take(5).size(), 5u);
    EXPECT_TRUE(exact.Take(0).empty());
    EXPECT_FALSE(exact.Failed()) << "taking nothing at the end is no overrun";
}

TEST(ByteReader, Utf16TextInBothOrdersReadsWhatPythonEncoded)
{
    // Three characters take one unit each and the last a surrogate pair, so size() is 5 units, or
    // 10 bytes.
    const std::u16string text = u"A\u00e9\u4e2d\U0001F600";
    for (const auto& [order, codec] : { std::pair { ByteOrder::Little, "utf-16-le" },
             std::pair { ByteOrder::Big, "utf-16-be" } }) {
        SCOPED_TRACE(codec);
        // The doubled backslashes leave the escapes for Python to decode. The output is the text
        // with its zero unit, twice, then one odd byte: 12 + 12 + 1 = 25 bytes.
        const auto result = RunCommand({ "python3", "-c",
            std::string(
                "import sys\nsys.stdout.write(('A\\u00e9\\u4e2d\\U0001F600\\0' * 2).encode('")
                + codec + "').hex() + 'ff')" });
        ASSERT_EQ(result.exitCode, 0);
        const std::vector<std::uint8_t> bytes = Hex(result.output);

        ByteReader counted(bytes, order);
        EXPECT_EQ(counted.Utf16(text.size()), text);
        // A counted read stops right after its units, so the terminator is still there to be read.
        EXPECT_EQ(counted.U16(), 0);
        ByteReader terminated(bytes, order);
        EXPECT_EQ(terminated.Utf16Z(), text);
        EXPECT_EQ(terminated.Utf16Z(), text) << "the zero unit is consumed";
        EXPECT_EQ(terminated.Remaining(), 1u);
        EXPECT_FALSE(terminated.Failed());

        std::vector<std::uint8_t> out;
        ByteWriter(out, order).Utf16(text);
        // The writer adds no zero unit, so only the first 10 bytes of Python's output are
        // compared.
        EXPECT_EQ(out, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 2 * text.size()));
    }
}

TEST(CheckedMul, RefusesProductsThatDoNotFit)
{
    EXPECT_EQ(CheckedMul<std::size_t>(3, 5), 15u);
    // A product of zero is a result, not a refusal, even beside the largest factor.
    EXPECT_EQ(CheckedMul<std::size_t>(0, SIZE_MAX), 0u);
    EXPECT_FALSE(CheckedMul<std::size_t>(SIZE_MAX / 2 + 1, 2));
    // 46340 squared is 2147395600, just under the limit of 2147483647; 46341 squared is 2147488281
    // and is refused.
    EXPECT_EQ(CheckedMul<std::int32_t>(46340, 46340), 2147395600);
    EXPECT_FALSE(CheckedMul<std::int32_t>(46341, 46341));
    // -4 would fit in 32 signed bits, yet a negative factor is refused.
    EXPECT_FALSE(CheckedMul<std::int32_t>(-1, 4));
    EXPECT_FALSE(CheckedMul<std::uint32_t>(0x10000, 0x10000));
}

} // namespace
