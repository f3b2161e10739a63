#include "host/window_stubs/WindowStubs.h"

#include "graphics/DialogBase.h"
#include "graphics/KeyInput.h"
#include "graphics/NativeScrollBar.h"
#include "graphics/SoftKeyBar.h"
#include "graphics/TextBox.h"
#include "graphics/VirtualScreen.h"
#include "host/PrivateMessages.h"
#include "qzc/src/SuiteStoreLink.h"
#include "platform/ui/MessageBox.h"
#include "vmservices/AmUiNotify.h"
#include "wbx/src/MMAPIv2/MediaWindow.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>

namespace {

struct StubState {
    std::mutex lock;
    // Paired with `lock` and notified after each new line; WaitForCalls sleeps on it.
    std::condition_variable recorded;
    std::vector<std::string> calls;
    HWND focusedEdit = nullptr;
    HWND scrollBar = nullptr;
    std::map<UINT, LRESULT> mediaAnswers;
    QginKeyCodeTable keyCodes {};
};

// Never destroyed: window procedures may still run while the process ends.
StubState& Stubs()
{
    static StubState* state = new StubState;
    return *state;
}

// Pads to at least eight digits, so 0x75 gives "0x00000075"; a wider word is not cut. Expected
// lines in tests must use the padded form.
std::string Hex(std::uintptr_t word)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(word));
    return text;
}

// The message is decimal and both words are hex: message 256 with words 0x75 and 1 gives "256
// 0x00000075 0x00000001".
std::string Words(UINT message, WPARAM wParam, LPARAM lParam)
{
    return std::to_string(message) + " " + Hex(wParam) + " "
        + Hex(static_cast<std::uintptr_t>(lParam));
}

// The inner block releases the lock before the notification, so a woken waiter doesn't run
// straight into a mutex that is still held.
void Record(const std::string& line)
{
    {
        std::lock_guard guard(Stubs().lock);
        Stubs().calls.push_back(line);
    }
    Stubs().recorded.notify_all();
}

// A line shorter than the prefix doesn't match, and an empty prefix matches every line. Numbers
// are compared as text too: "wm_gfx_Paint 1" also matches "wm_gfx_Paint 12".
bool StartsWith(const std::string& line, const std::string& prefix)
{
    return line.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

namespace window_stubs {

// Returns a copy, so the caller can walk it while other threads go on recording.
std::vector<std::string> Calls()
{
    std::lock_guard guard(Stubs().lock);
    return Stubs().calls;
}

// Filters the copy from Calls(), keeping the recorded order and holding no lock during the search.
std::vector<std::string> CallsStartingWith(const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : Calls())
        if (StartsWith(line, prefix))
            found.push_back(line);
    return found;
}

// The condition recounts the whole list after each wake, so lines recorded before the wait count
// as well, and a count of 0 succeeds at once. It reads state.calls directly because Calls() would
// lock the mutex this thread already holds.
bool WaitForCalls(const std::string& prefix, size_t count, DWORD timeoutMs)
{
    StubState& state = Stubs();
    std::unique_lock guard(state.lock);
    return state.recorded.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        size_t seen = 0;
        for (const std::string& line : state.calls)
            seen += StartsWith(line, prefix) ? 1 : 0;
        return seen >= count;
    });
}

void SetFocusedEdit(HWND edit)
{
    std::lock_guard guard(Stubs().lock);
    Stubs().focusedEdit = edit;
}

void SetScrollBar(HWND scrollBar)
{
    std::lock_guard guard(Stubs().lock);
    Stubs().scrollBar = scrollBar;
}

void SetMediaAnswer(UINT message, LRESULT answer)
{
    std::lock_guard guard(Stubs().lock);
    Stubs().mediaAnswers[message] = answer;
}

QginKeyCodeTable LastKeyCodeTable()
{
    std::lock_guard guard(Stubs().lock);
    return Stubs().keyCodes;
}

// Clears the lines and the answers under one lock, so no other thread sees a half-reset state. A
// wait in progress starts counting again from the emptied list.
void Reset()
{
    StubState& state = Stubs();
    std::lock_guard guard(state.lock);
    state.calls.clear();
    state.focusedEdit = nullptr;
    state.scrollBar = nullptr;
    state.mediaAnswers.clear();
    state.keyCodes = {};
}

} // namespace window_stubs

// The graphics port's screen output.
void wm_gfx_Create(HWND vmWindow) { Record("wm_gfx_Create " + Hex(reinterpret_cast<std::uintptr_t>(vmWindow))); }
void wm_gfx_Destroy() { Record("wm_gfx_Destroy"); }
void wm_gfx_Suspend() { Record("wm_gfx_Suspend"); }
void wm_gfx_Resume() { Record("wm_gfx_Resume"); }
void wm_gfx_Paint(HDC, int mode) { Record("wm_gfx_Paint " + std::to_string(mode)); }

// The line holds the mode, the source size, the position and the size of the part, for example
// "wm_gfx_BlitRect 0 240x320 10,20 30x40". The device context and the pixels are left out.
void wm_gfx_BlitRect(
    HDC, int mode, const uint16_t*, int width, int height, int x, int y, int w, int h)
{
    Record("wm_gfx_BlitRect " + std::to_string(mode) + " " + std::to_string(width) + "x"
        + std::to_string(height) + " " + std::to_string(x) + "," + std::to_string(y) + " "
        + std::to_string(w) + "x" + std::to_string(h));
}

void wm_gfx_SetRepaintPending(int pending) { Record("wm_gfx_SetRepaintPending " + std::to_string(pending)); }
void wm_gfx_CleanVirtualScreen() { Record("wm_gfx_CleanVirtualScreen"); }
void wm_gfx_OpenInput() { Record("wm_gfx_OpenInput"); }
void wm_gfx_CloseInput() { Record("wm_gfx_CloseInput"); }

// Key and pointer translation.
int OnVmKeyMessage(UINT message, WPARAM key, LPARAM lParam, int wasDown)
{
    Record("OnVmKeyMessage " + Words(message, key, lParam) + " " + std::to_string(wasDown));
    return 1;
}

int OnVmPointerMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    Record("OnVmPointerMessage " + Words(message, wParam, lParam));
    return 1;
}

void InitKeyInput() { Record("InitKeyInput"); }
void ResetKeyInput() { Record("ResetKeyInput"); }

// The native text box and scroll bar.
HWND TextBoxGetFocusedEdit()
{
    std::lock_guard guard(Stubs().lock);
    return Stubs().focusedEdit;
}

void TextBoxResetState() { Record("TextBoxResetState"); }
void OnTextInputLaunchInputMethod(WPARAM component) { Record("OnTextInputLaunchInputMethod " + Hex(component)); }
void OnTextInputCancelInputMethod() { Record("OnTextInputCancelInputMethod"); }

HWND ScrollBarGetHandle()
{
    std::lock_guard guard(Stubs().lock);
    return Stubs().scrollBar;
}

// Reports success without creating a window; ScrollBarGetHandle goes on answering whatever
// SetScrollBar last stored.
LRESULT OnGuiCreateScrollBar(HWND, UINT message, WPARAM wParam, LPARAM component)
{
    Record("OnGuiCreateScrollBar " + Words(message, wParam, component));
    return 1;
}

// Soft-key bar and dialogs.
void ShowSoftKeyBar(int show) { Record("ShowSoftKeyBar " + std::to_string(show)); }
void QmSoftkeyClearLabels() { Record("QmSoftkeyClearLabels"); }
// The platform's own box stands in for the port's dialog.
int ShowMessageBox(HWND owner, const char16_t* text, const char16_t* caption, UINT style)
{
    // Recorded before the box opens, because MessageBoxW returns only once the box is closed.
    // Another thread can therefore wait for this line and then deal with the open box.
    Record("ShowMessageBox " + std::to_string(style));
    return MessageBoxW(owner, text, caption, style);
}

void SubclassChildWindows(HWND window) { Record("SubclassChildWindows " + Hex(reinterpret_cast<std::uintptr_t>(window))); }

// The toolkit's key-code table.
int32_t QginSetKeyCodeTable(const QginKeyCodeTable* table, const QginExtraKeyTable* extraKeys)
{
    Record("QginSetKeyCodeTable");
    if (!table && !extraKeys)
        return 0;
    if (table) {
        std::lock_guard guard(Stubs().lock);
        Stubs().keyCodes = *table;
    }
    return 1;
}

const QginExtraKeyTable* QginGetExtraKeyTable() { return nullptr; }

// Media.
LRESULT MediaRmi_OnWindowMessage(HWND, UINT message, WPARAM, LPARAM)
{
    std::lock_guard guard(Stubs().lock);
    auto found = Stubs().mediaAnswers.find(message);
    return found == Stubs().mediaAnswers.end() ? 0 : found->second;
}

// Only messages from TONESEQ_MIDI_EVENT_POST to TONESEQ_MIDI_BLOCK_POST, both ends included, leave
// a line. Others passed in are dropped silently.
void ToneSeq_OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message < TONESEQ_MIDI_EVENT_POST || message > TONESEQ_MIDI_BLOCK_POST)
        return;
    Record("ToneSeq_OnWindowMessage " + Words(message, wParam, lParam));
}

void ToneSeq_Suspend() { Record("ToneSeq_Suspend"); }
void ToneSeq_Resume() { Record("ToneSeq_Resume"); }

// UI notifications into the virtual machine.
int32_t AmNotifyKeyEvent(int32_t kind, int32_t code, int32_t parameter)
{
    Record("AmNotifyKeyEvent " + std::to_string(kind) + " " + std::to_string(code) + " "
        + std::to_string(parameter));
    return kind >= 0 && kind <= 3 ? 1 : 0;
}

int32_t AmPostRepaintScreenEvent()
{
    Record("AmPostRepaintScreenEvent");
    return 1;
}

// The suite store's end.
int32_t qzms_uninit()
{
    Record("qzms_uninit");
    return 0;
}
