// peghelp: the handset's help viewer, as "\Windows\peghelp.exe". It shows nothing here: the page
// it was asked for (its command line) is recorded as the call "peghelp" (ShellState.h).
#include "platform/shell/ShellState.h"
#include "platform/win/Process.h"
#include "platform/win/Version.h"

#include <cstdio>
#include <string_view>

// Any other command line is a help page, so only --help alone is answered with the usage.
int main(int argc, char** argv)
{
    if (platform::win::AnswerVersion(argc, argv, "peghelp"))
        return 0;
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs("usage: peghelp [PAGE]\n", stdout);
        return 0;
    }
    platform::shell::RecordCall(u"peghelp", GetCommandLineW());
    return 0;
}
