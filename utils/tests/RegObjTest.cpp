/*
 * Checks the thin key wrapper that returns registry error codes instead of throwing. Enumeration
 * returns names by index and an empty text when there is nothing to return, so a loop can stop on
 * it. A true error gives the same empty text and differs just in leaving a trace, which is why the
 * tests capture the debug output.
 */
#include "utils/RegObj.h"

#include "platform/win/Debug.h"
#include "utils/tests/UtilsTestHelpers.h"

#include <gtest/gtest.h>

namespace {

using platform::testsupport::TestDeviceRoot;

TEST(RegObj, CreatesEveryLevelAndListsSubkeysAndValues)
{
    TestDeviceRoot root;
    RegObj key;
    ASSERT_EQ(key.CreateKeyRecursively(
                  HKEY_CURRENT_USER, u"\\Software\\Mivrel\\PerAppSettings\\Game\tVendor"),
        0);
    DWORD one = 1;
    ASSERT_EQ(key.SetValue(u"Alias", REG_DWORD, &one, 4), 0);
    ASSERT_EQ(key.SetValue(u"Volume", REG_DWORD, &one, 4), 0);
    EXPECT_EQ(key.EnumValue(0), u"Alias");
    EXPECT_EQ(key.EnumValue(1), u"Volume");
    EXPECT_EQ(key.EnumValue(2), u"");
    DWORD type = 0;
    DWORD size = 0;
    // With a null data pointer the query delivers the type and the size alone.
    EXPECT_EQ(key.QueryValue(u"Alias", &type, nullptr, &size), 0);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);

    RegObj parent;
    ASSERT_EQ(parent.Open(HKEY_CURRENT_USER, u"Software\\Mivrel\\PerAppSettings"), 0);
    platform::win::StartDebugCapture();
    EXPECT_EQ(parent.EnumKey(0), u"Game\tVendor");
    EXPECT_EQ(parent.EnumKey(1), u"");
    // Running past the last subkey is the normal end and must stay silent.
    EXPECT_EQ(platform::win::CapturedDebugOutput(), u"");
    platform::win::StopDebugCapture();
}

TEST(RegObj, EnumerationErrorsOtherThanTheEndAreTraced)
{
    TestDeviceRoot root;
    RegObj closed;
    platform::win::StartDebugCapture();
    // The object was never opened, so both calls fail with error 6, ERROR_INVALID_HANDLE.
    EXPECT_EQ(closed.EnumKey(0), u"");
    EXPECT_EQ(closed.EnumValue(0), u"");
    EXPECT_EQ(platform::win::CapturedDebugOutput(),
        u"[ERROR][RegObj::EnumKey]RegEnumKeyEx() failed, error=6\n"
        u"[ERROR][RegObj::EnumValue]RegEnumValue() failed, error=6\n");
    platform::win::StopDebugCapture();
}

TEST(RegObj, OpenOfAMissingKeyFailsWithTheRegistryError)
{
    TestDeviceRoot root;
    RegObj key;
    // 2 is ERROR_FILE_NOT_FOUND. The failed open leaves a null handle, and the same object can
    // then create the key.
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, u"Software\\Absent"), 2);
    EXPECT_EQ(key.Get(), nullptr);
    EXPECT_EQ(key.CreateKey(HKEY_CURRENT_USER, u"Software\\Absent"), 0);
    EXPECT_NE(key.Get(), nullptr);
}

} // namespace
