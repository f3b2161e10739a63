// Where an install's descriptor and archive come from, on real files of a temporary device root
// with archives made by zip at test time.
#include "port/ota/OtaInput.h"

#include "platform/win/Errors.h"
#include "platform/win/FaultSwitch.h"
#include "port/ota/tests/OtaPeer.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzfs_gfs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace ota_test;

namespace {

// Used with an empty value name, which addresses the key's default value.
constexpr const char16_t* kOperaKey = u"Software\\Opera\\Downloads\\URL";

// Built from pointer and size, so zero bytes inside an archive are kept and no terminator is
// needed.
std::string Text(const ByteArray& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
}

// Cuts each UTF-16 unit to one byte, so it is right for ASCII only. The test with a folder name
// outside ASCII spells its path out in both encodings instead.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// A device root with the install directory, the store's file system over "\Storage\java" and
// the manager's settings; files are written by their handset paths.
class Device {
public:
    Device()
    {
        // The order matters: the path has to be in the settings before the roots are set up, and
        // the roots have to exist before the file system starts.
        SetSetting(u"Gfs_Java_PhysicalPath", u"\\Storage\\java");
        InitGfsPhysicalRoots();
        qzfs_init();
    }
    // The destructor's body runs before the members are destroyed, so the file system is shut down
    // while the device root still exists.
    ~Device() { qzfs_fin(); }

    // Drops the leading backslash and turns the others into slashes: "\My Documents\a.bin" becomes
    // "My Documents/a.bin" under the root. The path must not be empty, as substr(1) would throw.
    std::string Host(const std::string& handset) const
    {
        std::string relative = handset.substr(1);
        for (char& c : relative)
            if (c == '\\')
                c = '/';
        return root.Root().FsPath(relative);
    }
    void Write(const std::string& handset, const std::string& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(Host(handset)).parent_path());
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file before the caller goes on. An existing file is replaced.
        std::ofstream(Host(handset), std::ios::binary) << bytes;
    }
    bool Exists(const std::string& handset) const { return std::filesystem::exists(Host(handset)); }
    // An archive of these entries made by zip at that handset path; its bytes.
    std::string Zip(const std::string& handset, const std::map<std::string, std::string>& entries)
    {
        const std::string dir = root.Dir() + "/zip";
        // zip adds to an archive that is already there, so without this the entries of an earlier
        // call would turn up in the new one.
        std::filesystem::remove_all(dir);
        std::string names;
        for (const auto& [name, bytes] : entries) {
            std::filesystem::create_directories(
                std::filesystem::path(dir + "/" + name).parent_path());
            std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
            // The names go to the shell in single quotes, so an entry name may hold blanks but no
            // single quote.
            names += " '" + name + "'";
        }
        // zip runs inside the directory so that the entries get relative names such as
        // META-INF/MANIFEST.MF, with no host path in front.
        const auto made = platform::testsupport::RunCommand(
            { "sh", "-c", "cd '" + dir + "' && zip -q -X a.jar" + names });
        EXPECT_EQ(0, made.exitCode) << made.output;
        const std::string bytes = ReadFile(dir + "/a.jar");
        Write(handset, bytes);
        return bytes;
    }
    std::u16string RelativeUrl() const { return SoftwareReg::GetString(u"RelativeURL"); }

    OtaRoot root;
};

std::string Descriptor(const std::string& jarUrl)
{
    // The stated size of 10 does not match the short archives these tests write. Resolving an
    // input does not compare the two, so the tests pass all the same.
    return "MIDlet-Name: Game\r\nMIDlet-Version: 1.0\r\nMIDlet-Vendor: Maker\r\n"
           "MIDlet-Jar-URL: "
        + jarUrl + "\r\nMIDlet-Jar-Size: 10\r\n";
}

TEST(OtaInputFile, ALoadThatFailsLeavesTheFileReset)
{
    Device device;
    device.Write("\\My Documents\\a.bin", "abc");
    OtaInputFile file;
    // The object is filled by a good load first, so the failing load below has old bytes, flags
    // and location to clear.
    ASSERT_EQ(1, file.LoadFromFile(u"\\My Documents\\a.bin"));
    EXPECT_TRUE(file.local && file.locationSet);
    EXPECT_EQ("abc", Text(file.bytes));
    EXPECT_EQ(u"\\My Documents\\a.bin", file.location);

    EXPECT_EQ(0, file.LoadFromFile(u"\\My Documents\\none.bin"));
    EXPECT_FALSE(file.local || file.locationSet);
    EXPECT_EQ(0, file.bytes.GetSize());
    EXPECT_EQ(u"", file.location);

    // A location without local is the state of a file still to be downloaded: the address is known
    // and no bytes are held.
    file.SetLocation(u"http://h/a.jar");
    EXPECT_TRUE(file.locationSet);
    EXPECT_FALSE(file.local);
}

TEST(FindAttributeValue, OnlyAttributesAtALineStartWithColonAndBlankCount)
{
    struct Case {
        // Blanks after the colon are skipped but trailing ones are kept, so "\t a.jar  " gives
        // "a.jar  ". A lone CR ends a line just as LF does, a colon with no blank behind it gives
        // nothing, and the name is matched with its case.
        const char* text;
        const char* expected;
    } cases[] = {
        { "MIDlet-Jar-URL: a.jar\r\nX: y", "a.jar" },
        { "A: b\nMIDlet-Jar-URL: \t a.jar  \n", "a.jar  " },
        { "A: b\rMIDlet-Jar-URL: a.jar", "a.jar" },
        { "MIDlet-Jar-URL:a.jar\n", "" },
        // An empty value never takes the next line.
        { "MIDlet-Jar-URL: \nMIDlet-Name: x\n", "" },
        { "MIDlet-Jar-URL:", "" },
        { "X-MIDlet-Jar-URL: evil.jar\nMIDlet-Jar-URL: good.jar\n", "good.jar" },
        { "MIDlet-Description: see MIDlet-Jar-URL: evil.jar\nMIDlet-Jar-URL: good.jar",
            "good.jar" },
        { "midlet-jar-url: a.jar", "" },
        { "", "" },
    };
    for (const Case& c : cases) {
        // The array is made with strlen, so it has no terminator. A name or value at the very end
        // has to stop at the array's size.
        const ByteArray bytes(int(std::strlen(c.text)), c.text);
        EXPECT_EQ(c.expected, FindAttributeValue(bytes, "MIDlet-Jar-URL")) << c.text;
    }
}

TEST(IsNetworkUrl, FourSchemesInAnyCase)
{
    for (const char16_t* yes : { u"http://a", u"HTTPS://a", u"wsp://a", u"Ftp://a" })
        EXPECT_TRUE(IsNetworkUrl(yes)) << Narrow(yes);
    for (const char16_t* no : { u"a.jar", u"file:///a", u"http:/a", u"\\http://a", u"" })
        EXPECT_FALSE(IsNetworkUrl(no)) << Narrow(no);
}

TEST(OtaResolveInput, ALocalDescriptorTakesItsArchiveAndReportAddressAndClearsTheBase)
{
    Device device;
    // Both possible bases are filled, so the test can tell which one is taken and which one is
    // left alone.
    SetSetting(u"RelativeURL", u"http://stale/old.jad");
    RegUtil::SetString(HKEY_LOCAL_MACHINE, kOperaKey, u"", u"http://opera/x.jad", 1);
    // Holds a decoy for each attribute: a longer name ending in the notify attribute, and a jar
    // address inside the description. The wanted address has blanks around it, and the trailing
    // one, which FindAttributeValue keeps, is gone from the resolved location.
    const std::string jad = "MIDlet-Name: Game\nX-MIDlet-Install-Notify: http://elsewhere/\n"
                            "MIDlet-Description: not MIDlet-Jar-URL: other.jar\n"
                            "MIDlet-Jar-URL:  sub/game.jar \nMIDlet-Install-Notify: http://h/n\n";
    device.Write("\\My Documents\\game.jad", jad);
    device.Write("\\My Documents\\sub\\game.jar", "JAR");
    // The decoy archive really exists, so picking the wrong address would yield "OTHER" and not
    // just a missing file.
    device.Write("\\My Documents\\other.jar", "OTHER");

    OtaResolvedInput in;
    ASSERT_EQ(0, OtaResolveInput(u"\\My Documents\\game.jad", in));
    EXPECT_EQ(jad, Text(in.descriptor.bytes));
    EXPECT_EQ(u"\\My Documents\\game.jad", in.descriptor.location);
    EXPECT_TRUE(in.archive.local);
    EXPECT_EQ("JAR", Text(in.archive.bytes));
    // The slash in the descriptor's address becomes a backslash, and the path is taken from the
    // descriptor's own directory.
    EXPECT_EQ(u"\\My Documents\\sub\\game.jar", in.archive.location);
    EXPECT_EQ("http://h/n", in.installNotify);
    EXPECT_EQ(u"http://stale/old.jad", in.baseUrl);
    // Only the first base is taken; both are read once and cleared as soon as they are read.
    EXPECT_EQ(u"", device.RelativeUrl());
    std::u16string opera;
    // GetString answers 1 while the value is there, and 0 further down once the second resolve has
    // cleared it.
    EXPECT_EQ(1, RegUtil::GetString(HKEY_LOCAL_MACHINE, kOperaKey, u"", opera));
    EXPECT_EQ(u"http://opera/x.jad", opera);

    // The user's own files stay, stale base or not.
    EXPECT_FALSE(in.descriptorTemporary || in.archiveTemporary);
    OtaCleanupInputFiles(in);
    EXPECT_TRUE(device.Exists("\\My Documents\\game.jad"));
    EXPECT_TRUE(device.Exists("\\My Documents\\sub\\game.jar"));

    // The next input finds no RelativeURL and takes the browser's download address (the key's
    // default value), clearing it as well.
    ASSERT_EQ(0, OtaResolveInput(u"\\My Documents\\game.jad", in));
    EXPECT_EQ(u"http://opera/x.jad", in.baseUrl);
    EXPECT_EQ(0, RegUtil::GetString(HKEY_LOCAL_MACHINE, kOperaKey, u"", opera));
}

// A descriptor "\My Documents\game.jad" with this MIDlet-Jar-URL, these files beside it and
// this "RelativeURL": the code, the archive's location and whether it was read from the device.
TEST(OtaResolveInput, ArchiveAddressesResolveToALocalFileOrADownload)
{
    struct Case {
        // A relative name is looked for beside the descriptor first. An absolute address is met
        // from the device only when its file name is the descriptor's own with .jar: game.jar is
        // read locally for game.jad, while game2.jar is downloaded though a file of that name
        // exists.
        const char* jarUrl;
        std::vector<std::string> files;
        const char16_t* base;
        // 0 when resolved. 1319 is the code when the address is relative, no local file may serve
        // it and there is no base to download from.
        int code;
        // Compared only when the code is 0. Steps such as ".." stay in a download address as they
        // were written, since it is only local reading that they rule out.
        const char16_t* location;
        bool local;
    } cases[] = {
        { "game2.jar", { "\\My Documents\\game2.jar" }, u"http://h/d/g.jad", 0,
            u"\\My Documents\\game2.jar", true },
        // The descriptor's own name with .jar when the named one is missing.
        { "missing.jar", { "\\My Documents\\game.jar" }, u"http://h/d/g.jad", 0,
            u"\\My Documents\\game.jar", true },
        { "game2.jar", {}, u"http://h/d/g.jad?x=1", 0, u"http://h/d/game2.jar", false },
        { "sub/game2.jar", {}, u"wsp://h/d/g.jad", 0, u"http://h/d/sub/game2.jar", false },
        { "game2.jar", {}, u"nohost", 0, u"game2.jar", false },
        { "game2.jar", {}, u"", 1319, u"", false },
        // Addresses that leave the descriptor's directory read nothing from the device.
        { "../Secret/x.jar", { "\\Secret\\x.jar" }, u"http://h/d/g.jad", 0,
            u"http://h/d/../Secret/x.jar", false },
        { "sub\\..\\..\\Secret\\x.jar", { "\\Secret\\x.jar" }, u"http://h/d/g.jad", 0,
            u"http://h/d/sub\\..\\..\\Secret\\x.jar", false },
        { "\\Secret\\x.jar", { "\\Secret\\x.jar" }, u"", 1319, u"", false },
        { "/Secret/x.jar", { "\\Secret\\x.jar" }, u"", 1319, u"", false },
        { "C:\\Secret\\x.jar", { "\\Secret\\x.jar" }, u"", 1319, u"", false },
        // An absolute address prefers the descriptor's same-named archive.
        { "http://h/d/game.jar", { "\\My Documents\\game.jar" }, u"", 0,
            u"\\My Documents\\game.jar", true },
        { "HTTP://h/d/game2.jar", { "\\My Documents\\game2.jar" }, u"", 0, u"HTTP://h/d/game2.jar",
            false },
        // No address: resolved, and the store's check of the descriptor refuses it.
        { "", { "\\My Documents\\game.jar" }, u"", 0, u"", false },
    };
    for (const Case& c : cases) {
        // Each case gets a new device, so a file left by an earlier case cannot satisfy a later
        // one.
        Device device;
        device.Write("\\My Documents\\game.jad", Descriptor(c.jarUrl));
        // Each file holds its own path, so comparing the bytes with the location also proves which
        // file was read.
        for (const std::string& f : c.files)
            device.Write(f, "JAR " + f);
        SetSetting(u"RelativeURL", c.base);
        OtaResolvedInput in;
        EXPECT_EQ(c.code, OtaResolveInput(u"\\My Documents\\game.jad", in)) << c.jarUrl;
        // After a failure the contents of the result are not part of what is checked.
        if (c.code)
            continue;
        EXPECT_EQ(c.location, in.archive.location) << c.jarUrl;
        EXPECT_EQ(c.local, in.archive.local) << c.jarUrl;
        // The location counts as set exactly when it is not empty. The case without an address
        // therefore resolves with code 0 and an unset archive.
        EXPECT_EQ(*c.location != 0, in.archive.locationSet) << c.jarUrl;
        if (c.local) {
            EXPECT_EQ("JAR " + Narrow(c.location), Text(in.archive.bytes));
        } else {
            EXPECT_EQ(0, in.archive.bytes.GetSize()) << c.jarUrl;
        }
    }
}

TEST(OtaResolveInput, AnInputThatCannotBeReadGivesItsMessage)
{
    Device device;
    device.Write("\\My Documents\\game.jad", Descriptor("game.jar"));
    device.Write("\\My Documents\\game.jar", "JAR");
    device.Write("\\My Documents\\x.jad", Descriptor("http://h/x.jar"));
    device.Write("\\My Documents\\x.jar", "JAR");
    OtaResolvedInput in;
    // None of these ends in a known extension: some are shorter than the four characters of
    // ".jad", so a look at the ending must check the length first. That gives 1315, while a proper
    // name whose file is missing gives 1314.
    for (const char16_t* input : { u"", u"a", u"jad", u".ja", u"x.txt", u"\\My Documents\\game" })
        EXPECT_EQ(1315, OtaResolveInput(input, in)) << Narrow(input);
    EXPECT_EQ(1314, OtaResolveInput(u"\\My Documents\\none.jad", in));
    // Both the extension and the path are matched without regard to case.
    EXPECT_EQ(0, OtaResolveInput(u"\\MY DOCUMENTS\\GAME.JAD", in));

    // The archive beside the descriptor (relative or same-named) exists but cannot be read.
    using platform::win::FaultPoint;
    // game.jad names its archive by a relative address and x.jad by a network one. In both, a
    // local archive that exists but fails to read ends the resolve with 1314, and x.jad does not
    // fall back to its download address.
    for (const char16_t* input : { u"\\My Documents\\game.jad", u"\\My Documents\\x.jad" }) {
        platform::win::SetFaultForTests(FaultPoint::ReadFile, 2, ERROR_READ_FAULT);
        EXPECT_EQ(1314, OtaResolveInput(input, in)) << Narrow(input);
        // Cleared before the next round, so that no fault is left over to hit a later read.
        platform::win::ClearFaultsForTests();
        EXPECT_FALSE(in.archive.local);
    }
}

class BareArchive : public ::testing::Test {
protected:
    // The descriptor python writes from the archive's manifest.
    std::string Expected(const std::string& handset, const std::string& url)
    {
        // The script is found beside this source file through __FILE__, so the source tree must be
        // present when the test runs. It works out the descriptor separately from the tested code,
        // which makes it an independent reference.
        const auto result = platform::testsupport::RunCommand(
            { "python3", (std::filesystem::path(__FILE__).parent_path() / "tempjad.py").string(),
                device.Host(handset), url });
        EXPECT_EQ(0, result.exitCode);
        return result.output;
    }
    // Reads the file from the device and not from the resolved input, so the tests can check the
    // stored descriptor and the one in memory separately.
    std::string TempJad() const { return ReadFile(device.Host("\\Storage\\java\\tempjad.jad")); }

    Device device;
};

TEST_F(BareArchive, ItsManifestBecomesTheStoresTemporaryDescriptor)
{
    // MIDlet-3 is missing, so MIDlet-4 is not taken; the folder's name is not ASCII.
    const std::string manifest = "Manifest-Version: 1.0\r\nMIDlet-Vendor: Maker\r\n"
                                 "MIDlet-Name: Game\r\nMIDlet-Version: 1.2.3\r\n"
                                 "MIDlet-1: One, /i.png, a.One\r\nMIDlet-2: Two, , a.Two\r\n"
                                 "MIDlet-4: Four, , a.Four\r\nMicroEdition-Profile: MIDP-2.0\r\n"
                                 "MicroEdition-Configuration: CLDC-1.1\r\n"
                                 "MIDlet-Install-Notify: http://h/n\r\n";
    // The same folder name is written twice: here as UTF-8 bytes for the host's file system, and
    // below as UTF-16 for the handset path.
    const std::string path = "\\My Documents\\Spi\xc3\xa9le\\game.jar";
    const std::string jar = device.Zip(
        path, { { "META-INF/MANIFEST.MF", manifest }, { "a/One.class", std::string(300, 'x') } });
    const std::u16string input = u"\\My Documents\\Spi\u00e9le\\game.jar";
    // A bare archive has no use for a base address, but the setting must still be cleared, or it
    // would be applied to the next descriptor.
    SetSetting(u"RelativeURL", u"http://stale/x.jad");

    OtaResolvedInput in;
    ASSERT_EQ(0, OtaResolveInput(input, in));
    const std::string expected = Expected(path, path);
    EXPECT_EQ(expected, TempJad());
    EXPECT_NE(std::string::npos, expected.find("MIDlet-2: Two")); // the oracle saw the lines
    // The copy in memory must equal the stored file, because the install works from one and the
    // other stays on the device.
    EXPECT_EQ(expected, Text(in.descriptor.bytes));
    EXPECT_EQ(u"\\Storage\\java\\tempjad.jad", in.descriptor.location);
    EXPECT_TRUE(in.archive.local);
    EXPECT_EQ(jar, Text(in.archive.bytes));
    EXPECT_EQ(input, in.archive.location);
    EXPECT_EQ("", in.installNotify); // a bare archive is reported nowhere
    EXPECT_EQ(u"", device.RelativeUrl());

    // The user's archive stays; the store's temporary descriptor stays until the next one.
    OtaCleanupInputFiles(in);
    EXPECT_EQ(jar, ReadFile(device.Host(path)));
    EXPECT_EQ(expected, TempJad());
}

TEST_F(BareArchive, AManifestWithoutMidletsStillGetsADescriptorAndAnInvalidOneNone)
{
    // Name, vendor and version are enough for a descriptor. The next archives each lack something:
    // a vendor, the whole manifest, or the zip format itself.
    device.Zip("\\My Documents\\plain.jar",
        { { "META-INF/MANIFEST.MF",
            "MIDlet-Name: Plain\nMIDlet-Vendor: V\nMIDlet-Version: 2.0\n" } });
    OtaResolvedInput in;
    ASSERT_EQ(0, OtaResolveInput(u"\\My Documents\\plain.jar", in));
    EXPECT_EQ(Expected("\\My Documents\\plain.jar", "\\My Documents\\plain.jar"), TempJad());
    EXPECT_EQ(std::string::npos, TempJad().find("MIDlet-1"));

    // No vendor; no manifest; not an archive: 1315, and the last descriptor is left as it was.
    const std::string before = TempJad();
    device.Zip("\\My Documents\\novendor.jar",
        { { "META-INF/MANIFEST.MF", "MIDlet-Name: P\nMIDlet-Version: 2.0\n" } });
    device.Zip("\\My Documents\\nomanifest.jar", { { "a.txt", "a" } });
    device.Write("\\My Documents\\text.jar", "not a zip");
    for (const char16_t* input : { u"\\My Documents\\novendor.jar",
             u"\\My Documents\\nomanifest.jar", u"\\My Documents\\text.jar" })
        EXPECT_EQ(1315, OtaResolveInput(input, in)) << Narrow(input);
    EXPECT_EQ(before, TempJad());
    // A missing archive is told apart from an invalid one: 1314 for a file that cannot be read,
    // 1315 for one that is no usable input.
    EXPECT_EQ(1314, OtaResolveInput(u"\\My Documents\\none.jar", in));
}

TEST_F(BareArchive, ASiblingDescriptorIsTakenInstead)
{
    // This manifest has no vendor or version, so the archive alone would be refused with 1315. A
    // result of 0 shows that the descriptor beside it was used.
    device.Zip("\\My Documents\\game.jar", { { "META-INF/MANIFEST.MF", "MIDlet-Name: G\n" } });
    device.Write("\\My Documents\\game.jad", "MIDlet-Install-Notify: http://h/n\n");
    OtaResolvedInput in;
    ASSERT_EQ(0, OtaResolveInput(u"\\My Documents\\game.jar", in));
    EXPECT_EQ(u"\\My Documents\\game.jad", in.descriptor.location);
    EXPECT_EQ("MIDlet-Install-Notify: http://h/n\n", Text(in.descriptor.bytes));
    // With a descriptor at hand, none is generated, so the store's temporary file must not appear.
    EXPECT_FALSE(device.Exists("\\Storage\\java\\tempjad.jad"));
}

TEST(OtaCleanupInputFiles, OnlyTheManagersAndTheBrowsersCopiesAreDeleted)
{
    struct Case {
        // Deletion depends on where the file lies. Paths under the browser's profile folder or
        // "\Mivrel\java\temp" are removed, while a file directly in "\Mivrel\java" stays. A path
        // that starts in the profile folder but leaves it by ".." counts as the user's own.
        const char* descriptor;
        const char* jarUrl;
        const char* archive; // beside the descriptor, or empty
        // archiveDeleted is looked at only when the case puts an archive on the device. For a
        // download address there is no local file to remove.
        bool descriptorDeleted, archiveDeleted;
    } cases[] = {
        { "\\Windows\\Profiles\\guest\\Temporary Internet Files\\g.jad", "http://h/g.jar", "", true,
            false },
        { "\\Mivrel\\java\\temp\\g.jad", "g.jar", "\\Mivrel\\java\\temp\\g.jar", true, true },
        { "\\My Documents\\g.jad", "http://h/g.jar", "", false, false },
        { "\\Windows\\Profiles\\..\\My Documents\\g.jad", "http://h/g.jar", "", false, false },
        { "\\Mivrel\\java\\g.jad", "g.jar", "\\Mivrel\\java\\g.jar", false, false },
    };
    for (const Case& c : cases) {
        Device device;
        device.Write(c.descriptor, Descriptor(c.jarUrl));
        if (*c.archive)
            device.Write(c.archive, "JAR");
        SetSetting(u"RelativeURL", u"http://h/g.jad");
        OtaResolvedInput in;
        const std::string d = c.descriptor;
        // Widens byte by byte, which is right because the paths in the table are plain ASCII.
        ASSERT_EQ(0, OtaResolveInput(std::u16string(d.begin(), d.end()), in)) << d;
        OtaCleanupInputFiles(in);
        // Checked on the disk after the cleanup, so the case fails both when a temporary copy is
        // left behind and when a user's file is lost.
        EXPECT_EQ(c.descriptorDeleted, !device.Exists(c.descriptor)) << d;
        if (*c.archive) {
            EXPECT_EQ(c.archiveDeleted, !device.Exists(c.archive)) << d;
        }
    }
}

} // namespace
