// Until the tone sequencer is built: no tone sequence plays.
#include "wbx/src/MMAPIv2/ToneSeqWindow.h"

void ToneSeq_OnWindowMessage(UINT, WPARAM, LPARAM) { }
int32_t ToneSeq_Init() { return 1; }
int32_t ToneSeq_Fini() { return 1; }
void ToneSeq_Suspend() { }
void ToneSeq_Resume() { }
