// What every test binary with windows needs to wait on them: a message loop that runs until
// a condition holds or a deadline passes, and a kernel-layer thread joined at the end of scope.
#pragma once

#include "platform/user/User.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace usertest {

// Takes a message before it is dispatched (true: handled, skip it), as a dialog's owner does.
using Intercept = std::function<bool(MSG&)>;

// Runs the calling thread's messages until `done` holds; false at the deadline.
inline bool PumpUntil(const std::function<bool()>& done,
    std::chrono::milliseconds timeout = std::chrono::seconds(10), const Intercept& intercept = {})
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (intercept && intercept(msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done())
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE,
            static_cast<DWORD>(std::min<long long>(left.count(), 50)), QS_ALLINPUT);
    }
}

// A thread of the kernel layer running `body`; joined (waited for) at the end of the scope.
class Thread {
public:
    explicit Thread(std::function<void()> body)
        : m_body(std::move(body))
    {
        m_handle = CreateThread(nullptr, 0, &Thread::Entry, this, 0, &m_id);
    }
    ~Thread() { Join(); }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    DWORD Id() const { return m_id; }
    HANDLE Handle() const { return m_handle; }
    void Join()
    {
        if (!m_handle)
            return;
        WaitForSingleObject(m_handle, INFINITE);
        CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    static DWORD Entry(LPVOID self)
    {
        static_cast<Thread*>(self)->m_body();
        return 0;
    }

    std::function<void()> m_body;
    HANDLE m_handle = nullptr;
    DWORD m_id = 0;
};

} // namespace usertest
