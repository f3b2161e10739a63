// Until the media subsystem is built: no message is a media call, and no tone sequence plays.
#include "wbx/src/MMAPIv2/MediaWindow.h"

LRESULT MediaRmi_OnWindowMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
void ToneSeq_OnWindowMessage(UINT, WPARAM, LPARAM) { }
int32_t ToneSeq_Init() { return 1; }
int32_t ToneSeq_Fini() { return 1; }
void ToneSeq_Suspend() { }
void ToneSeq_Resume() { }
