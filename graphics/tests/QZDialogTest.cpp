// The forwarding subclass the VM window puts on the children of the platform's message boxes.
#include "graphics/QZDialog.h"
#include "graphics/DialogBase.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/user/Styles.h"
#include "platform/user/User.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// ChildProc has no other route back to the test, so the list is shared. It is a function-local
// static that outlives a single test, which is why the test clears it before use.
std::vector<HWND>& Heard()
{
    static std::vector<HWND> heard;
    return heard;
}

// Lies in the private WM_USER range, so the system gives it no meaning of its own. ChildProc
// answers it with 42, so a reply of 0 shows that the message never arrived.
constexpr UINT kProbe = WM_USER + 77;

LRESULT ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kProbe) {
        Heard().push_back(window);
        return 42;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(SubclassChildWindows, ChildrenForwardToTheirOwnProcedureUntilTheNextCall)
{
    platform::testsupport::TestDeviceRoot root;
    Heard().clear();
    WNDCLASSW wc {};
    wc.lpfnWndProc = ChildProc;
    wc.lpszClassName = u"SubclassTestWindow";
    ASSERT_TRUE(RegisterClassW(&wc));
    const auto make = [](HWND parent) {
        return CreateWindowExW(0, u"SubclassTestWindow", u"", parent ? WS_CHILD : WS_POPUP, 0, 0,
            10, 10, parent, nullptr, nullptr, nullptr);
    };
    HWND first = make(nullptr), second = make(nullptr);
    HWND a = make(first), b = make(first), c = make(second);

    SubclassChildWindows(first);
    for (HWND child : { a, b }) {
        EXPECT_EQ(GetWindowLongPtrW(child, GWLP_WNDPROC),
            reinterpret_cast<LONG_PTR>(&ForwardSubclassProc));
        EXPECT_EQ(SendMessageW(child, kProbe, 0, 0), 42);
    }
    // SendMessageW returns only after the procedure has run, so the list keeps the loop's order,
    // and one entry for each child rules out double forwarding.
    EXPECT_EQ(Heard(), (std::vector<HWND> { a, b }));

    // A later call forgets the earlier windows: they answer 0 and reach nothing.
    SubclassChildWindows(second);
    EXPECT_EQ(SendMessageW(c, kProbe, 0, 0), 42);
    EXPECT_EQ(SendMessageW(a, kProbe, 0, 0), 0);
    // first was passed only as a parent, so the forwarder is called directly with it: a window it
    // holds no procedure for also gets 0.
    EXPECT_EQ(ForwardSubclassProc(first, kProbe, 0, 0), 0);
    EXPECT_EQ(Heard(), (std::vector<HWND> { a, b, c }));
}

} // namespace
