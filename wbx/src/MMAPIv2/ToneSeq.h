// The note sequencer: MIDI messages delayed by a number of milliseconds through a 5 ms multimedia
// timer and the VM window's queue, and the single tones of the media API's playTone. Posting and
// the tones may come from any thread; the window messages arrive on the VM window's thread
// (MediaWindow.h has the VM window's side).
#pragma once

#include <cstdint>

// Plays a single tone (note and volume 0-127, a duration in ms) on MIDI channel 0 and marks that
// one was played; -1 at the tone limit ("ToneLimitation") or while the sequencer is stopped.
int32_t ToneSeq_PlayTone(int32_t note, int32_t duration, int32_t volume);
// Silences the tone channel when a single tone was played since the last call.
void ToneSeq_StopTones();
// Writes the message after `delayMs`; nothing while the sequencer is stopped.
void ToneSeq_PostMidiEvent(uint32_t delayMs, uint8_t status, uint8_t data1, uint8_t data2);
