/*
 * Checks the files the store keeps for an installed suite: the descriptor (.jdx), the data file
 * (.raw) and the settings (.mss). A test installs one suite in an empty store, writes a file
 * through the open, set and close calls or the create, write and commit calls, and compares it
 * with the lines of an oracle or with its raw bytes. Other tests change the file on the host and
 * read it again through the store, which has to notice the change or refuse the damage. Opened
 * descriptors and settings are held in memory between calls, so what a close does with that copy
 * matters as much as the bytes on disk.
 */
#include "qzc/src/qzms.h"
#include "qzc/src/tests/QzfsTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace qzfstest;
using platform::testsupport::RunCommand;

namespace {

// Gives the content of a suite file as lines of text, such as "3|11,104" for settings with domain
// 3 and the hex states 0x11 and 0x104.
std::vector<std::string> Oracle(const std::string& what, const std::string& hostPath)
{
    return SuiteFilesOracle(what, hostPath);
}

// A started store over an empty device with one installed suite, id 0.
struct Installed {
    // The image with the seed index is loaded before the store is started. The lock is held until
    // the constructor ends, so the new record has to be committed before that.
    Installed()
    {
        std::string seed(4096, '\0');
        seed[10] = 1;
        EXPECT_EQ(fs.LoadOverlay({ { "midlet/_suites.idx", seed } }), 0);
        EXPECT_EQ(qzms_init(0), 0);
        SuiteRecord r {};
        std::strcpy(r.name, "Game");
        std::strcpy(r.vendor, "Maker");
        std::strcpy(r.storageRoot, "gfs://java/");
        r.midletCount = 2;
        QzmsStoreLock lock;
        EXPECT_EQ(qzms_idx_addSuite(&r, &id), 0);
        EXPECT_TRUE(lock.Commit());
    }
    // The body runs before the members are destroyed, so the store shuts down while `fs` still
    // exists.
    ~Installed() { qzms_uninit(); }
    std::string Host(const std::string& name) const
    {
        return fs.root.FsPath("Storage/X/java/" + name);
    }
    // Writes the suite's data file: manifest, descriptor text, suite icon.
    void WriteData(const std::string& jad)
    {
        const std::string manifest = "MIDlet-Name: Game\n";
        // The lengths are handed over when the file is created, so all three must be known before
        // the first item is written.
        const uint32_t lengths[3]
            = { static_cast<uint32_t>(manifest.size()), static_cast<uint32_t>(jad.size()), 3 };
        ASSERT_EQ(qzms_raw_create(id, 3, lengths), 0);
        ASSERT_EQ(qzms_raw_writeItem(0, "META-INF/MANIFEST.MF", manifest.data(), nullptr, 0), 0);
        ASSERT_EQ(qzms_raw_writeItem(1, "__JAD__", jad.data(), nullptr, 0), 0);
        ASSERT_EQ(qzms_raw_writeItem(2, "/icon.png", "\x89PN", nullptr, 0), 0);
        ASSERT_EQ(qzms_raw_commit(1), 0);
    }
    FileSystem fs;
    int32_t id = -1;
};

} // namespace

TEST(SuiteFiles, NamesFollowTheRecordAndTheTemporarySuiteStaysInTheStore)
{
    Installed s;
    char path[256];
    struct Case {
        int32_t id, type;
        const char* name;
    };
    // The type selects the file. Types 1 and 2 give names without a suite id and 10 the folder
    // itself. Id 999 gets its paths without a record in this store, which an ordinary id such as 5
    // does not.
    for (const Case& c :
        { Case { 0, 1, "gfs://java/suites.idx" }, Case { 0, 2, "gfs://java/category.dat" },
            Case { 0, 3, "gfs://java/0.jdx" }, Case { 0, 6, "gfs://java/0.mss" },
            Case { 0, 9, "gfs://java/0.rs3" }, Case { 0, 10, "gfs://java/" },
            Case { 999, 5, "gfs://java/999.raw" }, Case { 999, 7, "gfs://java/999.rs1" } }) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(qzms_util_getPath(c.id, c.type, path), 0);
        EXPECT_STREQ(path, c.name);
    }
    EXPECT_EQ(qzms_util_getPath(0, 11, path), -1);
    EXPECT_EQ(qzms_util_getPath(5, 3, path), -1); // no record
    // A temporary name is put together from id and type alone, so suite 7 needs no record.
    qzms_util_tempPath(7, 4, path);
    EXPECT_STREQ(path, "gfs://java/7_4.tmp");
}

TEST(SuiteFiles, DescriptorFileRoundTripsInItsLayout)
{
    Installed s;
    ASSERT_EQ(qzms_jdx_open(s.id), 0);
    SuiteDescriptorInfo info {};
    ASSERT_EQ(qzms_jdx_getSuiteInfo(&info), 0);
    EXPECT_STREQ(info.jarLocation, ""); // no file yet: an empty description
    EXPECT_EQ(info.midletCount, 0u);
    std::strcpy(info.jarLocation, "gfs://java/0.jar");
    std::strcpy(info.descriptorUrl, "http://127.0.0.1/g.jad");
    // The first and last of the 16 bytes are set so that the oracle's 32 hex digits show both ends
    // of the field in place.
    info.destinationNetwork[0] = 0xAB;
    info.destinationNetwork[15] = 0xCD;
    std::memcpy(info.reserved, "Unkn", 4);
    info.jadSize = 300;
    info.jarSize = 70000;
    info.versionMajor = 1;
    info.versionMinor = 2;
    info.versionMicro = 3;
    info.midletCount = 10;
    ASSERT_EQ(qzms_jdx_setSuiteInfo(&info), 0);
    for (int n = 0; n < 10; ++n) {
        MidletInfo m {};
        std::snprintf(m.className, sizeof m.className, "game.M%d", n);
        std::snprintf(m.midletName, sizeof m.midletName, "M%d", n);
        std::strcpy(m.iconPath, "/i.png");
        ASSERT_EQ(qzms_jdx_setMidletInfo(n, &m), 0);
    }
    ASSERT_EQ(qzms_jdx_close(1), 0);
    const auto lines = Oracle("jdx", s.Host("0.jdx"));
    // One line for the suite and one for each of the ten MIDlets.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0],
        "gfs://java/0.jar|http://127.0.0.1/"
        "g.jad|ab0000000000000000000000000000cd|Unkn|300|70000|1.2.3|10");
    EXPECT_EQ(lines[10], "game.M9|M9|/i.png");
    // 336 bytes for the suite and 384 for each MIDlet: 336 + 10 * 384 = 4176.
    EXPECT_EQ(ReadHost(s.Host("0.jdx")).size(), 4176u);

    char path[256];
    ASSERT_EQ(qzms_util_getPath(s.id, 4, path), 0);
    EXPECT_STREQ(path, "gfs://java/0.jar");
    MidletInfo m {};
    ASSERT_EQ(qzms_getMidletInfo(s.id, 9, &m), 0);
    EXPECT_STREQ(m.className, "game.M9");
    // Ten MIDlets have the indexes 0 to 9.
    EXPECT_EQ(qzms_getMidletInfo(s.id, 10, &m), -1);
    EXPECT_EQ(qzms_getMidletInfo(3, 0, &m), -1);
    EXPECT_EQ(qzms_getLastError(), QZMS_ERR_NO_SUITE);

    // A change made by another process's copy reaches the next open of the cached suite.
    std::string changed = ReadHost(s.Host("0.jdx"));
    // Byte 336 is the first one behind the suite's part and so the first letter of MIDlet 0's
    // class name: "game.M0" becomes "Xame.M0". A copy kept from the earlier open would still show
    // the g.
    changed[336] = 'X';
    WriteHost(s.Host("0.jdx"), changed);
    ASSERT_EQ(qzms_getMidletInfo(s.id, 0, &m), 0);
    EXPECT_STREQ(m.className, "Xame.M0");

    // A damaged count is a read failure that caches nothing.
    changed[335] = 11;
    WriteHost(s.Host("0.jdx"), changed);
    EXPECT_EQ(qzms_jdx_open(s.id), -1);
    EXPECT_EQ(qzms_getLastError(), QZMS_ERR_FILE);
    // The failed open leaves nothing to close, so the earlier copy cannot be written over the file
    // either.
    EXPECT_EQ(qzms_jdx_close(1), -1);
}

TEST(SuiteFiles, DataFileHoldsItsItemsAtTheirOffsetsAndReadsBackBounded)
{
    Installed s;
    s.WriteData("MIDlet-Name: Game\n");
    // One byte and three entries of 256 bytes come before the content, so the items start at 1 + 3
    // * 256 = 769, then 769 + 18 = 787 and 787 + 18 = 805.
    EXPECT_EQ(Oracle("raw", s.Host("0.raw")),
        (std::vector<std::string> {
            "META-INF/MANIFEST.MF|18|769|4d49446c65742d4e616d653a2047616d650a",
            "__JAD__|18|787|4d49446c65742d4e616d653a2047616d650a", "/icon.png|3|805|89504e" }));
    EXPECT_EQ(qzms_getItemSize(s.id, 2), 3);
    char icon[8] {};
    // The filler shows where the read stops: with room for 2 of the 3 bytes, the third must still
    // be 0x55.
    std::memset(icon, 0x55, sizeof icon);
    ASSERT_EQ(qzms_readSuiteData(s.id, 2, icon, 2), 0); // never more than the room given
    EXPECT_EQ(std::string(icon, 3), "\x89P\x55");
    EXPECT_EQ(qzms_getItemSize(s.id, 3), -1);
    EXPECT_EQ(qzms_getLastError(), QZMS_ERR_FILE);

    // A data file cut short: the read fails instead of reporting success.
    std::string raw = ReadHost(s.Host("0.raw"));
    // Three bytes are the whole icon, the last item in the file. Its entry still claims them.
    raw.resize(raw.size() - 3);
    WriteHost(s.Host("0.raw"), raw);
    EXPECT_EQ(qzms_readSuiteData(s.id, 2, icon, 3), -1);
    EXPECT_EQ(qzms_getLastError(), QZMS_ERR_FILE);

    // A damaged length of the descriptor text: no lookup takes it as a size to allocate.
    s.WriteData("MIDlet-Name: Game\n");
    raw = ReadHost(s.Host("0.raw"));
    // Entry 1 starts at 1 + 256 with its length. Read lowest byte first, these bytes are
    // 0x7FFFFFF0, a positive number that a test for negative lengths would let pass.
    raw.replace(1 + 256, 4, std::string("\xF0\xFF\xFF\x7F", 4));
    WriteHost(s.Host("0.raw"), raw);
    EXPECT_EQ(qzms_getItemSize(s.id, 1), -1);
    QzmsAttribute a {};
    EXPECT_EQ(qzms_getAttribute(s.id, "MIDlet-Name", &a), -1);
    // The damage stays with its own entry, and the manifest's length can still be read.
    EXPECT_EQ(qzms_getItemSize(s.id, 0), 18);
}

TEST(SuiteFiles, AttributesMatchWholeNamesAtTheStartOfALine)
{
    Installed s;
    // Three lines are there to mislead: a longer name with the same beginning, a commented line,
    // and a name inside another line's value. The real entry has blanks before its colon and at
    // its end, which must not reach name or value.
    s.WriteData("MIDlet-Permissions-Opt: javax.microedition.io.Connector.sms\n"
                "# MIDlet-Permissions: commented\n"
                "X-Note: MIDlet-Data-Size: 9\n"
                "MIDlet-Permissions : javax.microedition.io.Connector.http  \n"
                "Background: yes\n");
    QzmsAttribute a {};
    ASSERT_EQ(qzms_getAttributeByIndex(s.id, 40, &a), 0);
    EXPECT_STREQ(a.name, "MIDlet-Permissions");
    EXPECT_STREQ(a.value, "javax.microedition.io.Connector.http");
    ASSERT_EQ(qzms_getAttributeByIndex(s.id, 24, &a), 0);
    EXPECT_STREQ(a.value, "yes");
    EXPECT_EQ(qzms_getAttribute(s.id, "MIDlet-Data-Size", &a), -1);
    for (int32_t index : { 0, 10, 44 }) {
        SCOPED_TRACE(index);
        EXPECT_EQ(qzms_getAttributeByIndex(s.id, index, &a), -1);
        EXPECT_EQ(qzms_getLastError(), QZMS_ERR_NO_ATTRIBUTE);
    }
    // The descriptor text has no such line, yet the lookup succeeds.
    ASSERT_EQ(qzms_getAttributeByIndex(s.id, 129, &a), 0);
    EXPECT_STREQ(a.name, "MIDlet-Jad-URL");
}

TEST(SuiteFiles, SettingsFileIsWrittenAtItsLengthAndCloseWithoutWriteDiscards)
{
    Installed s;
    ASSERT_EQ(qzms_mss_open(s.id), 0);
    ASSERT_EQ(qzms_mss_setHeader(3, 2), 0);
    const uint32_t states[2] = { 0x11, 0x104 };
    ASSERT_EQ(qzms_mss_setStates(states), 0);
    // The header announced two states, so index 2 is one too far.
    EXPECT_EQ(qzms_mss_setState(2, 1), -1);
    ASSERT_EQ(qzms_mss_close(1), 0);
    EXPECT_EQ(Oracle("mss", s.Host("0.mss")), std::vector<std::string> { "3|11,104" });
    // The settings can still be changed after the close without opening them again. Closing with 0
    // drops the 0x44, and the states read next are those of the file.
    ASSERT_EQ(qzms_mss_setState(0, 0x44), 0);
    ASSERT_EQ(qzms_mss_close(0), 0);
    uint32_t got[2] {};
    ASSERT_EQ(qzms_mss_getStates(got), 0);
    EXPECT_EQ(got[0], 0x11u);
    // One byte less than the 12-byte header. After the failed open the earlier states must not be
    // served either.
    WriteHost(s.Host("0.mss"), std::string(11, '\0'));
    EXPECT_EQ(qzms_mss_open(s.id), -1);
    EXPECT_EQ(qzms_mss_getStates(got), -1);
}

TEST(SuiteFiles, DeletingASuiteRemovesItsFilesAndRecord)
{
    Installed s;
    s.WriteData("");
    for (const char* name : { "0.jar", "0.mss", "0.rs1", "0.jdx" })
        WriteHost(s.Host(name), "x");
    // The smallest descriptor, just the suite's 336 bytes with no MIDlets. The jar's location
    // comes first, and the zeros behind its 16 characters end the string. This replaces the "x"
    // written above.
    std::string jdx(336, '\0');
    std::memcpy(jdx.data(), "gfs://java/0.jar", 16);
    WriteHost(s.Host("0.jdx"), jdx);
    ASSERT_EQ(qzms_deleteSuite(s.id), 0);
    for (const char* name : { "0.jar", "0.mss", "0.rs1", "0.raw", "0.jdx" })
        EXPECT_FALSE(std::filesystem::exists(s.Host(name))) << name;
    EXPECT_EQ(qzms_getSuiteCount(-1), 0);
    EXPECT_EQ(qzms_deleteSuite(s.id), -1); // no record left to free
}

TEST(SuiteFiles, DeletingASuiteWhoseDescriptorFileIsDamagedRemovesItsJarToo)
{
    Installed s;
    WriteHost(s.Host("0.jar"), "jar");
    // An empty descriptor names no jar, so the deletion has to find 0.jar without its help.
    WriteHost(s.Host("0.jdx"), "");
    ASSERT_EQ(qzms_deleteSuite(s.id), 0);
    EXPECT_FALSE(std::filesystem::exists(s.Host("0.jar")));
}

TEST(SuiteFiles, MidletIconsComeFromTheDataFileByTheirEntrysPath)
{
    Installed s;
    s.WriteData("");
    // Item 3: a MIDlet icon whose name fills its field without a terminator.
    const std::string longName(200, 'n');
    // Kept for the end of the test, where one name in it is patched.
    std::string raw = ReadHost(s.Host("0.raw"));
    ASSERT_EQ(qzms_jdx_open(s.id), 0);
    SuiteDescriptorInfo info {};
    info.midletCount = 2;
    ASSERT_EQ(qzms_jdx_setSuiteInfo(&info), 0);
    MidletInfo m {};
    std::strcpy(m.iconPath, "/icon.png");
    ASSERT_EQ(qzms_jdx_setMidletInfo(0, &m), 0);
    std::strcpy(m.iconPath, "/other.png");
    ASSERT_EQ(qzms_jdx_setMidletInfo(1, &m), 0);
    ASSERT_EQ(qzms_jdx_close(1), 0);

    // Index 0 is the suite's icon and index n the icon of MIDlet n - 1. So 1 finds "/icon.png", 2
    // looks for "/other.png", which the data file lacks, and 3 is beyond the two MIDlets and gives
    // a different error.
    EXPECT_EQ(qzms_getMidletIconSize(s.id, 0), 3);
    EXPECT_EQ(qzms_getMidletIconSize(s.id, 1), 3); // shares the suite icon's path
    char icon[3] {};
    ASSERT_EQ(qzms_getMidletIcon(s.id, 1, icon, 3), 0);
    EXPECT_EQ(std::string(icon, 3), "\x89PN");
    EXPECT_EQ(qzms_getMidletIconSize(s.id, 2), -1); // no item of that path
    EXPECT_EQ(qzms_getLastError(), QZMS_ERR_FILE);
    EXPECT_EQ(qzms_getMidletIconSize(s.id, 3), -1);
    EXPECT_EQ(qzms_getLastError(), 2);
    EXPECT_EQ(qzms_getMidletIconSize(8, 0), -1);
    EXPECT_EQ(qzms_getLastError(), QZMS_ERR_NO_SUITE);

    // Entry 2 starts at 1 + 2 * 256, and its name follows the 4-byte length. The 200 letters leave
    // no zero at the end of the field.
    std::memset(raw.data() + 1 + 2 * 256 + 4, 'n', 200);
    WriteHost(s.Host("0.raw"), raw);
    EXPECT_EQ(qzms_findRawEntry(s.id, longName.c_str()), 2);
    // All 200 stored characters match here, so a comparison that stopped at the field's end would
    // wrongly accept the longer name.
    EXPECT_EQ(qzms_findRawEntry(s.id, (longName + "x").c_str()), -1);
    EXPECT_EQ(qzms_findRawEntry(s.id, "__JAD__"), 1);
}
