// The MIDI wave-output device: what it accepts, that each buffer's messages are played at once
// and handed back on the device's own thread, and the recorded stream's offline forms, read back
// by independent tools (python's mido, sox).
#include "platform/media/WaveOut.h"
#include "platform/media/MidiOut.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <vector>

using namespace platform::media;
using platform::testsupport::RunCommand;
using platform::testsupport::RunCommandWithErrors;
using platform::testsupport::TestDeviceRoot;

namespace {

// Drives the wave-output calls with MIDI messages packed into buffers, and checks the recorded
// messages, the callbacks and the sound that results. The fixture opens the device with Done as
// its callback; Done runs on another thread and files its calls in g_callbacks, where the lock
// guards the list and the thread id is atomic by itself. The file tests need no device: they pass
// the fixed messages of Tone69 to the writers and let outside tools read the result.
struct Callbacks {
    std::mutex lock;
    std::vector<std::pair<UINT, WAVEHDR*>> calls;
    std::atomic<DWORD> thread { 0 };
};
Callbacks g_callbacks;

// The signature is the one waveOutOpen expects of a CALLBACK_FUNCTION. The header argument is a
// buffer for WOM_DONE; for the open and close messages the tests look at the message alone.
void CALLBACK Done(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR header, DWORD_PTR)
{
    // The instance value that Open hands to waveOutOpen must come back unchanged with each call.
    EXPECT_EQ(instance, 77u);
    g_callbacks.thread = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(g_callbacks.lock);
    g_callbacks.calls.emplace_back(message, reinterpret_cast<WAVEHDR*>(header));
}

// The values follow the order of WAVEFORMATEX's fields. The block alignment, 8, equals the size of
// one entry made by Entries: two words of four bytes.
WAVEFORMATEX MidiFormat() { return { WAVE_FORMAT_MIDI, 1, 32, 32, 8, 16, 10 }; }

// A buffer of entries {delta 0, message}, little-endian.
std::vector<char> Entries(const std::vector<uint32_t>& messages)
{
    // For example, 0x7F4590 becomes the eight bytes 00 00 00 00 90 45 7F 00: the zero delta, then
    // the message with its status byte first.
    std::vector<char> bytes;
    for (uint32_t message : messages)
        for (uint32_t word : { 0u, message })
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<char>(word >> (8 * i)));
    return bytes;
}

class WaveOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record is global and outlives a test, so calls left by the previous one would upset
        // the counts.
        std::lock_guard<std::mutex> lock(g_callbacks.lock);
        g_callbacks.calls.clear();
    }
    // EXPECT is used because ASSERT cannot return from a function with a value; callers therefore
    // check the handle themselves.
    HWAVEOUT Open()
    {
        HWAVEOUT device = nullptr;
        const WAVEFORMATEX format = MidiFormat();
        EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&Done), 77,
                      CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
        return device;
    }
    // Returns a copy taken under the lock, so the caller can examine it while the device's thread
    // adds more.
    std::vector<std::pair<UINT, WAVEHDR*>> Calls()
    {
        std::lock_guard<std::mutex> lock(g_callbacks.lock);
        return g_callbacks.calls;
    }

    TestDeviceRoot m_root;
};

TEST_F(WaveOut, OpensOnlyTheMidiFormatOfItsOneDevice)
{
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    HWAVEOUT device = nullptr;
    WAVEFORMATEX pcm = MidiFormat();
    // Tag 1 is plain PCM; the other fields stay as they were, so the tag alone causes the refusal.
    pcm.wFormatTag = 1;
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &pcm, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
    const WAVEFORMATEX midi = MidiFormat();
    // With one device the valid identifiers are 0 and WAVE_MAPPER, so 1 is just out of range.
    EXPECT_EQ(waveOutOpen(&device, 1, &midi, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutOpen(&device, 0, &midi, 0, 0, 0x00010000), MMSYSERR_INVALFLAG); // a window
    // A query asks whether the format would be accepted and opens nothing, hence no place for a
    // handle.
    EXPECT_EQ(waveOutOpen(nullptr, 0, &midi, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(nullptr), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOut, PlaysEachBufferAtOnceAndHandsItBackOnItsOwnThread)
{
    ClearRecordedMidi();
    HWAVEOUT device = Open();
    ASSERT_TRUE(device);
    std::vector<char> data = Entries({ 0x7F4590, 0x01000000, 0x004580 }); // type 1: no message
    WAVEHDR header {};
    header.lpData = data.data();
    header.dwBufferLength = static_cast<DWORD>(data.size());
    // The header's flags are still zero here, so the write is refused for want of preparation; the
    // same write succeeds two steps later.
    EXPECT_EQ(waveOutWrite(device, &header, sizeof header), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_NOERROR);
    const auto recorded = RecordedMidi(); // played before the write returned
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].message, 0x7F4590u);
    EXPECT_EQ(recorded[1].message, 0x004580u);
    ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR); // every buffer is back when it returns
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    const auto calls = Calls();
    // Open, one finished buffer and close: the refused write above caused no callback.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].first, WOM_OPEN);
    EXPECT_EQ(calls[1], std::make_pair(WOM_DONE, &header));
    EXPECT_EQ(calls[2].first, WOM_CLOSE);
    // The id is overwritten by each call, so this one belongs to the last, WOM_CLOSE.
    EXPECT_NE(g_callbacks.thread.load(), GetCurrentThreadId());
}

TEST_F(WaveOut, ABufferStillQueuedCannotBeUnpreparedNorTheDeviceClosed)
{
    HWAVEOUT device = Open();
    ASSERT_TRUE(device);
    std::vector<char> data = Entries({ 0x90 });
    WAVEHDR header {};
    header.lpData = data.data();
    header.dwBufferLength = 8;
    // Setting the flags by hand avoids a race with a device that returns buffers quickly.
    header.dwFlags = WHDR_PREPARED | WHDR_INQUEUE; // as the device keeps a queued one
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof header), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutWrite(device, &header, sizeof header), WAVERR_STILLPLAYING);
    // Closing succeeds because the device never took the header: its flags alone said it was
    // queued.
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

// The strongest frequency of the WAV file's first 0.4 s, mixed to one channel, from sox's
// spectrum (bins of 10.8 Hz over all its windows); -1 when sox fails.
double PeakFrequency(const std::string& path)
{
    // The statistics of sox arrive on its error stream, so the variant that captures errors is
    // needed.
    const auto stat = RunCommandWithErrors(
        { "sox", path, "-n", "remix", "1,2", "trim", "0", "0.4", "stat", "-freq" });
    if (stat.exitCode != 0)
        return -1;
    std::istringstream lines(stat.errors);
    std::string line;
    // Starting below zero lets even a silent bin replace the initial value.
    double peak = 0, strongest = -1;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        double frequency = 0, magnitude = 0;
        // Lines that do not begin with two numbers, such as the text summary, fail to parse and
        // are skipped. On a tie the earlier bin stays.
        if (fields >> frequency >> magnitude && magnitude > strongest) {
            strongest = magnitude;
            peak = frequency;
        }
    }
    return peak;
}

// The recorded stream of one tone: volume, program, note 69 for half a second.
std::vector<MidiMessage> Tone69()
{
    // Times are in microseconds. The start is deliberately not zero: the readers below expect the
    // first message at 0, so the writers must count from it.
    const uint64_t t0 = 5000000;
    // The low byte is the status: 0x644590 is note on (90), note 0x45 = 69, velocity 0x64 = 100.
    return { { t0, 0x6407B0 }, { t0, 0x0000C0 }, { t0, 0x644590 }, { t0 + 500000, 0x004580 } };
}

TEST(MidiFiles, TheStandardMidiFileReadsBackWithMido)
{
    TestDeviceRoot root;
    const std::string path = root.Path() + "/tone.mid";
    ASSERT_TRUE(WriteStandardMidiFile(path, Tone69()));
    // Debian's python, which has the mido package.
    const auto read = RunCommand({ "/usr/bin/python3", "-c",
        "import mido, sys\n"
        "t = 0.0\n"
        "for m in mido.MidiFile(sys.argv[1]):\n"
        "    t += m.time\n"
        "    if not m.is_meta: print('%s %d' % (m.hex(), round(t * 1000)))\n",
        path });
    ASSERT_EQ(read.exitCode, 0) << read.output;
    // Each line is the message's bytes and its time in milliseconds; a program change has one data
    // byte, so two bytes in all.
    EXPECT_EQ(read.output, "B0 07 64 0\nC0 00 0\n90 45 64 0\n80 45 00 500\n");
}

TEST(MidiFiles, TheSynthesisedNote69SoundsAt440Hz)
{
    TestDeviceRoot root;
    // Checked first so that a machine without a sound font fails with this message and not with an
    // unexplained render error.
    ASSERT_FALSE(MidiSoundFont().empty()) << "no General MIDI sound font";
    const std::string path = root.Path() + "/tone.wav";
    ASSERT_TRUE(RenderMidiToWav(path, Tone69(), 100));
    EXPECT_NEAR(PeakFrequency(path), 440, 11); // the fundamental is the strongest bin
    const auto length = RunCommand({ "soxi", "-D", path });
    EXPECT_NEAR(std::atof(length.output.c_str()), 0.6, 0.01); // the note and the 100 ms tail
}

TEST_F(WaveOut, TheLiveSynthesiserSoundsWhatTheDeviceIsWritten)
{
    const std::string path = m_root.Path() + "/live.wav";
    // Both variables are set before the device is opened and stay set until it is closed.
    platform::testsupport::ScopedEnvironment driver("MIVREL_MIDI_AUDIO", "file");
    platform::testsupport::ScopedEnvironment file("MIVREL_MIDI_AUDIO_FILE", path);
    HWAVEOUT device = Open();
    ASSERT_TRUE(device);
    // The note's start and end are in separate buffers, so that the pause between the two writes
    // determines its length.
    std::vector<char> on = Entries({ 0x0000C0, 0x7F4590 }), off = Entries({ 0x004580 });
    WAVEHDR headers[2] = {};
    for (auto [header, data] : { std::pair { &headers[0], &on }, { &headers[1], &off } }) {
        header->lpData = data->data();
        header->dwBufferLength = static_cast<DWORD>(data->size());
        ASSERT_EQ(waveOutPrepareHeader(device, header, sizeof *header), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveOutWrite(device, &headers[0], sizeof headers[0]), MMSYSERR_NOERROR);
    Sleep(500); // the note's length: the driver plays in real time
    ASSERT_EQ(waveOutWrite(device, &headers[1], sizeof headers[1]), MMSYSERR_NOERROR);
    // Until the reset returns, the device may still refer to the headers and data on this stack
    // frame.
    ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR); // the driver's file is complete
    EXPECT_NEAR(PeakFrequency(path), 440, 11);
}

} // namespace
