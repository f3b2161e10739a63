// peghelp: the handset's help viewer, as "\Windows\peghelp.exe". It shows nothing here: the page
// it was asked for (its command line) is recorded as the call "peghelp" (ShellState.h).
#include "platform/shell/ShellState.h"
#include "platform/win/Process.h"

int main()
{
    platform::shell::RecordCall(u"peghelp", GetCommandLineW());
    return 0;
}
