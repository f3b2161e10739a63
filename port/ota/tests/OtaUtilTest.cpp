// The manager's file, registry and property utilities on a temporary device root.
#include "port/ota/OtaUtil.h"

#include "platform/win/Errors.h"
#include "platform/win/FaultSwitch.h"
#include "port/ota/InstallStatus.h"
#include "port/ota/tests/OtaPeer.h"
#include "utils/Exceptions.h"
#include "utils/RegKey.h"

#include <gtest/gtest.h>

using namespace ota_test;

namespace {

// A literal 0 or 1 result is the contract here: failures come back as 0 and are not thrown.
TEST(FileUtil, WholeFilesAreWrittenAndReadBackEmptyOnesToo)
{
    OtaRoot root;
    // The explicit length of 5 keeps the embedded zero byte; without it the string would end after
    // "a".
    const std::string bytes("a\0b\r\n", 5);
    ASSERT_EQ(
        1, FileUtil::SaveFile(u"\\Mivrel\\f.bin", reinterpret_cast<const BYTE*>(bytes.data()), 5));
    ByteArray read;
    ASSERT_EQ(1, FileUtil::LoadFile(u"\\Mivrel\\f.bin", read));
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(read.GetData()), 5));

    // Zero bytes make an empty file, which reads back as 1 with an empty array.
    ASSERT_EQ(1, FileUtil::SaveFile(u"\\Mivrel\\f.bin", nullptr, 0));
    EXPECT_EQ("", ReadFile(root.Root().FsPath("Mivrel/f.bin")));
    ASSERT_EQ(1, FileUtil::LoadFile(u"\\Mivrel\\f.bin", read));
    EXPECT_EQ(0, read.GetSize());

    // A missing file to read and a missing folder to write into both give 0. The same empty save
    // succeeded above in an existing folder, so the second 0 comes from the folder.
    EXPECT_EQ(0, FileUtil::LoadFile(u"\\Mivrel\\none", read));
    EXPECT_EQ(0, FileUtil::SaveFile(u"\\NoSuchDir\\f.bin", nullptr, 0));
}

TEST(RegKey, SubKeysAreListedToTheEndAndValuesWritten)
{
    OtaRoot root;
    RegKey hkcu(HKEY_CURRENT_USER);
    RegKey key(HKEY_CURRENT_USER);
    ASSERT_EQ(0, key.CreateKeyRecursively(hkcu, u"Software\\Mivrel\\Suites"));
    // The names are created as b, then a, so the listing below cannot pass by creation order.
    for (const char16_t* name : { u"b", u"a" }) {
        RegKey sub(HKEY_CURRENT_USER);
        ASSERT_EQ(0, sub.CreateKeyRecursively(key, name));
    }
    // The registry lists sub-keys by name.
    EXPECT_EQ(u"a", key.EnumKey(0).value_or(u"-"));
    EXPECT_EQ(u"b", key.EnumKey(1).value_or(u"-"));
    EXPECT_FALSE(key.EnumKey(2).has_value());

    const DWORD value = 0x1234;
    key.WriteValue(u"Count", REG_DWORD, &value, sizeof value);
    DWORD back = 0;
    key.ReadValue(u"Count", REG_DWORD, &back, sizeof back);
    EXPECT_EQ(value, back);

    // The same write has just succeeded, so a failure now can come from the armed fault alone.
    // ERROR_DISK_FULL is 112, or 0x70, so the exception must carry 0x80070070.
    platform::win::SetFaultForTests(platform::win::FaultPoint::RegistryWrite, 1, ERROR_DISK_FULL);
    try {
        key.WriteValue(u"Count", REG_DWORD, &value, sizeof value);
        ADD_FAILURE() << "no exception";
    } catch (const RegistryException& e) {
        EXPECT_EQ(static_cast<HRESULT>(0x80070000u | ERROR_DISK_FULL), e.GetCode());
    }
    // No fixture resets the fault, so the test clears it itself.
    platform::win::ClearFaultsForTests();
}

// An unknown name yields a placeholder text, not a null pointer.
TEST(SystemProperty, OnlyTheConfigurationIsKnown)
{
    EXPECT_EQ(
        std::u16string(u"CLDC-1.1"), mvProperty_systemGetDefault(u"microedition.configuration"));
    EXPECT_EQ(std::u16string(u"(unknown property)"),
        mvProperty_systemGetDefault(u"microedition.profiles"));
}

TEST(NotifyRecordSave, AWriteThatFailsKeepsTheOldFileAndTheInstallGoesOn)
{
    OtaRoot root;
    NotifyRecorder& recorder = NotifyRecorder::Instance();
    ASSERT_TRUE(recorder.AddNotify("http://a/1", "900 Success"));
    // The copy is taken after one good record, so the later comparison is made against a file with
    // content.
    const std::string before = ReadFile(root.NotifyFile());
    platform::win::SetFaultForTests(platform::win::FaultPoint::WriteFile, 1, ERROR_DISK_FULL);
    EXPECT_THROW(recorder.AddNotify("http://a/2", "903 Loss of Service"), IOException);
    platform::win::ClearFaultsForTests();
    EXPECT_EQ(before, ReadFile(root.NotifyFile()));
    // The fault is armed again because it was cleared above. AddNotify lets the IOException out,
    // while SendInstallNotify must still return 0.
    platform::win::SetFaultForTests(platform::win::FaultPoint::WriteFile, 1, ERROR_DISK_FULL);
    EXPECT_EQ(0, SendInstallNotify(1000, 903, "http://127.0.0.1:1/x"));
    platform::win::ClearFaultsForTests();
}

} // namespace
