// The synthesiser behind the MIDI device: FluidSynth with a General MIDI sound font, live through
// one of its audio drivers or offline through its file renderer.
#include "platform/media/MidiOut.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

namespace platform::media {

// Turns packed MIDI messages into sound with FluidSynth, live or into a WAV file. Both ways begin
// in MakeSynth, which applies the caller's settings and loads the sound font, and both send
// messages through Play. A live synthesiser is opened, played under its lock and closed by its
// holder; the offline one lives for a single call and renders blocks up to each message's time.
// The owning type deletes in reverse order of creation: the driver first, because it draws sound
// from the synthesiser on its own thread, and the settings last, because the others were built
// from them.
class MidiSynth {
public:
    ~MidiSynth()
    {
        if (driver)
            delete_fluid_audio_driver(driver);
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }

    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_audio_driver_t* driver = nullptr;
    std::mutex lock; // the device plays from its writers' threads
};

namespace {

bool Readable(const std::string& path) { return !path.empty() && std::ifstream(path).good(); }

// FluidSynth's own warnings (no audio server, no MIDI driver) are no failures here.
void QuietLogs()
{
    // The log functions are process-wide, so they are set once; errors keep FluidSynth's default
    // output.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : { FLUID_WARN, FLUID_INFO, FLUID_DBG })
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

// A synthesiser with the sound font loaded, configured by `configure` before it is made.
template <class Configure> std::unique_ptr<MidiSynth> MakeSynth(Configure configure)
{
    QuietLogs();
    const std::string font = MidiSoundFont();
    if (!Readable(font))
        return nullptr;
    auto synth = std::make_unique<MidiSynth>();
    synth->settings = new_fluid_settings();
    if (!synth->settings)
        return nullptr;
    fluid_settings_setnum(synth->settings, "synth.sample-rate", 44100.0);
    // Runs before new_fluid_synth, which takes its set-up from these settings.
    configure(synth->settings);
    synth->synth = new_fluid_synth(synth->settings);
    // The 1 makes the channels pick their presets anew from the loaded font. On failure the
    // unique_ptr frees what was made so far.
    if (!synth->synth || fluid_synth_sfload(synth->synth, font.c_str(), 1) == FLUID_FAILED)
        return nullptr;
    return synth;
}

// The status is the low byte, followed by two 7-bit data bytes: 0x643C90 is a note on for channel
// 0, key 60, velocity 100.
void Play(fluid_synth_t* synth, uint32_t message)
{
    const int status = message & 0xFF, channel = status & 0x0F;
    const int d1 = (message >> 8) & 0x7F, d2 = (message >> 16) & 0x7F;
    switch (status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth, channel, d1);
        break;
    case 0x90:
        fluid_synth_noteon(synth, channel, d1, d2); // velocity 0 is a note off
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth, channel, d1, d2);
        break;
    case 0xB0:
        fluid_synth_cc(synth, channel, d1, d2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth, channel, d1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth, channel, d1);
        break;
    case 0xE0:
        // The low seven bits come first: data bytes 0x00 and 0x40 give 64 << 7 = 8192, the centre.
        fluid_synth_pitch_bend(synth, channel, d1 | d2 << 7);
        break;
    default:
        break; // system messages do not reach the synthesiser
    }
}

} // namespace

// A font named by the setting is returned unchecked and no other is tried; MakeSynth fails if it
// cannot be read.
std::string MidiSoundFont()
{
    if (const char* chosen = std::getenv("MIVREL_SOUNDFONT"))
        return chosen;
    for (const char* path : { "/usr/share/sounds/sf2/default-GM.sf2",
             "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2" })
        if (Readable(path))
            return path;
    return "";
}

MidiSynth* OpenLiveSynth()
{
    const char* driver = std::getenv("MIVREL_MIDI_AUDIO");
    if (!driver || !*driver)
        return nullptr;
    auto synth = MakeSynth([&](fluid_settings_t* settings) {
        fluid_settings_setstr(settings, "audio.driver", driver);
        // FluidSynth's "file" driver writes in real time to this file.
        if (const char* file = std::getenv("MIVREL_MIDI_AUDIO_FILE"))
            fluid_settings_setstr(settings, "audio.file.name", file);
    });
    if (!synth)
        return nullptr;
    synth->driver = new_fluid_audio_driver(synth->settings, synth->synth);
    // Ownership passes to the caller, who ends it with CloseLiveSynth. Without a driver the
    // unique_ptr frees the rest.
    return synth->driver ? synth.release() : nullptr;
}

void PlayOnSynth(MidiSynth* synth, uint32_t message)
{
    if (!synth)
        return;
    std::lock_guard<std::mutex> lock(synth->lock);
    Play(synth->synth, message);
}

void CloseLiveSynth(MidiSynth* synth) { delete synth; }

bool RenderMidiToWav(
    const std::string& path, const std::vector<MidiMessage>& messages, uint32_t tailMs)
{
    constexpr double kRate = 44100.0;
    auto synth = MakeSynth([&](fluid_settings_t* settings) {
        fluid_settings_setstr(settings, "audio.file.name", path.c_str());
        fluid_settings_setstr(settings, "audio.file.type", "wav");
        fluid_settings_setstr(settings, "audio.file.format", "s16");
        fluid_settings_setstr(settings, "player.timing-source", "sample");
        fluid_settings_setint(settings, "synth.lock-memory", 0);
    });
    if (!synth)
        return false;
    int period = 64;
    fluid_settings_getint(synth->settings, "audio.period-size", &period);
    // Declared after the synthesiser, so it is destroyed first and finishes the file while the
    // synthesiser still exists.
    std::unique_ptr<fluid_file_renderer_t, void (*)(fluid_file_renderer_t*)> renderer(
        new_fluid_file_renderer(synth->synth), delete_fluid_file_renderer);
    if (!renderer)
        return false;
    // Times count from the first message, so silence before it is not rendered.
    const uint64_t start = messages.empty() ? 0 : messages.front().timeUs;
    uint64_t frames = 0;
    // Only whole blocks are rendered, and the overshoot stays in the count, so it does not add up.
    // With a period of 64, 10,000 us need 441 frames: seven blocks, 448.
    auto renderUntil = [&](uint64_t us) {
        const auto until = static_cast<uint64_t>(static_cast<double>(us) * kRate / 1e6);
        while (frames < until) {
            if (fluid_file_renderer_process_block(renderer.get()) != FLUID_OK)
                return false;
            frames += static_cast<uint64_t>(period);
        }
        return true;
    };
    for (const MidiMessage& m : messages) {
        // Messages must be in time order, since this difference is unsigned.
        if (!renderUntil(m.timeUs - start))
            return false;
        Play(synth->synth, m.message);
    }
    const uint64_t last = messages.empty() ? 0 : messages.back().timeUs - start;
    // The tail lets the last notes ring out; widening before the multiplication avoids a 32-bit
    // overflow.
    return renderUntil(last + uint64_t { tailMs } * 1000);
}

} // namespace platform::media
