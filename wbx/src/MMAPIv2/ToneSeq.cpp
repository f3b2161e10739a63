// The note sequencer's posting side: events to the VM window, and the single tones.
#include "wbx/src/MMAPIv2/ToneSeq.h"

#include "wbx/src/MMAPIv2/MidiComm.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiRegKey.h"
#include "wbx/src/MMAPIv2/ToneSeqState.h"

#include "platform/win/MmTimer.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Registry.h"
#include "wbx/src/kjava/HostLink.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <algorithm>

namespace {

// A sequencer a test left running stops: its timer, its events and its hold on the device.
void ResetToneSeqForTests()
{
    ToneSeqState& state = ToneSeq_State();
    UINT timer;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        timer = state.timer;
        state.timer = 0;
    }
    // The kill stays outside the lock because the sequencer's tick takes the same lock; a tick
    // that comes late finds timer 0 and returns.
    if (timer)
        timeKillEvent(timer);
    bool wasRunning;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        wasRunning = state.running;
        state.running = false;
        ToneSeq_FreeAllLocked(state);
        state.tonePlayed = false;
        state.sounding = 0;
        state.toneLimit = -1;
    }
    if (wasRunning)
        midiCommClose();
}

// MIDI data bytes keep their top bit clear, so 200 becomes 127 and -5 becomes 0.
uint8_t DataByte(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 127)); }

// False when the sequencer is stopped or the window cannot be reached: nothing will be written.
bool Post(uint32_t delayMs, uint8_t status, uint8_t data1, uint8_t data2, bool endsSingleTone)
{
    ToneSeqState& state = ToneSeq_State();
    auto* event = new ToneSeqEvent { delayMs, status, data1, data2, endsSingleTone, nullptr, 0,
        nullptr, ToneSeqStage::Posted };
    {
        std::lock_guard<std::mutex> lock(state.lock);
        if (!state.running) {
            delete event;
            return false;
        }
        // The event joins `live` before the post, since the window's thread may look it up before
        // the post returns. After a successful post the window side owns it and it must not be
        // touched here.
        state.live.insert(event);
    }
    midiCommEventInc();
    if (HostPostToVmWindow(TONESEQ_MIDI_EVENT_POST, 0, reinterpret_cast<LPARAM>(event)))
        return true;
    midiCommEventDec();
    std::lock_guard<std::mutex> lock(state.lock);
    if (state.live.erase(event))
        delete event;
    return false;
}

} // namespace

MIVREL_TEST_RESET(Services, ResetToneSeqForTests);

ToneSeqState& ToneSeq_State() { return platform::win::Module<ToneSeqState>(); }

void ToneSeq_FreeAllLocked(ToneSeqState& state)
{
    for (ToneSeqEvent* event : state.live) {
        // Events past the Posted stage left the window's queue already, and
        // ToneSeq_OnWindowMessage lowered the count for them then.
        if (event->stage == ToneSeqStage::Posted)
            midiCommEventDec();
        if (event->endsSingleTone)
            ToneSeq_SingleToneEnded(state);
        delete event;
    }
    state.live.clear();
    // The pending list is linked through the events just freed, so its head must go with them.
    state.pending = nullptr;
}

void ToneSeq_SingleToneEnded(ToneSeqState& state)
{
    int32_t seen = state.sounding;
    // The exchange retries until it wins or sees 0, so an extra call cannot push the count below
    // zero.
    while (seen > 0 && !state.sounding.compare_exchange_weak(seen, seen - 1)) { }
}

void ToneSeq_PostMidiEvent(uint32_t delayMs, uint8_t status, uint8_t data1, uint8_t data2)
{
    Post(delayMs, status, data1, data2, false);
}

int32_t ToneSeq_PlayTone(int32_t note, int32_t duration, int32_t volume)
{
    ToneSeqState& state = ToneSeq_State();
    int32_t limit;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        // -1 means not read yet. The cap at INT32_MAX keeps a large setting from turning negative
        // in the cast.
        if (state.toneLimit < 0)
            state.toneLimit = static_cast<int32_t>(
                std::min<DWORD>(MmapiReadDwordSetting(
                                    HKEY_CURRENT_USER, u"Software\\Mivrel", u"ToneLimitation", 256),
                    INT32_MAX));
        limit = state.toneLimit;
        if (!state.running)
            return -1;
    }
    state.tonePlayed = true;
    int32_t seen = state.sounding;
    // Takes a place under the limit without the lock. With a limit of 2 and 1 sounding, two racing
    // callers both see 1; one stores 2, the other reloads 2 and returns -1.
    do {
        if (seen >= limit)
            return -1;
    } while (!state.sounding.compare_exchange_weak(seen, seen + 1));
    const uint8_t key = DataByte(note), level = DataByte(volume);
    Post(0, 0xB0, 7, level, false); // channel volume
    Post(0, 0xC0, 0, 0, false);
    Post(0, 0x90, key, level, false);
    // A negative duration counts as 0. If the note off is not posted, no event will give the
    // tone's place back, so it is given back here.
    if (!Post(static_cast<uint32_t>(std::max(duration, 0)), 0x80, key, 0, true))
        ToneSeq_SingleToneEnded(state);
    return 0;
}

void ToneSeq_StopTones()
{
    ToneSeqState& state = ToneSeq_State();
    if (!state.tonePlayed.exchange(false))
        return;
    // These note offs do not lower the count of sounding tones; each tone's own delayed note off
    // still does that.
    for (int key = 0; key <= 127; ++key)
        Post(0, 0x80, static_cast<uint8_t>(key), 0, false);
}
