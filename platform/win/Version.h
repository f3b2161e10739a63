// The release every program and tool of the tree answers `--version` with.
#pragma once

#include <cstdio>
#include <cstring>

namespace platform::win {

inline constexpr char kMivrelVersion[] = "0.1.0";

// True (and the version printed on standard output) when the only argument is --version.
inline bool AnswerVersion(int argc, char** argv, const char* program)
{
    if (argc != 2 || std::strcmp(argv[1], "--version") != 0)
        return false;
    std::printf("%s (Mivrel) %s\n", program, kMivrelVersion);
    return true;
}

} // namespace platform::win
