/*
 * Checks ParseVirtualKey against a table of accepted spellings and a list of refused ones, with
 * SCOPED_TRACE naming the text that failed.
 */
#include "platform/display/KeyNames.h"

#include <gtest/gtest.h>

using platform::display::ParseVirtualKey;

TEST(KeyNames, NamesDigitsLettersAndNumbersGiveTheHandsetsKeyCodes)
{
    // Several names share a code, such as VK_F1 and VK_TSOFT1 at 0x70. A single digit is a key, so
    // \"5\" gives 0x35, while \"13\" is the plain number 13.
    struct Case {
        const char* text;
        UINT code;
    } cases[] = {
        { "VK_LEFT", 0x25 },
        { "vk_right", 0x27 },
        { "up", 0x26 },
        { "VK_DOWN", 0x28 },
        { "VK_RETURN", 0x0D },
        { "VK_TACTION", 0x0D },
        { "VK_ESCAPE", 0x1B },
        { "VK_TBACK", 0x1B },
        { "VK_F1", 0x70 },
        { "VK_TSOFT1", 0x70 },
        { "VK_TSOFT2", 0x71 },
        { "VK_TTALK", 0x72 },
        { "VK_TEND", 0x73 },
        { "VK_F9", 0x78 },
        { "VK_F24", 0x87 },
        { "VK_TVOLUMEUP", 0x75 },
        { "VK_TVOLUMEDOWN", 0x76 },
        { "VK_TSTAR", 0x77 },
        { "*", 0x77 },
        { "VK_TPOUND", 0x78 },
        { "#", 0x78 },
        { "VK_LWIN", 0x5B },
        { "VK_BACK", 0x08 },
        { "0", 0x30 },
        { "5", 0x35 },
        { "a", 0x41 },
        { "13", 13 },
        { "0x81", 0x81 },
        { "254", 254 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseVirtualKey(c.text), c.code);
    }
    // F0 and F25 fall just off the ends of the function keys, 255 just past the highest code;
    // trailing characters, even a space, spoil a match.
    for (const char* bad :
        { "", "VK_", "VK_NOPE", "F0", "F25", "255", "0x100", "-1", "13x", "VK_F1 ", "?" }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParseVirtualKey(bad), std::nullopt);
    }
}
