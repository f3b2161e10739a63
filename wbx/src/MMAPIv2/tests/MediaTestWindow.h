// The VM window for the players' tests: a window on a thread of its own whose procedure offers
// every message to the media code first, as the VM window's does.
#pragma once

#include "wbx/src/MMAPIv2/MediaWindow.h"

#include "platform/testsupport/MessageLoop.h"
#include "platform/user/User.h"
#include "platform/win/Sync.h"

class MediaTestWindow {
public:
    MediaTestWindow()
        : m_ready(CreateEventW(nullptr, TRUE, FALSE, nullptr))
        , m_thread([this] { Run(); })
    {
        WaitForSingleObject(m_ready, 10000);
    }
    ~MediaTestWindow()
    {
        PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
        m_thread.Join();
        CloseHandle(m_ready);
    }
    MediaTestWindow(const MediaTestWindow&) = delete;
    MediaTestWindow& operator=(const MediaTestWindow&) = delete;
    HWND Hwnd() const { return m_hwnd; }

private:
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (LRESULT media = MediaRmi_OnWindowMessage(hwnd, message, wParam, lParam))
            return media;
        if (message == WM_CLOSE) {
            DestroyWindow(hwnd);
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    void Run()
    {
        WNDCLASSW wc {};
        wc.lpfnWndProc = &Proc;
        wc.lpszClassName = u"MediaTestVm";
        RegisterClassW(&wc);
        m_hwnd = CreateWindowExW(
            0, u"MediaTestVm", nullptr, 0, 0, 0, 176, 208, nullptr, nullptr, nullptr, nullptr);
        SetEvent(m_ready);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
    }

    HANDLE m_ready;
    HWND m_hwnd = nullptr;
    usertest::Thread m_thread;
};
