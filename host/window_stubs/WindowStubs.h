// Recording stand-ins for the VM window's neighbours that are not built yet: the graphics
// port's screen output, key and pen translation, text box, scroll bar, soft-key bar and dialogs;
// the toolkit's key-code table; the media calls; the UI notifications into the virtual machine;
// the suite store's end. Each call is recorded as one line of text ("OnVmKeyMessage 256 0x75
// 0x00000001 0": the name, then the arguments, numbers in hex where the window layer gives
// words). The program links this library until the real subsystems replace it at link time.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"
#include "toolkit/QginKeyCodeTable.h"

#include <string>
#include <vector>

namespace window_stubs {

std::vector<std::string> Calls();
// The calls whose line starts with `prefix`.
std::vector<std::string> CallsStartingWith(const std::string& prefix);
// Waits until `count` calls in all start with `prefix`; false on time-out.
bool WaitForCalls(const std::string& prefix, size_t count, DWORD timeoutMs);

// What TextBoxGetFocusedEdit and ScrollBarGetHandle answer (null at first).
void SetFocusedEdit(HWND edit);
void SetScrollBar(HWND scrollBar);
// MediaRmi_OnWindowMessage answers `answer` for `message` (0 for every message at first).
void SetMediaAnswer(UINT message, LRESULT answer);
// The last table QginSetKeyCodeTable was given (all codes 0 before the first call).
QginKeyCodeTable LastKeyCodeTable();

// Forgets the calls and puts every scripted answer back.
void Reset();

} // namespace window_stubs
