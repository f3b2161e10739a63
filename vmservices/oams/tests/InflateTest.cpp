// The inflater against zlib: every level and strategy, hand-made dynamic blocks that zlib
// never writes, malformed streams, and a bounded randomized differential over mutated streams.
#include "vmservices/oams/OamsInternal.h"
#include "vmservices/oams/mvInflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Deflate(const Bytes& data, int level, int strategy)
{
    z_stream z {};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    Bytes out(deflateBound(&z, data.size()) + 16);
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// zlib's raw inflate, successful only when the stream ends exactly at the end of the input.
std::optional<Bytes> ZlibInflate(const Bytes& stream, size_t maxOut, std::string* message = nullptr)
{
    z_stream z {};
    inflateInit2(&z, -15);
    Bytes out(maxOut + 1);
    z.next_in = const_cast<uint8_t*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int status = inflate(&z, Z_FINISH);
    if (message)
        *message = z.msg ? z.msg : "";
    bool ok = status == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    if (!ok)
        return std::nullopt;
    return out;
}

struct VectorSource {
    const Bytes* bytes;
    int reads = 0;
};

// A reader of our own: -1 past the end, like the JAR's readers.
int32_t ReadVector(void*, void* source, int32_t* position)
{
    auto* s = static_cast<VectorSource*>(source);
    ++s->reads;
    int32_t pos = (*position)++;
    return pos < static_cast<int32_t>(s->bytes->size()) ? (*s->bytes)[static_cast<size_t>(pos)]
                                                        : -1;
}

class InflateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_env = mvEnvInitializeWithHeapManager(
            [](int32_t size) { return std::malloc(size_t(size)); }, std::free, nullptr);
        ASSERT_NE(m_env, nullptr);
    }
    void TearDown() override { OamsEnvFinalize(m_env); }

    // Inflates through our reader, and alike through the JAR memory reader, which the decoder
    // reads in its own way; nullopt on failure.
    std::optional<Bytes> Inflate(
        const Bytes& stream, int32_t expectedSize, int32_t compressedSize = -1)
    {
        Bytes out(static_cast<size_t>(expectedSize));
        uint8_t* data = out.data();
        VectorSource source { &stream };
        int32_t size = compressedSize < 0 ? static_cast<int32_t>(stream.size()) : compressedSize;
        const int32_t ok
            = mvInflate(m_env, &source, nullptr, ReadVector, size, &data, expectedSize, 0);
        // The decoder asks for at most four bytes past the stream.
        EXPECT_LE(source.reads, size + 4);
        Bytes fromMemory(static_cast<size_t>(expectedSize));
        data = fromMemory.data();
        MvJarMemoryCursor cursor { stream.data(), stream.data() + stream.size() };
        EXPECT_EQ(
            mvInflate(m_env, &cursor, nullptr, mvJar_readMemoryByte, size, &data, expectedSize, 0),
            ok);
        if (!ok)
            return std::nullopt;
        EXPECT_EQ(fromMemory, out);
        return out;
    }

    OamsEnv m_env = nullptr;
};

Bytes RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Words from a small vocabulary with long repeats: every length and distance code shows up.
Bytes StructuredBytes(size_t size, uint32_t seed)
{
    static const char* const kWords[] = { "MIDlet-1", ": ", "com.example.Game", "\r\n", "class ",
        "public static void main", "0123456789", "                ", "\x00\x01\x02\xff" };
    std::mt19937 random(seed);
    Bytes bytes;
    while (bytes.size() < size) {
        if (bytes.size() > 300 && random() % 8 == 0) {
            size_t from = random() % (bytes.size() - 258);
            size_t length = 3 + random() % 256;
            for (size_t i = 0; i < length; ++i)
                bytes.push_back(bytes[from + i]);
        } else {
            std::string word = kWords[random() % std::size(kWords)];
            bytes.insert(bytes.end(), word.begin(), word.end());
        }
    }
    bytes.resize(size);
    return bytes;
}

TEST_F(InflateTest, DecodesZlibOutputAtEveryLevelAndStrategy)
{
    const struct {
        const char* name;
        Bytes data;
    } inputs[] = {
        { "empty", {} },
        { "one byte", { 'x' } },
        { "random", RandomBytes(70000, 1) },
        { "structured", StructuredBytes(150000, 2) },
        { "zeros", Bytes(100000, 0) },
    };
    const int strategies[] = { Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED };
    for (const auto& input : inputs) {
        for (int level = 0; level <= 9; ++level) {
            for (int strategy : strategies) {
                SCOPED_TRACE(std::string(input.name) + " level " + std::to_string(level)
                    + " strategy " + std::to_string(strategy));
                Bytes stream = Deflate(input.data, level, strategy);
                auto out = Inflate(stream, static_cast<int32_t>(input.data.size()));
                ASSERT_TRUE(out.has_value());
                ASSERT_EQ(*out, input.data);
            }
        }
    }
}

TEST_F(InflateTest, ReadsThroughTheJarMemoryReaderBoundedByTheArchiveEnd)
{
    Bytes data = StructuredBytes(5000, 3);
    Bytes stream = Deflate(data, 6, Z_DEFAULT_STRATEGY);
    Bytes out(data.size());
    uint8_t* destination = out.data();
    // The stream is the last thing in the buffer: the look-ahead must not read past it.
    MvJarMemoryCursor cursor { stream.data(), stream.data() + stream.size() };
    ASSERT_EQ(
        mvInflate(m_env, &cursor, nullptr, mvJar_readMemoryByte,
            static_cast<int32_t>(stream.size()), &destination, static_cast<int32_t>(out.size()), 0),
        1);
    EXPECT_EQ(out, data);
}

// Writes bits least significant first, Huffman codes from their first bit.
class BitWriter {
public:
    void Bits(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            Bit((value >> i) & 1);
    }
    void Code(uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            Bit((code >> i) & 1);
    }
    Bytes Done() { return m_bytes; }

private:
    void Bit(uint32_t bit)
    {
        if (m_count % 8 == 0)
            m_bytes.push_back(0);
        m_bytes.back() |= static_cast<uint8_t>(bit << (m_count % 8));
        ++m_count;
    }
    Bytes m_bytes;
    int m_count = 0;
};

enum Token { kLiteralA, kEndOfBlock, kCopy3AtDistance1 };

// One final dynamic block with 'a' (1 bit), 256 and 257 (2 bits each) and one distance code
// of distanceLength bits (0: the block has no distance codes at all).
Bytes HandMadeDynamicBlock(int distanceLength, const std::vector<Token>& tokens)
{
    BitWriter w;
    w.Bits(1, 1); // final
    w.Bits(2, 2); // dynamic
    w.Bits(1, 5); // HLIT: 258 literal/length codes
    w.Bits(0, 5); // HDIST: 1 distance code
    w.Bits(14, 4); // HCLEN: 18 code-length codes, up to the one for length 1
    // Code-length code: 0, 1, 2 and 18 at two bits each, in the transmitted order.
    const int order[18] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1 };
    for (int symbol : order)
        w.Bits(symbol == 0 || symbol == 1 || symbol == 2 || symbol == 18 ? 2 : 0, 3);
    auto length = [&](int symbol) { w.Code(static_cast<uint32_t>(symbol == 18 ? 3 : symbol), 2); };
    length(18);
    w.Bits(97 - 11, 7); // 0..96 unused
    length(1); // 'a'
    length(18);
    w.Bits(138 - 11, 7); // 98..235
    length(18);
    w.Bits(20 - 11, 7); // 236..255
    length(2); // 256
    length(2); // 257
    length(distanceLength);
    for (Token token : tokens) {
        if (token == kLiteralA)
            w.Code(0, 1);
        else if (token == kEndOfBlock)
            w.Code(2, 2);
        else {
            w.Code(3, 2);
            w.Code(0, 1); // distance 1
        }
    }
    return w.Done();
}

TEST_F(InflateTest, HandMadeDynamicBlocksMatchZlib)
{
    const struct {
        const char* name;
        int distanceLength;
        std::vector<Token> tokens;
        std::string expected; // empty: both decoders must refuse
    } cases[] = {
        { "literal-only block", 0, { kLiteralA, kLiteralA, kLiteralA, kEndOfBlock }, "aaa" },
        { "single one-bit distance code", 1, { kLiteralA, kCopy3AtDistance1, kEndOfBlock },
            "aaaa" },
        { "copy in a block without distance codes", 0,
            { kLiteralA, kCopy3AtDistance1, kEndOfBlock }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = HandMadeDynamicBlock(c.distanceLength, c.tokens);
        auto zlib = ZlibInflate(stream, 16);
        auto ours
            = Inflate(stream, c.expected.empty() ? 4 : static_cast<int32_t>(c.expected.size()));
        if (c.expected.empty()) {
            EXPECT_FALSE(zlib.has_value());
            EXPECT_FALSE(ours.has_value());
        } else {
            ASSERT_TRUE(zlib.has_value());
            EXPECT_EQ(std::string(zlib->begin(), zlib->end()), c.expected);
            ASSERT_TRUE(ours.has_value());
            EXPECT_EQ(std::string(ours->begin(), ours->end()), c.expected);
        }
    }
}

// Fixed codes: literal 'a', then a copy of 3 at distance 2 with only one byte written.
Bytes FixedCopyTooFarBack()
{
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    w.Code(0x30 + 'a', 8);
    w.Code(1, 7); // 257: length 3
    w.Code(1, 5); // distance 2
    w.Code(0, 7); // end of block
    return w.Done();
}

TEST_F(InflateTest, RefusesMalformedStreamsAndWrongSizes)
{
    Bytes abc = Deflate({ 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c' }, 9, Z_FIXED);
    Bytes withExtra = abc;
    withExtra.push_back(0);
    const struct {
        const char* name;
        Bytes stream;
        int32_t expectedSize;
        bool ok;
    } cases[] = {
        { "empty final stored block", { 0x01, 0x00, 0x00, 0xFF, 0xFF }, 0, true },
        { "stored NLEN not the complement", { 0x01, 0x00, 0x00, 0xFE, 0xFF }, 0, false },
        { "stored LEN beyond the input", { 0x01, 0x05, 0x00, 0xFA, 0xFF, 'a' }, 5, false },
        { "stored block larger than the output", { 0x01, 0x02, 0x00, 0xFD, 0xFF, 'a', 'b' }, 1,
            false },
        { "block type 3", { 0x07, 0x00 }, 0, false },
        { "no final block", { 0x00, 0x00, 0x00, 0xFF, 0xFF }, 0, false },
        { "distance beyond the output", FixedCopyTooFarBack(), 4, false },
        { "fixed stream", abc, 9, true },
        { "extra bytes within the compressed size", withExtra, 9, false },
        { "output smaller than the stream's", abc, 8, false },
        { "output larger than the stream's", abc, 10, false },
        { "dynamic with 287 literal/length codes", { 0x5D, 0x00 }, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Inflate(c.stream, c.expectedSize).has_value(), c.ok);
        EXPECT_EQ(ZlibInflate(c.stream, size_t(c.expectedSize)).has_value()
                && ZlibInflate(c.stream, size_t(c.expectedSize))->size() == size_t(c.expectedSize),
            c.ok);
    }
    EXPECT_FALSE(Inflate(abc, 9, static_cast<int32_t>(abc.size()) - 1).has_value());
}

// Mutated and random streams: whatever zlib decodes exactly, we decode the same, and we
// decode nothing zlib refuses (but for its limit of 30 distance codes, which RFC 1951 does
// not set). Runs under ASan, so an out-of-bounds table or window access fails the test.
TEST_F(InflateTest, RandomizedDifferentialAgainstZlib)
{
    std::mt19937 random(20240611);
    Bytes seeds[] = { Deflate(StructuredBytes(3000, 7), 6, Z_DEFAULT_STRATEGY),
        Deflate(StructuredBytes(2000, 8), 9, Z_FIXED),
        Deflate(RandomBytes(500, 9), 1, Z_HUFFMAN_ONLY),
        Deflate(StructuredBytes(2000, 10), 4, Z_RLE),
        HandMadeDynamicBlock(0, { kLiteralA, kEndOfBlock }) };
    int bothDecoded = 0;
    for (int round = 0; round < 4000; ++round) {
        Bytes stream;
        if (round % 10 == 9) {
            stream = RandomBytes(1 + random() % 200, static_cast<uint32_t>(random()));
        } else {
            stream = seeds[random() % std::size(seeds)];
            int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i)
                stream[random() % stream.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            if (random() % 4 == 0)
                stream.resize(1 + random() % stream.size());
        }
        std::string message;
        auto zlib = ZlibInflate(stream, 8000, &message);
        int32_t expected = zlib ? static_cast<int32_t>(zlib->size()) : 3000;
        auto ours = Inflate(stream, expected);
        SCOPED_TRACE("round " + std::to_string(round) + " zlib: " + message);
        if (zlib && zlib->size() <= 8000) {
            ASSERT_TRUE(ours.has_value());
            ASSERT_EQ(*ours, *zlib);
            ++bothDecoded;
        } else if (ours) {
            ASSERT_EQ(message, "too many length or distance symbols");
        }
    }
    EXPECT_GT(bothDecoded, 10);
}

} // namespace
