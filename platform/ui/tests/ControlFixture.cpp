/*
 * Gives each control test a fresh parent window and records what its controls send to it. A
 * control made by Make notifies ParentProc, which turns the message into a Notice, appends it to
 * s_notices and returns what s_answer says; tests read the list through NoticesOf. List and answer
 * are static because a window procedure has no test object, so SetUp and TearDown must reset them.
 */
#include "ControlFixture.h"

#include "platform/gdi/Gdi.h"

#include <cstdlib>

namespace controltest {

using platform::gdi::FontBackend;

void ControlTest::SetUp()
{
    // Chosen before any window exists, so all text is measured and drawn with the bitmap font.
    platform::gdi::SetFontBackendForTests(FontBackend::Bitmap);
    ASSERT_TRUE(platform::ui::EnsureControlClasses());
    s_notices.clear();
    s_answer = nullptr;
    WNDCLASSW wc {};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"ControlTestParent";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    RegisterClassW(&wc);
    // A popup without a frame at 0, 0 makes client and screen coordinates equal, so a rectangle
    // given to Make can be passed to PixelsOf unchanged.
    m_parent = CreateWindowExW(0, u"ControlTestParent", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 240,
        320, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(m_parent);
}

void ControlTest::TearDown()
{
    // MIVREL_TEST_SCREENSHOTS=DIR keeps each test's last screen as DIR/<suite>.<test>.png
    if (const char* dir = std::getenv("MIVREL_TEST_SCREENSHOTS")) {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        // Paints still waiting in the queue must run before the screen is saved.
        Pump();
        HDC screen = GetDC(nullptr);
        platform::gdi::SaveDcPng(
            screen, std::string(dir) + "/" + test->test_suite_name() + "." + test->name() + ".png");
        ReleaseDC(nullptr, screen);
    }
    if (IsWindow(m_parent))
        DestroyWindow(m_parent);
    // The answer may hold references to the finished test's locals.
    s_answer = nullptr;
}

HWND ControlTest::Make(LPCWSTR className, DWORD style, RECT rect, int id, LPCWSTR text)
{
    // Right and bottom are exclusive: { 10, 10, 110, 30 } makes a control 100 by 20. For a child
    // window the menu argument carries the id that WM_COMMAND later returns.
    return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
        rect.right - rect.left, rect.bottom - rect.top, m_parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

platform::ui::ControlSnapshot ControlTest::Read(HWND control)
{
    std::optional<platform::ui::ControlSnapshot> snapshot = platform::ui::ReadControl(control);
    // An ASSERT can't be used in a function that returns a value, so a failed read is reported and
    // an empty snapshot handed back.
    EXPECT_TRUE(snapshot.has_value());
    return snapshot.value_or(platform::ui::ControlSnapshot {});
}

std::vector<Notice> ControlTest::NoticesOf(UINT message, UINT code) const
{
    std::vector<Notice> found;
    for (const Notice& notice : s_notices)
        if (notice.message == message && notice.code == code)
            found.push_back(notice);
    return found;
}

void ControlTest::Type(HWND control, const std::u16string& text)
{
    for (char16_t c : text)
        SendMessageW(control, WM_CHAR, c, 1);
}

void ControlTest::Press(HWND control, UINT key)
{
    // Sent directly, without TranslateMessage, so a key pressed this way produces no WM_CHAR.
    SendMessageW(control, WM_KEYDOWN, key, 1);
    SendMessageW(control, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

void ControlTest::Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

std::vector<WORD> ControlTest::PixelsOf(RECT rect)
{
    Pump();
    std::vector<WORD> pixels;
    std::shared_ptr<platform::display::Screen> screen = platform::display::OpenScreen();
    // Without a screen the result is empty. An unreadable pixel counts as 0, which keeps the index
    // (y - top) * width + (x - left) valid.
    for (int y = rect.top; screen && y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            pixels.push_back(screen->ReadPixel(x, y).value_or(0));
    return pixels;
}

LRESULT ControlTest::ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Notice notice;
    notice.message = message;
    switch (message) {
    case WM_COMMAND:
        notice.id = LOWORD(wParam);
        notice.code = HIWORD(wParam);
        notice.from = reinterpret_cast<HWND>(lParam);
        break;
    case WM_VSCROLL:
    case WM_HSCROLL:
        notice.code = LOWORD(wParam);
        notice.item = static_cast<SHORT>(HIWORD(wParam));
        notice.from = reinterpret_cast<HWND>(lParam);
        break;
    case WM_NOTIFY: {
        // NMHDR is the first member of each larger structure, so its code decides which one lParam
        // may be read as.
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        notice.id = static_cast<int>(header->idFrom);
        notice.code = header->code;
        notice.from = header->hwndFrom;
        if (header->code == UDN_DELTAPOS) {
            const auto* updown = reinterpret_cast<const NMUPDOWN*>(lParam);
            notice.pos = updown->iPos;
            notice.delta = updown->iDelta;
        } else if (header->code == LVN_ITEMACTIVATE || header->code == NM_CLICK
            || header->code == NM_DBLCLK) {
            notice.item = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
        } else if (header->code == LVN_ITEMCHANGED || header->code == LVN_ITEMCHANGING
            || header->code == LVN_INSERTITEM || header->code == LVN_DELETEITEM) {
            const auto* view = reinterpret_cast<const NMLISTVIEW*>(lParam);
            notice.item = view->iItem;
            notice.newState = view->uNewState;
            notice.oldState = view->uOldState;
            notice.changed = view->uChanged;
        }
        break;
    }
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // Stored before the answer runs, so the list keeps arrival order even if the answer causes
    // more notices.
    s_notices.push_back(notice);
    return s_answer ? s_answer(notice) : 0;
}

} // namespace controltest
