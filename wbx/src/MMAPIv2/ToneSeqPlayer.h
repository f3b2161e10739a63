// The tone-sequence player (type 257, "audio/x-tone-seq"): plain functions over a list of player
// records, each loaded player holding one of four MIDI channels and, while it plays, a 2 ms
// multimedia timer that writes its notes to the MIDI output. Entries run on the VM's run thread,
// the ticks on the timer thread; one list lock keeps them apart.
#pragma once

#include "wbx/src/MMAPIv2/MediaHandlerList.h"

const MediaHandlerTable* ToneSeqPlayer_HandlerTable();

// Word 26 of the table (its primary controls' word 0): the player link with pan.
struct TonePlayerLinkTable {
    int32_t (*count)(); // 4
    int32_t (*link)(int32_t player, int32_t master);
    int32_t (*unlink)(int32_t player);
    int32_t (*getMaster)(int32_t player);
    int32_t (*setPan)(int32_t player, int32_t pan);
    int32_t (*getPan)(int32_t player);
};

// Extended control kMediaTempoControl: milli-beats per minute.
struct ToneTempoControlTable {
    int32_t (*setTempo)(int32_t player, int32_t milliBeats);
    int32_t (*getTempo)(int32_t player);
};

// Extended control kMediaRateControl: milli-percent.
struct ToneRateControlTable {
    int32_t (*setRate)(int32_t player, int32_t milliPercent);
    int32_t (*getRate)(int32_t player);
    int32_t (*getRateRange)(int32_t player, int32_t* minimum, int32_t* maximum);
};

// Extended control kMediaStopTimeControl: µs as two words, the high word first.
struct ToneStopTimeControlTable {
    int32_t (*setStopTime)(int32_t player, int32_t high, int32_t low);
    int32_t (*getStopTime)(int32_t player, int32_t* high, int32_t* low);
};

// Extended control kMediaPitchControl: milli-semitones.
struct TonePitchControlTable {
    int32_t (*setPitch)(int32_t player, int32_t milliSemitones);
    int32_t (*getPitch)(int32_t player);
    int32_t (*getPitchRange)(int32_t player, int32_t* minimum, int32_t* maximum);
};
