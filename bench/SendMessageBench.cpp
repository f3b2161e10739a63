// A SendMessageW round trip to a window of another process against the same round trip as a
// ping-pong of one word over a Unix socket pair: what the window layer's cross-process send
// costs over the socket it travels on. Both peers are children forked before anything starts.
#include "bench/support/Ratios.h"
#include "platform/user/User.h"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

namespace {

constexpr UINT kEcho = WM_APP + 1;
constexpr const char16_t* kClass = u"MivrelBenchEcho";

// Answers wParam + 1 rather than a constant, so the sender can tell that this procedure handled
// this very message: 7 must come back as 8.
LRESULT CALLBACK EchoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kEcho)
        return static_cast<LRESULT>(wParam + 1);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The class is registered before the window that uses it. GetMessageW also delivers messages sent
// from other processes, so the loop serves SendMessageW though nothing is posted; a quit message
// (0) or an error (-1) ends it.
[[noreturn]] void ServeWindow()
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = EchoProc;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    CreateWindowExW(0, kClass, u"echo", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    // Leaves without running the exit handlers and static destructors that the child inherited
    // from the parent through fork.
    std::_Exit(0);
}

// Echoes each 8-byte word plus one. The read returns 0 once every copy of the other end is closed,
// which ends the child.
[[noreturn]] void ServeSocket(int fd)
{
    std::uint64_t word;
    while (read(fd, &word, sizeof word) == sizeof word) {
        ++word;
        if (write(fd, &word, sizeof word) != sizeof word)
            break;
    }
    std::_Exit(0);
}

int g_socket = -1;
pid_t g_windowChild = -1, g_socketChild = -1;

void Ours(benchmark::State& state)
{
    HWND echo = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The child starts in parallel and may not have created its window yet, so the lookup is
    // repeated every 5 ms for up to 10 seconds, before timing begins.
    while (!(echo = FindWindowW(kClass, nullptr)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the child's window appears
    if (!echo) {
        state.SkipWithError("the echo window never appeared");
        return;
    }
    WPARAM value = 0;
    for (auto _ : state) {
        const LRESULT answer = SendMessageW(echo, kEcho, value, 0);
        if (answer != static_cast<LRESULT>(value + 1)) {
            state.SkipWithError("a wrong answer");
            break;
        }
        ++value;
    }
}

void UnixSocket(benchmark::State& state)
{
    std::uint64_t value = 0;
    for (auto _ : state) {
        std::uint64_t answer = 0;
        // The operands run left to right: write, then the blocking read, then the check of the
        // answer. A failure at one step skips the later ones.
        if (write(g_socket, &value, sizeof value) != sizeof value
            || read(g_socket, &answer, sizeof answer) != sizeof answer || answer != value + 1) {
            state.SkipWithError("the socket peer failed");
            break;
        }
        ++value;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const auto device = std::filesystem::temp_directory_path()
        / ("mivrel-bench-" + std::to_string(std::random_device {}()));
    std::filesystem::create_directories(device);
    // Set before both forks so that the parent and the children inherit the same value.
    setenv("MIVREL_DEVICE", device.c_str(), 1);

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return 1;
    if ((g_socketChild = fork()) == 0) {
        // The child drops its copy of the parent's end; while it held one, its own read could
        // never see the end of the stream.
        close(pair[0]);
        ServeSocket(pair[1]);
    }
    close(pair[1]);
    g_socket = pair[0];
    if ((g_windowChild = fork()) == 0)
        ServeWindow();

    benchmark::RegisterBenchmark("cross-process send, one word each way/ours", Ours);
    benchmark::RegisterBenchmark("cross-process send, one word each way/unix socket", UnixSocket);
    const int result = bench::RunWithRatios(argc, argv);

    close(g_socket);
    // The window child was forked after g_socket was set and so holds a copy of it. It has to die
    // before the wait for the socket child, which sees the end of its stream when the last copy is
    // gone; the other order would hang.
    kill(g_windowChild, SIGKILL);
    waitpid(g_windowChild, nullptr, 0);
    waitpid(g_socketChild, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(device, ec);
    return result;
}
