// The port's set-up of the toolkit (the scroll-bar class handled by native controls, the text
// box's masking mode, the command menu's back label), and the scroll-bar class handler. VM
// thread: the control is created on the window thread through the synchronous MAIN_EVENT_GUI,
// and the other control calls reach it by messages.
#include "graphics/Qgur.h"

#include "graphics/NativeControls.h"
#include "graphics/NativeScrollBarControl.h"
#include "graphics/QgurToolkit.h"
#include "platform/ui/Controls.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Messages.h"
#include "platform/user/Metrics.h"
#include "platform/user/Window.h"
#include "utils/LocaleMgr.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <string_view>

namespace {

constexpr int32_t kScrollBarType = 21;
// Installing a handler replaces the class's own one. Events 21 and 22 have no case in
// ScrollBarComEvtHandler, so for them the toolkit gets a plain 0.
constexpr int32_t kEventsTaken[] = { 29, 30, 32, 31, 33, 19, 15, 14, 20, 21, 22 };
constexpr int32_t kTextBoxMaskingProperty = 8;
constexpr int32_t kCommandMenuBackLabel = 5;
constexpr UINT kStrBack = 120;

// The component's control, or null when it has none (not a scroll bar, or not bound).
HWND ControlOf(int32_t component)
{
    if (QgurGet(component, kQgurType) != kScrollBarType)
        return nullptr;
    // The peer is the window handle kept as a 32-bit number. Both 0 (control destroyed) and -1 (no
    // toolkit linked) fail the test below and give null.
    const int32_t peer = QgurGet(component, kQgurNativePeer);
    return peer > 0 ? reinterpret_cast<HWND>(static_cast<std::uintptr_t>(peer)) : nullptr;
}

void Hide(HWND control)
{
    // The focus messages are sent straight to both windows, the VM window first, while the control
    // is still visible.
    SendMessageW(NativeControlsVmWindow(), WM_SETFOCUS, 0, 0);
    SendMessageW(control, WM_KILLFOCUS, 0, 0);
    SendMessageW(control, WM_SETREDRAW, FALSE, 0);
    ShowWindow(control, SW_HIDE);
    SendMessageW(control, WM_SETREDRAW, TRUE, 0);
}

int32_t ScrollBarComEvtHandler(QgurComEvent* event)
{
    if (!event || event->component == -1)
        return 0;
    const int32_t component = event->component;
    switch (event->number) {
    case 29:
        // Handled before the ControlOf lookup below, since the component has no control yet. Here
        // wParam is the request (4) and lParam the component; the text input's requests carry the
        // component in wParam.
        if (HWND vm = NativeControlsVmWindow())
            SendMessageW(vm, MAIN_EVENT_GUI, 4, component);
        return 0;
    case 30:
        if (HWND control = ControlOf(component)) {
            // The peer is cleared right after the control is destroyed, so that later events find
            // no control and do not use a dead handle.
            ScrollBarDestroyNative(control);
            if (QgurToolkit().setNativePeer)
                QgurToolkit().setNativePeer(component, 0);
        }
        return 0;
    case 18:
        return ControlOf(component) ? QgurGet(component, kQgurPreferredHeight) : 0;
    case 20:
        return GetSystemMetrics(SM_CXVSCROLL);
    default:
        break;
    }
    HWND control = ControlOf(component);
    if (!control)
        return 0;
    switch (event->number) {
    case 31: {
        // Everything is read first, then the mask is narrowed to SIF_PAGE, so that the range and
        // position stay as they are. FALSE leaves the bar undrawn for now.
        SCROLLINFO info { sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0 };
        GetScrollInfo(control, SB_CTL, &info);
        info.fMask = SIF_PAGE;
        info.nPage = static_cast<UINT>(event->param1);
        SetScrollInfo(control, SB_CTL, &info, FALSE);
        break;
    }
    case 32: {
        // SIF_RANGE writes both ends, so the current minimum has to be read first. With a range of
        // 0 to 50 and param1 80, the control ends up with 0 to 80.
        SCROLLINFO info { sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0 };
        GetScrollInfo(control, SB_CTL, &info);
        info.nMax = event->param1;
        SetScrollInfo(control, SB_CTL, &info, FALSE);
        break;
    }
    case 33: {
        // A position stands alone in its mask, so nothing needs to be read before it. Unlike the
        // page and range cases, this one redraws the bar.
        SCROLLINFO info { sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, event->param1, 0 };
        SetScrollInfo(control, SB_CTL, &info, TRUE);
        break;
    }
    case 14:
        SendMessageW(control, WM_SETFOCUS, 0, 0);
        break;
    case 15:
    case 19:
        Hide(control);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace

int32_t QgurInitialize(int32_t, const char* const*)
{
    const QgurToolkitLink& toolkit = QgurToolkit();
    // Each entry of the table is tested by itself: a missing one skips its own step, and the
    // result stays 0, so the toolkit's start goes on.
    if (toolkit.setComHandler)
        for (int32_t number : kEventsTaken)
            toolkit.setComHandler(kQgurScrollBarClass, number, ScrollBarComEvtHandler);
    if (toolkit.setTextBoxProperty)
        toolkit.setTextBoxProperty(kTextBoxMaskingProperty, 2);
    const char16_t* back = LocaleMgr_LoadStr(kStrBack);
    // With no string, or an empty one, the toolkit keeps the label it has.
    if (toolkit.setCommandMenuText && back && *back)
        toolkit.setCommandMenuText(
            kCommandMenuBackLabel, back, static_cast<int32_t>(std::u16string_view(back).size()));
    return 0;
}
