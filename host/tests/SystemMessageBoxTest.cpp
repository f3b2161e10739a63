// The host's system message boxes as real modal boxes of the window layer, hooked from the
// owner's thread while they are up, as the VM window hooks them when it loses the focus.
#include "host/SystemMessageBox.h"
#include "host/tests/TraceLines.h"
#include "host/tests/fakes/WindowStubs.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Scripted.h"
#include "platform/user/Inspect.h"
#include "platform/user/User.h"
#include "utils/LocaleMgr.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <functional>

using platform::testsupport::TestDeviceRoot;

namespace {

constexpr UINT kHookNow = WM_APP + 1;

// What the owner does once it has hooked the box (on the box's thread, inside its loop).
std::function<void(HWND box)> g_whileUp;
int g_hookTries = 0;

LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kHookNow)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    // The box may not be up yet when the first request is served.
    if (!HookMessageBox(hwnd, nullptr)) {
        if (++g_hookTries < 1000)
            PostMessageW(hwnd, kHookNow, 0, 0);
        return 0;
    }
    if (g_whileUp)
        g_whileUp(GetMessageBoxWindow());
    return 0;
}

bool CommandQueuedFor(HWND box)
{
    MSG msg;
    return PeekMessageW(&msg, box, WM_COMMAND, WM_COMMAND, PM_NOREMOVE) != FALSE;
}

class SystemMessageBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        Forget();
        WNDCLASSW wc {};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = u"MessageBoxTestVmWindow";
        RegisterClassW(&wc);
        m_owner = CreateWindowExW(0, u"MessageBoxTestVmWindow", u"", WS_VISIBLE, 0, 26, 240, 268,
            nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_owner, nullptr);
    }

    void TearDown() override { Forget(); }

    static void Forget()
    {
        g_whileUp = nullptr;
        g_hookTries = 0;
        window_stubs::Reset();
    }

    TestDeviceRoot m_root;
    HWND m_owner = nullptr;
};

TEST_F(SystemMessageBox, RotationAnswersOnlyTheQuestionAndCloseEndsEitherKind)
{
    struct Case {
        int kind;
        UINT captionId;
        UINT style;
        int answer;
    } cases[] = {
        { kMessageBoxQuestion, 1472, MB_YESNO | MB_ICONQUESTION, IDYES },
        { kMessageBoxNotice, 1471, MB_OK | MB_ICONQUESTION, 77 }, // 77: the close message's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        window_stubs::Reset();
        HWND hooked = nullptr;
        int kindWhileUp = -1;
        bool answeredOnOtherChange = true;
        bool answeredOnRotation = false;
        g_whileUp = [&](HWND box) {
            hooked = box;
            kindWhileUp = GetMessageBoxKind();
            SendMessageW(box, WM_SETTINGCHANGE, 0, 0); // not the rotation's
            answeredOnOtherChange = CommandQueuedFor(box);
            SendMessageW(box, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
            answeredOnRotation = CommandQueuedFor(box);
            PostMessageW(box, WM_CLOSE_MODAL_DIALOG, 77, 0);
        };
        PostMessageW(m_owner, kHookNow, 0, 0);
        platform::win::StartDebugCapture();
        EXPECT_EQ(ShowSystemMessageBox(m_owner, c.kind, u"Screen turned"), c.answer);
        // Whole lines: the hook's traces carry no function name.
        std::vector<std::u16string> lines = host_test::CapturedTraceLines();
        platform::win::StopDebugCapture();
        EXPECT_NE(std::find(lines.begin(), lines.end(), u"MsgBox Class = \"Dialog\""), lines.end());
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                      [](const std::u16string& line) { return line.starts_with(u"MsgBox: "); }),
            1);

        ASSERT_NE(hooked, nullptr);
        EXPECT_EQ(kindWhileUp, c.kind);
        EXPECT_FALSE(answeredOnOtherChange);
        EXPECT_EQ(answeredOnRotation, c.kind == kMessageBoxQuestion);
        EXPECT_FALSE(IsWindow(hooked));
        // The box's buttons were handed to the port once, at the first message of the hook.
        EXPECT_EQ(window_stubs::Recorder().CallsStartingWith("SubclassChildWindows").size(), 1u);
        auto records = platform::user::MessageBoxRecords();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().caption, LocaleMgr_LoadStr(c.captionId));
        EXPECT_EQ(records.back().style, c.style);
        EXPECT_EQ(records.back().owner, m_owner);
        // The state is cleared when the box returns.
        EXPECT_EQ(GetMessageBoxKind(), kMessageBoxNone);
        EXPECT_EQ(GetMessageBoxWindow(), nullptr);
    }
}

TEST_F(SystemMessageBox, BoxThatCannotBeShownIsNeverAYes)
{
    HWND notAWindow = reinterpret_cast<HWND>(std::uintptr_t { 0x7FFF0 });
    int answer = ShowSystemMessageBox(notAWindow, kMessageBoxQuestion, u"Resume?");
    EXPECT_EQ(answer, 0);
    EXPECT_NE(answer, IDYES);
    EXPECT_EQ(GetMessageBoxKind(), kMessageBoxNone);

    // A scripted answer goes through as it is.
    platform::user::QueueMessageBoxAnswer(IDNO);
    EXPECT_EQ(ShowSystemMessageBox(m_owner, kMessageBoxQuestion, u"Resume?"), IDNO);
}

TEST_F(SystemMessageBox, HookTakesOneBoxAtATime)
{
    EXPECT_EQ(HookMessageBox(m_owner, nullptr), 0); // no box up, no candidate
    HWND first = CreateWindowExW(0, u"MessageBoxTestVmWindow", u"a", WS_VISIBLE, 0, 0, 10, 10,
        nullptr, nullptr, nullptr, nullptr);
    HWND second = CreateWindowExW(0, u"MessageBoxTestVmWindow", u"b", WS_VISIBLE, 0, 0, 10, 10,
        nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(HookMessageBox(m_owner, first), 1);
    EXPECT_EQ(GetMessageBoxWindow(), first);
    EXPECT_EQ(SubclassMessageBox(m_owner, second), 0);
    EXPECT_EQ(GetMessageBoxWindow(), first);

    // The hook passes messages on: the candidate keeps its title, set again to the caption.
    char16_t title[64] = {};
    GetWindowTextW(first, title, 64);
    EXPECT_EQ(std::u16string(title), GetMessageBoxCaption(kMessageBoxNone));

    ResetMessageBoxState();
    EXPECT_EQ(GetMessageBoxWindow(), nullptr);
    EXPECT_EQ(SetMessageBoxKind(kMessageBoxNotice), kMessageBoxNone);
    EXPECT_EQ(SetMessageBoxKind(kMessageBoxNone), kMessageBoxNotice);
}

} // namespace
