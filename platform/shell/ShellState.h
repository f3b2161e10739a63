// What the shell keeps for the whole device, and what tests read of it: the strips' flags, the
// input panel, every menu bar with its buttons, and the shell calls programs made. It lives in
// the device's registry below HKEY_LOCAL_MACHINE, so that the shell thread, mivrel-shell and
// tests in other processes see what a program did:
//   System\Simulator\Shell          "TaskBar", "StartIcon", "SipButton" (1 shown, absent: 1),
//                                   "FullScreenWindow" (the window of the last SHFullScreen),
//                                   "Sip" (SIPF_* flags of the input panel), "Changes"
//   ...\Shell\MenuBars\<bar, 8 hex digits>
//                                   "Owner", "ToolBar", "Process", "HideSip", "Buttons" (count),
//                                   then for each button i "Label<i>", "Command<i>", "State<i>"
//   ...\Shell\Calls\<call name>     "Count", "Last" (the last call's arguments as text)
// The full-screen flags are the device's (the last call sets them), not kept per window.
#pragma once

#include "platform/user/UserTypes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::shell {

inline constexpr char16_t kShellKey[] = u"System\\Simulator\\Shell";
inline constexpr char16_t kMenuBarsKey[] = u"System\\Simulator\\Shell\\MenuBars";
inline constexpr char16_t kCallsKey[] = u"System\\Simulator\\Shell\\Calls";

// Heights of the strips the shell keeps at the top and bottom of the screen.
constexpr int kTaskBarHeight = 26;
constexpr int kMenuBarHeight = 26;

struct SoftKeyRecord {
    std::u16string label;
    int command = 0;
    BYTE state = 0; // TBSTATE_*
};

struct MenuBarRecord {
    HWND bar = nullptr;
    HWND owner = nullptr; // null for the shell's own bar (the desktop's)
    UINT toolBarId = 0;
    DWORD processId = 0;
    bool hidesSipButton = false; // SHCMBF_HIDESIPBUTTON
    std::vector<SoftKeyRecord> buttons;
};

struct ShellState {
    bool taskBarShown = true;
    bool startIconShown = true;
    bool sipButtonShown = true;
    HWND fullScreenWindow = nullptr;
    DWORD sipFlags = 0;
};

ShellState ReadShellState();
// Menu bars of windows that still exist (records of destroyed ones are dropped when found).
std::vector<MenuBarRecord> ListMenuBars();
std::optional<MenuBarRecord> FindMenuBarRecord(HWND bar);

struct CallRecord {
    DWORD count = 0;
    std::u16string last;
};
// Recorded calls by their names: "SHShowOutOfMemory", "SHInitDialog", "ShellExecuteEx", ...
CallRecord RecordedCall(const char16_t* name);

// The shell's side of these records (the calls of this folder use them).
void WriteShellFlags(const ShellState& state);
// Reads, changes and writes the flags under the simulator's lock, so that two processes
// changing different flags at once lose neither change; returns the new flags.
ShellState UpdateShellFlags(const std::function<void(ShellState&)>& change);
void WriteMenuBarRecord(const MenuBarRecord& record);
void RemoveMenuBarRecord(HWND bar);
void RecordCall(const char16_t* name, std::u16string_view arguments);
// Bumped by every change the strips show; the running shell redraws when it moves.
DWORD ShellChangeCount();
void NoteShellChanged();

// HWNDs are 32-bit ids; this is how the records keep them.
DWORD WindowId(HWND hwnd);
HWND WindowFromId(DWORD id);

} // namespace platform::shell
