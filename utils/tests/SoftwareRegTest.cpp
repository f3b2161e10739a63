/*
 * Checks how settings and the screen rotation are read from the registry, and which defaults stand
 * in for values that are absent or of the wrong kind. Each test makes a TestDeviceRoot before it
 * touches the registry, writes what it needs, and reads it back through the functions under test.
 */
#include "utils/SoftwareReg.h"

#include "utils/tests/UtilsTestHelpers.h"

#include <gtest/gtest.h>

namespace {

using platform::testsupport::TestDeviceRoot;
using namespace utilstest;

TEST(SoftwareReg, ReadersGiveTheValueOnlyForItsExactTypeAndSizeElseTheirDefaults)
{
    TestDeviceRoot root;
    const DWORD seven = 7;
    const WORD shortValue = 7;
    // One registry value with the results expected from the text and the number readers. The bytes
    // are held as UTF-16 units: "abc" with its terminator is 4 units, and a DWORD is 2.
    struct Case {
        const char* what;
        DWORD type;
        std::u16string bytes;
        std::u16string text;
        DWORD dword;
    } cases[] = {
        { "text", REG_SZ, std::u16string(u"abc", 4), u"abc", 0 },
        { "only the terminator", REG_SZ, std::u16string(u"", 1), u"", 0 },
        { "expandable text", REG_EXPAND_SZ, std::u16string(u"abc", 4), u"", 0 },
        { "dword", REG_DWORD, std::u16string(reinterpret_cast<const char16_t*>(&seven), 2), u"",
            7 },
        { "binary of 4 bytes", REG_BINARY,
            std::u16string(reinterpret_cast<const char16_t*>(&seven), 2), u"", 0 },
        { "dword of 2 bytes", REG_DWORD,
            std::u16string(reinterpret_cast<const char16_t*>(&shortValue), 1), u"", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The registry takes a size in bytes, hence twice the units: 8 for "abc" with its
        // terminator, 4 for a DWORD. Each case overwrites the value of the one before.
        SetRegValue(HKEY_CURRENT_USER, u"Software\\Mivrel", u"Value", c.type, c.bytes.data(),
            static_cast<DWORD>(c.bytes.size() * 2));
        EXPECT_EQ(SoftwareReg::GetString(u"Value"), c.text);
        EXPECT_EQ(GetSettingDword(u"Value"), c.dword);
        // Other spellings of the name find the same value, since registry names ignore case.
        // SettingExists gives 1 even where both readers fall back to their defaults.
        EXPECT_EQ(ReadSettingDword(u"value"), c.dword);
        EXPECT_EQ(SettingExists(u"VALUE"), 1);
    }
    EXPECT_EQ(SoftwareReg::GetString(u"Absent"), u"");
    EXPECT_EQ(GetSettingDword(u"Absent"), 0u);
    EXPECT_EQ(SettingExists(u"Absent"), 0);
}

TEST(SoftwareReg, ReadersOfAMissingSettingsKeyGiveTheirDefaults)
{
    // Nothing is written in this test, so the settings key itself is missing, not just a value in
    // it.
    TestDeviceRoot root;
    EXPECT_EQ(SoftwareReg::GetString(u"Mivrel_Dir"), u"");
    EXPECT_EQ(ReadSettingDword(u"TraceLog"), 0u);
    EXPECT_EQ(SettingExists(u"TraceLog"), 0);
}

TEST(SoftwareReg, ScreenRotationIsLandscapeOnlyFor90And270)
{
    TestDeviceRoot root;
    // Without an Angle value the result is portrait.
    EXPECT_EQ(GetScreenRotation(), kScreenPortrait);
    struct Case {
        DWORD angle;
        int rotation;
    } cases[] = { { 0, 17 }, { 90, 16 }, { 180, 17 }, { 270, 16 } };
    // 16 is the landscape result and 17 the portrait one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        SetRegDword(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", u"Angle", c.angle);
        EXPECT_EQ(GetScreenRotation(), c.rotation);
    }
    // The text "90" replaces the number 270. Only a DWORD counts, so the result goes back to
    // portrait although the number 90 gave landscape.
    SetRegString(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", u"Angle", u"90");
    EXPECT_EQ(GetScreenRotation(), kScreenPortrait);
}

} // namespace
