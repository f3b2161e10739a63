// The MIDI device's recorder and the offline forms of a recorded stream: the standard MIDI file
// and its render through FluidSynth.
#include "platform/media/MidiOut.h"

#include "platform/win/ModuleState.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>

namespace platform::media {
namespace {

// Keeps a bounded history of timestamped MIDI messages and turns a list of such messages into a
// standard MIDI file. RecordMidi appends under one mutex and wakes waiters; RecordedMidi copies
// the history out and WaitForRecordedMidi blocks on its growth. WriteStandardMidiFile does not
// touch the recorder but works on the list it is given, which may be a copy from RecordedMidi.
constexpr size_t kKept = 262144;

struct Recorder {
    std::mutex lock;
    std::condition_variable added;
    std::deque<MidiMessage> messages;
    size_t dropped = 0; // oldest messages let go, so that counts still grow
};

Recorder& State() { return platform::win::Module<Recorder>(); }

uint64_t NowUs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Bytes that follow the status byte; -1 for system messages, which the file leaves out.
int DataBytes(uint8_t status)
{
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    case 0xF0:
        return -1;
    default:
        return status & 0x80 ? 2 : -1;
    }
}

// Seven bits a byte, highest group first, with the top bit set on all bytes but the last: 200 is
// gathered as 0x48, 0x81 and written as 0x81 0x48. Five bytes give 35 bits, enough for a 32-bit
// value.
void PutVariable(std::string& out, uint32_t value)
{
    char bytes[5];
    int count = 0;
    bytes[count++] = static_cast<char>(value & 0x7F);
    while (value >>= 7)
        bytes[count++] = static_cast<char>(0x80 | (value & 0x7F));
    while (count)
        out.push_back(bytes[--count]);
}

void PutBe(std::string& out, uint32_t value, int bytes)
{
    while (bytes--)
        out.push_back(static_cast<char>(value >> (8 * bytes)));
}

void ResetRecorderForTests() { ClearRecordedMidi(); }

} // namespace

MIVREL_TEST_RESET(Device, ResetRecorderForTests);

void RecordMidi(uint32_t message)
{
    Recorder& recorder = State();
    std::lock_guard<std::mutex> lock(recorder.lock);
    // The time is taken under the lock, so the order in the queue is also the order of the stamps.
    recorder.messages.push_back({ NowUs(), message });
    if (recorder.messages.size() > kKept) {
        recorder.messages.pop_front();
        ++recorder.dropped;
    }
    recorder.added.notify_all();
}

std::vector<MidiMessage> RecordedMidi()
{
    Recorder& recorder = State();
    std::lock_guard<std::mutex> lock(recorder.lock);
    return { recorder.messages.begin(), recorder.messages.end() };
}

void ClearRecordedMidi()
{
    Recorder& recorder = State();
    std::lock_guard<std::mutex> lock(recorder.lock);
    recorder.messages.clear();
    recorder.dropped = 0;
}

bool WaitForRecordedMidi(size_t count, uint32_t timeoutMs)
{
    Recorder& recorder = State();
    std::unique_lock<std::mutex> lock(recorder.lock);
    // Dropped messages count too, or a wait for more than kKept messages could not succeed: 262144
    // held and 10 dropped satisfy a count of 262154.
    return recorder.added.wait_for(lock, std::chrono::milliseconds(timeoutMs),
        [&] { return recorder.messages.size() + recorder.dropped >= count; });
}

bool WriteStandardMidiFile(const std::string& path, const std::vector<MidiMessage>& messages)
{
    std::string track;
    PutVariable(track, 0); // tempo 500000 µs a quarter note: with 500 ticks a quarter, 1 ms a tick
    track += "\xFF\x51\x03";
    PutBe(track, 500000, 3);
    uint64_t lastMs = messages.empty() ? 0 : messages.front().timeUs / 1000;
    for (const MidiMessage& m : messages) {
        const auto status = static_cast<uint8_t>(m.message);
        const int data = DataBytes(status);
        if (data < 0)
            continue;
        const uint64_t ms = m.timeUs / 1000;
        // Deltas are differences of whole milliseconds, so rounding does not add up: stamps of
        // 1000, 2900 and 4100 µs give 0, 1 and 2. A skipped message leaves lastMs alone, so its
        // time goes into the next delta. A stamp that runs backwards gives 0.
        PutVariable(track, static_cast<uint32_t>(ms > lastMs ? ms - lastMs : 0));
        lastMs = std::max(lastMs, ms);
        track.push_back(static_cast<char>(status));
        for (int i = 1; i <= data; ++i)
            track.push_back(static_cast<char>((m.message >> (8 * i)) & 0x7F));
    }
    PutVariable(track, 0);
    // The length is given because the text ends in a zero byte, which appending the plain literal
    // would drop.
    track += std::string("\xFF\x2F\x00", 3);

    std::string file = "MThd";
    PutBe(file, 6, 4);
    PutBe(file, 0, 2); // format 0
    PutBe(file, 1, 2); // one track
    PutBe(file, 500, 2); // ticks a quarter note
    file += "MTrk";
    PutBe(file, static_cast<uint32_t>(track.size()), 4);
    file += track;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    // A failed open or write leaves the stream in error too, so this one test covers all the
    // steps.
    return static_cast<bool>(out.flush());
}

} // namespace platform::media
