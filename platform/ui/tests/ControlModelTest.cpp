/*
 * Checks that a control's state can be read from another thread and that only controls have one.
 * The first test lets a worker create a parent and an edit and serve their messages, while the
 * test thread changes the edit, reads it and then ends the worker. An event tells when the handles
 * are ready, and a quit message starts the teardown. The second test tries handles that must give
 * nothing, then one window of each listed class.
 */
#include "ControlFixture.h"

#include "platform/win/Sync.h"
#include "platform/win/Threads.h"

using controltest::ControlTest;

namespace {

using ControlModelTest = ControlTest;

struct Worker {
    HANDLE ready = nullptr;
    HWND parent = nullptr;
    HWND edit = nullptr;
};

// A window belongs to the thread that creates it, so creation, message loop and DestroyWindow all
// have to run here. Sends from the test thread are answered while this loop waits in GetMessageW.
DWORD RunWindows(LPVOID parameter)
{
    auto* worker = static_cast<Worker*>(parameter);
    worker->parent = CreateWindowExW(0, WC_STATIC, u"worker", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
        nullptr, nullptr, nullptr, nullptr);
    // For a child window the menu argument carries the control id, here 5, by which the test looks
    // it up.
    worker->edit = CreateWindowExW(0, WC_EDIT, u"typed on", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
        0, 0, 100, 20, worker->parent, reinterpret_cast<HMENU>(5), nullptr, nullptr);
    // Set only after both handles are stored, so the waiting test thread reads finished values.
    SetEvent(worker->ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DestroyWindow(worker->parent);
    return 0;
}

} // namespace

TEST_F(ControlModelTest, AControlOfAnotherThreadIsReadOnItsOwnThread)
{
    Worker worker;
    platform::testsupport::ScopedHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    worker.ready = ready;
    DWORD threadId = 0;
    platform::testsupport::ScopedHandle thread(
        CreateThread(nullptr, 0, RunWindows, &worker, 0, &threadId));
    ASSERT_TRUE(thread);
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    SendMessageW(worker.edit, EM_SETSEL, 0, -1); // all, then collapsed to the caret at the end
    SendMessageW(worker.edit, EM_SETSEL, WPARAM(-1), -1);
    SendMessageW(worker.edit, WM_CHAR, u'!', 1);
    std::optional<platform::ui::ControlSnapshot> snapshot
        = platform::ui::ReadControl(worker.parent, 5);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->kind, platform::ui::ControlKind::Edit);
    EXPECT_EQ(snapshot->hwnd, worker.edit);
    EXPECT_EQ(snapshot->text, u"typed on!");
    EXPECT_EQ(snapshot->id, 5);
    EXPECT_EQ(platform::ui::FindControl(worker.parent, 6), nullptr);
    EXPECT_FALSE(platform::ui::ReadControl(worker.parent, 6));
    // WM_QUIT makes GetMessageW return 0; the worker then destroys the parent and with it the
    // edit. The last check needs the wait that follows.
    ASSERT_TRUE(PostThreadMessageW(threadId, WM_QUIT, 0, 0));
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(platform::ui::ReadControl(worker.edit)); // gone with its window
}

TEST_F(ControlModelTest, OnlyControlsHaveAModel)
{
    EXPECT_FALSE(platform::ui::ReadControl(m_parent));
    EXPECT_FALSE(platform::ui::ReadControl(nullptr));
    INITCOMMONCONTROLSEX init { sizeof(INITCOMMONCONTROLSEX),
        ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS };
    EXPECT_TRUE(InitCommonControlsEx(&init));
    // Half of the structure's 8 bytes, so the size check has to refuse it.
    init.dwSize = 4;
    EXPECT_FALSE(InitCommonControlsEx(&init));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // every class is a system class: there after the window layer's reset of each test
    for (LPCWSTR name : { WC_STATIC, WC_BUTTON, WC_EDIT, WC_SCROLLBAR, WC_LISTBOX, WC_COMBOBOX,
             WC_LISTVIEW, PROGRESS_CLASS, UPDOWN_CLASS }) {
        WNDCLASSW wc {};
        EXPECT_TRUE(GetClassInfoW(nullptr, name, &wc));
        HWND control = Make(name, 0, { 0, 0, 50, 20 }, 1);
        ASSERT_TRUE(control);
        EXPECT_TRUE(platform::ui::ReadControl(control));
        DestroyWindow(control);
    }
}
