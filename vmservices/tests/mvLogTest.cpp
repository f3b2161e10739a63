/*
 * Checks the log and console functions against captured output. Each test first calls Take() to
 * drop text left by earlier ones, then compares both the return values and the text that a second
 * Take() hands back.
 */
#include "vmservices/mvLog.h"

#include "vmservices/tests/ConsoleRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(mvLog, EveryLevelWritesItsLineAtTheFixedLevel)
{
    console_recorder::Take();
    EXPECT_EQ(mvLog_level(), 3);
    struct Line {
        int32_t count;
        const char* expected;
    };
    // A braced list is evaluated from left to right, so the calls write in row order and the
    // joined text can be compared at once.
    const Line lines[] = {
        { mvLog_always("[mvStart] agent %s\n", "ready"), "[mvStart] agent ready\n" },
        { mvLog_error("[mvHeap_alloc] cannot allocate (%08x,%d)\n", 0x1c000, 4),
            "[mvHeap_alloc] cannot allocate (0001c000,4)\n" },
        { mvLog_warning("[w] %d\n", -1), "[w] -1\n" },
        { mvLog_info("[i] %c\n", 'z'), "[i] z\n" },
    };
    std::string all;
    for (const Line& line : lines) {
        EXPECT_EQ(line.count, static_cast<int32_t>(std::strlen(line.expected))) << line.expected;
        all += line.expected;
    }
    EXPECT_EQ(console_recorder::Take(), all);
}

TEST(mvLog, NullFormatWritesNothing)
{
    console_recorder::Take();
    EXPECT_EQ(mvLog_always(nullptr), -1);
    EXPECT_EQ(mvLog_info(nullptr), -1);
    EXPECT_EQ(console_recorder::Take(), "");
}

TEST(mvLog, ConsoleStringStopsAtTheNul)
{
    console_recorder::Take();
    EXPECT_EQ(mvConsole_putString("one\0two"), 0);
    EXPECT_EQ(mvConsole_putChar('\xe9'), 0); // Latin-1 reaches the console as U+00E9
    // Null counts as an empty string here and gives 0, whereas the log functions answer a null
    // format with -1.
    EXPECT_EQ(mvConsole_putString(nullptr), 0);
    EXPECT_EQ(console_recorder::Take(), "one\xe9");
}

} // namespace
