// mivrel-shell: the handset's shell for `make run`: its system windows and strips, on the
// device root named by MIVREL_DEVICE, until the named event "MivrelShellStop" is set (or the
// program is killed).
#include "platform/shell/ShellService.h"
#include "platform/win/Errors.h"
#include "platform/win/Sync.h"

#include <cstdio>
#include <string_view>

namespace {

const char kUsageText[] = "usage: mivrel-shell (stopped by setting the event MivrelShellStop)\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (argc > 1) {
        std::fputs(kUsageText, stderr);
        return 2;
    }
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, u"MivrelShellStop");
    if (!stop || !platform::shell::StartShell()) {
        std::fprintf(stderr, "mivrel-shell: the shell could not start, error %u\n", GetLastError());
        return 1;
    }
    WaitForSingleObject(stop, INFINITE);
    platform::shell::StopShell();
    CloseHandle(stop);
    return 0;
}
