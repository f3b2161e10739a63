// Where the MIDI device's messages go besides the synthesiser: a recorder that stamps each with
// the monotonic clock (for tests and the standard MIDI file writer), and the two offline forms of
// a recorded stream, a standard MIDI file and a synthesised WAV file. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::media {

struct MidiMessage {
    uint64_t timeUs; // CLOCK_MONOTONIC, the clock of timeGetTime
    uint32_t message; // status | data 1 << 8 | data 2 << 16
};

// The messages the device played since the last clear, oldest first (the newest 262144 kept).
std::vector<MidiMessage> RecordedMidi();
void ClearRecordedMidi();
// Waits until at least `count` messages are recorded; false at the deadline.
bool WaitForRecordedMidi(size_t count, uint32_t timeoutMs);

// A format-0 standard MIDI file of the messages, 1 ms a tick from the first message's time;
// system messages are left out. False when the file cannot be written.
bool WriteStandardMidiFile(const std::string& path, const std::vector<MidiMessage>& messages);

// The sound font of the synthesiser: $MIVREL_SOUNDFONT, else the system's General MIDI font.
std::string MidiSoundFont();
// Synthesises the messages at their recorded times (plus `tailMs` after the last) into a 16-bit
// stereo WAV file at 44100 Hz through FluidSynth's file renderer. False on any failure.
bool RenderMidiToWav(
    const std::string& path, const std::vector<MidiMessage>& messages, uint32_t tailMs = 500);

// The live synthesiser: on while the device is open when $MIVREL_MIDI_AUDIO names a FluidSynth
// audio driver ("pulseaudio", "alsa"...; "file" writes to $MIVREL_MIDI_AUDIO_FILE as it plays);
// unset, or a driver that cannot start, the device's sound goes to no output.
class MidiSynth;
MidiSynth* OpenLiveSynth();
void PlayOnSynth(MidiSynth* synth, uint32_t message);
void CloseLiveSynth(MidiSynth* synth);

// Records one message played by the device (the device's own call).
void RecordMidi(uint32_t message);

} // namespace platform::media
