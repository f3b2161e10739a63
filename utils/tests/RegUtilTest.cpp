/*
 * Checks the static registry helpers, which open a key, do one thing and report 1 for success or 0
 * for failure. Written values are read back twice: through the matching reader, and through the
 * plain API to see the stored type and bytes. Failures are judged by the result together with the
 * debug output, since some are traced and others are silent. Path joining is pure text work and is
 * checked from a table.
 */
#include "utils/RegUtil.h"

#include "platform/win/Debug.h"
#include "platform/win/Utf.h"
#include "utils/tests/UtilsTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::testsupport::TestDeviceRoot;
using namespace utilstest;

// The raw value as the registry keeps it.
std::vector<BYTE> RawValue(
    HKEY root, const std::u16string& path, const std::u16string& name, DWORD& type)
{
    HKEY key = nullptr;
    // If the key cannot be opened the result is empty and `type` keeps its former value.
    if (RegOpenKeyExW(root, path.c_str(), 0, 0, &key) != 0)
        return {};
    // Room for the small values used here; a larger one would make the query fail and come back as
    // empty.
    std::vector<BYTE> data(256);
    DWORD size = static_cast<DWORD>(data.size());
    LONG error = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    // On success the query has set `size` to the bytes stored, so the buffer is cut to them; on
    // failure it is emptied.
    data.resize(error == 0 ? size : 0);
    return data;
}

TEST(RegUtil, WritersStoreTypedValuesThatTheReadersGiveBack)
{
    TestDeviceRoot root;
    const std::u16string path = u"Software\\Mivrel\\PushRegistry\\sms";
    ASSERT_EQ(RegUtil::SetString(HKEY_CURRENT_USER, path, u"5000", u"*\tSuite\tVendor\tApp", 1), 1);
    BYTE blob[] = { 1, 2, 3 };
    ASSERT_EQ(RegUtil::SetBinary(HKEY_CURRENT_USER, path, u"Blob", blob, sizeof blob, 0), 1);
    ASSERT_EQ(RegUtil::SetDword(HKEY_CURRENT_USER, path, u"Count", 42, 0), 1);

    DWORD type = 0;
    std::vector<BYTE> text = RawValue(HKEY_CURRENT_USER, path, u"5000", type);
    EXPECT_EQ(type, REG_SZ);
    // 18 characters of two bytes each plus the two-byte terminator, 38 bytes: the NUL is stored
    // with the text.
    EXPECT_EQ(text.size(), 18u * 2 + 2);
    EXPECT_EQ(RawValue(HKEY_CURRENT_USER, path, u"Blob", type), std::vector<BYTE>(blob, blob + 3));
    EXPECT_EQ(type, REG_BINARY);

    std::u16string read;
    EXPECT_EQ(RegUtil::GetString(HKEY_CURRENT_USER, path, u"5000", read), 1);
    EXPECT_EQ(read, u"*\tSuite\tVendor\tApp");
    DWORD value = 0;
    EXPECT_EQ(RegUtil::GetDword(HKEY_CURRENT_USER, path, u"Count", value), 1);
    EXPECT_EQ(value, 42u);
    // A value of another type counts as a failure: the three-byte blob is no DWORD, and the DWORD
    // is no string.
    EXPECT_EQ(RegUtil::GetDword(HKEY_CURRENT_USER, path, u"Blob", value), 0);
    EXPECT_EQ(RegUtil::GetString(HKEY_CURRENT_USER, path, u"Count", read), 0);
    EXPECT_EQ(RegUtil::GetString(HKEY_CURRENT_USER, u"Software\\Absent", u"5000", read), 0);
}

TEST(RegUtil, EmptyStringReadsAsAbsent)
{
    TestDeviceRoot root;
    ASSERT_EQ(
        RegUtil::SetString(HKEY_CURRENT_USER, u"Software\\Mivrel", u"RelativeURL", u"", 0), 1);
    std::u16string read = u"unchanged";
    // A stored empty string gives the same 0 as a missing value and leaves the output variable
    // alone, so callers cannot tell the two apart.
    EXPECT_EQ(RegUtil::GetString(HKEY_CURRENT_USER, u"Software\\Mivrel", u"RelativeURL", read), 0);
    EXPECT_EQ(read, u"unchanged");
}

TEST(RegUtil, FailingStepsAreTraced)
{
    TestDeviceRoot root;
    platform::win::StartDebugCapture();
    // A key name of more than 255 characters cannot be made.
    const std::u16string tooLong(300, u'k');
    EXPECT_EQ(RegUtil::SetString(HKEY_CURRENT_USER, tooLong, u"v", u"x", 1), 0);
    std::u16string trace = platform::win::CapturedDebugOutput();
    // rfind with position 0 matches at the very start or nowhere, so this compares the prefix and
    // spares the test the long path.
    EXPECT_EQ(trace.rfind(u"[ERROR][RegUtil::SetString]regObj.CreateKeyRecursively(hMainKey="
                          u"80000001, strPath='kkk",
                  0),
        0u)
        << ToUtf8(trace);

    platform::win::StartDebugCapture();
    // A missing key is not worth a trace, whereas a missing value in an existing key, further
    // down, is traced with error 2.
    EXPECT_EQ(RegUtil::DeleteValue(HKEY_CURRENT_USER, u"Software\\Absent", u"v"), 0);
    EXPECT_EQ(platform::win::CapturedDebugOutput(), u"");
    // Makes the key exist through an unrelated value, so that the next deletion gets as far as the
    // value itself.
    SetSetting(u"Other", 1);
    EXPECT_EQ(RegUtil::DeleteValue(HKEY_CURRENT_USER, u"Software\\Mivrel", u"v"), 0);
    EXPECT_EQ(platform::win::CapturedDebugOutput(),
        u"[ERROR][RegUtil::DeleteValue]RegDeleteValue(strPath='Software\\Mivrel', "
        u"strValueName='v') failed, error=2\n");
    platform::win::StopDebugCapture();

    EXPECT_EQ(RegUtil::DeleteValue(HKEY_CURRENT_USER, u"Software\\Mivrel", u"Other"), 1);
    DWORD value = 0;
    EXPECT_EQ(RegUtil::GetDword(HKEY_CURRENT_USER, u"Software\\Mivrel", u"Other", value), 0);
}

TEST(RegUtil, MakeKeyPathJoinsWithOneBackslash)
{
    // A leading backslash of the subkey merges with the separator, but stays when the base is
    // empty; a trailing one is dropped. So "A" and "\B" give "A\B", while "" and "\B" give "\B".
    struct Case {
        std::u16string base, subKey, path;
    } cases[] = {
        { u"A", u"B", u"A\\B" },
        { u"A", u"\\B", u"A\\B" },
        { u"", u"\\B", u"\\B" },
        { u"A", u"B\\", u"A\\B" },
        { u"", u"B", u"B" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegUtil::MakeKeyPath(c.base, c.subKey), c.path)
            << ToUtf8(c.base) << " + " << ToUtf8(c.subKey);
}

} // namespace
