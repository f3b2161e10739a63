// The tone-sequence parser on the format's worked examples, its refusals, block calls, repeats,
// positioning and the 32-bit time limit.
#include "wbx/src/MMAPIv2/mvToneSequence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kTick = 2000;

struct Parsed {
    explicit Parsed(const Bytes& bytes, int32_t tick = kTick)
        : data(bytes)
        , sequence(mvToneSequence_parse(
              data.data(), static_cast<int32_t>(data.size()), tick, std::malloc, std::free))
    {
    }
    ~Parsed() { mvToneSequence_free(sequence); }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;

    // Every event from here to the end, as {note, ticks, volume}.
    std::vector<std::vector<int32_t>> Events()
    {
        std::vector<std::vector<int32_t>> events;
        mvToneEvent event;
        int32_t result;
        while ((result = mvToneSequence_next(sequence, &event)) == 1)
            events.push_back({ event.note, event.ticks, event.volume });
        EXPECT_EQ(result, 0);
        return events;
    }

    Bytes data;
    mvToneSequence* sequence;
};

TEST(ToneSequence, ANoteOfEightUnitsAtTheDefaultTempoLasts125Ticks)
{
    Parsed p({ 0xFE, 0x01, 0x3C, 0x08 });
    ASSERT_NE(p.sequence, nullptr);
    EXPECT_EQ(mvToneSequence_getTempo(p.sequence), 120);
    EXPECT_EQ(p.sequence->resolution, 64);
    EXPECT_EQ(mvToneSequence_getDuration(p.sequence), 250000);
    EXPECT_EQ(p.Events(), (std::vector<std::vector<int32_t>> { { 60, 125, 100 } }));

    Parsed slow({ 0xFE, 0x01, 0xFD, 0x05, 0x3C, 0x08 });
    ASSERT_NE(slow.sequence, nullptr);
    EXPECT_EQ(mvToneSequence_getTempo(slow.sequence), 20);
}

TEST(ToneSequence, RefusesMalformedSequences)
{
    const std::vector<Bytes> refused = {
        { 0xFE, 0x02, 0x3C, 0x08 }, // version 2
        { 0xFE, 0x01, 0xFD, 0x04, 0x3C, 0x08 }, // tempo modifier 4
        { 0xFE, 0x01, 0xFC, 0x00, 0x3C, 0x08 }, // resolution 0
        { 0xFE, 0x01, 0x3C, 0x00 }, // note of 0 units
        { 0xFE, 0x01, 0x3C, 0x80 }, // note of 128 units
        { 0xFE, 0x01, 0xF8, 0x65, 0x3C, 0x08 }, // volume 101
        { 0xFE, 0x01, 0xF7, 0x01, 0x3C, 0x08 }, // repeat multiplier 1
        { 0xFE, 0x01 }, // no body
        { 0xFE, 0x01, 0x3C }, // too short for the header check
        { 0xFE, 0x01, 0x3C, 0x08, 0x3C }, // a trailing byte
        { 0xFE, 0x01, 0x3C, 0x08, 0xFD, 0x05 }, // a tempo inside the body
        { 0xFE, 0x01, 0xFB, 0x00, 0x3C, 0x08, 0xF9, 0x00, 0xFA, 0x00, 0xF9, 0x00 }, // plays itself
        { 0xFE, 0x01, 0xF9, 0x00, 0xFB, 0x00, 0x3C, 0x08, 0xFA, 0x00 }, // played before defined
        { 0xFE, 0x01, 0xFB, 0x00, 0x3C, 0x08, 0xFA, 0x01, 0xF9, 0x00 }, // ends another number
        { 0xFE, 0x01, 0xFB, 0x00, 0x3C, 0x08, 0xFA, 0x00, 0xFB, 0x00, 0x3C, 0x08, 0xFA, 0x00, 0xF9,
            0x00 }, // defined twice
        { 0xFE, 0x01, 0xFB, 0x00, 0x3C, 0x08 }, // a block never ended
        { 0xFE, 0x01, 0xF9, 0x05, 0x3C, 0x08 }, // plays a block never defined
        { 0xFE, 0x01, 0xF7, 0x03, 0x3C }, // a repeat whose note is cut off
    };
    for (const Bytes& bytes : refused) {
        Parsed p(bytes);
        EXPECT_EQ(p.sequence, nullptr) << ::testing::PrintToString(bytes);
    }
    const Bytes good = { 0xFE, 0x01, 0x3C, 0x08 };
    EXPECT_EQ(mvToneSequence_parse(good.data(), 4, 0, std::malloc, std::free), nullptr);
    EXPECT_EQ(mvToneSequence_parse(good.data(), 4, kTick, nullptr, std::free), nullptr);
    EXPECT_EQ(mvToneSequence_checkHeader(nullptr, 4), -1);
    EXPECT_EQ(mvToneSequence_getDuration(nullptr), -1);
    EXPECT_EQ(mvToneSequence_free(nullptr), -1);
}

TEST(ToneSequence, FollowsBlocksRepeatsAndVolumes)
{
    // Block 0 = note 60 x 8; block 1 plays block 0 then rests 8. The body sets volume 50, plays
    // block 1, repeats note 62 three times 8 units, plays block 0.
    Parsed p({ 0xFE, 0x01, 0xFB, 0x00, 0x3C, 0x08, 0xFA, 0x00, 0xFB, 0x01, 0xF9, 0x00, 0xFF, 0x08,
        0xFA, 0x01, 0xF8, 0x32, 0xF9, 0x01, 0xF7, 0x03, 0x3E, 0x08, 0xF9, 0x00 });
    ASSERT_NE(p.sequence, nullptr);
    std::vector<std::vector<int32_t>> expected
        = { { 60, 125, 50 }, { -1, 125, 0 }, { 62, 375, 50 }, { 60, 125, 50 } };
    EXPECT_EQ(p.Events(), expected);
    EXPECT_EQ(p.sequence->eventCount, 4);
    EXPECT_EQ(mvToneSequence_getDuration(p.sequence), 750 * kTick);
    mvToneSequence_reset(p.sequence);
    EXPECT_EQ(p.Events(), expected) << "a reset plays the same events again";
}

TEST(ToneSequence, SeekingIntoANoteRestsForWhatIsLeftOfIt)
{
    Parsed p({ 0xFE, 0x01, 0x3C, 0x40, 0x3E, 0x08 }); // 1000 ticks, then 125
    ASSERT_NE(p.sequence, nullptr);
    mvToneSequence_seek(p.sequence, 600 * kTick + 1500);
    EXPECT_EQ(p.Events(), (std::vector<std::vector<int32_t>> { { -1, 400, 0 }, { 62, 125, 100 } }));
    mvToneSequence_seek(p.sequence, 1000 * kTick);
    EXPECT_EQ(p.Events(), (std::vector<std::vector<int32_t>> { { 62, 125, 100 } }));
    mvToneSequence_seek(p.sequence, -5);
    EXPECT_EQ(p.Events().size(), 2u);
    mvToneSequence_seek(p.sequence, INT64_MAX);
    EXPECT_TRUE(p.Events().empty());
}

TEST(ToneSequence, TimesPastTheSigned32BitRangeFailTheParse)
{
    // Tempo 5, resolution 1: 12000000 µs a unit; 127 x 127 units is about 1.9e11 µs, which a
    // 32-bit product wraps into a plausible time.
    Parsed one({ 0xFE, 0x01, 0xFD, 0x05, 0xFC, 0x01, 0xF7, 0x7F, 0x3C, 0x7F }, 1);
    EXPECT_EQ(one.sequence, nullptr);
    // 178 units of 12 s each (2136 s) fit; one more passes 2147.48 s.
    Bytes body = { 0xFE, 0x01, 0xFD, 0x05, 0xFC, 0x01, 0x3C, 0x7F, 0x3C, 0x33 };
    Parsed fits(body);
    ASSERT_NE(fits.sequence, nullptr);
    EXPECT_EQ(mvToneSequence_getDuration(fits.sequence), 178 * 12000000);
    body.back() = 0x34;
    Parsed over(body);
    EXPECT_EQ(over.sequence, nullptr);
}

} // namespace
