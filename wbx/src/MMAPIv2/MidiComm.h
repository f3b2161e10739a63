// The process's MIDI output: the wave-output device opened once in its MIDI format, written one
// message or one block of messages at a time, each buffer freed when the device is done with it.
// Opened by the note sequencer for the port layer's life; the tone-sequence players write
// through it from their timer threads. Any thread.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>

// 1 when open (now or already), 0 when the device cannot be opened. Counted.
int32_t midiCommOpen();
// Closes the device when the last user closes, once the sequencer's posted events have arrived.
void midiCommClose();
// One message; a data byte above 127 is sent as 127, so that it never reads as a status byte.
void midiCommShortMsg(uint8_t status, uint8_t data1, uint8_t data2);
// `count` 8-byte entries {delta 0, message} that the caller took from the MIDP pool; the block
// is freed when played (at once when it cannot be).
void midiCommLongMsg(void* block, int32_t count);
// waveOutSetVolume of the device: left channel in the low word, right in the high word.
void midiCommSetVolume(DWORD value);
// The sequencer's events posted to the VM window and not yet received there.
void midiCommEventInc();
void midiCommEventDec();
int32_t midiCommEventsInQueue();
