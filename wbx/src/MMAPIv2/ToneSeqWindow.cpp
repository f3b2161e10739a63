// The note sequencer's VM window side: start and stop with the port layer, the 5 ms tick that
// finds the due events, and messages 1209-1211, which write them.
#include "wbx/src/MMAPIv2/MediaWindow.h"

#include "wbx/src/MMAPIv2/MidiComm.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"
#include "wbx/src/MMAPIv2/ToneSeqState.h"

#include "platform/win/MmTimer.h"
#include "wbx/src/kjava/HostLink.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <vector>

namespace {

constexpr UINT kPeriodMs = 5;

void CALLBACK Tick(UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    ToneSeqState& state = ToneSeq_State();
    std::vector<ToneSeqEvent*> due;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        // A tick of a timer that was killed or suspended finds another id, or 0, and does nothing.
        if (!state.running || id != state.timer)
            return;
        const DWORD now = timeGetTime();
        // The signed difference survives the wrap of the millisecond clock: now 5 and due
        // 0xFFFFFFFB differ by 10, so the event is due. The list is in due order, so the first
        // event not yet due ends the search.
        while (state.pending && static_cast<int32_t>(now - state.pending->due) >= 0) {
            state.pending->stage = ToneSeqStage::Due;
            due.push_back(state.pending);
            state.pending = state.pending->next;
        }
    }
    // Posted without the lock, in due order.
    for (ToneSeqEvent* event : due) {
        if (HostPostToVmWindow(TONESEQ_TIMEOUT_EVENT, 0, reinterpret_cast<LPARAM>(event)))
            continue;
        std::lock_guard<std::mutex> lock(state.lock);
        // The event may have been freed since the lock was released, so the pointer is looked up
        // in `live` before it is read.
        if (state.live.erase(event)) {
            if (event->endsSingleTone)
                ToneSeq_SingleToneEnded(state);
            delete event;
        }
    }
}

void InsertLocked(ToneSeqState& state, ToneSeqEvent* event)
{
    // Walks the links instead of the events, so inserting at the head needs no case of its own.
    ToneSeqEvent** at = &state.pending;
    // Events due at the same time keep their order of arrival, so a note on stays ahead of its
    // note off.
    while (*at && static_cast<int32_t>(event->due - (*at)->due) >= 0)
        at = &(*at)->next; // after every event due no later than it
    event->next = *at;
    *at = event;
}

// The live event the message names at the stage the message stands for; null for any other
// (a stale or forged message).
ToneSeqEvent* Find(ToneSeqState& state, LPARAM lParam, ToneSeqStage stage)
{
    auto* event = reinterpret_cast<ToneSeqEvent*>(lParam);
    // `live` is asked first: the message may name an event already freed, whose stage must not be
    // read.
    return state.live.count(event) && event->stage == stage ? event : nullptr;
}

} // namespace

int32_t ToneSeq_Init()
{
    ToneSeqState& state = ToneSeq_State();
    {
        std::lock_guard<std::mutex> lock(state.lock);
        // A second start opens nothing, so the one midiCommClose in ToneSeq_Fini stays balanced.
        if (state.running)
            return 1;
        state.running = true;
        state.pending = nullptr;
    }
    midiCommOpen();
    timeBeginPeriod(kPeriodMs);
    // Needs `running` already set, or it would not create the timer.
    ToneSeq_Resume();
    return 1;
}

int32_t ToneSeq_Fini()
{
    ToneSeqState& state = ToneSeq_State();
    UINT timer;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        if (!state.running)
            return 1;
        timer = state.timer;
        state.timer = 0;
    }
    // Killed without the lock, which a running tick may be waiting for.
    if (timer) {
        const MMRESULT result = timeKillEvent(timer);
        if (result != TIMERR_NOERROR)
            MmapiPrintMessage(kMmapiLogError, "ToneSeq_Fini", __LINE__,
                "timeKillEvent() failed, err = %d", static_cast<int>(result));
    }
    const MMRESULT result = timeEndPeriod(kPeriodMs);
    if (result != TIMERR_NOERROR)
        MmapiPrintMessage(kMmapiLogError, "ToneSeq_Fini", __LINE__,
            "timeEndPeriod() failed, err = %d \n", static_cast<int>(result));
    {
        std::lock_guard<std::mutex> lock(state.lock);
        state.running = false;
        // Events still in the window's queue go too: their messages then name nothing.
        ToneSeq_FreeAllLocked(state);
    }
    midiCommClose();
    return 1;
}

void ToneSeq_Suspend()
{
    ToneSeqState& state = ToneSeq_State();
    UINT timer;
    {
        // The pending events stay in the list and their due times run on, so those that fall due
        // meanwhile come out at the first tick after a resume.
        std::lock_guard<std::mutex> lock(state.lock);
        timer = state.timer;
        state.timer = 0;
    }
    if (!timer)
        return;
    const MMRESULT result = timeKillEvent(timer);
    if (result != TIMERR_NOERROR)
        MmapiPrintMessage(kMmapiLogError, "ToneSeq_Suspend", __LINE__,
            "timeKillEvent() failed, res = %d", static_cast<int>(result));
}

void ToneSeq_Resume()
{
    ToneSeqState& state = ToneSeq_State();
    std::lock_guard<std::mutex> lock(state.lock);
    if (!state.running || state.timer)
        return;
    // Set while the lock is held, so the first tick cannot compare its id before it is stored.
    state.timer = timeSetEvent(kPeriodMs, kPeriodMs, Tick, 0, TIME_PERIODIC);
    if (!state.timer)
        MmapiPrintMessage(kMmapiLogError, "ToneSeq_Resume", __LINE__, "timeSetEvent failed");
}

void ToneSeq_OnWindowMessage(UINT message, WPARAM, LPARAM lParam)
{
    // Relies on the three message numbers being consecutive.
    if (message < TONESEQ_MIDI_EVENT_POST || message > TONESEQ_MIDI_BLOCK_POST)
        return;
    ToneSeqState& state = ToneSeq_State();
    ToneSeqEvent* event;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        if (!state.running)
            return;
        const bool due = message == TONESEQ_TIMEOUT_EVENT;
        event = Find(state, lParam, due ? ToneSeqStage::Due : ToneSeqStage::Posted);
        if (!event)
            return;
        if (!due) {
            // The message has left the window's queue, so its event is no longer counted as
            // waiting there.
            midiCommEventDec();
            event->stage = ToneSeqStage::Pending;
            // Blocks and events without a delay skip the list and are written below at once.
            if (message == TONESEQ_MIDI_EVENT_POST && event->due != 0) {
                // The clock counts whole ms; one more keeps the wait from ending early.
                event->due += timeGetTime() + 1;
                // A delay of 20 received at 1000 falls due at 1021.
                InsertLocked(state, event);
                return;
            }
        }
        // Out of `live` the event belongs to this call alone: a concurrent ToneSeq_Fini no longer
        // frees it, so it can be written and deleted without the lock.
        state.live.erase(event);
    }
    if (message == TONESEQ_MIDI_BLOCK_POST)
        midiCommLongMsg(event->block, event->blockCount);
    else
        midiCommShortMsg(event->status, event->data1, event->data2);
    // Lowered after the note off is written, so a tone holds its place under the limit until then.
    if (event->endsSingleTone)
        ToneSeq_SingleToneEnded(state);
    delete event;
}
