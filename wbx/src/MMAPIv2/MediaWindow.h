// What the VM window uses of the media subsystem: the media calls carried out on the window
// thread and the tone sequencer's messages.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>

// Non-zero (the output buffer id) for a media call, which has then been carried out; 0 for
// every other message.
LRESULT MediaRmi_OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The tone sequencer's messages 1209-1211; others are ignored.
void ToneSeq_OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
// 1: the tone sequencer started once for the port layer's life, stopped at its stop.
int32_t ToneSeq_Init();
int32_t ToneSeq_Fini();
void ToneSeq_Suspend();
void ToneSeq_Resume();
