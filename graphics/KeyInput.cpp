// Keys and pen on the window thread; the key states are also read, and cleared bit by bit, by
// the VM thread, so each state word is atomic.
#include "graphics/KeyInput.h"

#include "graphics/VirtualScreen.h"
#include "platform/user/Input.h"
#include "platform/user/Keys.h"
#include "platform/user/Messages.h"
#include "platform/win/ModuleState.h"
#include "vmservices/AmUiNotify.h"

#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <string>

namespace {

// These event types go to AmNotifyKeyEvent as its first argument.
constexpr int32_t kPress = 0;
constexpr int32_t kRelease = 1;
constexpr int32_t kRepeat = 2;
constexpr int32_t kClick = 3;

// Valid state indexes are 0 to 22. A table row with a higher index, such as the 256 of VK_ESCAPE,
// reports its code but keeps no state.
constexpr int kKeyStates = 23;
// kDown and kWasDown follow the last key message. kWentDown is a latch that stays set after the
// release until QmGetKeyStates clears it.
constexpr uint32_t kDown = 1;
constexpr uint32_t kWasDown = 2;
constexpr uint32_t kWentDown = 4;

struct VmKey {
    int32_t code;
    int32_t stateIndex;
    const char* name;
};

const std::map<UINT, VmKey>& VmKeyTable()
{
    static const std::map<UINT, VmKey> table {
        { VK_LEFT, { AM_KEYCODE_LEFT, 12, "AM_KEYCODE_LEFT" } },
        { VK_RIGHT, { AM_KEYCODE_RIGHT, 14, "AM_KEYCODE_RIGHT" } },
        { VK_UP, { AM_KEYCODE_UP, 13, "AM_KEYCODE_UP" } },
        { VK_DOWN, { AM_KEYCODE_DOWN, 15, "AM_KEYCODE_DOWN" } },
        { VK_RETURN, { AM_KEYCODE_SELECT, 16, "AM_KEYCODE_SELECT" } },
        { VK_F8, { AM_KEYCODE_ASTERISK, 10, "AM_KEYCODE_ASTERISK" } },
        { VK_F9, { AM_KEYCODE_POUND, 11, "AM_KEYCODE_POUND" } },
        { VK_F1, { AM_KEYCODE_SOFT1, 20, "AM_KEYCODE_SOFT1" } },
        { VK_F2, { AM_KEYCODE_SOFT2, 21, "AM_KEYCODE_SOFT2" } },
        { VK_ESCAPE, { AM_KEYCODE_CHARBACKSPACE, 256, "AM_KEYCODE_CHARBACKSPACE" } },
    };
    return table;
}

// Ties a state word to the bit it sets in the QmGetKeyStates result. Rows may share a bit: words 2
// and 13 both give 0x2, so either one sets it.
struct GameAction {
    int stateIndex;
    int32_t bit;
};
constexpr std::array<GameAction, 14> kGameActionTable { {
    { 1, 0x200 },
    { 2, 0x2 },
    { 3, 0x400 },
    { 4, 0x4 },
    { 5, 0x100 },
    { 6, 0x20 },
    { 7, 0x800 },
    { 8, 0x40 },
    { 9, 0x1000 },
    { 12, 0x4 },
    { 13, 0x2 },
    { 14, 0x20 },
    { 15, 0x40 },
    { 16, 0x100 },
} };

// Windows-key states for the keys handed back to the shell.
enum WinKeyState { kNone, kLeftHeld, kRightHeld, kLeftChord, kRightChord };

struct Keys {
    std::array<std::atomic<uint32_t>, kKeyStates> states {};
    // The code of the last character still waiting for a release, -1 when there is none.
    int32_t lastTyped = -1;
    UINT lastDown = 0; // the key of the last key-down, whose character comes next
    std::map<UINT, int32_t> typedBy; // the code each held key typed, released with that key
    WinKeyState winKey = kNone;
    std::string suiteName;
    std::string suiteVendor;
};

Keys& State() { return platform::win::Module<Keys>(); }

void ClearStates()
{
    // Relaxed order is enough, as no other data is published through these words.
    for (auto& state : State().states)
        state.store(0, std::memory_order_relaxed);
}

void ResetKeys()
{
    ClearStates();
    State().lastTyped = -1;
    State().lastDown = 0;
    State().typedBy.clear();
    State().winKey = kNone;
    State().suiteName.clear();
    State().suiteVendor.clear();
}
MIVREL_TEST_RESET(Graphics, ResetKeys);

// Moves one state word on by a key message. From 0, a key-down gives 5 (down, went down), a repeat
// gives 7, and the release gives 6, where the latch still records the press.
void UpdateKeyState(int index, UINT message)
{
    if (index < 0 || index >= kKeyStates)
        return;
    std::atomic<uint32_t>& state = State().states[size_t(index)];
    uint32_t old = state.load(std::memory_order_relaxed);
    uint32_t now;
    // The VM thread may clear kWentDown between the load and the store. The exchange then fails,
    // reloads old and computes again, so a cleared latch is not written back.
    do {
        now = (old & kWentDown) | ((old & kDown) ? kWasDown : 0);
        if (message == WM_KEYDOWN)
            now |= kDown | ((old & kDown) ? 0 : kWentDown);
    } while (!state.compare_exchange_weak(old, now, std::memory_order_relaxed));
}

int32_t TypedCode(WPARAM character)
{
    if (character >= '0' && character <= '9')
        return int32_t(character - '0');
    // Star and pound lie inside the printable range below, so they must be tested before it.
    if (character == '*')
        return AM_KEYCODE_ASTERISK;
    if (character == '#')
        return AM_KEYCODE_POUND;
    if (character == 0x08)
        return AM_KEYCODE_CHARBACKSPACE;
    // The remaining printable characters are shifted by 225: 'a' (97) becomes 322.
    if (character >= 0x20 && character <= 0x7E)
        return 225 + int32_t(character);
    return -1;
}

// Whether a key of the table with this code is down.
bool TypedByHeldTableKey(int32_t code)
{
    for (const auto& row : VmKeyTable()) {
        const VmKey& entry = row.second;
        // The index check must come before the array access, since a row may hold an index past
        // the end of the states.
        if (entry.code == code && entry.stateIndex < kKeyStates
            && (State().states[size_t(entry.stateIndex)].load(std::memory_order_relaxed) & kDown))
            return true;
    }
    return false;
}

// The translated (type, code), or code -1.
std::pair<int32_t, int32_t> Translate(UINT message, WPARAM key, LPARAM lParam)
{
    Keys& keys = State();
    // In key-down and character messages, bit 30 of lParam is set when the key was already down.
    const bool repeated = (lParam >> 30) & 1;
    auto lookUp = [&](int32_t type) -> std::pair<int32_t, int32_t> {
        auto found = VmKeyTable().find(UINT(key));
        if (found == VmKeyTable().end())
            return { type, -1 };
        UpdateKeyState(found->second.stateIndex, message);
        return { type, found->second.code };
    };
    if (message == WM_CHAR) {
        const int32_t code = TypedCode(key);
        // The keypad's star and pound keys are keys of the table whose key-down also types their
        // character: that character is the same keystroke, already posted with the key-down.
        keys.lastTyped = TypedByHeldTableKey(code) ? -1 : code;
        // Ties the character to the key whose key-down came just before, so that key's release can
        // report the same code even if other keys are typed in between.
        if (keys.lastDown != 0)
            keys.typedBy[keys.lastDown] = keys.lastTyped;
        return { repeated ? kRepeat : kPress, keys.lastTyped };
    }
    if (message == WM_KEYDOWN) {
        keys.lastDown = UINT(key);
        // A key outside the table starts with -1 and gets its code from the character that
        // follows. emplace leaves an existing entry alone, so a repeated key-down does not wipe
        // the code already typed.
        if (VmKeyTable().count(UINT(key)) == 0)
            keys.typedBy.emplace(UINT(key), -1);
        return lookUp(repeated ? kRepeat : kPress);
    }
    // Each release is its own key's: a key of the table updates its state and reports its code;
    // a key that typed a character reports that character's code, one that typed none nothing.
    if (keys.lastDown == UINT(key))
        keys.lastDown = 0;
    if (VmKeyTable().count(UINT(key)) != 0) {
        keys.typedBy.erase(UINT(key));
        return lookUp(kRelease);
    }
    if (auto typed = keys.typedBy.find(UINT(key)); typed != keys.typedBy.end()) {
        const int32_t code = typed->second;
        keys.typedBy.erase(typed);
        if (code < 0)
            return { kRelease, -1 };
        // Another key may have typed since. Its code then stays in lastTyped.
        if (keys.lastTyped == code)
            keys.lastTyped = -1;
        return { kRelease, code };
    }
    // A character typed without its key-down seen (posted straight to the window).
    if (keys.lastTyped >= 0) {
        int32_t code = keys.lastTyped;
        keys.lastTyped = -1;
        return { kRelease, code };
    }
    return lookUp(kRelease);
}

bool HandedToShell(UINT key)
{
    return key == VK_LWIN || key == VK_RWIN || key == 0xC1 || key == VK_F3 || key == VK_F6
        || key == VK_F7 || key == 0x85;
}

// The shell only sees the key while GAPI input is closed.
void ShellKey(UINT key, bool release)
{
    wm_gfx_CloseInput();
    keybd_event(BYTE(key), 0, KEYEVENTF_SILENT | (release ? KEYEVENTF_KEYUP : 0), 0);
    wm_gfx_OpenInput();
}

// Replays shell keys and tracks a Windows key held with a second key. Left Windows down, then F6
// down, sends both presses and sets kLeftChord; the next key-up releases F6, then the Windows key,
// and returns to kNone. The Windows key's own key-up then sends nothing.
void HandToShell(UINT message, UINT key)
{
    Keys& keys = State();
    if (message == WM_KEYDOWN) {
        if (key == VK_LWIN && keys.winKey != kLeftHeld && keys.winKey != kRightHeld) {
            ShellKey(VK_LWIN, false);
            keys.winKey = kLeftHeld;
        } else if (key == VK_RWIN && keys.winKey != kLeftHeld && keys.winKey != kRightHeld) {
            ShellKey(VK_RWIN, false);
            keys.winKey = kRightHeld;
        } else if (keys.winKey == kLeftHeld || keys.winKey == kRightHeld) {
            ShellKey(key, false);
            keys.winKey = keys.winKey == kLeftHeld ? kLeftChord : kRightChord;
        } else if (keys.winKey == kNone && key != VK_F6 && key != VK_F7) {
            // Without a Windows key the whole tap is sent on key-down, so the key-up finds kNone
            // and adds nothing. F6 and F7 alone are not passed on.
            ShellKey(key, false);
            ShellKey(key, true);
        }
        return;
    }
    // A WM_CHAR can get here too, when its character value equals one of the shell key codes.
    if (message != WM_KEYUP)
        return;
    switch (keys.winKey) {
    case kLeftHeld:
        ShellKey(VK_LWIN, true);
        break;
    case kRightHeld:
        ShellKey(VK_RWIN, true);
        break;
    case kLeftChord:
        ShellKey(key, true);
        ShellKey(VK_LWIN, true);
        break;
    case kRightChord:
        ShellKey(key, true);
        ShellKey(VK_RWIN, true);
        break;
    case kNone:
        return;
    }
    keys.winKey = kNone;
}

} // namespace

// Returns 1 only if AmNotifyKeyEvent returned 1 for the translated event. Untranslated keys return
// 0, even when they went to the shell.
int OnVmKeyMessage(UINT message, WPARAM key, LPARAM lParam, int click)
{
    auto [type, code] = Translate(message, key, lParam);
    if (code < 0) {
        if (HandedToShell(UINT(key)))
            HandToShell(message, UINT(key));
        return 0;
    }
    // The click is an extra event sent ahead of the normal one, and its result is ignored.
    if (click)
        AmNotifyKeyEvent(kClick, code, 0);
    return AmNotifyKeyEvent(type, code, 0) == 1 ? 1 : 0;
}

int OnVmPointerMessage(UINT message, WPARAM, LPARAM lParam)
{
    // x is the low word and y the high word: 0x00500020 gives x 32 and y 80.
    const int32_t x = int32_t(uint32_t(lParam) & 0xFFFF);
    const int32_t y = int32_t((uint32_t(lParam) >> 16) & 0xFFFF);
    switch (message) {
    case WM_LBUTTONDOWN:
        AmNotifyPointerEvent(0, 0, x, y);
        break;
    case WM_LBUTTONUP:
        // A release sends two events at the same point, type 2 before type 1.
        AmNotifyPointerEvent(2, 0, x, y);
        AmNotifyPointerEvent(1, 0, x, y);
        break;
    case WM_MOUSEMOVE:
        AmNotifyPointerEvent(3, 0, x, y);
        break;
    default:
        break;
    }
    return 1;
}

int32_t QmGetKeyStates()
{
    int32_t bits = 0;
    for (const GameAction& action : kGameActionTable) {
        std::atomic<uint32_t>& state = State().states[size_t(action.stateIndex)];
        // Reading and clearing the latch in one atomic step keeps a press that arrives meanwhile.
        // A key tapped between two calls is reported once, then no more until it is pressed again.
        uint32_t old = state.fetch_and(~kWentDown, std::memory_order_relaxed);
        if (old & (kDown | kWentDown))
            bits |= action.bit;
    }
    return bits;
}

// The caller must provide room for 17 entries. They are indexed like the key states: entry 12, the
// index of VK_LEFT, holds 2 for LEFT.
void QmGetGameActionTable(int32_t* table)
{
    if (!table)
        return;
    // Canvas game actions: UP 1, LEFT 2, RIGHT 5, DOWN 6, FIRE 8, GAME_A-D 9-12
    static constexpr int32_t kDefaults[17]
        = { 0, 9, 1, 10, 2, 8, 5, 11, 6, 12, 0, 0, 2, 1, 5, 6, 8 };
    std::memcpy(table, kDefaults, sizeof(kDefaults));
    // Both name and vendor must match exactly. Entries 1 to 9 then lose their actions, while 12 to
    // 16 keep theirs.
    if (State().suiteName == "SVGDemo" && State().suiteVendor == "Sun Microsystems, Inc.")
        for (int i = 1; i <= 9; ++i)
            table[i] = 0;
}

void KeyInputSetRunningSuite(const char* name, const char* vendor)
{
    // A std::string must not be assigned a null pointer, so null is replaced first.
    State().suiteName = name ? name : "";
    State().suiteVendor = vendor ? vendor : "";
}

void InitKeyInput()
{
    ClearStates();
    // Builds the table now rather than at the first key message.
    VmKeyTable();
}

// Also forgets typed characters, so a key outside the table that was held across the reset reports
// no release. The Windows-key state and the suite strings are kept.
void ResetKeyInput()
{
    ClearStates();
    VmKeyTable();
    State().lastTyped = -1;
    State().lastDown = 0;
    State().typedBy.clear();
}
