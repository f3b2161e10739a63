// What the VM window uses of the tone sequencer: its messages and its start and stop with the
// port layer.
#pragma once

#include "platform/user/UserTypes.h"

#include <cstdint>

// The tone sequencer's messages 1209-1211; others are ignored.
void ToneSeq_OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
// 1: the tone sequencer started once for the port layer's life, stopped at its stop.
int32_t ToneSeq_Init();
int32_t ToneSeq_Fini();
void ToneSeq_Suspend();
void ToneSeq_Resume();
