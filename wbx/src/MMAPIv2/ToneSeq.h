// The single tones of the tone sequencer, as the services layer's media glue plays them.
#pragma once

#include <cstdint>

// Plays a single tone and marks that one was played; -1 at the tone limit.
int32_t ToneSeq_PlayTone(int32_t note, int32_t duration, int32_t volume);
// Silences the tone channel when a single tone was played since the last call.
void ToneSeq_StopTones();
