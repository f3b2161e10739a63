// The shell's records in the registry (layout in ShellState.h).
#include "platform/shell/ShellState.h"

#include "platform/device/SimulatorStore.h"
#include "platform/user/Window.h"
#include "platform/win/Utf.h"

#include <cstdio>
#include <cstdlib>

namespace platform::shell {

using namespace platform::device;

namespace {

// The key's name is the window id as eight hex digits, so bar 0x1A2B lives under "00001A2B".
// ListMenuBars turns the name back into a handle by parsing it in base 16, so the two must change
// together.
std::u16string BarKey(HWND bar)
{
    char name[16];
    std::snprintf(name, sizeof name, "%08X", WindowId(bar));
    return JoinKey(kMenuBarsKey, FromUtf8(name));
}

// Builds a per-button value name: Indexed("Label", 1) gives "Label1". The result is a temporary,
// so its c_str() may only be used within the same expression.
std::u16string Indexed(const char* name, std::size_t index)
{
    return FromUtf8(name + std::to_string(index));
}

// The "Owner" value decides whether a record exists at all; each other value falls back to 0 or an
// empty label. The shell's own bar stores owner 0, which still counts as present.
std::optional<MenuBarRecord> ReadMenuBar(const std::u16string& key, HWND bar)
{
    auto owner = QueryDword(key, u"Owner");
    if (!owner)
        return std::nullopt;
    MenuBarRecord record;
    record.bar = bar;
    record.owner = WindowFromId(*owner);
    record.toolBarId = ReadDword(key, u"ToolBar", 0);
    record.processId = ReadDword(key, u"Process", 0);
    record.hidesSipButton = ReadDword(key, u"HideSip", 0) != 0;
    DWORD count = ReadDword(key, u"Buttons", 0);
    // At most 16 buttons are read whatever count is stored, so a damaged count cannot keep the
    // loop running.
    for (DWORD i = 0; i < count && i < 16; ++i) {
        SoftKeyRecord button;
        button.label = QueryString(key, Indexed("Label", i).c_str()).value_or(u"");
        button.command = static_cast<int>(ReadDword(key, Indexed("Command", i).c_str(), 0));
        button.state = static_cast<BYTE>(ReadDword(key, Indexed("State", i).c_str(), 0));
        record.buttons.push_back(button);
    }
    return record;
}

} // namespace

DWORD WindowId(HWND hwnd) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(hwnd)); }

HWND WindowFromId(DWORD id) { return reinterpret_cast<HWND>(std::uintptr_t { id }); }

// The fallbacks match the initial values in ShellState, so a device with no shell key yet reads as
// all strips shown and the panel down. It takes no lock itself; a caller that goes on to write
// holds SimulatorLock, as UpdateShellFlags does.
ShellState ReadShellState()
{
    ShellState state;
    state.taskBarShown = ReadDword(kShellKey, u"TaskBar", 1) != 0;
    state.startIconShown = ReadDword(kShellKey, u"StartIcon", 1) != 0;
    state.sipButtonShown = ReadDword(kShellKey, u"SipButton", 1) != 0;
    state.fullScreenWindow = WindowFromId(ReadDword(kShellKey, u"FullScreenWindow", 0));
    state.sipFlags = ReadDword(kShellKey, u"Sip", 0);
    return state;
}

// Replaces every flag at once. To change just one, go through UpdateShellFlags, or a flag set
// meanwhile by another process is overwritten.
void WriteShellFlags(const ShellState& state)
{
    {
        SimulatorLock lock;
        WriteDword(kShellKey, u"TaskBar", state.taskBarShown ? 1 : 0);
        WriteDword(kShellKey, u"StartIcon", state.startIconShown ? 1 : 0);
        WriteDword(kShellKey, u"SipButton", state.sipButtonShown ? 1 : 0);
        WriteDword(kShellKey, u"FullScreenWindow", WindowId(state.fullScreenWindow));
        WriteDword(kShellKey, u"Sip", state.sipFlags);
    }
    // The counter moves only after the values are stored, so whoever sees it move finds the new
    // flags.
    NoteShellChanged();
}

ShellState UpdateShellFlags(const std::function<void(ShellState&)>& change)
{
    ShellState state;
    {
        // WriteShellFlags takes the same lock again below, so this relies on SimulatorLock nesting
        // within a thread. `change` runs while it is held and should be short.
        SimulatorLock lock;
        state = ReadShellState();
        change(state);
        WriteShellFlags(state);
    }
    return state;
}

std::vector<MenuBarRecord> ListMenuBars()
{
    std::vector<MenuBarRecord> bars;
    for (const std::u16string& name : SubKeyNames(kMenuBarsKey)) {
        DWORD id = static_cast<DWORD>(std::strtoul(ToUtf8(name).c_str(), nullptr, 16));
        HWND bar = WindowFromId(id);
        std::u16string key = JoinKey(kMenuBarsKey, name);
        if (!IsWindow(bar)) {
            // Dropping a stale record does not move the change counter, so listing the bars during
            // a redraw does not itself ask for another one.
            RemoveKey(key); // its program destroyed it without a word, or died
            continue;
        }
        if (auto record = ReadMenuBar(key, bar))
            bars.push_back(std::move(*record));
    }
    return bars;
}

std::optional<MenuBarRecord> FindMenuBarRecord(HWND bar)
{
    // A record left behind by a destroyed window is not returned, but it stays in the registry
    // until ListMenuBars drops it.
    if (!IsWindow(bar))
        return std::nullopt;
    return ReadMenuBar(BarKey(bar), bar);
}

void WriteMenuBarRecord(const MenuBarRecord& record)
{
    std::u16string key = BarKey(record.bar);
    {
        SimulatorLock lock;
        WriteDword(key, u"Owner", WindowId(record.owner));
        WriteDword(key, u"ToolBar", record.toolBarId);
        WriteDword(key, u"Process", record.processId);
        WriteDword(key, u"HideSip", record.hidesSipButton ? 1 : 0);
        // The count bounds what ReadMenuBar reads. When a bar goes from three buttons to two, the
        // old "Label2" stays stored but is no longer looked at.
        WriteDword(key, u"Buttons", static_cast<DWORD>(record.buttons.size()));
        for (std::size_t i = 0; i < record.buttons.size(); ++i) {
            const SoftKeyRecord& button = record.buttons[i];
            WriteString(key, Indexed("Label", i).c_str(), button.label);
            WriteDword(key, Indexed("Command", i).c_str(), static_cast<DWORD>(button.command));
            WriteDword(key, Indexed("State", i).c_str(), button.state);
        }
    }
    NoteShellChanged();
}

void RemoveMenuBarRecord(HWND bar)
{
    RemoveKey(BarKey(bar));
    NoteShellChanged();
}

CallRecord RecordedCall(const char16_t* name)
{
    std::u16string key = JoinKey(kCallsKey, name);
    return { ReadDword(key, u"Count", 0), QueryString(key, u"Last").value_or(u"") };
}

void RecordCall(const char16_t* name, std::u16string_view arguments)
{
    std::u16string key = JoinKey(kCallsKey, name);
    // The lock spans the read and the write of the count; without it two processes could both read
    // 4 and both store 5, losing a call. The change counter stays as it is, since the strips do
    // not show calls.
    SimulatorLock lock;
    WriteDword(key, u"Count", ReadDword(key, u"Count", 0) + 1);
    WriteString(key, u"Last", arguments);
}

DWORD ShellChangeCount() { return ReadDword(kShellKey, u"Changes", 0); }

void NoteShellChanged() { AddToDword(kShellKey, u"Changes", 1); }

} // namespace platform::shell
