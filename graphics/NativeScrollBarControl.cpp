// The scroll-bar controls' window side: creation, the subclass procedure (shown while it has
// the focus, a black frame on paint), the user's scrolling turned into the component's value,
// and the destruction marshalled to the window thread (a thread cannot destroy another
// thread's window on the handset).
#include "graphics/NativeScrollBarControl.h"

#include "graphics/NativeControls.h"
#include "graphics/QgurToolkit.h"
#include "platform/ui/Controls.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Messages.h"
#include "platform/user/Metrics.h"
#include "platform/user/Styles.h"
#include "platform/user/Window.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Text.h"
#include "platform/win/Time.h"
#include "utils/UiLanguage.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Sent by ScrollBarDestroyNative to the control, so that its own thread destroys it.
constexpr UINT kDestroySelf = WM_APP + 0x52;

// Turns the user's scrolling on native scroll bars into component values and toolkit events.
// ScrollBarCreateNative subclasses a hidden control and enters it in the table; ScrollBar_WndProc
// then hands WM_VSCROLL to OnVScroll, which finds the component there, moves the control, stores
// the value and posts the event. ScrollBarDestroyNative removes the entry before the window goes.
// The lock covers the table, not the other shared fields.
struct ScrollBarModule {
    std::mutex lock; // guards map
    std::vector<std::pair<HWND, int32_t>> map;
    WNDPROC previous = nullptr;
    HWND lastShown = nullptr;
    DWORD lastStep = 0;
    bool stepped = false;
    DWORD (*tick)() = nullptr;
};

ScrollBarModule& Bars() { return platform::win::Module<ScrollBarModule>(); }

// The previous window procedure is kept, because a control that is still subclassed calls through
// it.
void ResetScrollBars()
{
    ScrollBarModule& bars = Bars();
    std::lock_guard hold(bars.lock);
    bars.map.clear();
    bars.lastShown = nullptr;
    bars.stepped = false;
    bars.tick = nullptr;
}
MIVREL_TEST_RESET(Graphics, ResetScrollBars);

DWORD Now() { return Bars().tick ? Bars().tick() : GetTickCount(); }

// The toolkit takes the peer as a 32-bit integer, so only the low 32 bits of the handle are
// passed.
int32_t PeerOf(HWND control)
{
    return static_cast<int32_t>(reinterpret_cast<std::uintptr_t>(control));
}

void OnVScroll(HWND control, WPARAM wParam)
{
    const WORD code = LOWORD(wParam);
    ScrollBarModule& bars = Bars();
    const int32_t component = ScrollBarComponentOf(control);
    if (component == -1)
        return;
    const DWORD now = Now();
    // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32 ms,
    // still under 50. `stepped` lets the first step through, when there is no earlier time to
    // compare.
    if (bars.stepped && now - bars.lastStep < kScrollBarDebounceMs)
        return;
    bars.lastStep = now;
    bars.stepped = true;
    // Giving up before the control moves keeps the bar and the component's value together when no
    // event can be posted. The step has already restarted the debounce interval.
    if (QgurIsGuiEventQueueFull())
        return;
    SCROLLINFO info { sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0 };
    if (!GetScrollInfo(control, SB_CTL, &info))
        return;
    // Signed for the clamp below. With range 0 to 100 and page 20, a line down from 75 asks for 87
    // and gets 80; with page 150 the upper bound is max(0, -50), so the position stays 0.
    const int page = static_cast<int>(info.nPage);
    int position = 0;
    switch (code) {
    case SB_LINEUP:
        position = info.nPos - kScrollBarLineStep;
        break;
    case SB_LINEDOWN:
        position = info.nPos + kScrollBarLineStep;
        break;
    case SB_PAGEUP:
        position = info.nPos - page;
        break;
    case SB_PAGEDOWN:
        position = info.nPos + page;
        break;
    case SB_THUMBTRACK:
        // outside a drag of its own the control reports no track position: the message's is it
        position = info.nTrackPos != info.nPos ? info.nTrackPos : HIWORD(wParam);
        break;
    default:
        return;
    }
    // signed, so that a page larger than the range keeps the value at the minimum
    position = std::clamp(position, info.nMin, std::max(info.nMin, info.nMax - page));
    SCROLLINFO set { sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, position, 0 };
    SetScrollInfo(control, SB_CTL, &set, TRUE);
    const int32_t old = QgurGet(component, kQgurScrollValue);
    // A step against the end of the range changes nothing and posts no event.
    if (old == position)
        return;
    if (QgurToolkit().storeScrollValue)
        QgurToolkit().storeScrollValue(component, position);
    // Without a parent the component's own event carries the new and old values. A parent's event
    // carries neither, so the value has to be stored before the post.
    const int32_t parent = QgurGet(component, kQgurParent);
    if (parent == -1)
        QgurPostGuiEvent(QgurGuiEvent { 0, component, 0x10009, position, old, 0, 0 });
    else
        QgurPostGuiEvent(QgurGuiEvent { 0, parent, 0x10000, 0, 0, 0, 0 });
}

LRESULT ScrollBar_WndProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    ScrollBarModule& bars = Bars();
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) != 0)
            SetFocus(control);
        break;
    case WM_SETFOCUS:
        // Sets the position it already has, for the sake of the redraw.
        SetScrollPos(control, SB_CTL, GetScrollPos(control, SB_CTL), TRUE);
        ShowWindow(control, SW_SHOW);
        // Losing the focus does not clear this, so ScrollBarLastShown can return a control that is
        // hidden again.
        bars.lastShown = control;
        break;
    case WM_KILLFOCUS:
        ShowWindow(control, SW_HIDE);
        break;
    case WM_PAINT: {
        // The control paints first; drawn earlier, the frame would be painted over.
        const LRESULT result = CallWindowProcW(bars.previous, control, message, wParam, lParam);
        DrawFocusFrame(control, true);
        (void)result;
        return 0;
    }
    case WM_VSCROLL:
        OnVScroll(control, wParam);
        break;
    // DestroyWindow works only on the thread that created the window, and a sent message is
    // handled on that thread. The window is gone afterwards, so the message is not passed on.
    case kDestroySelf:
        DestroyWindow(control);
        return 0;
    default:
        break;
    }
    return CallWindowProcW(bars.previous, control, message, wParam, lParam);
}

} // namespace

HWND ScrollBarCreateNative(HWND vmWindow, int32_t component)
{
    if (!vmWindow)
        return nullptr;
    platform::ui::EnsureControlClasses();
    RECT client {};
    GetClientRect(vmWindow, &client);
    const int width = GetSystemMetrics(SM_CXVSCROLL);
    const int x = IsRtlLanguage(GetUserDefaultUILanguage()) ? 0 : client.right - width;
    HWND control = CreateWindowExW(0, WC_SCROLLBAR, u"", SBS_VERT, x, 0, width, client.bottom,
        vmWindow, reinterpret_cast<HMENU>(static_cast<intptr_t>(-1)), nullptr, nullptr);
    if (!control)
        return nullptr;
    ScrollBarModule& bars = Bars();
    const auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ScrollBar_WndProc)));
    // Storing ScrollBar_WndProc as its own predecessor would make CallWindowProcW recurse without
    // end.
    if (previous != &ScrollBar_WndProc)
        bars.previous = previous;
    if (QgurToolkit().setNativePeer)
        QgurToolkit().setNativePeer(component, PeerOf(control));
    {
        std::lock_guard hold(bars.lock);
        // a full table leaves the control out: its scrolling then finds no component
        if (static_cast<int32_t>(bars.map.size()) < kScrollBarMapCapacity)
            bars.map.emplace_back(control, component);
    }
    ShowWindow(control, SW_HIDE);
    return control;
}

// The entry goes first, so a scroll message handled meanwhile finds -1 instead of the component.
// Called from another thread, the send waits for the window thread, which may itself need the lock
// in ScrollBarComponentOf.
void ScrollBarDestroyNative(HWND control)
{
    ScrollBarModule& bars = Bars();
    {
        std::lock_guard hold(bars.lock);
        std::erase_if(bars.map, [&](const auto& entry) { return entry.first == control; });
    }
    if (bars.lastShown == control)
        bars.lastShown = nullptr;
    // the lock is not held across the send
    SendMessageW(control, kDestroySelf, 0, 0);
}

HWND ScrollBarLastShown() { return Bars().lastShown; }

int32_t ScrollBarComponentOf(HWND control)
{
    ScrollBarModule& bars = Bars();
    std::lock_guard hold(bars.lock);
    for (const auto& [window, component] : bars.map)
        if (window == control)
            return component;
    return -1;
}

int32_t ScrollBarMapCount()
{
    ScrollBarModule& bars = Bars();
    std::lock_guard hold(bars.lock);
    return static_cast<int32_t>(bars.map.size());
}

// ResetScrollBars also puts null back, so a test's clock does not outlast the reset.
void ScrollBarSetClockForTests(DWORD (*tick)()) { Bars().tick = tick; }
