// What the control tests share: a device root, the bitmap font, a visible parent window at the
// screen's top left that records every notification its controls send (WM_COMMAND, WM_NOTIFY,
// WM_VSCROLL, WM_HSCROLL) and may answer them, and small helpers to type and press keys.
#pragma once

#include "platform/display/Screen.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/Objects.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ControlModel.h"
#include "platform/ui/Controls.h"
#include "platform/user/Inspect.h"
#include "platform/user/User.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace controltest {

struct Notice {
    UINT message = 0;
    int id = 0;
    UINT code = 0; // WM_COMMAND's high word, WM_NOTIFY's code, the scroll code
    HWND from = nullptr;
    int item = -1; // list view rows; the thumb position of a scroll code
    UINT newState = 0;
    UINT oldState = 0;
    UINT changed = 0;
    int pos = 0; // UDN_DELTAPOS
    int delta = 0;
};

class ControlTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A visible child of the parent; `style` is added to WS_CHILD | WS_VISIBLE.
    HWND Make(LPCWSTR className, DWORD style, RECT rect, int id, LPCWSTR text = u"");
    platform::ui::ControlSnapshot Read(HWND control);

    std::vector<Notice> NoticesOf(UINT message, UINT code) const;
    int CountOf(UINT message, UINT code) const
    {
        return static_cast<int>(NoticesOf(message, code).size());
    }
    void ClearNotices() { s_notices.clear(); }

    static void Type(HWND control, const std::u16string& text);
    static void Press(HWND control, UINT key);
    // Runs the thread's queue dry (posted and injected messages are dispatched).
    static void Pump();
    // Paints every window now and returns the framebuffer's pixels of a screen rectangle, row
    // by row.
    static std::vector<WORD> PixelsOf(RECT rect);

    HWND m_parent = nullptr;
    // Answers the parent gives; 0 when it is not set.
    static inline std::function<LRESULT(const Notice&)> s_answer;
    static inline std::vector<Notice> s_notices;

private:
    static LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    platform::testsupport::TestDeviceRoot m_root;
};

} // namespace controltest
