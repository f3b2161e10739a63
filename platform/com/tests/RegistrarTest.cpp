/*
 * Runs registration scripts against the registry and compares the resulting trees line by line
 * with what the script should leave. The first test seeds keys of other owners, registers twice,
 * then unregisters twice; the second feeds broken scripts and looks for any trace of a write. Both
 * create a TestDeviceRoot before touching the registry.
 */
#include "platform/com/Registrar.h"

#include "platform/com/tests/ComHostRun.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using comtest::Tree;
using platform::com::Registrar;
using platform::testsupport::TestDeviceRoot;

// Creates the key if needed and sets one text value; an empty name means the default value. The
// size passed includes the NUL. A failed ASSERT leaves only this helper, and the calling test goes
// on.
void SetText(HKEY root, const char16_t* path, const char16_t* name, const std::u16string& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

// One script with every kind of entry; the tree it leaves and what unregistering leaves.
constexpr char16_t kScript[] = uR"(HKCR
{
    Demo.Class.1 = s 'Demo Class'
    {
        CLSID = s '{0A0B0C0D-0001-0002-0304-05060708090A}'
    }
    NoRemove CLSID
    {
        ForceRemove {0A0B0C0D-0001-0002-0304-05060708090A} = s 'It''s 100%% demo'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Both'
                val Size = d 4096
                val Mask = d 0x1F
                val Bytes = b 00FF7f
            }
            'Programmable'
        }
    }
    NoRemove Shared
    {
        ForceRemove 'a/b; c=d' = s 'typed'
    }
}
HKLM
{
    Software
    {
        Demo
        {
            val Rule = d 1
        }
    }
}
)";

TEST(Registrar, RegistersEveryKindOfEntryAndTakesAwayOnlyWhatIsItsOwn)
{
    TestDeviceRoot root;
    // Left over from an older registration (ForceRemove clears it), and values of others.
    SetText(HKEY_CLASSES_ROOT, u"CLSID\\{0A0B0C0D-0001-0002-0304-05060708090A}\\Stale", u"", u"x");
    SetText(HKEY_LOCAL_MACHINE, u"Software", u"Other", u"kept");
    SetText(HKEY_CLASSES_ROOT, u"Shared\\other", u"", u"kept");

    Registrar registrar;
    registrar.AddReplacement(u"MODULE", u"/lib/demo.so");
    ASSERT_EQ(registrar.Register(kScript), S_OK);
    // The second run meets the keys of the first and must give the same result, without failures
    // or doubled entries.
    ASSERT_EQ(registrar.Register(kScript), S_OK);
    const std::string cls = "CLSID\\{0A0B0C0D-0001-0002-0304-05060708090A}";
    // Tree lists a key, then its values, then its subkeys, so the order matters. The default value
    // has an empty name, hence the two spaces before the equals sign. `Stale` is absent because
    // ForceRemove cleared the key, the doubled quote and percent sign are now single, and 0x1F
    // reads as 31.
    const std::vector<std::string> classes {
        cls,
        cls + ":  = It's 100% demo",
        cls + "\\InprocServer32",
        cls + "\\InprocServer32:  = /lib/demo.so",
        cls + "\\InprocServer32: ThreadingModel = Both",
        cls + "\\InprocServer32: Size = dword:4096",
        cls + "\\InprocServer32: Mask = dword:31",
        cls + "\\InprocServer32: Bytes = type:3",
        cls + "\\Programmable",
    };
    EXPECT_EQ(Tree(HKEY_CLASSES_ROOT, u"CLSID\\{0A0B0C0D-0001-0002-0304-05060708090A}"), classes);
    HKEY key = nullptr;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CLASSES_ROOT,
            u"CLSID\\{0A0B0C0D-0001-0002-0304-05060708090A}\\InprocServer32", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    // Tree shows only the type number of a binary value, so its bytes are read here. The buffer is
    // larger than the data, and `size` comes back as the real length, which must be three.
    BYTE bytes[8] = {};
    DWORD size = sizeof bytes;
    EXPECT_EQ(RegQueryValueExW(key, u"Bytes", nullptr, nullptr, bytes, &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + size), (std::vector<BYTE> { 0x00, 0xFF, 0x7F }));
    // The quoted name stays one key despite its slash, semicolon and equals sign. `other` survives
    // because ForceRemove applies to the entry it precedes, not to the parent marked NoRemove.
    EXPECT_EQ(Tree(HKEY_CLASSES_ROOT, u"Shared"),
        (std::vector<std::string> { "Shared", "Shared\\a/b; c=d", "Shared\\a/b; c=d:  = typed",
            "Shared\\other", "Shared\\other:  = kept" }));
    EXPECT_EQ(Tree(HKEY_LOCAL_MACHINE, u"Software\\Demo"),
        (std::vector<std::string> { "Software\\Demo", "Software\\Demo: Rule = dword:1" }));

    ASSERT_EQ(registrar.Unregister(kScript), S_OK);
    // A plain key goes once its scripted child and default value are gone.
    EXPECT_TRUE(Tree(HKEY_CLASSES_ROOT, u"Demo.Class.1").empty());
    // NoRemove keeps CLSID itself, even though it is now empty.
    EXPECT_EQ(Tree(HKEY_CLASSES_ROOT, u"CLSID"), std::vector<std::string> { "CLSID" });
    EXPECT_EQ(Tree(HKEY_CLASSES_ROOT, u"Shared"),
        (std::vector<std::string> { "Shared", "Shared\\other", "Shared\\other:  = kept" }));
    // Software holds a value of another program, so it stays; Demo was the script's alone.
    EXPECT_EQ(Tree(HKEY_LOCAL_MACHINE, u"Software"),
        (std::vector<std::string> { "Software", "Software: Other = kept" }));
    // Unregistering what is not there is no failure.
    EXPECT_EQ(registrar.Unregister(kScript), S_OK);
}

TEST(Registrar, AScriptThatDoesNotParseWritesNothing)
{
    TestDeviceRoot root;
    Registrar registrar;
    registrar.AddReplacement(u"MODULE", u"/lib/demo.so");
    // Apart from its one mistake, each script would create key A or a value of that name, so a
    // parser that wrote as it read could leave something behind.
    for (const char16_t* script : {
             u"HKXX { A = s 'x' }", // unknown root
             u"HKCR { A = s 'x' ", // unclosed body
             u"HKCR { A = s 'x }", // unclosed text
             u"HKCR { A = q 'x' }", // unknown type
             u"HKCR { A = d 12z }", // not a number
             u"HKCR { A = d 0x100000000 }", // too large for a DWORD
             u"HKCR { A = b 0F0 }", // odd number of hex digits
             u"HKCR { A = s '%UNKNOWN%' }", // no such replacement
             u"HKCR { val A = s 'x' }", // a value outside a key
             u"HKCR { B { } } HKCR { A = s 'x' ", // a good root before a bad one
         }) {
        // Names the script in a failure message, as all of them share the same checks.
        SCOPED_TRACE(platform::win::ToUtf8(script));
        EXPECT_EQ(registrar.Register(script), HRESULT_FROM_WIN32(ERROR_BAD_FORMAT));
        EXPECT_TRUE(Tree(HKEY_CLASSES_ROOT, u"A").empty());
        // Matters for the last script: its first root is complete and valid, so a B in the
        // registry would mean that writing began before the whole text was parsed.
        EXPECT_TRUE(Tree(HKEY_CLASSES_ROOT, u"B").empty());
    }
}

} // namespace
