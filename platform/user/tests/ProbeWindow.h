// Windows for the window layer's tests: a probe window records every message its procedure
// gets (with the thread it ran on) and lets a test answer chosen messages; PumpUntil runs the
// calling thread's message loop until a condition holds or a deadline passes.
#pragma once

#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/Inspect.h"
#include "platform/user/User.h"

#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <vector>

namespace probe {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD threadId;
};

// What a probe's procedure does: record, then answer through `answer` when it gives a value,
// else through DefWindowProcW.
class Probe {
public:
    using Answer = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    void SetAnswer(Answer answer)
    {
        std::lock_guard lock(m_lock);
        m_answer = std::move(answer);
    }
    std::vector<Seen> Messages() const
    {
        std::lock_guard lock(m_lock);
        return m_seen;
    }
    // The messages of these numbers, in order.
    std::vector<Seen> Only(std::initializer_list<UINT> numbers) const
    {
        std::vector<Seen> picked;
        for (const Seen& seen : Messages())
            for (UINT number : numbers)
                if (seen.message == number)
                    picked.push_back(seen);
        return picked;
    }
    int Count(UINT number) const { return static_cast<int>(Only({ number }).size()); }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_seen.clear();
    }

    LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        Answer answer;
        {
            std::lock_guard lock(m_lock);
            m_seen.push_back({ hwnd, message, wParam, lParam, GetCurrentThreadId() });
            answer = m_answer;
        }
        if (answer)
            if (std::optional<LRESULT> result = answer(hwnd, message, wParam, lParam))
                return *result;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

private:
    mutable std::mutex m_lock;
    std::vector<Seen> m_seen;
    Answer m_answer;
};

inline LRESULT CALLBACK ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* probe = reinterpret_cast<Probe*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    return probe ? probe->Handle(hwnd, message, wParam, lParam)
                 : DefWindowProcW(hwnd, message, wParam, lParam);
}

inline void RegisterProbeClass(const char16_t* name = u"Probe", int windowExtra = 0)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = ProbeProc;
    wc.cbWndExtra = windowExtra;
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

struct Create {
    Probe* probe = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    RECT rect { 0, 0, 100, 100 };
    const char16_t* title = u"";
    const char16_t* className = u"Probe";
    int id = 0;
};

inline HWND MakeWindow(const Create& c)
{
    return CreateWindowExW(c.exStyle, c.className, c.title, c.style, c.rect.left, c.rect.top,
        c.rect.right - c.rect.left, c.rect.bottom - c.rect.top, c.parent,
        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(c.id)), nullptr, c.probe);
}

using usertest::PumpUntil;
using usertest::Thread;

// A fresh device root and window state for each test.
class UserTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterProbeClass(); }

    platform::testsupport::TestDeviceRoot m_root;
};

} // namespace probe
