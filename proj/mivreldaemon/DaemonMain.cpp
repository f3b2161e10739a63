// The daemon's entry; see DaemonMain.h.
#include "proj/mivreldaemon/DaemonMain.h"

#include "platform/user/MessageQueue.h"
#include "platform/user/Styles.h"
#include "platform/user/Window.h"
#include "platform/user/WindowClasses.h"
#include "platform/win/Winsock.h"
#include "proj/mivreldaemon/DaemonServer.h"
#include "proj/mivreldaemon/RilMsgHandler.h"
#include "utils/Exceptions.h"
#include "utils/TraceLog.h"

#include <cstdlib>

namespace {

// Runs the daemon process: it creates a disabled window that marks the daemon as running, starts
// the server thread, initialises the radio and then pumps messages. When the server thread ends,
// EndDaemon posts WM_DESTROY to that window, whose procedure posts the quit message, and the loop
// stops. The window must therefore exist before the server thread starts.
constexpr const char16_t* kWindowClass = u"MivrelDaemon";

// Written once by the main thread before the server starts, then read by EndDaemon on the server's
// thread.
HWND g_window = nullptr;

LRESULT CALLBACK DaemonWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// The server thread's end ends the program.
void EndDaemon() { PostMessageW(g_window, WM_DESTROY, 0, 0); }

} // namespace

int CreateDaemonWindow(HINSTANCE instance)
{
    // A daemon already running and a window that cannot be made both give 0, and the caller then
    // ends without starting anything.
    if (FindWindowW(kWindowClass, nullptr))
        return 0;
    WNDCLASSW windowClass {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = DaemonWndProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassW(&windowClass))
        return 0;
    g_window = CreateWindowW(kWindowClass, u"", WS_DISABLED, CW_USEDEFAULT, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    return g_window ? 1 : 0;
}

int MivrelDaemon_WinMain(HINSTANCE instance)
{
    if (!CreateDaemonWindow(instance))
        return 0;
    TraceLog_Init(u"MivrelDaemon.log.txt", 1);
    WSADATA data {};
    // 0x0202 asks for Winsock 2.2. This must succeed before the server thread creates its socket.
    if (WSAStartup(0x0202, &data) != 0) {
        TraceA(kTraceError, "MivrelDaemon_WinMain", __LINE__, 1, 1, "WSAStartup() failed");
        TraceLog_Uninit();
        return 0;
    }
    static DaemonState state; // lives until the process ends; connection threads may outlast main
    static RilMsgHandler radio(state);
    DaemonIpcThread server(state, GetDeviceServerIP().c_str(), DaemonPortForThisRun(), EndDaemon);
    server.start(2);
    if (!CatchAtEdge("MivrelDaemon_WinMain", [] { radio.Init(); })) {
        // Without the radio the daemon has nothing to keep: it ends, and a client starts it anew.
        TraceLog_Uninit();
        WSACleanup();
        // Leaves without running destructors, as the server thread is already started and may be
        // using state and server.
        std::_Exit(1);
    }
    MSG msg {};
    // The comparison with 0 also ends the loop on GetMessageW's error result, -1, which a plain
    // truth test would take for a message.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    TraceLog_Uninit();
    WSACleanup();
    return static_cast<int>(msg.wParam);
}
