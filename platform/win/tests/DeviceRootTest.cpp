/*
 * Checks how handset paths map to host files below a test device root and back, and how text
 * converts between UTF-8 and UTF-16. The root object is set up first in the path test, since the
 * expected host paths are built from it. Refusals show as an empty optional, while broken text is
 * replaced and not refused.
 */
#include "platform/win/DeviceRoot.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Utf.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace platform::win;
using platform::testsupport::TestDeviceRoot;

TEST(DeviceRoot, HandsetPathsResolveUnderFsAndNeverLeaveIt)
{
    TestDeviceRoot root;
    // Only the directories exist, in this spelling; the differently cased path has to come back
    // with it. a.bin is never created and still resolves.
    std::filesystem::create_directories(root.FsPath("Program Files/Mivrel"));
    struct Case {
        const char16_t* handset;
        const char* host; // nullptr: refused
    } cases[] = {
        { u"\\Program Files\\Mivrel\\a.bin", "Program Files/Mivrel/a.bin" },
        { u"\\program files\\MIVREL\\a.bin", "Program Files/Mivrel/a.bin" },
        { u"/Program Files/./Mivrel/", "Program Files/Mivrel" },
        { u"\\Windows\\..\\x.txt", "x.txt" },
        { u"\\", "" },
        { u"\\..\\registry.db", nullptr },
        { u"\\a\\..\\..\\run", nullptr },
        { u"..", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.handset));
        auto host = HandsetPathToHost(c.handset);
        if (!c.host) {
            EXPECT_FALSE(host.has_value());
            continue;
        }
        ASSERT_TRUE(host.has_value());
        // An empty expected string stands for the root directory itself.
        EXPECT_EQ(*host, *c.host ? root.FsPath(c.host) : root.FsPath());
    }
    EXPECT_EQ(HostPathToHandset(root.FsPath("Program Files/Mivrel")), u"\\Program Files\\Mivrel");
    EXPECT_FALSE(HostPathToHandset(root.Path() + "/registry.db").has_value());
}

TEST(Utf, RoundTripsSurrogatesAndReplacesBrokenInput)
{
    std::u16string text = u"a\u00e9\u20ac\U0001F600";
    EXPECT_EQ(ToUtf8(text), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
    EXPECT_EQ(FromUtf8("\xc3"), u"\uFFFD");
    // The overlong pair C0 80 becomes one replacement character, and the x after it survives.
    EXPECT_EQ(FromUtf8("\xc0\x80x"), u"\uFFFDx");
}
