// A stand-in for the VM window's thread in the GIF tests: a thread with a top-level window and a
// message loop, which runs the calls it is sent (waiting) or posted (not waiting).
#pragma once

#include "platform/user/UserTypes.h"

#include <functional>
#include <thread>

namespace giftest {

class WindowThread {
public:
    WindowThread(int width, int height);
    ~WindowThread();
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    HWND Window() const { return m_window; }
    void Send(const std::function<void()>& call);
    void Post(std::function<void()> call);
    // Every call posted before this one has run.
    void Drain();

private:
    std::thread m_thread;
    HWND m_window = nullptr;
};

} // namespace giftest
