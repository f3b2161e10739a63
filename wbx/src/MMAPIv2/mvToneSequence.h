// The tone-sequence parser: validates a byte array in the media API's tone format, works out its
// duration and hands the tone player one playable event at a time in timer ticks, following
// block calls and repeats. It keeps no copy: the bytes must outlive the parsed sequence.
#pragma once

#include <cstddef>
#include <cstdint>

using mvToneAllocFn = void* (*)(size_t size);
using mvToneFreeFn = void (*)(void* block);

constexpr int32_t kToneBlockCount = 128;

struct mvToneBlock {
    bool defined;
    int32_t start; // first event after the block-start pair
    int32_t end; // the block-end pair
    int32_t returnPosition; // -1: none
};

struct mvToneSequence {
    const uint8_t* data;
    int32_t length;
    mvToneBlock blocks[kToneBlockCount];
    int32_t tempo; // modifier; beats per minute = 4 x tempo
    int32_t resolution; // units per whole note
    int32_t sequenceStart;
    int32_t position;
    int32_t duration; // µs
    int32_t eventCount;
    int32_t volume; // 0-100
    int32_t tickLength; // µs per player tick
    int32_t pendingRest; // ticks of silence before the next event
    mvToneAllocFn allocate;
    mvToneFreeFn free;
};

struct mvToneEvent {
    int8_t note; // -1 for silence
    int32_t ticks;
    int32_t volume; // 0 for silence
};

// 0 when the data starts with the version header (at least 4 bytes), -1 otherwise.
int32_t mvToneSequence_checkHeader(const uint8_t* data, int32_t length);
// The parsed sequence, or null for malformed data, a missing memory function, a tick length
// that is not positive or a duration past the signed 32-bit µs range.
mvToneSequence* mvToneSequence_parse(const uint8_t* data, int32_t length, int32_t tickLength,
    mvToneAllocFn allocate, mvToneFreeFn free);
int32_t mvToneSequence_free(mvToneSequence* sequence);
int32_t mvToneSequence_reset(mvToneSequence* sequence);
// 1 with the next event, 0 at the end, -1 on an unexpected byte.
int32_t mvToneSequence_next(mvToneSequence* sequence, mvToneEvent* event);
// Positions the sequence at `time` µs; the note that straddles it becomes a rest.
int32_t mvToneSequence_seek(mvToneSequence* sequence, int64_t time);
int32_t mvToneSequence_getDuration(const mvToneSequence* sequence);
// Beats per minute, or -1.
int32_t mvToneSequence_getTempo(const mvToneSequence* sequence);
