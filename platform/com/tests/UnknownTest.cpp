/*
 * Checks the GUID text functions and the in-process server loader by their results alone. The
 * first test turns text into a CLSID, compares its bytes with known ones and turns it back into
 * text. The two server tests put one InprocServer through a series of loads that must fail, each
 * with the code that fits its cause, so they also show that a refused load leaves the object fit
 * for the next try. In the class table test the registry value is rewritten between calls of
 * LoadClass.
 */
#include "platform/com/Unknown.h"
#include "platform/com/InprocServer.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "platform/win/Utf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Text forms against the binary layout python's uuid gives (UUID(text).bytes_le).
TEST(Guid, TextAndBinaryFormsAgreeWithTheUuidOracle)
{
    // The first three groups are stored low byte first and the last eight bytes in text order:
    // D4A11236 becomes 36 12 a1 d4, 895F becomes 5f 89, and 8E43 stays 8e 43.
    const struct {
        const char16_t* text;
        const char* bytesLe;
    } cases[] = {
        { u"{D4A11236-895F-4115-8E43-08A424851F7F}", "3612a1d45f8915418e4308a424851f7f" },
        { u"{000445BA-E077-4644-B5C2-B6B81025992A}", "ba45040077e04446b5c2b6b81025992a" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::win::ToUtf8(c.text));
        CLSID clsid {};
        ASSERT_EQ(CLSIDFromString(c.text, &clsid), S_OK);
        unsigned char bytes[16];
        std::memcpy(bytes, &clsid, sizeof bytes);
        std::string hex;
        for (unsigned char b : bytes) {
            const char digits[] = "0123456789abcdef";
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        EXPECT_EQ(hex, c.bytesLe);
        char16_t back[39];
        // A GUID text has 38 characters with its braces and hyphens, so 39 units is the smallest
        // buffer that also holds the terminator; one unit less must give 0.
        EXPECT_EQ(StringFromGUID2(clsid, back, 39), 39);
        EXPECT_EQ(std::u16string(back), c.text);
        EXPECT_EQ(StringFromGUID2(clsid, back, 38), 0);
    }
    CLSID lower {};
    ASSERT_EQ(CLSIDFromString(u"{124ecb2f-1774-40fd-9755-747b8fbe7ba4}", &lower), S_OK);
    EXPECT_EQ(platform::com::GuidText(lower), u"{124ECB2F-1774-40FD-9755-747B8FBE7BA4}");
    // The texts break one rule each, such as missing braces, a digit too few, an underscore for a
    // hyphen or a G among the hex digits.
    for (const char16_t* bad : { u"124ECB2F-1774-40FD-9755-747B8FBE7BA4",
             u"{124ECB2F-1774-40FD-9755-747B8FBE7BA}", u"{124ECB2F_1774-40FD-9755-747B8FBE7BA4}",
             u"{124ECB2F-1774-40FD-9755-747B8FBE7BAG}", u"" })
        EXPECT_EQ(CLSIDFromString(bad, &lower), CO_E_CLASSSTRING) << platform::win::ToUtf8(bad);
}

// A library that cannot be a server is refused and left closed.
TEST(InprocServer, RefusesAMissingLibraryAndOneWithoutTheExports)
{
    platform::com::InprocServer server;
    EXPECT_EQ(server.Load("/nonexistent/server.so"), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(server.LoadError().empty());
    EXPECT_EQ(server.Load("libz.so.1"), HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
    EXPECT_FALSE(server.IsLoaded());
    void* object = nullptr;
    // No library is open after the refused loads, so calls that need one must answer E_UNEXPECTED.
    EXPECT_EQ(server.GetClassObject(IID_IUnknown, IID_IClassFactory, &object), E_UNEXPECTED);
    EXPECT_EQ(server.CanUnloadNow(), E_UNEXPECTED);
}

// The class table decides what LoadClass opens: no entry, a name no file answers, a plain library.
TEST(InprocServer, LoadsAClassFromTheClassTable)
{
    platform::testsupport::TestDeviceRoot root;
    const CLSID clsid = { 0x0A0B0C0D, 1, 2, { 3, 4, 5, 6, 7, 8, 9, 10 } };
    platform::com::InprocServer server;
    EXPECT_EQ(server.LoadClass(clsid), REGDB_E_CLASSNOTREG);
    // The first call creates the key and later calls open the same one, so each call replaces the
    // file name. The lambda returns void because ASSERT_EQ leaves by a plain return, which ends
    // the lambda and not the test.
    auto name = [&](const std::u16string& file) {
        HKEY key = nullptr;
        const std::u16string path
            = u"CLSID\\" + platform::com::GuidText(clsid) + u"\\InprocServer32";
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr),
            ERROR_SUCCESS);
        // The size is in bytes and counts the terminator: Nowhere.dll has 11 units, so 24 bytes
        // are stored.
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
            static_cast<DWORD>((file.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
    };
    name(u"Nowhere.dll");
    EXPECT_EQ(server.LoadClass(clsid), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    name(u"\\Windows\\..\\..\\Nowhere.dll");
    EXPECT_EQ(server.LoadClass(clsid), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    // Found and opened, then refused for want of the exports.
    name(u"/lib/x86_64-linux-gnu/libz.so.1");
    EXPECT_EQ(server.LoadClass(clsid), HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
    EXPECT_FALSE(server.IsLoaded());
}

} // namespace
