/*
 * Checks ReadTextLine, which takes one line at a time from a counted text and reports where the
 * next one starts. The caller keeps a TextLineReader, whose position carries the progress from
 * call to call, unless the last argument asks for a peek.
 */
#include "utils/TextLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ReadTextLine, CrLfLoneCrAndLoneLfEachEndALine)
{
    // Each entry of next is the offset after the line and its ending. In "a\r\nb" the first line
    // ends at 3, past both characters, and the unterminated "b" ends at 4.
    struct Case {
        std::string text;
        std::vector<std::string> lines;
        std::vector<int> next;
    } cases[] = {
        { "a\r\nb", { "a", "b" }, { 3, 4 } },
        { "a\rb\nc\n", { "a", "b", "c" }, { 2, 4, 6 } },
        { "\n\r\n", { "", "" }, { 1, 3 } },
        { "x\n\ny", { "x", "", "y" }, { 2, 3, 4 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextLineReader reader { c.text.data(), static_cast<int>(c.text.size()), 0 };
        std::vector<std::string> lines;
        std::vector<int> next;
        std::string line;
        int position = -1;
        // A zero result ends the loop. An ending at the very end of the text starts no further
        // empty line: "a\rb\nc\n" gives three lines.
        while (ReadTextLine(reader, line, &position, 0)) {
            lines.push_back(line);
            next.push_back(position);
            EXPECT_EQ(reader.position, position);
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(next, c.next);
    }
}

TEST(ReadTextLine, PeekLeavesTheReaderInPlace)
{
    const char text[] = "first\nsecond";
    // 12 counts 5 + 1 + 6 characters and leaves out the terminating zero.
    TextLineReader reader { text, 12, 0 };
    std::string line;
    int next = 0;
    EXPECT_EQ(ReadTextLine(reader, line, &next, 1), 1);
    EXPECT_EQ(line, "first");
    // The peek reports 6, the offset after the line break, while the reader stays at 0.
    EXPECT_EQ(next, 6);
    EXPECT_EQ(reader.position, 0);
    // At the end of the text there is no line left, so the call returns 0.
    reader.position = 12;
    EXPECT_EQ(ReadTextLine(reader, line, &next, 0), 0);
}

} // namespace
