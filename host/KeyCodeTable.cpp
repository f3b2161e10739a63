// The key-code table and its per-suite soft-key overrides.
#include "host/KeyCodeTable.h"

#include "graphics/KeyInput.h"
#include "host/MidletLifecycle.h"
#include "host/VmWindow.h"
#include "utils/TextConv.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Builds the table of key codes and names that the toolkit gets for a suite. InstallKeyCodeTable
// copies the defaults into a local table, looks the suite up by name and vendor in the built-in
// rows, and changes the codes a matching row lists before it hands the table over. The defaults
// are constant and copied afresh, so one suite's changes do not carry over to the next. Names link
// a row to the table: a changed code lands on the entry of that name, whatever its position.
constexpr QginKeyCode Key(int32_t code, const char* name)
{
    return { code, name, name ? static_cast<int32_t>(std::char_traits<char>::length(name)) : 0 };
}

// The position of an entry counts, so the empty ones hold their places and must stay: SELECT is at
// index 20, SEND at 25.
constexpr std::array<QginKeyCode, kQginKeyCodeCount> kDefaults = {
    Key(48, "0"),
    Key(49, "1"),
    Key(50, "2"),
    Key(51, "3"),
    Key(52, "4"),
    Key(53, "5"),
    Key(54, "6"),
    Key(55, "7"),
    Key(56, "8"),
    Key(57, "9"),
    Key(42, "*"),
    Key(35, "#"),
    Key(0, nullptr),
    Key(0, nullptr),
    Key(0, nullptr),
    Key(0, nullptr),
    Key(-3, "LEFT"),
    Key(-1, "UP"),
    Key(-4, "RIGHT"),
    Key(-2, "DOWN"),
    Key(-5, "SELECT"),
    Key(-6, "SOFT1"),
    Key(-7, "SOFT2"),
    Key(-8, "SOFT3"),
    Key(0, nullptr),
    Key(-10, "SEND"),
    Key(-9, "CLEAR"),
};

// Suites written for handsets whose soft keys send other codes. The texts are UTF-8 and must
// stay byte for byte as the suites' descriptors give them.
constexpr KeyOverrideRow kOverrideRows[] = {
    { "Billiards", "Motorola", { { -7, "SOFT1" }, { -8, "SOFT2" }, { -6, "SOFT3" } } },
    { "Skipping Stones", "Motorola", { { -7, "SOFT1" }, { -8, "SOFT2" }, { -6, "SOFT3" } } },
    { "T.H.U.G.", "JAMDAT Mobile Inc.", { { -8, "SOFT1" }, { -6, "SOFT2" }, { -7, "SOFT3" } } },
    { "ExtremeAirSnowboarding", "Sumea", { { -7, "SOFT1" }, { -8, "SOFT2" }, { -6, "SOFT3" } } },
    { "6 in 1 Capone Casino", "Superscape", { { -7, "SOFT1" }, { -8, "SOFT2" }, { -6, "SOFT3" } } },
    { "KeyCodeTest", "Unknown", { { -7, "SOFT1" }, { -8, "SOFT2" }, { -6, "SOFT3" } } },
    // "雅薇-怪兽阿D塔" from "雅薇通信"
    { "\xE9\x9B\x85\xE8\x96\x87\x2D\xE6\x80\xAA\xE5\x85\xBD\xE9\x98\xBF\x44\xE5\xA1\x94",
        "\xE9\x9B\x85\xE8\x96\x87\xE9\x80\x9A\xE4\xBF\xA1",
        { { -7, "SOFT1" }, { -8, "SOFT2" }, { -6, "SOFT3" } } },
};

// A fixed-width UTF-8 field of the suite record, which need not hold its terminator.
std::u16string FieldText(const char* field, std::size_t sizeBytes)
{
    std::size_t length = 0;
    while (length < sizeBytes && field[length])
        ++length;
    return Utf8ToWString(field, static_cast<int>(length));
}

} // namespace

std::span<const QginKeyCode, kQginKeyCodeCount> DefaultKeyCodes() { return kDefaults; }

std::span<const KeyOverrideRow> KeyOverrideRows() { return kOverrideRows; }

// Both texts must match exactly, so "Billiards" from another vendor keeps the defaults. The rows
// have static storage, which keeps the returned span valid.
std::span<const KeyOverride> FindKeyOverrides(
    const std::u16string& suiteName, const std::u16string& vendor)
{
    for (const KeyOverrideRow& row : kOverrideRows)
        if (Utf8ToWString(row.suiteName, -1) == suiteName
            && Utf8ToWString(row.vendor, -1) == vendor)
            return row.overrides;
    return {};
}

QginKeyCode* FindKeyEntry(QginKeyCodeTable& table, const char* name)
{
    if (!name)
        return nullptr;
    // Entries without a name are skipped before strcmp, which must not be given null.
    for (QginKeyCode& entry : table.keys)
        if (entry.name && std::strcmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

int InstallKeyCodeTable(const SuiteRecord* suite)
{
    QginKeyCodeTable table {};
    std::copy(kDefaults.begin(), kDefaults.end(), table.keys);
    if (suite) {
        // The port's default game actions know the running suite too
        const std::string suiteName(suite->name, strnlen(suite->name, sizeof suite->name));
        const std::string vendorName(suite->vendor, strnlen(suite->vendor, sizeof suite->vendor));
        KeyInputSetRunningSuite(suiteName.c_str(), vendorName.c_str());
        std::u16string name = FieldText(suite->name, sizeof suite->name);
        std::u16string vendor = FieldText(suite->vendor, sizeof suite->vendor);
        // For "Billiards" from "Motorola", SOFT1 goes from -6 to -7, SOFT2 from -7 to -8 and SOFT3
        // from -8 to -6. The codes trade places, so a search by code could hit an entry already
        // changed; the names stay put.
        for (const KeyOverride& change : FindKeyOverrides(name, vendor))
            if (QginKeyCode* entry = FindKeyEntry(table, change.name))
                entry->code = change.code;
    }
    const QginExtraKeyTable* extraKeys = QginGetExtraKeyTable();
    table.extraKeys = extraKeys;
    return QginSetKeyCodeTable(&table, extraKeys) != 0 ? 1 : 0;
}

LRESULT VmWnd_OnSetKeyCodeTable(UINT, WPARAM, LPARAM)
{
    // This pointer is the address of a member and so is not null: between runs the table is built
    // from the record the last start left there.
    InstallKeyCodeTable(GetRunningSuiteRecord());
    return 0;
}
