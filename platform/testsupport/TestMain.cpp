// main of every test binary: a child run when asked for one, the tests otherwise.
#include <gtest/gtest.h>

namespace platform::testsupport {
bool RunChildFromCommandLine(int argc, char** argv, int& exitCode);
}

int main(int argc, char** argv)
{
    int exitCode = 0;
    if (platform::testsupport::RunChildFromCommandLine(argc, argv, exitCode))
        return exitCode;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
