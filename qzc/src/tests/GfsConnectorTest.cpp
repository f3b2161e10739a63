#include "qzc/src/tests/QzfsTestHelpers.h"

#include "platform/win/Errors.h"
#include "platform/win/FaultSwitch.h"
#include "platform/win/Files.h"

#include <cstring>
#include <vector>

namespace {

using namespace qzfstest;

// kRead fails on a missing file, while the two modes after it create one. Only kReadWriteNew
// allows reading back through the same descriptor in these tests.
constexpr QzfsOpenMode kRead { 1, 0x40 };
constexpr QzfsOpenMode kWriteNew { 2, 0x10 };
constexpr QzfsOpenMode kReadWriteNew { 4, 0x10 };

// Returns the number of bytes written, or -1 when the file does not open, so callers compare it
// with the length of their text. Closing here gives back one of the eight descriptors.
int32_t WriteFile(const char* uri, const std::string& bytes)
{
    const int32_t d = qzfs_open(uri, &kWriteNew);
    if (d < 0)
        return -1;
    const int32_t n = qzfs_write(d, bytes.data(), static_cast<int32_t>(bytes.size()));
    qzfs_close(d);
    return n;
}

// All five root names lead to the same physical directory, so the one file written through "java"
// must read back with its 12 bytes through each of them.
TEST(GfsConnector, FileWrittenUnderEveryRootLandsInThePhysicalDirectoryAndReadsBack)
{
    FileSystem fs(u"\\Storage\\X\\java\\");
    for (const char* dir : { "Storage", "Storage/X", "Storage/X/java" })
        EXPECT_TRUE(std::filesystem::is_directory(fs.root.FsPath(dir))) << dir;

    ASSERT_EQ(WriteFile("gfs://java/x", "hello, store"), 12);
    EXPECT_EQ(ReadHost(fs.root.FsPath("Storage/X/java/x")), "hello, store");
    for (const char* uri : { "gfs://java/x", "gfs://sd-card/x", "gfs://current/x",
             "gfs://sdc_root/x", "gfs://sdc_secure/x" }) {
        SCOPED_TRACE(uri);
        const int32_t d = qzfs_open(uri, &kRead);
        ASSERT_GE(d, 0);
        EXPECT_EQ(ReadAll(d), "hello, store");
        EXPECT_EQ(qzfs_getLastError(), 0);
        QzfsStat stat {};
        EXPECT_EQ(qzfs_getSize(d, &stat), 0);
        EXPECT_EQ(stat.size, 12u);
        qzfs_close(d);
    }
    QzfsStat stat {};
    ASSERT_EQ(qzfs_stat("gfs://java/x", &stat), 0);
    EXPECT_EQ(stat.size, 12u);
    EXPECT_EQ(stat.flags, 0u);
    // A root can be queried as a directory, although opening the same name as a file is refused.
    ASSERT_EQ(qzfs_stat("gfs://java", &stat), 0);
    EXPECT_EQ(stat.flags, 0x10u);
}

TEST(GfsConnector, SeekTellTruncateAndRenameWorkOnTheRealFile)
{
    FileSystem fs;
    const int32_t d = qzfs_open("gfs://java/f", &kReadWriteNew);
    ASSERT_GE(d, 0);
    ASSERT_EQ(qzfs_write(d, "0123456789", 10), 10);
    // Four back from the end of ten bytes is position 6, which leaves "6789" to read.
    EXPECT_EQ(qzfs_seek(d, -4, 2), 0);
    EXPECT_EQ(qzfs_tell(d), 6);
    EXPECT_EQ(ReadAll(d), "6789");
    EXPECT_EQ(qzfs_read(d, const_cast<char*>("x"), 1), 0); // the end reads as 0
    EXPECT_EQ(qzfs_seek(d, 0, 3), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_INVALID);
    // The position stood at 10 after the reads. Cutting the file to three bytes must pull it back
    // to 3, or the next write would leave a gap.
    EXPECT_EQ(qzfs_truncate(d, 3), 0);
    EXPECT_EQ(qzfs_tell(d), 3);
    qzfs_close(d);
    EXPECT_EQ(ReadHost(fs.root.FsPath("Storage/X/java/f")), "012");

    ASSERT_EQ(qzfs_rename("gfs://java/f", "gfs://java/g"), 0);
    EXPECT_EQ(ReadHost(fs.root.FsPath("Storage/X/java/g")), "012");
    ASSERT_EQ(WriteFile("gfs://java/h", "h"), 1);
    EXPECT_EQ(qzfs_rename("gfs://java/g", "gfs://java/h"), -1) << "a rename never replaces";
    EXPECT_EQ(ReadHost(fs.root.FsPath("Storage/X/java/h")), "h");
    // The removal succeeds only if the refused rename left the source in place. The second removal
    // then meets a missing file.
    EXPECT_EQ(qzfs_remove("gfs://java/g"), 0);
    EXPECT_FALSE(std::filesystem::exists(fs.root.FsPath("Storage/X/java/g")));
    EXPECT_EQ(qzfs_remove("gfs://java/g"), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_OTHER);
}

TEST(GfsConnector, NamesThatDoNotMapOrLeaveTheDirectoryAreRefusedWithError1)
{
    FileSystem fs;
    // These two files lie where the climbing names below would end, one level and three levels
    // above the mapped directory. Every name is tried for reading, writing and removal, so the
    // contents compared at the end show that none of them got through.
    WriteHost(fs.root.FsPath("Storage/X/outside"), "secret");
    WriteHost(fs.root.FsPath("outside"), "secret");
    // The name has 11 + 130 = 141 characters.
    const std::string longName = "gfs://java/" + std::string(130, 'a');
    for (const char* uri : { "gfs://jav/a.txt", "gfs://java2/a.txt", "gfs:/java/a.txt", "gfs:/",
             "gfs://java", "gfs://java/", "gfs://java/../outside", "gfs://java/a/../../outside",
             "gfs://java/../../../outside", "gfs://java/./x", "gfs://java/..",
             "gfs://java/a\\..\\..\\outside", "gfs://java/c:x", longName.c_str() }) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(qzfs_open(uri, &kRead), -1);
        EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_NOT_FOUND);
        EXPECT_EQ(qzfs_open(uri, &kWriteNew), -1);
        EXPECT_EQ(qzfs_remove(uri), -1);
    }
    EXPECT_EQ(ReadHost(fs.root.FsPath("Storage/X/outside")), "secret");
    EXPECT_EQ(ReadHost(fs.root.FsPath("outside")), "secret");
    EXPECT_EQ(qzfs_rename("gfs://java/x", "gfs://java/../x"), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_NOT_FOUND);
}

TEST(GfsConnector, APhysicalDirectoryLongerThanItsFieldMapsNothing)
{
    // The setting is 71 characters long. The mapping is refused as a whole, where a shortened path
    // could lead to some other directory.
    FileSystem fs(u"\\" + std::u16string(70, u'd'));
    EXPECT_EQ(qzfs_open("gfs://java/x", &kWriteNew), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_NOT_FOUND);
}

TEST(GfsConnector, AnAbsentSettingPutsEveryFileInTheDeviceRoot)
{
    // With an empty setting the name behind the root is appended to the device root itself, so
    // "top" appears there.
    FileSystem fs(u"");
    ASSERT_EQ(WriteFile("gfs://java/top", "t"), 1);
    EXPECT_EQ(ReadHost(fs.root.FsPath("top")), "t");
}

TEST(GfsConnector, OpenModesAndTheirErrors)
{
    FileSystem fs;
    EXPECT_EQ(qzfs_open("gfs://java/missing", &kRead), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_OTHER);
    EXPECT_EQ(qzfs_open("gfs://java/missing", nullptr), -1);
    const QzfsOpenMode openAlways { 4, 0x20 };
    const int32_t created = qzfs_open("gfs://java/always", &openAlways);
    ASSERT_GE(created, 0);
    qzfs_close(created);
    EXPECT_TRUE(std::filesystem::exists(fs.root.FsPath("Storage/X/java/always")));

    // Eight files at once; the ninth fails with 6 and leaves nothing open.
    std::vector<int32_t> open;
    for (int i = 0; i < 8; ++i) {
        const std::string uri = "gfs://java/n" + std::to_string(i);
        open.push_back(qzfs_open(uri.c_str(), &kWriteNew));
        ASSERT_GE(open.back(), 0);
    }
    EXPECT_EQ(qzfs_open("gfs://java/ninth", &kWriteNew), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_NO_HANDLE);
    // The ninth open creates its file before it runs out of descriptors. Removing it works only if
    // the platform handle was closed again.
    EXPECT_EQ(qzfs_gfs_remove("//java/ninth"), 0) << "the ninth file was left open";
    for (int32_t d : open)
        EXPECT_EQ(qzfs_close(d), 0);
}

TEST(GfsConnector, TruncateByNameCreatesAMissingFileAtTheLength)
{
    FileSystem fs;
    // The name does not exist yet. The call creates it and fills it with zeros up to five bytes.
    ASSERT_EQ(qzfs_gfs_truncateByName("//java/t", 5), 0);
    EXPECT_EQ(ReadHost(fs.root.FsPath("Storage/X/java/t")), std::string(5, '\0'));
    ASSERT_EQ(qzfs_gfs_makeDir("//java/sub"), 0);
    EXPECT_EQ(qzfs_gfs_makeDir("//java/sub"), -1);
    EXPECT_EQ(qzfs_gfs_getError(), QZFS_ERR_EXISTS);
    // With 1 as the last argument the copy refuses an existing target, so the same call fails the
    // second time.
    ASSERT_EQ(qzfs_gfs_copy("//java/t", "//java/sub/t", 1), 0);
    EXPECT_EQ(qzfs_gfs_copy("//java/t", "//java/sub/t", 1), -1);
    EXPECT_EQ(qzfs_gfs_removeDir("//java/sub"), -1) << "not empty";
}

TEST(GfsConnector, ListingsOfTheRootsAndOfADirectory)
{
    FileSystem fs;
    const int32_t roots = qzfs_gfs_openDir("");
    ASSERT_GE(roots, 0);
    // The roots come in this fixed order, which is also the order of the indexes in GetGfsRoot.
    for (const char* name : { "//java", "//sdc_root", "//sdc_secure", "//sd-card", "//current" }) {
        const QzfsDirEntry* e = qzfs_gfs_readDir(roots);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, name);
        EXPECT_EQ(e->kind, 1);
        EXPECT_EQ(e->flags, 0x1au);
    }
    EXPECT_EQ(qzfs_gfs_readDir(roots), nullptr);
    EXPECT_EQ(qzfs_gfs_rewindDir(roots), 0);
    EXPECT_STREQ(qzfs_gfs_readDir(roots)->name, "//java");
    EXPECT_EQ(qzfs_gfs_closeDir(roots), 0);

    ASSERT_EQ(WriteFile("gfs://java/12.jar", "jarbytes"), 8);
    ASSERT_EQ(qzfs_gfs_makeDir("//java/d"), 0);
    const int32_t dir = qzfs_gfs_openDir("//java");
    ASSERT_GE(dir, 0);
    // A map is used because the order of a directory's entries is not fixed. Names come back
    // complete, with the root in front.
    std::map<std::string, std::pair<uint32_t, uint32_t>> seen;
    while (const QzfsDirEntry* e = qzfs_gfs_readDir(dir))
        seen[e->name] = { e->flags, e->size };
    using Seen = decltype(seen);
    EXPECT_EQ(seen, (Seen { { "//java/12.jar", { 0, 8 } }, { "//java/d", { 0x10, 0 } } }));
    EXPECT_EQ(qzfs_gfs_rewindDir(dir), 0);
    EXPECT_NE(qzfs_gfs_readDir(dir), nullptr);
    qzfs_gfs_closeDir(dir);
    EXPECT_EQ(qzfs_gfs_openDir("//java/missing"), -1);
    EXPECT_EQ(qzfs_gfs_readDir(-1), nullptr);
    EXPECT_EQ(qzfs_gfs_getError(), QZFS_ERR_BAD_HANDLE);
}

TEST(GfsConnector, FreeSpaceSaturatesAboveTheSignedRange)
{
    FileSystem fs;
    struct Case {
        const char* conf;
        int32_t expected;
    } cases[] = {
        { "free_bytes=1000\n", 1000 }, { "free_bytes=2147483647\n", 0x7FFFFFFF },
        { "free_bytes=3221225472\n", 0x7FFFFFFF }, // 3 GiB: negative as low 32 bits
        { "free_bytes=4294967296\n", 0x7FFFFFFF }, // 4 GiB: 0 as low 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf);
        // The configuration is replaced while the file system stands, so each call has to take the
        // new value.
        WriteHost(fs.root.Path() + "/disk.conf", c.conf);
        EXPECT_EQ(qzfs_getFreeSpace("gfs://java/"), c.expected);
    }
    EXPECT_EQ(qzfs_getFreeSpace("gfs://nowhere/"), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_NOT_FOUND);
}

TEST(GfsConnector, AFailingPlatformReadIsAnErrorNotTheEnd)
{
    FileSystem fs;
    ASSERT_EQ(WriteFile("gfs://java/r", "abc"), 3);
    const int32_t d = qzfs_open("gfs://java/r", &kRead);
    ASSERT_GE(d, 0);
    // The first ReadFile from here on fails. Returning 0 would look like the end of the file and
    // pass for a complete read.
    platform::win::SetFaultForTests(platform::win::FaultPoint::ReadFile, 1, ERROR_ACCESS_DENIED);
    char buffer[4];
    EXPECT_EQ(qzfs_read(d, buffer, sizeof buffer), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_ACCESS);
    platform::win::ClearFaultsForTests();
    // The descriptor survives the error with its position unchanged, so all three bytes are still
    // to come.
    EXPECT_EQ(qzfs_read(d, buffer, sizeof buffer), 3);
    qzfs_close(d);
}

TEST(GfsConnector, PlatformErrorsTranslateToTheirCodes)
{
    FileSystem fs;
    ASSERT_EQ(WriteFile("gfs://java/locked", "x"), 1);
    platform::win::SetFaultForTests(
        platform::win::FaultPoint::CreateFile, 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(qzfs_open("gfs://java/locked", &kRead), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_NO_MEMORY);
    // The first fault is used up by the open before, so this one has to be set anew for the next
    // CreateFile.
    platform::win::SetFaultForTests(platform::win::FaultPoint::CreateFile, 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(qzfs_open("gfs://java/locked", &kRead), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_ACCESS);
    platform::win::ClearFaultsForTests();
}

// The converters agree with iconv on text of the BMP, and differ from it where the connector
// means to: U+0000 as C0 80, invalid input as U+0080, output cut at its limits.
TEST(GfsConnector, NameConvertersAgreeWithIconvWithinTheBmp)
{
    const std::u16string samples[] = { u"suites.idx", u"Gr\u00fc\u00dfe", u"\u65e5\u672c\u8a9e.jar",
        u"\u20ac \u00a9 \u0416 \uffee" };
    for (const std::u16string& text : samples) {
        std::string utf16le(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        const auto iconv = platform::testsupport::RunCommand(
            { "iconv", "-f", "UTF-16LE", "-t", "UTF-8" }, utf16le);
        ASSERT_EQ(iconv.exitCode, 0);
        char utf8[256];
        const int32_t bytes
            = GfsUtf16ToUtf8(text.data(), static_cast<int32_t>(text.size() * 2), utf8, sizeof utf8);
        EXPECT_EQ(std::string(utf8, static_cast<size_t>(bytes)), iconv.output);
        char16_t back[129];
        const int32_t units = GfsUtf8ToUtf16(utf8, bytes, back, sizeof back);
        EXPECT_EQ(std::u16string(back, static_cast<size_t>(units)), text);
    }

    char utf8[256];
    const char16_t nul[] = { u'a', 0, u'b' };
    // One byte each for the letters and two for the zero make 4, and the text stays free of zero
    // bytes.
    ASSERT_EQ(GfsUtf16ToUtf8(nul, 6, utf8, sizeof utf8), 4);
    // The literal is split because "b" is a hex digit and would otherwise become part of the
    // escape.
    EXPECT_EQ(std::string(utf8, 4),
        "a\xC0\x80"
        "b");
    const char16_t surrogates[] = { 0xD83D, 0xDE00 };
    // Each half of the pair is coded by itself in three bytes, where iconv would write one
    // character of four.
    ASSERT_EQ(GfsUtf16ToUtf8(surrogates, 4, utf8, sizeof utf8), 6);
    EXPECT_EQ(std::string(utf8, 6), "\xED\xA0\xBD\xED\xB8\x80");
    const std::u16string wide(200, u'\u00e9'); // 400 bytes of UTF-8: cut at 254 (whole characters)
    // 127 characters of two bytes make 254. One more would fill all 256 bytes and leave no place
    // for the terminator.
    EXPECT_EQ(GfsUtf16ToUtf8(wide.data(), 400, utf8, sizeof utf8), 254);
    EXPECT_EQ(utf8[254], 0);

    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        { "\x80"
          "a",
            u"\u0080a" }, // stray trail byte: one unit for one byte
        { "\xC3", u"\u0080" }, // lead without its trail
        { "\xE6\x97"
          "a",
            u"\u0080a" }, // good second byte, bad third: two bytes consumed
        { "\xF0\x9F\x98\x80", u"\u0080\u0080\u0080\u0080" }, // no four-byte forms
    };
    for (const Case& c : cases) {
        char16_t out[129];
        const int32_t units
            = GfsUtf8ToUtf16(c.in.data(), static_cast<int32_t>(c.in.size()), out, sizeof out);
        EXPECT_EQ(std::u16string(out, static_cast<size_t>(units)), c.out);
    }
    const std::string many(300, 'a');
    char16_t out[129];
    EXPECT_EQ(GfsUtf8ToUtf16(many.data(), 300, out, sizeof out), 128);
    EXPECT_EQ(out[128], 0);
}

} // namespace

namespace {

TEST(GfsRoots, PhysicalNamesOfRootUrisAndTheRootTable)
{
    qzfstest::FileSystem fs(u"\\Storage\\X\\java");
    struct Case {
        const char* uri;
        int32_t result;
        const char* path;
    } cases[] = {
        { "gfs://java/12.jar", 0, "\\Storage\\X\\java\\12.jar" },
        { "gfs://sd-card/a/b", 0, "\\Storage\\X\\java\\a\\b" },
        { "gfs://java", 0, "\\Storage\\X\\java" },
        { "gfs://javax/a", 0, "\\Storage\\X\\javax\\a" }, // a plain prefix test
        { "gfs://other/a", -1, "" },
        { "rom://java/a", -1, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        // The buffer is zeroed so that the rows that fail can be compared with an empty string.
        char out[256] = {};
        EXPECT_EQ(GetGfsPhysicalPath(c.uri, out), c.result);
        EXPECT_STREQ(out, c.path);
    }
    char name[32];
    char dir[256];
    ASSERT_EQ(GetGfsRoot(3, name, dir), 0);
    EXPECT_STREQ(name, "sd-card");
    // The setting has no final backslash here, yet the table returns one. With five roots the
    // valid indexes are 0 to 4.
    EXPECT_STREQ(dir, "\\Storage\\X\\java\\");
    EXPECT_EQ(GetGfsRoot(5, name, dir), -1);
    EXPECT_EQ(GetGfsRoot(-1, name, dir), -1);
}

} // namespace
