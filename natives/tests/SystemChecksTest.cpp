// The caller-package check of Secure and the pieces SystemLog writes to the levelled log.
#include "natives/SecureCheck.h"
#include "natives/SystemLog.h"

#include "vmservices/tests/ConsoleRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SecureCheck, AcceptsTrustedPackagesAndTheNamedOnes)
{
    struct Case {
        const char* caller;
        std::vector<std::u16string_view> packages;
        bool accepted;
    };
    const Case cases[] = {
        { "com/mivrel/util/Caller", {}, true },
        { "com/mivrel/a/b/Caller", {}, true },
        { "com/ostrel/cldc/io/Caller", {}, true },
        // A class directly in com/mivrel is not below the prefix.
        { "com/mivrel/Caller", {}, false },
        { "com/ostrel/Caller", {}, false },
        { "com/example/Game", {}, false },
        { "Game", {}, false },
        { "/Game", {}, false },
        { nullptr, {}, false },
        { nullptr, { u"com.example" }, false },
        // Named packages, dotted or slashed; the name only has to begin the package.
        { "com/example/game/Main", { u"com.example" }, true },
        { "com/example/Main", { u"com/example" }, true },
        { "com/examples/Main", { u"com.example" }, true },
        { "com/example/Main", { u"com.example.game" }, false },
        { "org/other/Main", { u"com.example", u"org.other" }, true },
        { "org/other/Main", { u"com.example", u"org.another" }, false },
        { "com/example/Main", { u"com/Example" }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller ? c.caller : "(null)");
        EXPECT_EQ(SecureCallerAccepted(c.caller, c.packages), c.accepted);
    }
}

TEST(SystemLog, LongTextReachesTheLogWholeThroughItsPieces)
{
    console_recorder::Take();
    // 600 characters: pieces of 255, 255 and 90, with a two-byte character on the first
    // piece's last place and a three-byte one on the second's first.
    std::u16string text(600, u'x');
    text[254] = u'\u00e9';
    text[255] = u'\u20ac';
    SystemLogPrint(text.data(), static_cast<std::int32_t>(text.size()));
    std::string expected(600, 'x');
    expected.replace(254, 2, "\xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(console_recorder::Take(), expected);

    SystemLogPrint(u"", 0);
    EXPECT_EQ(console_recorder::Take(), "");
}

} // namespace
