/*
 * Checks the registry key wrapper against values written by separate helpers or reopened with the
 * plain registry API. A key is created under a parent wrapper and builds its full path text from
 * the parent's; error messages then quote that path. Failed reads throw a RegistryException whose
 * message also appears in the debug output, so both are compared with the same expected text. The
 * device root is declared first in the tests that touch the registry and therefore outlives the
 * keys.
 */
#include "utils/RegKey.h"

#include "platform/win/Debug.h"
#include "platform/win/Utf.h"
#include "utils/Exceptions.h"
#include "utils/tests/UtilsTestHelpers.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::testsupport::TestDeviceRoot;
using namespace utilstest;

// Turns the exception of a failed DWORD read into a return value, so a table of cases can inspect
// it; a read that succeeds gives nullopt.
std::optional<RegistryException> ReadDwordError(RegKey& key, const std::u16string& name)
{
    DWORD value = 0;
    try {
        key.ReadValue(name, REG_DWORD, &value, sizeof value);
    } catch (const RegistryException& e) {
        return e;
    }
    return std::nullopt;
}

TEST(RegKey, CreatedKeyKnowsItsPathAndNamesItself)
{
    TestDeviceRoot root;
    RegKey user(HKEY_CURRENT_USER);
    EXPECT_EQ(user.GetPathText(), u"HKEY_CURRENT_USER");
    RegKey settings(HKEY_CURRENT_USER);
    // The backslashes at both ends are dropped: the path text below has single separators and no
    // trailing one.
    ASSERT_EQ(settings.CreateKeyRecursively(user, u"\\Software\\Mivrel\\"), 0);
    EXPECT_EQ(settings.GetPathText(), u"HKEY_CURRENT_USER\\Software\\Mivrel");
    EXPECT_EQ(settings.ToString(), u"[HKEY_CURRENT_USER\\Software\\Mivrel]");
    EXPECT_EQ(settings.GetReservedText(), nullptr);

    RegKey app(HKEY_CURRENT_USER);
    // A tab is an ordinary character in a key name and must survive unchanged.
    ASSERT_EQ(app.CreateKeyRecursively(settings, u"PerAppSettings\\Game\tVendor"), 0);
    EXPECT_EQ(
        app.GetPathText(), u"HKEY_CURRENT_USER\\Software\\Mivrel\\PerAppSettings\\Game\tVendor");
    HKEY raw = nullptr;
    // Opening the full path with the plain API shows that the key really exists there, not just
    // that the path text looks right.
    EXPECT_EQ(RegOpenKeyExW(
                  HKEY_CURRENT_USER, u"Software\\Mivrel\\PerAppSettings\\Game\tVendor", 0, 0, &raw),
        0);
    RegCloseKey(raw);

    app.Close();
    // Closing clears the handle and the path, after which the object can be used for another
    // creation.
    EXPECT_EQ(app.GetHandle(), nullptr);
    EXPECT_EQ(app.GetPath(), u"");
    // Key names are limited to 255 characters, so 300 must fail and leave the handle null.
    EXPECT_NE(
        app.CreateKeyRecursively(settings, u"PerAppSettings\\" + std::u16string(300, u'k')), 0);
    EXPECT_EQ(app.GetHandle(), nullptr);
}

TEST(RegKey, ReadValueFillsTheBufferOrThrowsWithTheMismatch)
{
    TestDeviceRoot root;
    const DWORD angle = 90;
    const WORD half = 1;
    SetRegDword(HKEY_CURRENT_USER, u"Software\\Mivrel", u"Dword", angle);
    // Same four bytes as the DWORD, so the type is the one thing that differs.
    SetRegValue(HKEY_CURRENT_USER, u"Software\\Mivrel", u"Binary", REG_BINARY, &angle, 4);
    SetRegValue(HKEY_CURRENT_USER, u"Software\\Mivrel", u"Short", REG_BINARY, &half, 2);
    RegKey user(HKEY_CURRENT_USER);
    RegKey key(HKEY_CURRENT_USER);
    ASSERT_EQ(key.CreateKeyRecursively(user, u"Software\\Mivrel"), 0);

    DWORD value = 0;
    key.ReadValue(u"Dword", REG_DWORD, &value, sizeof value);
    EXPECT_EQ(value, 90u);
    EXPECT_EQ(key.GetValueLength(u"Short"), 2u);
    // Value names are matched without regard to case: it was stored as "Dword".
    EXPECT_EQ(key.HasValue(u"dword"), 1);
    EXPECT_EQ(key.HasValue(u"Absent"), 0);

    const std::u16string head
        = u"[RegKey::ReadValue]RegQueryValueEx(HKEY_CURRENT_USER\\Software\\Mivrel, ";
    // "Short" has both a wrong type and a wrong length, and the length is what gets reported, so
    // that check wins over the type. 0x8007065D wraps ERROR_DATATYPE_MISMATCH (1629), 0x80070002
    // wraps ERROR_FILE_NOT_FOUND (2).
    struct Case {
        std::u16string name;
        HRESULT code;
        std::u16string message;
    } cases[] = {
        { u"Binary", static_cast<HRESULT>(0x8007065D),
            head + u"Binary) failed, expectedType=REG_DWORD, actualType=REG_BINARY" },
        { u"Short", static_cast<HRESULT>(0x8007065D),
            head + u"Short) failed, bufLen=4, dwActualRead=2" },
        { u"Absent", static_cast<HRESULT>(0x80070002), head + u"Absent) failed, err=2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        platform::win::StartDebugCapture();
        auto error = ReadDwordError(key, c.name);
        // Stops the test here if nothing was thrown, as the lines below dereference the optional.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->GetCode(), c.code);
        EXPECT_EQ(error->GetMessage(), c.message);
        EXPECT_EQ(platform::win::CapturedDebugOutput(), u"[ERROR]" + c.message + u"\n");
    }
    platform::win::StopDebugCapture();

    try {
        key.GetValueLength(u"Absent");
        // Reached when the call above returns instead of throwing.
        ADD_FAILURE() << "no exception";
    } catch (const RegistryException& e) {
        EXPECT_EQ(e.GetMessage(),
            u"[RegKey::GetValueLength]RegQueryValueEx(HKEY_CURRENT_USER\\Software\\Mivrel, Absent) "
            u"failed, err=2");
    }
}

TEST(RegKey, NamesOfRootsAndTypes)
{
    EXPECT_EQ(std::u16string(RegKey::RootKeyName(HKEY_CLASSES_ROOT)), u"HKEY_CLASSES_ROOT");
    EXPECT_EQ(std::u16string(RegKey::RootKeyName(HKEY_CURRENT_USER)), u"HKEY_CURRENT_USER");
    EXPECT_EQ(std::u16string(RegKey::RootKeyName(HKEY_LOCAL_MACHINE)), u"HKEY_LOCAL_MACHINE");
    EXPECT_EQ(std::u16string(RegKey::RootKeyName(HKEY_USERS)), u"HKEY_USERS");
    // A handle that is none of the named roots gets the fallback text instead of a null pointer.
    EXPECT_EQ(
        std::u16string(RegKey::RootKeyName(reinterpret_cast<HKEY>(std::uintptr_t { 0x80000009 }))),
        u"unknown hRootKey");
    EXPECT_EQ(std::u16string(RegTypeName(REG_SZ)), u"REG_SZ");
    EXPECT_EQ(std::u16string(RegTypeName(REG_BINARY)), u"REG_BINARY");
    EXPECT_EQ(std::u16string(RegTypeName(REG_DWORD)), u"REG_DWORD");
    EXPECT_EQ(std::u16string(RegTypeName(REG_QWORD)), u"REG_QWORD");
    // A genuine registry type, but one without a name in this function.
    EXPECT_EQ(std::u16string(RegTypeName(REG_EXPAND_SZ)), u"unknown Registry Type");
}

} // namespace
