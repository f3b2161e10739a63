// Media: the test scripts which messages are media calls.
#include "wbx/src/MMAPIv2/MediaWindow.h"

#include "host/tests/fakes/WindowStubs.h"
#include "wbx/src/kjava/PrivateMessages.h"

LRESULT MediaRmi_OnWindowMessage(HWND, UINT message, WPARAM, LPARAM)
{
    // Only the message number picks the answer; the window and both parameters are ignored.
    return window_stubs::MediaAnswer(message);
}

void ToneSeq_OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Both ends of the range belong to it. A message outside leaves no record, so a log line means
    // the message really was a tone one.
    if (message < TONESEQ_MIDI_EVENT_POST || message > TONESEQ_MIDI_BLOCK_POST)
        return;
    window_stubs::Recorder().Record(
        "ToneSeq_OnWindowMessage " + window_stubs::Words(message, wParam, lParam));
}

int32_t ToneSeq_Init() { return 1; }
int32_t ToneSeq_Fini() { return 1; }
void ToneSeq_Suspend() { window_stubs::Recorder().Record("ToneSeq_Suspend"); }
void ToneSeq_Resume() { window_stubs::Recorder().Record("ToneSeq_Resume"); }
