// The note sequencer's state, shared by its posting side (ToneSeq.cpp) and its VM window side
// (ToneSeqWindow.cpp). One lock guards it all; it is never held across a post or a device write.
#pragma once

#include "platform/win/Types.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>

// Where an event is: each window message is taken only for an event at its own stage.
enum class ToneSeqStage : uint8_t { Posted, Pending, Due };

struct ToneSeqEvent {
    uint32_t due; // delay in ms until received, then the timeGetTime it is due
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    bool endsSingleTone; // its note off lowers the count of sounding single tones
    void* block; // message 1211: entries from the MIDP pool
    int32_t blockCount;
    ToneSeqEvent* next;
    ToneSeqStage stage; // Posted: counted in midiComm's events in the window's queue
};

struct ToneSeqState {
    std::mutex lock;
    bool running = false;
    UINT timer = 0; // 0 while suspended
    ToneSeqEvent* pending = nullptr; // ascending due time
    // Every event made and not yet freed: a window message names one only while it is here.
    std::unordered_set<ToneSeqEvent*> live;
    std::atomic<bool> tonePlayed { false };
    std::atomic<int32_t> sounding { 0 }; // single tones whose note off is not yet written
    int32_t toneLimit = -1; // "ToneLimitation", read on first use
};

ToneSeqState& ToneSeq_State();
// Frees every live event; the caller holds the lock.
void ToneSeq_FreeAllLocked(ToneSeqState& state);
// A note off that ends a single tone has been written or dropped.
void ToneSeq_SingleToneEnded(ToneSeqState& state);
