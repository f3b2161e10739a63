// mivrel-shell: the handset's shell for `make run`: its system windows and strips, on the
// device root named by MIVREL_DEVICE, until the named event "MivrelShellStop" is set (or the
// program is killed).
#include "platform/shell/ShellService.h"
#include "platform/user/User.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/Sync.h"
#include "platform/win/Version.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

const char kUsageText[] = "usage: mivrel-shell (stopped by setting the event MivrelShellStop)\n";

} // namespace

int main(int argc, char** argv)
{
    if (platform::win::AnswerVersion(argc, argv, "mivrel-shell"))
        return 0;
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (argc > 1) {
        std::fputs(kUsageText, stderr);
        return 2;
    }
    if (std::optional<std::string> problem = platform::win::DeviceRootProblem()) {
        std::fprintf(stderr, "mivrel-shell: %s\n", problem->c_str());
        return 1;
    }
    // One shell a device: a second would lay a second pair of strips over the first.
    if (HWND taskBar = FindWindowW(u"HHTaskBar", nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(taskBar, &pid);
        std::fprintf(
            stderr, "mivrel-shell: a shell already runs on this device (pid %u)\n", unsigned(pid));
        return 1;
    }
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, u"MivrelShellStop");
    if (!stop || !platform::shell::StartShell()) {
        std::fprintf(stderr, "mivrel-shell: the shell could not start: %s\n",
            platform::win::ErrorInWords(GetLastError()).c_str());
        return 1;
    }
    WaitForSingleObject(stop, INFINITE);
    platform::shell::StopShell();
    CloseHandle(stop);
    return 0;
}
