// Until the tone sequencer is built: no tone plays.
#include "wbx/src/MMAPIv2/ToneSeq.h"

int32_t ToneSeq_PlayTone(int32_t, int32_t, int32_t) { return -1; }

void ToneSeq_StopTones() { }
