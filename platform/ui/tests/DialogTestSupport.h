// What the tests of dialogs, menus, message boxes and resources share: a fresh device root
// with every layer's state reset and the bitmap font (identical metrics everywhere), the window
// layer's threads and message pump (a dialog's messages go to the dialog first), owner windows
// that answer chosen messages, and the test language module copied into the device's file system.
#pragma once

#include "platform/display/Screen.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/Objects.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Scripted.h"
#include "platform/user/Inspect.h"
#include "platform/user/User.h"
#include "platform/win/DeviceRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace uitest {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::gdi::SetFontBackendForTests(platform::gdi::FontBackend::Bitmap);
    }

    // The language module built beside the tests, at a handset path of this device.
    std::u16string InstallLanguageModule(const std::string& directory = "Program Files/Test")
    {
        std::filesystem::create_directories(m_root.FsPath(directory));
        std::filesystem::copy_file(MIVREL_TEST_LANGUAGE_MODULE,
            m_root.FsPath(directory + "/TestProgram.exe.0409.mui"),
            std::filesystem::copy_options::overwrite_existing);
        std::u16string path = u"\\";
        for (char c : directory)
            path.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
        return path + u"\\TestProgram.exe.0409.mui";
    }

    platform::testsupport::TestDeviceRoot m_root;
};

// Runs the calling thread's messages until `done` holds (false at the deadline). With a
// dialog, its messages go through IsDialogMessageW first, as a modeless dialog's owner does.
inline bool PumpUntil(const std::function<bool()>& done, HWND dialog = nullptr,
    std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    if (!dialog)
        return usertest::PumpUntil(done, timeout);
    return usertest::PumpUntil(
        done, timeout, [dialog](MSG& msg) { return IsDialogMessageW(dialog, &msg) != FALSE; });
}

using usertest::Thread;

// A top-level window whose procedure records messages and answers through `answer`.
class OwnerWindow {
public:
    using Answer = std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)>;

    explicit OwnerWindow(Answer answer = {}, bool visible = true)
        : m_answer(std::move(answer))
    {
        WNDCLASSW wc {};
        wc.lpfnWndProc = &OwnerWindow::Proc;
        wc.lpszClassName = u"UiTestOwner";
        RegisterClassW(&wc);
        m_hwnd = CreateWindowExW(0, u"UiTestOwner", u"Owner", WS_POPUP | (visible ? WS_VISIBLE : 0),
            0, 26, 240, 268, nullptr, nullptr, nullptr, this);
    }
    ~OwnerWindow()
    {
        if (IsWindow(m_hwnd))
            DestroyWindow(m_hwnd);
    }

    HWND Hwnd() const { return m_hwnd; }
    std::vector<MSG> Seen(UINT message) const
    {
        std::lock_guard lock(m_lock);
        std::vector<MSG> picked;
        for (const MSG& msg : m_seen)
            if (msg.message == message)
                picked.push_back(msg);
        return picked;
    }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(hwnd, GWL_USERDATA,
                reinterpret_cast<LONG_PTR>(
                    reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        auto* self = reinterpret_cast<OwnerWindow*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
        if (!self)
            return DefWindowProcW(hwnd, message, wParam, lParam);
        {
            std::lock_guard lock(self->m_lock);
            self->m_seen.push_back({ hwnd, message, wParam, lParam, 0, {} });
        }
        if (self->m_answer)
            if (std::optional<LRESULT> result = self->m_answer(message, wParam, lParam))
                return *result;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    Answer m_answer;
    HWND m_hwnd = nullptr;
    mutable std::mutex m_lock;
    std::vector<MSG> m_seen;
};

// A key pressed and let go on the device.
inline void PressKey(UINT key)
{
    platform::user::InjectKey(key, true);
    platform::user::InjectKey(key, false);
}

inline RECT WindowRectIn(HWND hwnd, HWND parent)
{
    RECT rect {};
    GetWindowRect(hwnd, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

} // namespace uitest
