/*
 * Checks the two static helpers that move an exact number of bytes through streams which may
 * handle fewer per call. ReadFully and WriteFully repeat the call until the count is reached, and
 * throw a CppException with both counts when the other side stops early. Small fakes set the piece
 * size, the capacity or a false return value.
 */
#include "utils/IIOInterfaces.h"

#include "platform/win/Utf.h"
#include "utils/Exceptions.h"
#include "utils/tests/StreamFixtures.h"

#include <gtest/gtest.h>

namespace {

using streamtest::ChunkedSource;
using streamtest::Hex;
using streamtest::LimitedSink;
using streamtest::Thrown;

TEST(ReadFully, GathersAPacketThatArrivesInPieces)
{
    // The four bytes arrive as four single reads, as 3 + 1, or in one read. The fifth byte must
    // stay in the source.
    for (int piece : { 1, 3, 4 }) {
        SCOPED_TRACE(piece);
        ChunkedSource source({ 1, 2, 3, 4, 5 }, piece);
        BYTE packet[4] = {};
        IInputStream::ReadFully(source, packet, 4);
        EXPECT_EQ(Hex(packet, 4), "01020304");
        EXPECT_EQ(source.Available(), 1) << "no byte past the packet is taken";
    }
}

TEST(ReadFully, ThrowsWhenTheSourceEndsFirst)
{
    ChunkedSource source({ 1, 2, 3 }, 2);
    BYTE packet[4] = {};
    auto e = Thrown<CppException>([&] { IInputStream::ReadFully(source, packet, 4); });
    EXPECT_EQ(ToUtf8(e.GetMessage()),
        "[IInputStream::ReadFully]read data truncated, expectedBytes=4, actualBytes=3");
    // Bytes received before the failure remain in the caller's buffer.
    EXPECT_EQ(Hex(packet, 3), "010203");
}

// A source that claims more bytes than it was asked for.
class BoastingSource final : public IInputStream {
public:
    // Returns one more than requested and leaves the buffer untouched. Adding that count would
    // carry the total past the end of the packet.
    int Read(void*, int n) override { return n + 1; }
    int ReadByte() override { return -1; }
    int Skip(int) override { return 0; }
    int Available() override { return 0; }
};

TEST(ReadFully, ACountBeyondWhatWasAskedIsAFailure)
{
    BoastingSource source;
    BYTE packet[4];
    auto e = Thrown<CppException>([&] { IInputStream::ReadFully(source, packet, 4); });
    // The impossible count is not added to the total, so the message reports 0.
    EXPECT_EQ(ToUtf8(e.GetMessage()),
        "[IInputStream::ReadFully]read data truncated, expectedBytes=4, actualBytes=0");
}

TEST(WriteFully, KeepsWritingUntilAllIsOutOrTheSinkTakesNothing)
{
    LimitedSink pieces(2);
    IOutputStream::WriteFully(pieces, "\x01\x02\x03\x04\x05", 5);
    EXPECT_EQ(Hex(pieces.bytes), "0102030405");
    // Five bytes at two per call go out as 2 + 2 + 1.
    EXPECT_EQ(pieces.Writes(), 3);

    // The sink takes up to three bytes per call but holds two in total. The first write delivers
    // 2, the next delivers nothing, and that ends the loop.
    LimitedSink full(3, 2);
    auto e = Thrown<CppException>([&] { IOutputStream::WriteFully(full, "\x01\x02\x03\x04", 4); });
    EXPECT_EQ(ToUtf8(e.GetMessage()),
        "[IOutputStream::WriteFully]write data truncated, nSrcLen=4, nBytesWritten=2");

    LimitedSink untouched;
    // A length of zero returns before the stream is called, so a null buffer is acceptable in both
    // directions.
    IOutputStream::WriteFully(untouched, nullptr, 0);
    ChunkedSource empty({});
    IInputStream::ReadFully(empty, nullptr, 0);
    EXPECT_EQ(untouched.Writes(), 0);
    EXPECT_EQ(empty.Reads(), 0);
}

} // namespace
