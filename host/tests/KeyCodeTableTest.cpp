// The key-code table the host hands to the toolkit (read back from the toolkit's recording
// fake), with the per-suite soft-key rows.
#include "host/KeyCodeTable.h"
#include "host/MidletLifecycle.h"
#include "host/VmWindow.h"
#include "host/tests/fakes/WindowStubs.h"
#include "platform/testsupport/TestSupport.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

SuiteRecord Suite(const char* name, const char* vendor)
{
    SuiteRecord suite {};
    // The record starts zeroed and strncpy stops one byte short of the field, so both texts keep a
    // terminator; a longer text is cut, not overrun.
    std::strncpy(suite.name, name, sizeof suite.name - 1);
    std::strncpy(suite.vendor, vendor, sizeof suite.vendor - 1);
    return suite;
}

// Holds the three codes in the order soft1, soft2, soft3, which the brace lists in the tests rely
// on. The defaulted comparison lets a whole triple be checked at once.
struct SoftKeys {
    int32_t soft1, soft2, soft3;
    bool operator==(const SoftKeys&) const = default;
};

SoftKeys InstalledSoftKeys()
{
    // Positions 21 to 23 are the SOFT1, SOFT2 and SOFT3 rows of the table. The fake returns the
    // table installed last, so call this after an install.
    QginKeyCodeTable table = window_stubs::LastKeyCodeTable();
    return { table.keys[21].code, table.keys[22].code, table.keys[23].code };
}

class KeyCodeTable : public ::testing::Test {
protected:
    platform::testsupport::TestDeviceRoot m_root;
};

TEST_F(KeyCodeTable, DefaultsAreTheStandardKeys)
{
    // Without a suite there are no overrides to apply, so the installed table must equal the
    // defaults.
    ASSERT_EQ(InstallKeyCodeTable(nullptr), 1);
    // The position in this list matters, since rows are compared by index. Digits, star and pound
    // carry their character codes, such as 48 for '0'; rows with a null name are unnamed slots
    // with code 0.
    struct Entry {
        int32_t code;
        const char* name;
    } expected[kQginKeyCodeCount] = {
        { 48, "0" },
        { 49, "1" },
        { 50, "2" },
        { 51, "3" },
        { 52, "4" },
        { 53, "5" },
        { 54, "6" },
        { 55, "7" },
        { 56, "8" },
        { 57, "9" },
        { 42, "*" },
        { 35, "#" },
        { 0, nullptr },
        { 0, nullptr },
        { 0, nullptr },
        { 0, nullptr },
        { -3, "LEFT" },
        { -1, "UP" },
        { -4, "RIGHT" },
        { -2, "DOWN" },
        { -5, "SELECT" },
        { -6, "SOFT1" },
        { -7, "SOFT2" },
        { -8, "SOFT3" },
        { 0, nullptr },
        { -10, "SEND" },
        { -9, "CLEAR" },
    };
    QginKeyCodeTable table = window_stubs::LastKeyCodeTable();
    for (int i = 0; i < kQginKeyCodeCount; ++i) {
        SCOPED_TRACE(i);
        const QginKeyCode& key = table.keys[i];
        EXPECT_EQ(key.code, expected[i].code);
        // The name is read by its stated length, not up to a terminator. A null name becomes
        // empty, so the length check below then demands 0.
        std::string name = key.name ? std::string(key.name, key.nameLength) : "";
        EXPECT_EQ(name, expected[i].name ? expected[i].name : "");
        EXPECT_EQ(key.nameLength, static_cast<int32_t>(name.size()));
    }
    EXPECT_EQ(table.extraKeys, QginGetExtraKeyTable());
}

TEST_F(KeyCodeTable, SuitesOfTheListGetTheirSoftKeysAndEveryOtherKeepsTheDefaults)
{
    // In the shifted set each key sends the usual code of the next one: SOFT1 sends -7, SOFT2
    // sends -8 and SOFT3 wraps round to -6. T.H.U.G. turns the other way, with SOFT1 sending -8.
    const SoftKeys usual { -6, -7, -8 }, shifted { -7, -8, -6 };
    struct Case {
        const char* name;
        const char* vendor;
        SoftKeys keys;
    } cases[] = {
        { "Billiards", "Motorola", shifted },
        { "Skipping Stones", "Motorola", shifted },
        { "T.H.U.G.", "JAMDAT Mobile Inc.", { -8, -6, -7 } },
        { "ExtremeAirSnowboarding", "Sumea", shifted },
        { "6 in 1 Capone Casino", "Superscape", shifted },
        { "KeyCodeTest", "Unknown", shifted },
        { "雅薇-怪兽阿D塔", "雅薇通信", shifted }, // this file is UTF-8
        { "T.H.U.G.", "Another Vendor", usual },
        { "Billiards", "motorola", usual }, // compared exactly
        { "Billiards ", "Motorola", usual },
        { "雅薇-怪兽阿D塔", "Motorola", usual },
        { "", "", usual },
    };
    // The cases run in one process one after the other, so a usual row after a shifted one also
    // shows that overrides do not linger in the defaults.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.vendor);
        SuiteRecord suite = Suite(c.name, c.vendor);
        ASSERT_EQ(InstallKeyCodeTable(&suite), 1);
        EXPECT_EQ(InstalledSoftKeys(), c.keys);
        EXPECT_EQ(window_stubs::LastKeyCodeTable().keys[17].code, -1); // UP stays
    }
}

TEST_F(KeyCodeTable, NameFieldsWithoutTerminatorAreReadWithinTheRecord)
{
    SuiteRecord suite {};
    // Both fields are filled to their last byte, so a search for a terminator would run past the
    // field. No list entry matches such names, hence the usual keys.
    std::memset(suite.name, 'A', sizeof suite.name);
    std::memset(suite.vendor, 'B', sizeof suite.vendor);
    ASSERT_EQ(InstallKeyCodeTable(&suite), 1);
    EXPECT_EQ(InstalledSoftKeys(), (SoftKeys { -6, -7, -8 }));
}

TEST_F(KeyCodeTable, EntriesAreFoundByTheirExactName)
{
    QginKeyCodeTable table {};
    std::copy(DefaultKeyCodes().begin(), DefaultKeyCodes().end(), table.keys);
    // The result points into the table passed in, so a caller can change the entry in place.
    EXPECT_EQ(FindKeyEntry(table, "SOFT2"), &table.keys[22]);
    EXPECT_EQ(FindKeyEntry(table, "soft2"), nullptr);
    EXPECT_EQ(FindKeyEntry(table, ""), nullptr); // the unnamed entries match nothing
    EXPECT_EQ(FindKeyEntry(table, nullptr), nullptr);
    EXPECT_TRUE(FindKeyOverrides(u"T.H.U.G.", u"Another Vendor").empty());
    EXPECT_EQ(FindKeyOverrides(u"T.H.U.G.", u"JAMDAT Mobile Inc.").size(), 3u);
}

TEST_F(KeyCodeTable, NotificationInstallsTheRunningSuitesTable)
{
    // The message carries only zeros, so the handler has to take the suite from the lifecycle
    // state set here.
    LifecycleForTests().runningSuite = Suite("T.H.U.G.", "JAMDAT Mobile Inc.");
    EXPECT_EQ(VmWnd_OnSetKeyCodeTable(VM_NOTIFY_SETKEYCODETABLE, 0, 0), 0);
    EXPECT_EQ(window_stubs::Recorder().CallsStartingWith("QginSetKeyCodeTable").size(), 1u);
    EXPECT_EQ(InstalledSoftKeys(), (SoftKeys { -8, -6, -7 }));
}

} // namespace
