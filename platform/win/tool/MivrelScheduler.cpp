// mivrel-scheduler: the run-at-time service of the device named by MIVREL_DEVICE. Started by
// CeRunAppAtTime when it does not run (or with the device); starts each program of the table at
// its time with "AppRunAtTime" and ends when no request is left.
#include "platform/win/RunAtTime.h"
#include "platform/win/Version.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (platform::win::AnswerVersion(argc, argv, "mivrel-scheduler"))
        return 0;
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0;
        std::fprintf(help ? stdout : stderr,
            "usage: mivrel-scheduler\n  starts the programs of the device's run-at-time table at "
            "their time (MIVREL_DEVICE)\n");
        return help ? 0 : 2;
    }
    return platform::win::RunScheduler();
}
