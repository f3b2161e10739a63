// Process liveness from /proc/<pid>/stat: its state letter and its start time.
#include "platform/win/PosixProcessAlive.h"

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace platform::win {

namespace {

// State letter and start time from /proc/<pid>/stat; false when the process is gone.
bool ReadProcessStat(std::uint32_t pid, char& state, std::uint64_t& startTime)
{
    if (pid == 0)
        return false;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!in || !std::getline(in, text))
        return false;
    // the command name in parentheses may hold spaces and ')'; the fields follow the last ')'
    std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    fields >> state;
    // fields 4..21 precede the start time (field 22)
    for (int i = 4; i < 22 && fields >> field; ++i) { }
    return static_cast<bool>(fields >> startTime);
}

} // namespace

std::uint64_t ProcessStartTime(std::uint32_t pid)
{
    char state = 0;
    std::uint64_t startTime = 0;
    return ReadProcessStat(pid, state, startTime) ? startTime : 0;
}

std::uint64_t OwnStartTime()
{
    static const std::uint64_t startTime = ProcessStartTime(static_cast<std::uint32_t>(::getpid()));
    return startTime;
}

bool ProcessAlive(std::uint32_t pid, std::uint64_t startTime)
{
    char state = 0;
    std::uint64_t now = 0;
    if (!ReadProcessStat(pid, state, now))
        return false;
    return state != 'Z' && state != 'X' && now == startTime;
}

} // namespace platform::win
