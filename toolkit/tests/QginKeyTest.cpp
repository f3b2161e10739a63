// The key-code table: its built-in rows, the host's table as the VM window builds and installs
// it, and extra keys.
#include "toolkit/QginKey.h"
#include "host/KeyCodeTable.h"
#include "platform/vm/VmSections.h"
#include "toolkit/QginKeyCodeTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class QginKeys : public testing::Test {
protected:
    void SetUp() override { platform::vm::ResetVmSections(); }
    void TearDown() override { platform::vm::ResetVmSections(); }
};

std::string NameOf(int32_t code)
{
    const char* name = nullptr;
    int32_t length = 0;
    if (!QginKeyGetName(code, &name, &length))
        return "<none>";
    return std::string(name, static_cast<size_t>(length));
}

TEST_F(QginKeys, BuiltInRowsBeforeTheHostInstallsItsTable)
{
    const struct {
        int32_t index;
        int32_t code;
        const char* name;
    } rows[] = { { 0, 48, "NUM0" }, { 11, 35, "POUND" }, { 16, -2, "LEFT" }, { 20, -20, "SELECT" },
        { 23, -23, "SOFT3" }, { 26, -8, "CLEAR" } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(QginKeyGetCode(row.index), row.code);
        EXPECT_EQ(QginKeyGetIndex(row.code), row.index);
        EXPECT_EQ(NameOf(row.code), row.name);
    }
    EXPECT_EQ(QginKeyGetIndex(0), 12); // the first empty row; empty rows have no name
    EXPECT_EQ(NameOf(0), "<none>");
    EXPECT_EQ(QginKeyGetIndex(12345), -1);
    EXPECT_EQ(QginKeyTranslateCode(300), 300);
    EXPECT_EQ(QginKeyTranslateCode(-7), -7);
    const char* name = nullptr;
    EXPECT_EQ(QginKeyGetName(48, &name, nullptr), 0);
    // Outside 0..26 there is no row to read
    for (int32_t index : { -1, 27, 256, 1 << 30 }) {
        SCOPED_TRACE(index);
        EXPECT_EQ(QginKeyGetCode(index), 0);
    }
}

TEST_F(QginKeys, TheHostsTableReachesJavasKeyNamesAndIndexes)
{
    ASSERT_EQ(InstallKeyCodeTable(nullptr), 1);
    const auto defaults = DefaultKeyCodes();
    for (int32_t row = 0; row < kQginKeyCodeCount; ++row) {
        SCOPED_TRACE(row);
        const bool empty = (row >= 12 && row <= 15) || row == 24;
        EXPECT_EQ(QginKeyGetCode(row), empty ? 0 : defaults[row].code);
        EXPECT_EQ(QginKeyTranslateCode(row), QginKeyGetCode(row));
    }
    EXPECT_EQ(NameOf(defaults[16].code), defaults[16].name); // the host's name of left
    EXPECT_EQ(NameOf(48), "0");
    EXPECT_EQ(QginKeyGetIndex(defaults[20].code), 20);
    // The host hands back the toolkit's own extra-key record, which holds no key
    EXPECT_EQ(QginKeyTranslateCode(256), 256);
}

TEST_F(QginKeys, ExtraKeysFollowTheStandardRows)
{
    const QginKeyCode extras[]
        = { { -50, "VOLUP", 5 }, { -51, "VOLDOWN", 7 }, { -2, "ALTLEFT", 7 } };
    const QginExtraKeyTable table { extras, 3 };
    ASSERT_EQ(QginSetKeyCodeTable(nullptr, &table), 1);
    EXPECT_EQ(QginKeyTranslateCode(257), -51);
    EXPECT_EQ(QginKeyTranslateCode(259), 259); // past the count
    EXPECT_EQ(QginKeyGetIndex(-51), 257);
    EXPECT_EQ(QginKeyGetIndex(-2), 16); // a standard row wins
    EXPECT_EQ(NameOf(-50), "VOLUP");
    EXPECT_EQ(NameOf(-2), "LEFT");
    // A table without extras keeps them; neither is no installation
    QginKeyCodeTable keys {};
    keys.keys[16] = { -99, "L", 1 };
    keys.keys[12] = { 77, "X", 1 };
    ASSERT_EQ(QginSetKeyCodeTable(&keys, nullptr), 1);
    EXPECT_EQ(QginKeyGetCode(16), -99);
    EXPECT_EQ(QginKeyGetCode(12), 0); // rows without a key keep their built-in values
    EXPECT_EQ(QginKeyTranslateCode(256), -50);
    EXPECT_EQ(QginSetKeyCodeTable(nullptr, nullptr), 0);
}

} // namespace
