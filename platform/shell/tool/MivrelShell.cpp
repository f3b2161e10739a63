// mivrel-shell: the handset's shell for `make run`: its system windows and strips, on the
// device root named by MIVREL_DEVICE, until the named event "MivrelShellStop" is set (or the
// program is killed).
#include "platform/shell/ShellService.h"
#include "platform/win/Errors.h"
#include "platform/win/Sync.h"

#include <cstdio>

int main()
{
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
