/*
 * Runs the registry command-line tool as a separate process and compares its exit code and output
 * with the registry as this process sees it through the Reg calls. Both sides work on the same
 * device root, held by the fixture, so a value set by the tool can be read back here and a key
 * created here is listed by the tool. Exit code 0 means done, 1 that the key or value was not
 * there, and 2 that the arguments were refused.
 */
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform::win;
using platform::testsupport::CommandResult;
using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;

namespace {

using Bytes = std::vector<BYTE>;

CommandResult Tool(std::vector<std::string> args)
{
    args.insert(args.begin(), MIVREL_REG_TOOL);
    return RunCommand(args);
}

// Any failure gives an empty result, the same as a value with no data. Callers therefore have to
// look at type as well, which keeps its old value when the key cannot be opened.
Bytes Query(HKEY root, const char16_t* path, const char16_t* name, DWORD& type)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, 0, &key) != ERROR_SUCCESS)
        return {};
    BYTE data[64];
    DWORD size = sizeof data;
    LONG result = RegQueryValueExW(key, name, nullptr, &type, data, &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? Bytes(data, data + size) : Bytes {};
}

class MivrelReg : public ::testing::Test {
protected:
    TestDeviceRoot m_root; // the tool finds it through MIVREL_DEVICE
};

} // namespace

TEST_F(MivrelReg, SetWritesTheBytesOfEachTypeAndGetPrintsThem)
{
    // Numbers are stored low byte first: 0x10203 becomes 3, 2, 1, 0 and prints as 66051. Text is
    // UTF-16 with its terminator, and a multi_sz list has one more terminator at the end, so a and
    // b take ten bytes.
    struct Case {
        std::vector<std::string> data; // type, then data arguments
        DWORD type;
        Bytes bytes;
        std::string printed;
    } cases[] = {
        { { "dword", "1" }, REG_DWORD, { 1, 0, 0, 0 }, "1\n" },
        { { "REG_DWORD", "0x10203" }, REG_DWORD, { 3, 2, 1, 0 }, "66051\n" },
        { { "qword", "4294967296" }, REG_QWORD, { 0, 0, 0, 0, 1, 0, 0, 0 }, "4294967296\n" },
        { { "qword", "0xFFFFFFFFFFFFFFFF" }, REG_QWORD, Bytes(8, 0xFF), "18446744073709551615\n" },
        { { "dword", "010" }, REG_DWORD, { 10, 0, 0, 0 }, "10\n" }, // decimal, not octal
        { { "sz", "G\xc3\xa4" }, REG_SZ, { 'G', 0, 0xE4, 0, 0, 0 }, "G\xc3\xa4\n" },
        { { "expand_sz", "%a%" }, REG_EXPAND_SZ, { '%', 0, 'a', 0, '%', 0, 0, 0 }, "%a%\n" },
        { { "multi_sz", "a", "b" }, REG_MULTI_SZ, { 'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0 }, "a\nb\n" },
        { { "binary", "00ff10" }, REG_BINARY, { 0, 0xFF, 0x10 }, "00ff10\n" },
        { { "none" }, REG_NONE, {}, "\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data[0]);
        std::vector<std::string> set { "set", "HKCU", "Software\\Mivrel", "Value" };
        set.insert(set.end(), c.data.begin(), c.data.end());
        ASSERT_EQ(Tool(set).exitCode, 0);
        DWORD type = 0xFFFF;
        // Set as Value, read as value and then as VALUE: names and key paths are matched without
        // regard to case.
        EXPECT_EQ(Query(HKEY_CURRENT_USER, u"Software\\Mivrel", u"value", type), c.bytes);
        EXPECT_EQ(type, c.type);
        CommandResult get = Tool({ "get", "hkey_current_user", "software\\mivrel", "VALUE" });
        EXPECT_EQ(get.exitCode, 0);
        EXPECT_EQ(get.output, c.printed);
    }
    // The too-large numbers are one past the range: 0x100000000 is 2^32 and 18446744073709551616
    // is 2^64. 0f0 has an odd number of hex digits, text is no known type, HKXX no known root, and
    // the get lacks a value name.
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>> {
             { "set", "HKCU", "Software", "V", "dword", "-1" },
             { "set", "HKCU", "Software", "V", "dword", "0x100000000" },
             // Decimal, or 0x and hex: no sign, no space, no octal.
             { "set", "HKCU", "Software", "V", "qword", " -1" },
             { "set", "HKCU", "Software", "V", "qword", "18446744073709551616" },
             { "set", "HKCU", "Software", "V", "dword", " 7" },
             { "set", "HKCU", "Software", "V", "dword", "+7" },
             { "set", "HKCU", "Software", "V", "dword", "7 " },
             { "set", "HKCU", "Software", "V", "dword", "0x" },
             // Names that are no UTF-8 (both would be U+FFFD).
             { "set", "HKCU", "Software", "\xff", "dword", "1" },
             { "set", "HKCU", "Software\xfe", "V", "dword", "1" },
             { "set", "HKCU", "Software", "V", "sz", "\xc3" },
             { "set", "HKCU", "Software", "V", "binary", "0f0" },
             { "set", "HKCU", "Software", "V", "text", "x" },
             { "set", "HKXX", "Software", "V", "sz", "x" },
             { "get", "HKCU", "Software" },
         }) {
        SCOPED_TRACE(bad.back());
        EXPECT_EQ(Tool(bad).exitCode, 2);
    }
}

TEST_F(MivrelReg, ListsSubKeysThenValuesAndDeletes)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation\\Sub", 0, nullptr, 0, 0,
                  nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(Tool({ "set", "HKLM", "System\\GDI\\Rotation", "Angle", "dword", "90" }).exitCode, 0);
    ASSERT_EQ(
        Tool({ "set", "HKLM", "System\\GDI\\Rotation", "", "multi_sz", "x", "y" }).exitCode, 0);

    CommandResult list = Tool({ "list", "HKLM", "System\\GDI\\Rotation" });
    EXPECT_EQ(list.exitCode, 0);
    // Sub keys come first, marked by a backslash; then name, type and data separated by TAB. The
    // unnamed value has an empty first column, and multi_sz entries are joined by a backslash and
    // a 0.
    EXPECT_EQ(list.output, "Sub\\\nAngle\tREG_DWORD\t90\n\tREG_MULTI_SZ\tx\\0y\n");

    // A name or text holding TAB, newline or a backslash cannot forge a line of its own.
    ASSERT_EQ(
        Tool({ "set", "HKCU", "Software\\Forge", "a\tREG_SZ\tb\nc", "sz", "d\\e\x01" }).exitCode,
        0);
    EXPECT_EQ(Tool({ "list", "HKCU", "Software\\Forge" }).output,
        "a\\tREG_SZ\\tb\\nc\tREG_SZ\td\\\\e\\x01\n");

    EXPECT_EQ(Tool({ "delete", "HKLM", "System\\GDI\\Rotation", "angle" }).exitCode, 0);
    EXPECT_EQ(Tool({ "get", "HKLM", "System\\GDI\\Rotation", "Angle" }).exitCode, 1);
    EXPECT_EQ(Tool({ "delete", "HKLM", "System\\GDI\\Rotation", "Angle" }).exitCode, 1);
    // Takes the whole subtree: Rotation and Sub go with GDI, which leaves the listing of System
    // empty.
    EXPECT_EQ(Tool({ "delete-key", "HKLM", "System\\GDI" }).exitCode, 0);
    EXPECT_EQ(Tool({ "list", "HKLM", "System\\GDI\\Rotation" }).exitCode, 1);
    EXPECT_EQ(Tool({ "list", "HKLM", "System" }).output, "");
}
