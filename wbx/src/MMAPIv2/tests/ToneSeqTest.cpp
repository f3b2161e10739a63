// The note sequencer and the tone-sequence player through the real MIDI device, its recorder,
// the multimedia timers and a VM window of the test's own: what reaches the device, in which
// order and when.
#include "wbx/src/MMAPIv2/ToneSeq.h"
#include "wbx/src/MMAPIv2/MediaPlayer.h"
#include "wbx/src/MMAPIv2/MediaWindow.h"
#include "wbx/src/MMAPIv2/MidiComm.h"
#include "wbx/src/MMAPIv2/ToneSeqPlayer.h"

#include "platform/device/Sound.h"
#include "platform/media/MidiOut.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Registry.h"
#include "qzc/src/qzmm_midpMalloc.h"
#include "wbx/src/kjava/HostLink.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using platform::media::MidiMessage;
using platform::media::RecordedMidi;
using platform::testsupport::TestDeviceRoot;

namespace {

// At namespace scope so that the capture-free lambda SetUp puts in the HostLink can reach it; each
// SetUp replaces it.
HWND g_window = nullptr;

// Posted sequencer messages get here only while the test thread runs its message loop, so a test
// has to wait with PumpUntil; a plain sleep would leave them queued.
LRESULT CALLBACK VmProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= TONESEQ_MIDI_EVENT_POST && message <= TONESEQ_MIDI_BLOCK_POST) {
        ToneSeq_OnWindowMessage(message, wParam, lParam);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The lock lets RecordEvent run on another thread while a test reads the list.
struct Events {
    std::mutex lock;
    std::vector<std::vector<int32_t>> posted;
};
Events g_events;

// Copies the five words before returning, so the caller's array need only last for the call. The
// tests read word 0 as the player, word 2 as the event code and word 4 as the low time word.
int32_t RecordEvent(const int32_t* event)
{
    std::lock_guard<std::mutex> lock(g_events.lock);
    g_events.posted.emplace_back(event, event + 5);
    return 0;
}

// Returns a copy, so callers can walk the events without holding the lock while more are posted.
std::vector<std::vector<int32_t>> PostedEvents()
{
    std::lock_guard<std::mutex> lock(g_events.lock);
    return g_events.posted;
}

// Looks at all events since SetUp, the only place that clears them: a second wait for a code the
// player has already posted ends at once.
bool HasEvent(int32_t player, int32_t code)
{
    for (const auto& e : PostedEvents())
        if (e[0] == player && e[2] == code)
            return true;
    return false;
}

// The low time word of the player's first event of that code; -1 when none was posted.
int32_t EventTime(int32_t player, int32_t code)
{
    for (const auto& e : PostedEvents())
        if (e[0] == player && e[2] == code)
            return e[4];
    return -1;
}

// Packs a short message with the status in the low byte: Msg(0x90, 60, 127) is 0x7F3C90.
uint32_t Msg(int status, int data1, int data2) { return status | data1 << 8 | data2 << 16; }

// Drops the times, so a whole stream can be compared with an expected list.
std::vector<uint32_t> Messages()
{
    std::vector<uint32_t> out;
    for (const MidiMessage& m : RecordedMidi())
        out.push_back(m.message);
    return out;
}

// The time of the first recorded message equal to `message` at or after index `from`; -1 if none.
int64_t TimeOf(uint32_t message, size_t from = 0)
{
    // One snapshot serves the whole search, so the size and the entries agree even if the device
    // records more meanwhile.
    const auto recorded = RecordedMidi();
    for (size_t i = from; i < recorded.size(); ++i)
        if (recorded[i].message == message)
            return static_cast<int64_t>(recorded[i].timeUs);
    return -1;
}

// Callers write the setting before Start(), so that it is in place when ToneSeq_Init runs.
void SetSetting(const char16_t* name, DWORD value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Mivrel", 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// False means that the condition did not come true in time, which the suspension test uses to show
// that nothing was written.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    return usertest::PumpUntil(done, std::chrono::milliseconds(timeoutMs));
}

// SetUp prepares the pool, the window, the link and the event recorder but leaves the sequencer
// stopped, so that a test can change settings before it calls Start().
class ToneSeq : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pool.assign(256 * 1024, 0);
        ASSERT_EQ(midpInitMemory(m_pool.data(), static_cast<int32_t>(m_pool.size())), 0);
        WNDCLASSW wc {};
        wc.lpfnWndProc = VmProc;
        wc.lpszClassName = u"ToneSeqVm";
        // The class stays registered after the first test of the process, so later calls fail; the
        // result is ignored because CreateWindowExW needs only the name.
        RegisterClassW(&wc);
        g_window = CreateWindowExW(
            0, wc.lpszClassName, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(g_window);
        HostLink link {};
        // Posts instead of sending, so the caller never waits for the window procedure.
        link.postToVmWindow = [](UINT message, WPARAM wParam, LPARAM lParam) {
            return PostMessageW(g_window, message, wParam, lParam);
        };
        SetHostLink(link);
        {
            std::lock_guard<std::mutex> lock(g_events.lock);
            g_events.posted.clear();
        }
        MediaPlayer_SetEventPoster(RecordEvent);
    }
    // The sequencer stops first, while its window, link and pool still exist, and the pool goes
    // last because MIDI buffers come from it. Some tests get here with the sequencer already
    // stopped or never started.
    void TearDown() override
    {
        ToneSeq_Fini();
        MediaPlayer_SetEventPoster(nullptr);
        SetHostLink(HostLink {});
        DestroyWindow(g_window);
        midpEndMemory();
    }
    void Start()
    {
        ASSERT_EQ(ToneSeq_Init(), 1);
        // Cleared after initialisation, so recordings hold only what the test itself causes.
        platform::media::ClearRecordedMidi();
    }

    TestDeviceRoot m_root;
    // Backing store of the midp pool: it must not be resized or freed between midpInitMemory and
    // midpEndMemory.
    std::vector<uint8_t> m_pool;
};

// A tone is four messages: channel volume (controller 7), program 0, note on and note off.
TEST_F(ToneSeq, ASingleToneSetsVolumeAndProgramAndEndsNoSoonerThanItsDuration)
{
    Start();
    ASSERT_EQ(ToneSeq_PlayTone(69, 500, 100), 0);
    ASSERT_TRUE(PumpUntil([] { return RecordedMidi().size() >= 4; }));
    EXPECT_EQ(Messages(),
        (std::vector<uint32_t> {
            Msg(0xB0, 7, 100), Msg(0xC0, 0, 0), Msg(0x90, 69, 100), Msg(0x80, 69, 0) }));
    // Recorded times are in microseconds, so 500 ms is 500000. Only the lower bound is checked,
    // since a timer may fire late but must not cut the tone short.
    EXPECT_GE(TimeOf(Msg(0x80, 69, 0)) - TimeOf(Msg(0x90, 69, 100)), 500000);
    // The stream as a standard MIDI file, read back by python's mido: the note off's time in ms.
    const std::string path = m_root.Path() + "/tone.mid";
    ASSERT_TRUE(platform::media::WriteStandardMidiFile(path, RecordedMidi()));
    const auto read = platform::testsupport::RunCommand({ "/usr/bin/python3", "-c",
        "import mido, sys\n"
        "t = 0.0\n"
        "for m in mido.MidiFile(sys.argv[1]):\n"
        "    t += m.time\n"
        "    if m.type == 'note_off': print(m.note, round(t * 1000))\n",
        path });
    ASSERT_EQ(read.exitCode, 0);
    // The script prints the note and its time, as in "69 500", so the time starts at index 3.
    ASSERT_EQ(read.output.substr(0, 3), "69 ");
    EXPECT_GE(std::stoi(read.output.substr(3)), 500);
}

// Tones 60 and 62 fill both places and 64 is refused. When the note off of 60 is written one place
// is free again, while 62, lasting 2 s, still holds the other.
TEST_F(ToneSeq, TheToneLimitRefusesAThirdToneUntilANoteOffIsWritten)
{
    SetSetting(u"ToneLimitation", 2);
    Start();
    EXPECT_EQ(ToneSeq_PlayTone(60, 100, 50), 0);
    EXPECT_EQ(ToneSeq_PlayTone(62, 2000, 50), 0);
    EXPECT_EQ(ToneSeq_PlayTone(64, 100, 50), -1);
    ASSERT_TRUE(PumpUntil([] { return TimeOf(Msg(0x80, 60, 0)) >= 0; }));
    EXPECT_EQ(ToneSeq_PlayTone(64, 100, 50), 0);
}

// With a limit of 1, the second round would be refused if the first tone had not given its place
// back. Note 200 is clamped to 127 and volume -5 to 0.
TEST_F(ToneSeq, TonesOfNoDurationFreeTheirPlaceAndOutOfRangeBytesAreClamped)
{
    SetSetting(u"ToneLimitation", 1);
    Start();
    // Each note off is written at once, and each lowers the count of sounding tones.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ToneSeq_PlayTone(200, 0, -5), 0) << i;
        // Four messages a tone, so the rounds wait for 4, 8 and 12. Going on before the note off
        // is written could run into the limit.
        ASSERT_TRUE(PumpUntil([&] { return RecordedMidi().size() >= 4u * (i + 1); }));
    }
    // Only the two data bytes are checked; the status byte has its top bit set by design.
    for (uint32_t m : Messages())
        for (int shift : { 8, 16 })
            EXPECT_LE((m >> shift) & 0xFF, 127u) << std::hex << m;
    EXPECT_EQ(Messages()[2], Msg(0x90, 127, 0));
}

// The first data byte carries delay / 100, so events posted as 3, 1, 2 must come out as 1, 2, 3.
TEST_F(ToneSeq, DelayedEventsAreWrittenInTheOrderTheyFallDue)
{
    Start();
    for (uint32_t delay : { 300u, 100u, 200u })
        ToneSeq_PostMidiEvent(delay, 0x80, static_cast<uint8_t>(delay / 100), 0);
    ASSERT_TRUE(PumpUntil([] { return RecordedMidi().size() >= 3; }));
    EXPECT_EQ(
        Messages(), (std::vector<uint32_t> { Msg(0x80, 1, 0), Msg(0x80, 2, 0), Msg(0x80, 3, 0) }));
}

TEST_F(ToneSeq, EventsDueWhileSuspendedAreWrittenAfterResumption)
{
    Start();
    ToneSeq_Suspend();
    // Due after 10 ms, well inside the 200 ms during which nothing may be written.
    ToneSeq_PostMidiEvent(10, 0x80, 5, 0);
    EXPECT_FALSE(PumpUntil([] { return !RecordedMidi().empty(); }, 200)); // no tick, no write
    ToneSeq_Resume();
    ASSERT_TRUE(PumpUntil([] { return !RecordedMidi().empty(); }));
    EXPECT_EQ(Messages(), (std::vector<uint32_t> { Msg(0x80, 5, 0) }));
}

// The first stop finds no tone and writes nothing. After the tone's three messages, the next stop
// writes a note off for each of the notes 0 to 127, which makes 131 in all.
TEST_F(ToneSeq, StopTonesSilencesOnlyAfterATone)
{
    Start();
    ToneSeq_StopTones();
    // Ten seconds keeps the tone's own note off out of the recording.
    ToneSeq_PlayTone(60, 10000, 50);
    ASSERT_TRUE(PumpUntil([] { return RecordedMidi().size() >= 3; }));
    ToneSeq_StopTones();
    ToneSeq_StopTones(); // the flag was cleared: nothing more
    ASSERT_TRUE(PumpUntil([] { return RecordedMidi().size() >= 3 + 128; }));
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 3u + 128u);
    EXPECT_EQ(messages[3], Msg(0x80, 0, 0));
    EXPECT_EQ(messages.back(), Msg(0x80, 127, 0));
}

// The handler is given the address of a zeroed array that was never posted as an event. The real
// event posted afterwards must be the only message recorded.
TEST_F(ToneSeq, MessagesThatNameNoPostedEventAreIgnored)
{
    Start();
    int notAnEvent[8] = {};
    for (UINT message : { TONESEQ_MIDI_EVENT_POST, TONESEQ_TIMEOUT_EVENT, TONESEQ_MIDI_BLOCK_POST })
        ToneSeq_OnWindowMessage(message, 0, reinterpret_cast<LPARAM>(notAnEvent));
    ToneSeq_PostMidiEvent(0, 0x90, 1, 1);
    ASSERT_TRUE(PumpUntil([] { return !RecordedMidi().empty(); }));
    EXPECT_EQ(Messages(), (std::vector<uint32_t> { Msg(0x90, 1, 1) }));
    // Stopped, the sequencer takes nothing.
    ToneSeq_Fini();
    EXPECT_EQ(ToneSeq_PlayTone(60, 10, 10), -1);
}

// Opens are counted: the device stays open until as many closes have come. Start() is not called,
// so that the sequencer is not a further user.
TEST_F(ToneSeq, TheMidiDeviceClosesWithItsLastUser)
{
    platform::media::ClearRecordedMidi();
    ASSERT_EQ(midiCommOpen(), 1);
    ASSERT_EQ(midiCommOpen(), 1);
    midiCommClose();
    midiCommShortMsg(0x90, 1, 2); // still open for its second user
    midiCommClose();
    midiCommShortMsg(0x90, 3, 4); // closed: dropped, its buffer freed
    EXPECT_EQ(Messages(), (std::vector<uint32_t> { Msg(0x90, 1, 2) }));
    EXPECT_EQ(midpEndMemory(), 0); // every buffer and header came back to the pool
    // Set up again because TearDown ends the pool once more.
    ASSERT_EQ(midpInitMemory(m_pool.data(), static_cast<int32_t>(m_pool.size())), 0);
}

// ---- The tone-sequence player ------------------------------------------------------------------

const uint8_t kNote60[] = { 0xFE, 0x01, 0x3C, 0x08 }; // version 1, note 60 for 8 units (250 ms)
// Long enough for a test to pause, seek or suspend while the note still sounds. At 120 beats a
// minute a whole note lasts 2 s, so a unit of 1/64 is 31.25 ms.
const uint8_t kLongNote[] = { 0xFE, 0x01, 0x3C, 0x40 }; // note 60 for 64 units (2 s)

// Drives the player through its handler tables alone, with the sequencer already running.
class TonePlayerTest : public ToneSeq {
protected:
    void SetUp() override
    {
        ToneSeq::SetUp();
        Start();
    }
    // Leaves the player with its data set but without a channel, since load is not called. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    int32_t NewPlayer(const uint8_t* data = kNote60, int32_t length = 4)
    {
        const int32_t id = T().create();
        EXPECT_GT(id, 0);
        EXPECT_EQ(T().set(id, data, length), 0);
        return id;
    }
    static const MediaHandlerTable& T() { return *ToneSeqPlayer_HandlerTable(); }
    static const TonePlayerLinkTable& Link()
    {
        return *static_cast<const TonePlayerLinkTable*>(T().primaryControls->controls[0]);
    }
    // The cast is unchecked: the caller must name the table type that belongs to the position, or
    // calls go through the wrong function pointers.
    template <class Table> static const Table& Extended(int position)
    {
        return *static_cast<const Table*>(T().extendedControls->controls[position]);
    }
};

TEST_F(TonePlayerTest, ASequencePlaysItsNoteAndEndsAfterItsDuration)
{
    const int32_t id = T().create();
    ASSERT_EQ(T().set(id, kNote60, 4), 0);
    EXPECT_TRUE(HasEvent(id, QmMediaEvent::kDurationUpdate));
    int32_t high = -1, low = -1;
    ASSERT_EQ(T().getDuration(id, &high, &low), 0);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(low, 250000);
    ASSERT_EQ(T().load(id), 0);
    ASSERT_EQ(T().start(id, 1), 0);
    ASSERT_TRUE(PumpUntil([&] { return HasEvent(id, QmMediaEvent::kEndOfMedia); }));
    EXPECT_EQ(T().getState(id), kPlayerPrefetched);
    const auto messages = Messages();
    // Controllers 101 and 100 at 0 select the pitch bend range, 6 and 38 set it to 12 semitones
    // and 0 cents, and 127 in both deselects it. Then come pan centre, bend centre (64 << 7 =
    // 8192) and volume. The last message, a note on with velocity 0, ends the note.
    const std::vector<uint32_t> expected = { Msg(0xB0, 101, 0), Msg(0xB0, 100, 0), Msg(0xB0, 6, 12),
        Msg(0xB0, 38, 0), Msg(0xB0, 101, 127), Msg(0xB0, 100, 127), Msg(0xB0, 10, 64),
        Msg(0xE0, 0, 64), Msg(0xB0, 7, 100), Msg(0x90, 60, 127), Msg(0x90, 60, 0) };
    EXPECT_EQ(messages, expected);
    const int64_t length = TimeOf(Msg(0x90, 60, 0)) - TimeOf(Msg(0x90, 60, 127));
    // Allows one 2 ms tick less than the nominal 250 ms.
    EXPECT_GE(length, 248000);
    // The event carries media time, not clock time, so it can be compared exactly.
    EXPECT_EQ(EventTime(id, QmMediaEvent::kEndOfMedia), 250000);
}

// Four loads use up the channels, so the fifth fails until an unload gives one back.
TEST_F(TonePlayerTest, AFifthPlayerGetsNoChannelUntilOneIsUnloaded)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(NewPlayer());
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(T().load(ids[i]), 0) << i;
    EXPECT_EQ(T().load(ids[4]), -1);
    ASSERT_EQ(T().unload(ids[1]), 0);
    EXPECT_EQ(T().getState(ids[1]), kPlayerMediaSet);
    EXPECT_EQ(T().load(ids[4]), 0);
    // The low four bits of the status are the channel. Loading ends with the 100/127 message, so
    // pan, bend and volume are not part of it.
    EXPECT_EQ(Messages().back(), Msg(0xB1, 100, 127)); // the freed channel 1
}

// Pitch is in thousandths of a semitone over a range of 12 semitones either way: 6000 gives 8192 +
// 8192 / 2 = 12288, sent as the 7-bit halves 0 and 96. At 12000 the sum would be 16384, one above
// the 14-bit limit, hence 16383.
TEST_F(TonePlayerTest, PitchBendsFromTheCentreToTheEnds)
{
    const struct {
        int32_t pitch;
        int32_t bend;
    } cases[] = { { 0, 8192 }, { 12000, 16383 }, { -12000, 0 }, { 6000, 12288 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitch);
        const int32_t id = NewPlayer();
        Extended<TonePitchControlTable>(kMediaPitchControl).setPitch(id, c.pitch);
        // Removes earlier bends, so the match must come from this start.
        platform::media::ClearRecordedMidi();
        ASSERT_EQ(T().start(id, 1), 0);
        ASSERT_TRUE(PumpUntil([&] { return HasEvent(id, QmMediaEvent::kEndOfMedia); }));
        EXPECT_GE(TimeOf(Msg(0xE0, c.bend & 0x7F, c.bend >> 7)), 0);
        // Gives channel 0 back for the next case, whose expected status 0xE0 depends on it.
        T().destroy(id);
    }
}

// Links are one level deep: a player cannot be linked to itself or to one that is itself linked.
// Starting and pausing the master carries the linked player along.
TEST_F(TonePlayerTest, LinkedPlayersStartWithTheirMasterAndNotOnTheirOwn)
{
    const int32_t master = NewPlayer(kLongNote), linked = NewPlayer(kLongNote);
    EXPECT_EQ(Link().count(), 4);
    EXPECT_EQ(Link().link(master, master), -1);
    ASSERT_EQ(Link().link(linked, master), 0);
    EXPECT_EQ(Link().link(master, linked), -1); // the master would be linked to a linked player
    EXPECT_EQ(Link().getMaster(linked), master);
    EXPECT_EQ(T().start(linked, 1), -1);
    ASSERT_EQ(T().start(master, 1), 0);
    EXPECT_EQ(T().getState(master), kPlayerStarted);
    EXPECT_EQ(T().getState(linked), kPlayerStarted);
    // Both hold a channel and both sound there.
    EXPECT_TRUE(PumpUntil(
        [] { return TimeOf(Msg(0x90, 60, 127)) >= 0 && TimeOf(Msg(0x91, 60, 127)) >= 0; }));
    ASSERT_EQ(T().pause(master), 0);
    EXPECT_EQ(T().getState(linked), kPlayerPaused);
}

// The stop falls halfway through the 2 s note. It works once: afterwards the stop time reads
// 0x7FFFFFFF and -1, together the largest signed 64-bit value, which means none is set.
TEST_F(TonePlayerTest, AStopTimeOfOneSecondPausesThePlayerThere)
{
    const int32_t id = NewPlayer(kLongNote);
    ASSERT_EQ(
        Extended<ToneStopTimeControlTable>(kMediaStopTimeControl).setStopTime(id, 0, 1000000), 0);
    ASSERT_EQ(T().start(id, 1), 0);
    ASSERT_TRUE(PumpUntil([&] { return HasEvent(id, QmMediaEvent::kStoppedAtTime); }));
    EXPECT_EQ(T().getState(id), kPlayerPaused);
    EXPECT_EQ(EventTime(id, QmMediaEvent::kStoppedAtTime), 1000000);
    int32_t high = 0, low = 0;
    Extended<ToneStopTimeControlTable>(kMediaStopTimeControl).getStopTime(id, &high, &low);
    EXPECT_EQ(high, 0x7FFFFFFF);
    EXPECT_EQ(low, -1);
}

// The count is the total number of plays, so 2 gives one repeat event and a single end. The exact
// list also shows that starting posts no second duration update.
TEST_F(TonePlayerTest, ALoopCountOfTwoRepeatsOnceThenEnds)
{
    const int32_t id = NewPlayer();
    ASSERT_EQ(T().start(id, 2), 0);
    ASSERT_TRUE(PumpUntil([&] { return HasEvent(id, QmMediaEvent::kEndOfMedia); }));
    std::vector<int32_t> codes;
    for (const auto& e : PostedEvents())
        if (e[0] == id)
            codes.push_back(e[2]);
    EXPECT_EQ(codes,
        (std::vector<int32_t> {
            QmMediaEvent::kDurationUpdate, QmMediaEvent::kRepeat, QmMediaEvent::kEndOfMedia }));
}

TEST_F(TonePlayerTest, SettingTheTimeOfAStartedPlayerPlaysOnFromThere)
{
    const int32_t id = NewPlayer(kLongNote);
    ASSERT_EQ(T().start(id, 1), 0);
    // The note must have started before the seek, so that the one note on counted below is known
    // to be from before it.
    ASSERT_TRUE(PumpUntil([] { return TimeOf(Msg(0x90, 60, 127)) >= 0; }));
    ASSERT_EQ(T().setTime(id, 0, 1000000), 0);
    EXPECT_EQ(T().getState(id), kPlayerStarted);
    ASSERT_TRUE(PumpUntil([&] { return HasEvent(id, QmMediaEvent::kEndOfMedia); }));
    // The rest of the 2 s note is silence: no second note on.
    EXPECT_EQ(EventTime(id, QmMediaEvent::kEndOfMedia), 2000000);
    const auto messages = Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), Msg(0x90, 60, 127)), 1);
}

// Rates are in thousandths of a percent, so 200000 is double speed, and tempos in thousandths of a
// beat a minute. Halving 125 ticks drops the remainder, which is why the end is at 124000 and not
// 125000.
TEST_F(TonePlayerTest, ADoubleRateHalvesThePlayingTimeAndATempoOfZeroIsRefused)
{
    const int32_t id = NewPlayer();
    const auto& rate = Extended<ToneRateControlTable>(kMediaRateControl);
    const auto& tempo = Extended<ToneTempoControlTable>(kMediaTempoControl);
    rate.setRate(id, 200000);
    tempo.setTempo(id, 0);
    tempo.setTempo(id, -5);
    // Still the default of 120 beats a minute after both refused values.
    EXPECT_EQ(tempo.getTempo(id), 120000);
    ASSERT_EQ(T().start(id, 1), 0);
    ASSERT_TRUE(PumpUntil([&] { return HasEvent(id, QmMediaEvent::kEndOfMedia); }));
    // 62 ticks of 2 ms for the sequence's 125 ticks
    EXPECT_EQ(EventTime(id, QmMediaEvent::kEndOfMedia), 124000);
}

TEST_F(TonePlayerTest, StartingAPlayerNeverLoadedTakesAChannelFirst)
{
    const int32_t id = NewPlayer();
    // No load call comes before this; start has to do it.
    ASSERT_EQ(T().start(id, 1), 0);
    ASSERT_TRUE(PumpUntil([&] { return HasEvent(id, QmMediaEvent::kEndOfMedia); }));
    EXPECT_GE(TimeOf(Msg(0x90, 60, 127)), 0);
    for (uint32_t m : Messages())
        EXPECT_EQ(m & 0x0F, 0u) << std::hex << m; // every message on channel 0, none a reset
    EXPECT_EQ(T().start(T().create(), 1), -1); // no data: nothing to load
}

TEST_F(TonePlayerTest, ControlsRefuseValuesOutOfRangeAndMissingPlayers)
{
    const int32_t id = NewPlayer();
    const auto& volume = *T().volumeControl;
    EXPECT_EQ(volume.setVolume(id, 128), -1);
    EXPECT_EQ(volume.setVolume(id, -1), -1);
    EXPECT_EQ(Link().setPan(id, -1), -1);
    EXPECT_EQ(Link().setPan(id, 128), -1);
    // For a missing player the volume reads 0, unlike the calls below, which return -1.
    EXPECT_EQ(volume.getVolume(id + 1), 0);
    EXPECT_EQ(volume.setVolume(id, 64), 0);
    DWORD level = 0;
    waveOutGetVolume(nullptr, &level);
    // The factor puts level * 0x200 in both the left and the right word: 64 gives 0x80008000.
    EXPECT_EQ(level, 64u * 0x2000200u);
    EXPECT_EQ(volume.getVolume(id), 64);
    int32_t high = 0, low = 0;
    EXPECT_EQ(T().getTime(id + 1, &high, &low), -1);
    EXPECT_EQ(T().destroy(id + 1), -1);
    // An open handle names its player too.
    const int32_t handle = T().checkOpen(kNote60, 4);
    // A handle is the player's number plus 65536, which is why closing it is checked through
    // handle - 65536.
    ASSERT_GT(handle, 65536);
    EXPECT_EQ(T().check(handle), 0);
    EXPECT_EQ(T().getDuration(handle, &high, &low), 0);
    EXPECT_EQ(low, 250000);
    EXPECT_EQ(T().closeOpen(handle), 0);
    EXPECT_EQ(T().getState(handle - 65536), -1);
}

// All four channels are taken, so the extra player can load only if the suspension freed one. The
// suspended player still reports itself as started.
TEST_F(TonePlayerTest, AVmSuspensionFreesTheChannelAndResumePlaysOn)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 4; ++i) {
        ids.push_back(NewPlayer(kLongNote));
        ASSERT_EQ(T().load(ids.back()), 0);
    }
    ASSERT_EQ(T().start(ids[0], 1), 0);
    ASSERT_TRUE(PumpUntil([] { return TimeOf(Msg(0x90, 60, 127)) >= 0; }));
    ASSERT_EQ(T().suspendVM(ids[0]), 0);
    EXPECT_EQ(T().getState(ids[0]), kPlayerStarted);
    int32_t high = 0, before = 0, after = 0;
    T().getTime(ids[0], &high, &before);
    const int32_t extra = NewPlayer();
    ASSERT_EQ(T().load(extra), 0); // the suspended player's channel
    // The channel has to be free again, as the other three players keep theirs and resuming needs
    // one.
    ASSERT_EQ(T().unload(extra), 0);
    ASSERT_EQ(T().resumeVM(ids[0]), 0);
    EXPECT_EQ(T().getState(ids[0]), kPlayerStarted);
    ASSERT_TRUE(PumpUntil([&] {
        T().getTime(ids[0], &high, &after);
        // More than 20 ms of media time, ten ticks, shows that the player is really running again.
        return after > before + 20000;
    }));
}

// Even rounds destroy the player straight after its start, odd rounds after about one 2 ms tick.
// Twenty rounds on four channels also need each destroy to give its channel back, or a later start
// would fail.
TEST_F(TonePlayerTest, DestroyingPlayingPlayersLeavesNoTickBehind)
{
    for (int round = 0; round < 20; ++round) {
        const int32_t id = NewPlayer(kLongNote);
        ASSERT_EQ(T().start(id, 0), 0);
        if (round % 2)
            Sleep(3); // let a tick or two run first
        ASSERT_EQ(T().destroy(id), 0);
    }
    EXPECT_EQ(T().getState(1), -1);
}

} // namespace
