// The manager's command-line language, the run argument's split and the pending-line stack.
#include "port/ams/CmdLineUtil.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Utf.h"

#include <gtest/gtest.h>

using namespace platform::testsupport;
using platform::win::ToUtf8;

// Feeds literal lines to the command-line parser, the run argument's split and the pending-line
// stack, and checks what comes back. The parser and split tests keep their data local, most of
// them in tables with one row per case. Results are compared as UTF-8, so a mismatch prints as
// readable text. The stack is shared by the whole process, so its test clears it before pushing.
TEST(AmsCommandLine, RequestsFollowTheFirstOptionPair)
{
    struct Case {
        const char16_t* line;
        int kind;
        const char16_t* argument;
    };
    const Case cases[] = {
        { u"-I <\\My Documents\\game.jad>", kAmsRequestInstall, u"\\My Documents\\game.jad" },
        { u"-I <\\My Documents\\my game.jad>", kAmsRequestInstall, u"\\My Documents\\my game.jad" },
        { u"-I \\My Documents\\game.jad", kAmsRequestList, u"" },
        { u"-I <http://host/a b.jad", kAmsRequestList, u"" }, // unmatched '<': one token, no '>'
        { u"-R 12_3", kAmsRequestRun, u"12_3" }, { u"-X -R 5_1", kAmsRequestList, u"" },
        { u"-R", kAmsRequestRun, u"" }, { u"-i <a.jad>", kAmsRequestList, u"" },
        { u"", kAmsRequestList, u"" }, { u"    ", kAmsRequestList, u"" },
        { u"word -R 1_2", kAmsRequestRun, u"1_2" }, // a token without '-' is skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.line));
        AmsCmdLineRequest request = AMS_ParseCommandLine(c.line);
        // The first option decides: "-X -R 5_1" gives a list request because -X comes first, and
        // the -R behind it is not used.
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(ToUtf8(request.argument), ToUtf8(c.argument));
    }
}

TEST(AmsCommandLine, TokensSplitAtBlanksOnlyAndKeepBracketsWhole)
{
    std::vector<std::u16string> tokens;
    // A tab is no separator, so "-I\t1" stays one token. Leading and doubled blanks add no empty
    // tokens, and an unclosed '<' takes the rest of the line, blanks included.
    CmdLineUtil::GetTokens(u"  -I\t1 <a b>  c <open end", tokens);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(ToUtf8(tokens[0]), "-I\t1");
    EXPECT_EQ(ToUtf8(tokens[1]), "<a b>");
    EXPECT_EQ(ToUtf8(tokens[2]), "c");
    EXPECT_EQ(ToUtf8(tokens[3]), "<open end");

    std::u16string token;
    EXPECT_EQ(CmdLineUtil::GetToken(u"   ", 0, token), -1);
    EXPECT_TRUE(token.empty());
    // The result is where the token begins, not where it ends: from index 2 the two blanks are
    // passed over and "cd" starts at 4.
    EXPECT_EQ(CmdLineUtil::GetToken(u"ab  cd", 2, token), 4);
    EXPECT_EQ(ToUtf8(token), "cd");
}

TEST(AmsCommandLine, OptionsPairWithTheirValues)
{
    std::vector<CmdLineOption> options;
    // "x" stands before the first option and is dropped; -a is followed by another option, so its
    // value stays empty.
    CmdLineUtil::ParseOptions(u"x -a -b v -c", options);
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(ToUtf8(options[0].option), "-a");
    EXPECT_TRUE(options[0].value.empty());
    EXPECT_EQ(ToUtf8(options[1].option), "-b");
    EXPECT_EQ(ToUtf8(options[1].value), "v");
    EXPECT_EQ(ToUtf8(options[2].option), "-c");
    EXPECT_TRUE(options[2].value.empty());
}

TEST(AmsCommandLine, RunArgumentSplitsAtUnderscores)
{
    struct Case {
        const char16_t* argument;
        uint16_t suite;
        uint16_t midlet;
    };
    const Case cases[] = {
        { u"12_3", 12, 3 }, { u"12", 12, 0xFFFF }, { u"12_3_4", 0, 0 }, { u"", 0, 0 },
        { u"12_", 12, 0xFFFF }, // a trailing "_" adds no piece
        { u"_3", 0, 3 }, // a leading one does
        { u"7x_2y", 7, 2 }, // leading digits only
        { u"-1_2", 0, 2 }, // no sign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.argument));
        // 0xFFFF stands for an absent second piece, while three pieces or an empty argument give 0
        // for both numbers.
        AmsRunTarget target = AMS_SplitRunArgument(c.argument);
        EXPECT_EQ(target.suite, c.suite);
        EXPECT_EQ(target.midlet, c.midlet);
    }
}

TEST(AmsCommandLine, PendingStackKeepsTenLinesAndPopsNewestFirst)
{
    TestDeviceRoot root;
    PendingCmdLine_Clear();
    for (int i = 0; i < kPendingCmdLineSlots; ++i)
        EXPECT_TRUE(PendingCmdLine_Push(u"line" + std::u16string(1, char16_t(u'0' + i))));
    EXPECT_FALSE(PendingCmdLine_Push(u"eleventh")) << "a full stack refuses, never overflows";
    std::u16string line;
    PendingCmdLine_Pop(line);
    EXPECT_EQ(ToUtf8(line), "line9");
    // One line is already popped, so the count starts at 1 and the last of these pops yields the
    // oldest line.
    for (int i = 1; i < kPendingCmdLineSlots; ++i)
        PendingCmdLine_Pop(line);
    EXPECT_EQ(ToUtf8(line), "line0");
    // The string still holds "line0" here, so this shows that popping an empty stack clears it.
    PendingCmdLine_Pop(line);
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(PendingCmdLine_Count(), 0);
}
