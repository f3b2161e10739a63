// The signal handler only writes the signal's number to a pipe; a thread reads it and calls the
// program, so that nothing but write and _exit runs in the handler.
#include "platform/win/PosixStopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace platform::win {

namespace {

int g_pipe[2] = { -1, -1 };
std::atomic<int> g_seen { 0 };

void OnSignal(int signal)
{
    if (g_seen.fetch_add(1) > 0)
        _exit(128 + signal);
    const unsigned char number = static_cast<unsigned char>(signal);
    const int saved = errno;
    [[maybe_unused]] ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

} // namespace

void WatchStopSignals(std::function<void(int exitCode)> onSignal)
{
    if (g_pipe[0] >= 0 || ::pipe(g_pipe) != 0)
        return;
    std::thread([onSignal = std::move(onSignal)] {
        unsigned char number = 0;
        ssize_t n;
        do
            n = ::read(g_pipe[0], &number, 1);
        while (n < 0 && errno == EINTR);
        if (n == 1)
            onSignal(128 + number);
    }).detach();
    struct sigaction action { };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void EndProcessNow(int exitCode) { _exit(exitCode); }

} // namespace platform::win
