// Recording fakes of the VM window's neighbours: the graphics port's screen output, key and pen
// translation, text box, scroll bar, soft-key bar and dialogs; the toolkit's key-code table; the
// media calls; the UI notifications into the virtual machine; the suite store's end. Each call
// is one line ("OnVmKeyMessage 256 0x75 0x00000001 0": the name, then the arguments, numbers in
// hex where the window layer gives words).
#pragma once

#include "platform/testsupport/CallRecorder.h"
#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"
#include "toolkit/QginKeyCodeTable.h"

#include <string>

namespace window_stubs {

platform::testsupport::CallRecorder& Recorder();

// What TextBoxGetFocusedEdit and ScrollBarGetHandle answer (null at first).
void SetFocusedEdit(HWND edit);
HWND FocusedEdit();
void SetScrollBar(HWND scrollBar);
HWND ScrollBar();
// MediaRmi_OnWindowMessage answers `answer` for `message` (0 for every message at first).
void SetMediaAnswer(UINT message, LRESULT answer);
LRESULT MediaAnswer(UINT message);
// The last table QginSetKeyCodeTable was given (all codes 0 before the first call).
void KeepKeyCodeTable(const QginKeyCodeTable& table);
QginKeyCodeTable LastKeyCodeTable();

// The words of a call line: a window word in hex, a message with its two words.
std::string Hex(std::uintptr_t word);
std::string Words(UINT message, WPARAM wParam, LPARAM lParam);

// Forgets the calls and puts every scripted answer back.
void Reset();

} // namespace window_stubs
