// The host's message box run for real: its template and menu bar from the program's resources,
// the soft keys pressed on the device's keypad (the menu bar hands them over as hot keys), its
// commands, the VM window's close message, the owner's modal-dialog notices and the screen
// turning under it.
#include "graphics/MivrelMsgBox.h"
#include "graphics/DialogBase.h"
#include "graphics/TextWrapBox.h"
#include "graphics/tests/ScreenReference.h"

#include "platform/device/Simulator.h"
#include "platform/gdi/Fonts.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Scripted.h"
#include "platform/user/Input.h"
#include "platform/user/Keys.h"
#include "platform/user/User.h"
#include "platform/win/Utf.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using platform::testsupport::TestDeviceRoot;

// The back key comes in as 27, the value of VK_ESCAPE.
constexpr UINT kBack = 27;
constexpr UINT MB_OKCANCEL_STYLE = 1;
constexpr UINT MB_YESNO_STYLE = 4;

// The list is a function's static and so outlives each fixture; SetUp empties it before every
// test.
std::vector<WPARAM>& ModalNotices()
{
    static std::vector<WPARAM> notices;
    return notices;
}

// Records only the wParam of each modal notice: the box's window when it opens and 0 when it has
// ended. Everything else gets the default handling.
LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SET_MODAL_DIALOG) {
        ModalNotices().push_back(wParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class MivrelMsgBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ModalNotices().clear();
        WNDCLASSW wc {};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = u"MsgBoxTestOwner";
        // The result goes unchecked because every test of this fixture registers the same name
        // again. The assertion on the window below is what proves that the class exists.
        RegisterClassW(&wc);
        m_owner = CreateWindowExW(0, u"MsgBoxTestOwner", u"owner", WS_VISIBLE, 0, 0, 240, 320,
            nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_owner, nullptr);
    }
    // The tests' hooks capture locals by reference, so none may stay installed for a box that a
    // later test opens.
    void TearDown() override { platform::user::SetDialogHook(kMsgBoxTemplateId, nullptr); }

    // Shows a box of `style` whose first moment on screen runs `act`; then, should the box
    // still be up, the VM window's close message ends it.
    int Show(UINT style, const std::function<void(HWND)>& act)
    {
        // Capturing act by reference works because ShowMessageBox returns only after the box has
        // ended, and the hook runs while it is up.
        platform::user::SetDialogHook(kMsgBoxTemplateId, [&](HWND dialog) {
            act(dialog);
            // Posted rather than sent, so that keys and commands act has queued come first. If one
            // of them ends the box, its result stands; otherwise this message ends it with 0 and
            // the test cannot hang.
            PostMessageW(dialog, WM_CLOSE_MODAL_DIALOG, 0, 0);
        });
        return ShowMessageBox(m_owner, u"Some text", u"Caption", style);
    }

    TestDeviceRoot m_root;
    HWND m_owner = nullptr;
};

// The box needs both halves: a release with no press before it is ignored, as a test below shows.
void Press(UINT key)
{
    platform::user::InjectKey(key, true);
    platform::user::InjectKey(key, false);
}

struct KeyCase {
    UINT style;
    UINT key; // 0: the command instead
    WPARAM command;
    int result; // 0: the key does nothing and the close message ends the box
};

TEST_F(MivrelMsgBoxTest, SoftKeysBackKeyAndCommandsEndTheBoxByStyle)
{
    // Command 1 is the left button and 2 the right one in every style, while the result depends on
    // the style: command 1 gives IDOK for style 0 but IDYES for style 4. The back key answers as
    // the right button, or as OK when there is only one. Command 2 without a right button does
    // nothing, so the close message's 0 comes back.
    const KeyCase cases[] = {
        { 0, VK_F1, 0, IDOK },
        { 0, kBack, 0, IDOK },
        { 0, 0, 1, IDOK },
        { 0, VK_F2, 0, 0 }, // no right soft key
        { 0, 0, 2, 0 },
        { MB_OKCANCEL_STYLE, VK_F1, 0, IDOK },
        { MB_OKCANCEL_STYLE, VK_F2, 0, IDCANCEL },
        { MB_OKCANCEL_STYLE, kBack, 0, IDCANCEL },
        { MB_YESNO_STYLE, VK_F1, 0, IDYES },
        { MB_YESNO_STYLE, VK_F2, 0, IDNO },
        { MB_YESNO_STYLE, kBack, 0, IDNO },
        { MB_YESNO_STYLE, 0, 1, IDYES },
        { MB_YESNO_STYLE, 0, 2, IDNO },
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style) + " key " + std::to_string(c.key)
            + " command " + std::to_string(c.command));
        const int result = Show(c.style, [&](HWND dialog) {
            if (c.key)
                Press(c.key);
            else
                PostMessageW(dialog, WM_COMMAND, c.command, 0);
        });
        EXPECT_EQ(result, c.result);
    }
}

// The labels are read after the box has ended, since the shared box keeps those of its last
// showing. The one-button box comes second on purpose: its empty right label shows that the
// earlier "No" was cleared and not left over.
TEST_F(MivrelMsgBoxTest, LabelsFollowTheStyle)
{
    Show(MB_YESNO_STYLE, [](HWND) {});
    EXPECT_EQ(MivrelMsgBox::Shared().LeftLabel(), u"Yes");
    EXPECT_EQ(MivrelMsgBox::Shared().RightLabel(), u"No");
    Show(0, [](HWND) {});
    EXPECT_EQ(MivrelMsgBox::Shared().LeftLabel(), u"OK");
    EXPECT_EQ(MivrelMsgBox::Shared().RightLabel(), u"");
}

TEST_F(MivrelMsgBoxTest, AReleaseWithoutItsPressIsIgnored)
{
    // The release of the key that opened the box reaches it without its press.
    const int result = Show(0, [](HWND) {
        platform::user::InjectKey(VK_F1, false);
        platform::user::InjectKey(kBack, false);
    });
    // With style 0 both F1 and the back key would give IDOK, so 0 means that neither release was
    // taken and the close message ended the box.
    EXPECT_EQ(result, 0);
}

TEST_F(MivrelMsgBoxTest, CloseMessageEndsWithZeroAndTheOwnerHearsOpenAndEnd)
{
    HWND seen = nullptr;
    const int result = Show(MB_YESNO_STYLE, [&](HWND dialog) { seen = dialog; });
    EXPECT_EQ(result, 0);
    // Exactly two notices are expected, and the assertion stops the test before the indexing below
    // could run past a shorter list.
    ASSERT_EQ(ModalNotices().size(), 2u);
    EXPECT_EQ(ModalNotices()[0], reinterpret_cast<WPARAM>(seen));
    EXPECT_EQ(ModalNotices()[1], 0u);
}

TEST_F(MivrelMsgBoxTest, BodyIsAFullWidthTextViewWithTheText)
{
    Show(0, [](HWND dialog) {
        HWND view = MivrelMsgBox::Shared().TextView();
        // A failed assertion leaves only this lambda; Show still posts the close message
        // afterwards, so the box ends and the test returns.
        ASSERT_TRUE(IsWindow(view));
        EXPECT_EQ(GetParent(view), dialog);
        RECT client {}, placed {};
        GetClientRect(dialog, &client);
        GetWindowRect(view, &placed);
        // GetWindowRect answers in screen coordinates. Turning the client area's corner into a
        // screen point lets the differences below be read as positions inside the dialog.
        POINT origin { 0, 0 };
        ClientToScreen(dialog, &origin);
        EXPECT_EQ(placed.left - origin.x, 8);
        EXPECT_EQ(placed.top - origin.y, 8);
        // The margin is 8 on each side, hence 16 less than the client area: a client width of 240
        // leaves a view 224 wide.
        EXPECT_EQ(placed.right - placed.left, client.right - 16);
        EXPECT_EQ(placed.bottom - placed.top, client.bottom - 16);
        EXPECT_EQ(TextWrapBox::Find(view)->Text(), u"Some text");
        char16_t title[32] {};
        GetWindowTextW(dialog, title, 32);
        EXPECT_EQ(std::u16string(title), u"Caption");
    });
}

TEST_F(MivrelMsgBoxTest, TurningTheScreenRebuildsTheBodyWithTheSameText)
{
    Show(0, [](HWND dialog) {
        HWND before = MivrelMsgBox::Shared().TextView();
        ASSERT_TRUE(platform::device::RotateScreen(90));
        // The body is rebuilt while messages are handled, so the test pumps until the shared box
        // reports another window. The old handle must then be dead and the new one a child of the
        // same dialog.
        ASSERT_TRUE(
            usertest::PumpUntil([&] { return MivrelMsgBox::Shared().TextView() != before; }));
        HWND after = MivrelMsgBox::Shared().TextView();
        EXPECT_FALSE(IsWindow(before));
        ASSERT_TRUE(IsWindow(after));
        EXPECT_EQ(GetParent(after), dialog);
        EXPECT_EQ(TextWrapBox::Find(after)->Text(), u"Some text");
    });
}

TEST_F(MivrelMsgBoxTest, ABoxOpenedInsideAnotherLeavesTheOuterBoxItsOwnKeys)
{
    // The start value -2 is neither a button nor the -1 of a box that could not open, so an inner
    // box that never ran is noticed.
    int opened = 0, inner = -2;
    // Both boxes use the same template and therefore the same hook. The first call is the outer
    // box, which opens the inner one from within; that makes the second call, where F1 ends the
    // inner box with IDOK. Only then does the first call go on and press F1 for the outer box.
    platform::user::SetDialogHook(kMsgBoxTemplateId, [&](HWND dialog) {
        if (++opened == 2) {
            Press(VK_F1); // the inner box's OK
            return;
        }
        inner = ShowMessageBox(m_owner, u"Inner", u"Inner", 0);
        Press(VK_F1); // the outer box's Yes
        PostMessageW(dialog, WM_CLOSE_MODAL_DIALOG, 0, 0);
    });
    EXPECT_EQ(ShowMessageBox(m_owner, u"Outer", u"Outer", MB_YESNO_STYLE), IDYES);
    EXPECT_EQ(inner, IDOK);
    // The inner box had no right label, so "No" shows that the outer box's labels were put back
    // when the inner one ended.
    EXPECT_EQ(MivrelMsgBox::Shared().RightLabel(), u"No");
}

TEST_F(MivrelMsgBoxTest, LooksAsItsReferencePicture)
{
    // A fixed font backend keeps the glyphs the same on every machine, which a comparison with a
    // stored picture needs.
    platform::gdi::SetFontBackendForTests(platform::gdi::FontBackend::Bitmap);
    platform::user::SetDialogHook(kMsgBoxTemplateId, [](HWND dialog) {
        MSG msg;
        // Runs until the queue is empty, looking without removing, so that pending work is done
        // before the two windows are painted and compared.
        usertest::PumpUntil([&] { return !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); });
        UpdateWindow(dialog);
        UpdateWindow(MivrelMsgBox::Shared().TextView());
        screen_test::ExpectScreenMatches("message-box.png");
        PostMessageW(dialog, WM_CLOSE_MODAL_DIALOG, 0, 0);
    });
    ShowMessageBox(m_owner,
        u"The application stopped with an error and will be closed: "
        u"java/lang/IllegalStateException in the paint of its canvas.\r\n\r\nMore follows.",
        u"Java", MB_YESNO_STYLE);
    // Gives up the override, which would otherwise stay in force for the tests that follow.
    platform::gdi::SetFontBackendForTests(std::nullopt);
}

TEST_F(MivrelMsgBoxTest, MissingTemplateGivesMinusOne)
{
    // The test's language module has strings only, as a module that lacks the dialog would.
    std::filesystem::copy_file(MIVREL_TEST_MODULE_0409, m_root.FsPath("strings.mui"));
    HMODULE module = LoadLibraryExW(u"\\strings.mui", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // A box of its own, not the shared one, so that Setup can be given the module that lacks the
    // template.
    MivrelMsgBox box;
    box.Setup(m_owner, u"t", u"c", 0, module);
    EXPECT_EQ(box.DoModal(module, m_owner), -1);
    // The dialog never opened, so the owner must hear neither the opening nor the ending notice.
    EXPECT_TRUE(ModalNotices().empty());
    FreeLibrary(module);
}

} // namespace
