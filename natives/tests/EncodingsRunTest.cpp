// A Java program on our VM reading and writing text through InputStreamReader and
// OutputStreamWriter in Shift_JIS and GB2312, against the JDK running the same class file on
// the same bytes. The one difference allowed is the handset's rule for a bad pair: a lead byte
// whose trail is out of range or whose cell is empty reads as one U+FFFD for both bytes, where
// the JDK reads U+FFFD for the lead and the trail again on its own.
#include "natives/tests/JavaRun.h"

#include "platform/testsupport/Java.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using natives_test::RunJavaMain;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(EncodingsRun, ReadersAndWritersGetWhatTheJdkGetsButTheListedChoices)
{
    const std::string jdk
        = platform::testsupport::RunTool({ "java", "-cp", MIVREL_ENCODINGS_CLASSES, "Encodings" });
    const auto ours = RunJavaMain(MIVREL_ENCODINGS_JAR, "Encodings");
    ASSERT_EQ(ours.exitCode, 0) << ours.vmOutput << ours.out.substr(0, 2000);
    const std::vector<std::string> theirs = Lines(jdk), mine = Lines(ours.out);
    ASSERT_EQ(mine.size(), theirs.size());
    std::string differences;
    int badPairs = 0;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        if (mine[i] == theirs[i])
            continue;
        // "<encoding> read LLTT: FFFD" against "<encoding> read LLTT: FFFD XXXX"
        const bool badPair = mine[i].find(" read ") != std::string::npos
            && mine[i].size() == mine[i].find(':') + 6 && mine[i].ends_with(": FFFD")
            && theirs[i].size() == mine[i].size() + 5 && theirs[i].starts_with(mine[i] + " ");
        badPairs += badPair ? 1 : 0;
        if (!badPair)
            differences += "\n  ours " + mine[i] + "\n  jdk  " + theirs[i];
    }
    EXPECT_EQ(differences, "");
    EXPECT_GT(badPairs, 1000);
    for (const char* line : { "Shift_JIS read 5C: 005C", "Shift_JIS read 7E: 007E",
             "Shift_JIS read 815C: 2014", "Shift_JIS read 817F: FFFD", "Shift_JIS read 82A0: 3042",
             "GB2312 read B0A1: 554A", "GB2312 read A3A4: FFE5", "GB2312 read A3FE: FFE3" })
        EXPECT_NE(ours.out.find(std::string(line) + "\n"), std::string::npos) << line;
}

TEST(EncodingsRun, TheConverterNativesConvertNothingOutsideTheirArrays)
{
    const auto ours = RunJavaMain(MIVREL_ENCODINGS_JAR, "Guards");
    ASSERT_EQ(ours.exitCode, 0) << ours.vmOutput << ours.out;
    // Sizing counts only a range that lies inside its array: bytes of the two encoders, then
    // chars of the two decoders.
    EXPECT_EQ(ours.out,
        "size 0,4: 6 6 3 4\n"
        "size 2,2: 2 2 2 2\n"
        "size 0,0: 0 0 0 0\n"
        "size 3,2: 0 0 0 0\n"
        "size -1,2: 0 0 0 0\n"
        "size 1,2147483647: 0 0 0 0\n"
        "size 2147483647,1: 0 0 0 0\n"
        "size 0,100000: 0 0 0 0\n"
        "write 1,1: 0\n"
        "write 0,5: 0\n"
        "write 0,4 into 7,9: 0\n"
        "write 0,4 no end: 0\n"
        "write 0,4: 4 end 6\n"
        "read 0,5: 0\n"
        "read 0,4 into -1,8: 0\n"
        "read 0,4: 4 end 3 3042\n");
}

} // namespace
