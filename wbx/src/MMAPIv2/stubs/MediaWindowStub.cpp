// Until the media subsystem is built: no message is a media call, and no tone sequence plays.
#include "wbx/src/MMAPIv2/MediaWindow.h"

LRESULT MediaRmi_OnWindowMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
void ToneSeq_OnWindowMessage(UINT, WPARAM, LPARAM) { }
void ToneSeq_Suspend() { }
void ToneSeq_Resume() { }
