// Injected key and pen input. The injecting process works out the target from the directory
// (the foreground window for a key; the capture window, the pen's window or the window under
// the point for the pen), updates the device's key and pen state, and hands a process message
// to the process that owns the target, which posts the window message to the right thread.
#include "platform/user/Input.h"

#include "platform/user/Keys.h"
#include "platform/user/Messages.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternals.h"
#include "platform/win/Edge.h"
#include "platform/win/MmTimer.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Registry.h"
#include "platform/win/Time.h"

#include <algorithm>
#include <mutex>

namespace platform::user {

namespace {

// Carries a key or pen event through two steps. InjectKey and InjectPen run in the injecting
// process: under the directory lock they choose a target and record the new key or pen state, then
// send a packed word with PostTo. DeliverKeyLocal and DeliverPenLocal turn the event into a window
// message on the queue of a window in their own process. Key delivery also drives the auto-repeat,
// whose timer callbacks feed presses back into DeliverKeyLocal. keybd_event first offers its key
// to ShellTakes, and a key refused there goes on to InjectKey.
constexpr WPARAM kPenButtonDown = 0x100; // kOpPen: the pen touches the screen

// The key state is a bit set in 32-bit words: key 0x41 (65) is bit 1 of word 2. The index is not
// checked here, so callers must bring the key into range first, as KeyState and InjectKey do.
bool KeyBit(const DirectoryHeader& header, UINT key)
{
    return (header.keyState[key / 32] >> (key % 32)) & 1;
}

void SetKeyBit(DirectoryHeader& header, UINT key, bool down)
{
    std::uint32_t mask = 1u << (key % 32);
    header.keyState[key / 32]
        = down ? (header.keyState[key / 32] | mask) : (header.keyState[key / 32] & ~mask);
}

SHORT KeyState(int virtualKey)
{
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory || virtualKey < 0 || virtualKey > 0xFF)
        return 0;
    LockedDirectory locked(*directory);
    // 0x8000 makes the SHORT negative, so a caller can test for a value below zero, as
    // TranslateMessage does for shift.
    return KeyBit(locked.Header(), static_cast<UINT>(virtualKey)) ? static_cast<SHORT>(0x8000) : 0;
}

// The keypad's auto-repeat: a key held past the delay comes again at each period, marked as
// down before, for as long as the device holds it down and its window stays in front. The
// handset's keyboard settings give the delay and the rate (HKCU\ControlPanel\Keybd
// "InitialDelay" in ms, "RepeatRate" repeats a second, 0 for none); a device without them
// (mivrel-device prepare writes them) does not repeat.
constexpr DWORD kDefaultRepeatDelayMs = 500;
constexpr DWORD kDefaultRepeatRate = 0;
// Repeat count 1 plus bit 30, 0x40000001. Bit 30 also keeps DeliverKeyLocal from taking the repeat
// for a fresh press and starting the delay over.
constexpr LPARAM kRepeatedKeyData = 1 | (LPARAM(1) << 30);

DWORD KeyboardSetting(const char16_t* name, DWORD fallback)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Keybd", 0, 0, &key) != ERROR_SUCCESS)
        return fallback;
    DWORD value = 0, type = 0, size = sizeof value;
    // A value of another type, or one that does not fit in the four bytes, counts as missing and
    // gives the fallback.
    const bool read
        = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size)
            == ERROR_SUCCESS
        && type == REG_DWORD;
    RegCloseKey(key);
    return read ? value : fallback;
}

// The one key being repeated, guarded by lock. timer is 0 when nothing repeats; otherwise it also
// tells callbacks whether they are current, since a callback whose id differs from it must do
// nothing.
struct KeyRepeat {
    std::mutex lock;
    UINT timer = 0;
    UINT key = 0;
    HWND window = nullptr;
};

KeyRepeat& TheRepeat() { return platform::win::Module<KeyRepeat>(); }

// The test root's end kills every multimedia timer: the repeat's is forgotten with them.
void ResetRepeatForTests()
{
    KeyRepeat& repeat = TheRepeat();
    std::lock_guard guard(repeat.lock);
    repeat.timer = 0;
    repeat.key = 0;
    repeat.window = nullptr;
}
MIVREL_TEST_RESET(User, ResetRepeatForTests);

// With onlyKey 0 this stops whichever repeat is running. Otherwise it stops that key's repeat
// alone, so releasing A while B repeats leaves B going.
void StopRepeat(UINT onlyKey)
{
    KeyRepeat& repeat = TheRepeat();
    UINT timer = 0;
    {
        std::lock_guard guard(repeat.lock);
        if (repeat.timer == 0 || (onlyKey != 0 && repeat.key != onlyKey))
            return;
        timer = repeat.timer;
        // Cleared before the kill, so a tick already on its way finds that its id no longer
        // matches and returns.
        repeat.timer = 0;
    }
    timeKillEvent(timer);
}

// Reads the device's state afresh at each tick, so a release or a change of foreground window
// recorded by another process also ends the repeat.
bool StillHeld(UINT key, HWND window)
{
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return false;
    LockedDirectory locked(*directory);
    return KeyBit(locked.Header(), key) && locked.Header().foreground == IdOf(window);
}

void CALLBACK RepeatTick(UINT timer, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    KeyRepeat& repeat = TheRepeat();
    UINT key = 0;
    HWND window = nullptr;
    {
        std::lock_guard guard(repeat.lock);
        if (repeat.timer != timer)
            return;
        // Copied out so that the rest runs without the lock: StopRepeat takes it again, and a
        // std::mutex cannot be locked twice by one thread.
        key = repeat.key;
        window = repeat.window;
    }
    if (!StillHeld(key, window)) {
        StopRepeat(key);
        return;
    }
    DeliverKeyLocal(window, WM_KEYDOWN, key, kRepeatedKeyData);
}

void CALLBACK RepeatStart(UINT timer, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    KeyRepeat& repeat = TheRepeat();
    {
        std::lock_guard guard(repeat.lock);
        if (repeat.timer != timer)
            return;
    }
    // The first repeat comes when the delay ends, not one period later.
    RepeatTick(timer, 0, 0, 0, 0);
    // The rate is read again and may have become 0 since StartRepeat looked; the lower bound of 1
    // prevents a division by zero. A rate of 30 gives a period of 1000 / 30 = 33 ms.
    const DWORD rate
        = std::clamp<DWORD>(KeyboardSetting(u"RepeatRate", kDefaultRepeatRate), 1, 1000);
    UINT periodic = timeSetEvent(1000 / rate, 1, RepeatTick, 0, TIME_PERIODIC);
    {
        std::lock_guard guard(repeat.lock);
        // The periodic timer takes over only if this one-shot is still the current one. If the key
        // was let go or another press began meanwhile, the stored id belongs to that newer state
        // and must not be overwritten.
        if (repeat.timer == timer) {
            repeat.timer = periodic;
            return;
        }
    }
    // Stopped during the first repeat.
    if (periodic != 0)
        timeKillEvent(periodic);
}

void StartRepeat(UINT key, HWND window)
{
    // Done before the rate is checked, so a new press ends the previous key's repeat even when
    // repeating is now switched off.
    StopRepeat(0);
    if (KeyboardSetting(u"RepeatRate", kDefaultRepeatRate) == 0)
        return;
    const DWORD delay
        = std::clamp<DWORD>(KeyboardSetting(u"InitialDelay", kDefaultRepeatDelayMs), 1, 10000);
    KeyRepeat& repeat = TheRepeat();
    std::lock_guard guard(repeat.lock);
    repeat.key = key;
    repeat.window = window;
    // Set while the lock is held: a RepeatStart that fires at once waits for the lock and then
    // finds its own id stored.
    repeat.timer = timeSetEvent(delay, 1, RepeatStart, 0, TIME_ONESHOT);
}

} // namespace

bool InjectKey(UINT virtualKey, bool down, UINT repeatCount)
{
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return false;
    UINT key = virtualKey & 0xFF;
    UINT repeat = std::clamp<UINT>(repeatCount, 1, 0xFFFF);
    bool wasDown = false;
    std::uint32_t foreground = 0;
    {
        LockedDirectory locked(*directory);
        // Read before the bit is changed, since bit 30 of the message reports the state before
        // this event.
        wasDown = KeyBit(locked.Header(), key);
        foreground = locked.Header().foreground;
        // A press no window takes leaves the key up, so the next press is not taken for a
        // repeat; a release always lets the key go.
        if (!down || (foreground != 0 && foreground != kDesktopId))
            SetKeyBit(locked.Header(), key, down);
    }
    if (foreground == 0 || foreground == kDesktopId)
        return false;
    DWORD keyData = repeat | (wasDown ? (1u << 30) : 0) | (down ? 0 : (1u << 31));
    // The key goes in the low half and the message's lParam in the high half. Releasing a held
    // 0x41 gives key data 0xC0000001 and the word 0xC000000100000041.
    std::uint64_t word = key | (static_cast<std::uint64_t>(keyData) << 32);
    return PostTo(
        HwndOf(foreground), kOpKey, down ? WM_KEYDOWN : WM_KEYUP, static_cast<LPARAM>(word));
}

bool InjectPen(PenAction action, int screenX, int screenY)
{
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return false;
    HWND under = WindowFromPoint(POINT { screenX, screenY });
    std::uint32_t target = 0;
    bool touching = false;
    {
        LockedDirectory locked(*directory);
        DirectoryHeader& header = locked.Header();
        // Capture wins, then the window the pen went down on, then the window under the point.
        // Find skips an id whose window is gone. A new press ignores the former pen window, so it
        // can choose another one.
        if (header.capture && locked.Find(header.capture))
            target = header.capture;
        else if (action != PenAction::Down && header.penDown && locked.Find(header.penWindow))
            target = header.penWindow;
        else
            target = IdOf(under);
        header.penX = screenX;
        header.penY = screenY;
        if (action == PenAction::Down) {
            header.penDown = 1;
            header.penWindow = target;
        } else if (action == PenAction::Up) {
            header.penDown = 0;
            header.penWindow = 0;
        }
        // Taken after the update, so a press counts as touching and a lift does not.
        touching = header.penDown != 0;
    }
    if (target == 0 || IsDesktop(HwndOf(target)))
        return false;
    // Each coordinate becomes 32 unsigned bits before it is widened; otherwise a negative x would
    // spread its sign over y. The point (-1, 5) packs as 0x00000005FFFFFFFF.
    std::uint64_t word = static_cast<std::uint32_t>(screenX)
        | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(screenY)) << 32);
    // The action sits in the low byte with the touch flag above it: a move with the pen down is
    // 0x101, a move with it up is 1.
    WPARAM kind = static_cast<WPARAM>(action) | (touching ? kPenButtonDown : 0);
    return PostTo(HwndOf(target), kOpPen, kind, static_cast<LPARAM>(word));
}

void DeliverKeyLocal(HWND foreground, UINT message, UINT virtualKey, LPARAM lParam)
{
    // Only a first press starts the repeat. One with bit 30 set, injected or from RepeatTick,
    // leaves the running timer alone.
    if (message == WM_KEYDOWN && !((lParam >> 30) & 1))
        StartRepeat(virtualKey, foreground);
    else if (message == WM_KEYUP)
        StopRepeat(virtualKey);
    std::shared_ptr<Window> window = FindLocalWindow(foreground);
    if (!window)
        return;
    ThreadQueue& queue = *window->queue;
    HWND target = queue.Focus();
    // A focus window that is missing or not of this process gives way to the queue's active
    // window, then to the foreground window.
    if (!target || !FindLocalWindow(target))
        target = queue.Active() ? queue.Active() : foreground;
    KeyFilter filter;
    {
        UserState& state = State();
        std::lock_guard lock(state.lock);
        // Copied so that the filter is called without the state lock. Repeated presses pass
        // through it too.
        filter = state.keyFilter;
    }
    if (filter && filter(target, message, virtualKey, lParam))
        return;
    queue.Post(MSG { target, message, virtualKey, lParam, GetTickCount(), { 0, 0 } }, QS_KEY);
}

void DeliverPenLocal(HWND target, PenAction action, POINT screen)
{
    std::shared_ptr<Window> window = FindLocalWindow(target);
    if (!window || !IsWindowEnabled(target))
        return;
    // The action still carries the touch flag, so the flag is read first and the low byte alone
    // selects the message.
    auto kind = static_cast<WPARAM>(action);
    bool touching = (kind & kPenButtonDown) != 0;
    POINT client = screen;
    ScreenToClient(target, &client);
    UINT message = WM_MOUSEMOVE;
    WPARAM buttons = touching ? MK_LBUTTON : 0;
    switch (static_cast<PenAction>(kind & 0xFF)) {
    case PenAction::Down:
        message = WM_LBUTTONDOWN;
        break;
    case PenAction::Up:
        message = WM_LBUTTONUP;
        break;
    case PenAction::Move:
        break;
    }
    // Client coordinates may be negative, for example under capture; each is kept as a signed
    // 16-bit value, so -3 is stored as 0xFFFD. The screen point travels beside it in the MSG.
    LPARAM lParam = MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(client.x)),
        static_cast<WORD>(static_cast<SHORT>(client.y)));
    window->queue->Post(MSG { target, message, buttons, lParam, GetTickCount(), screen },
        message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON);
}

void SetKeyFilter(KeyFilter filter)
{
    UserState& state = State();
    std::lock_guard lock(state.lock);
    // A delivery that copied the former filter before this point still calls it.
    state.keyFilter = std::move(filter);
}

void SetGameInputHeld(bool held)
{
    UserState& state = State();
    std::lock_guard lock(state.lock);
    state.gameInputHeld = held;
}

std::vector<std::string> TakeShellKeyEvents()
{
    UserState& state = State();
    std::lock_guard lock(state.lock);
    std::vector<std::string> events;
    events.swap(state.shellKeyEvents);
    return events;
}

namespace {

bool IsShellKey(UINT key)
{
    return key == VK_LWIN || key == VK_RWIN || key == 0xC1 || key == VK_F3 || key == VK_F6
        || key == VK_F7 || key == 0x85;
}

// The shell takes its own keys unless the program holds game input; true when it took this one.
bool ShellTakes(UINT key, bool down)
{
    {
        UserState& state = State();
        std::lock_guard lock(state.lock);
        // The same lock covers the flag and the event list, so a change by SetGameInputHeld falls
        // wholly before or after this decision.
        if (state.gameInputHeld || !IsShellKey(key))
            return false;
        state.shellKeyEvents.push_back((down ? "down " : "up ") + std::to_string(key));
    }
    // No window message is made for a taken key, so its bit is set here; GetKeyState then still
    // reports it. The state lock is already released when the directory is locked.
    if (std::shared_ptr<Directory> directory = Directory::Current()) {
        LockedDirectory locked(*directory);
        SetKeyBit(locked.Header(), key, down);
    }
    return true;
}

} // namespace

} // namespace platform::user

using namespace platform::user;

void keybd_event(BYTE virtualKey, BYTE, DWORD flags, ULONG_PTR)
{
    platform::win::Guarded([&] {
        const bool down = (flags & KEYEVENTF_KEYUP) == 0;
        // A key that neither the shell nor a window takes is dropped, as this call has no result
        // to report it.
        if (!ShellTakes(virtualKey, down))
            InjectKey(virtualKey, down, 1);
    });
}

SHORT GetKeyState(int virtualKey)
{
    return platform::win::Guarded(SHORT(0), [&]() -> SHORT { return KeyState(virtualKey); });
}

SHORT GetAsyncKeyState(int virtualKey)
{
    return platform::win::Guarded(SHORT(0), [&]() -> SHORT { return KeyState(virtualKey); });
}
