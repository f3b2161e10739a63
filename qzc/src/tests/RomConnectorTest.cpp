/*
 * Checks the read-only "rom:" files, which come from an overlay file built from a map of names and
 * contents, or from a built-in tree when no overlay is loaded. A test sets up a FileSystem, loads
 * an overlay and then goes through the general qzfs calls, the connector's own qzfs_rom calls, or
 * both. The loaded tables are shared state behind these calls: a good reload replaces them, and a
 * refused one must leave them as they were. Error codes are read right after the failing call. The
 * later tests patch the overlay's bytes and reload it under open handles and data pointers.
 */
#include "qzc/src/tests/QzfsTestHelpers.h"

#include "platform/win/FaultSwitch.h"
#include "qzc/src/qzfs2_rom.h"

#include <cstring>
#include <vector>

namespace {

using namespace qzfstest;

constexpr QzfsOpenMode kRead { 1, 0x40 };

// A name ending in '/' makes an empty directory; the other directories follow from the paths. The
// map's sorted order is also the order the listing test expects.
const std::map<std::string, std::string> kFixture = {
    { "midlet/_suites.idx", "index bytes of the preinstalled suites" },
    { "midlet/permission/a", "domain a" },
    { "midlet/permission/b", "domain b" },
    { "abc", "0123456789" },
    { "empty", "" },
    { "caf\xc3\xa9", "cafe" }, // stored in Windows-1252 as caf E9
    { "dir/", "" },
};

TEST(RomOverlay, ABuiltOverlayServesItsFilesThroughTheCore)
{
    FileSystem fs;
    ASSERT_EQ(fs.LoadOverlay(kFixture), 0);
    for (const auto& [name, bytes] : kFixture) {
        // Directories cannot be opened as files, and the accented name is looked up by its single
        // ANSI byte further down, not by the two UTF-8 bytes it has here.
        if (name.back() == '/' || name == "caf\xc3\xa9")
            continue;
        SCOPED_TRACE(name);
        // The number of slashes after the scheme makes no difference: all three spellings lead to
        // the same file.
        for (const std::string& uri : { "rom://" + name, "rom:" + name, "rom:///" + name }) {
            const int32_t d = qzfs_open(uri.c_str(), &kRead);
            ASSERT_GE(d, 0);
            EXPECT_EQ(ReadAll(d), bytes);
            QzfsStat stat {};
            EXPECT_EQ(qzfs_getSize(d, &stat), 0);
            EXPECT_EQ(stat.size, bytes.size());
            EXPECT_EQ(stat.mode, 8u);
            qzfs_close(d);
        }
        // Preset to a wrong size so that the empty file has to store its 0. For that file nothing
        // is asked of the returned pointer.
        uint32_t size = 99;
        const uint8_t* data = qzfs_rom_getFileDataPointer(("rom://" + name).c_str(), &size);
        ASSERT_EQ(size, bytes.size());
        if (size) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), bytes);
        }
    }
    const int32_t d = qzfs_open("rom://caf\xe9", &kRead);
    ASSERT_GE(d, 0) << "names match in the ANSI code page";
    EXPECT_EQ(ReadAll(d), "cafe");
    qzfs_close(d);

    QzfsStat stat {};
    // Mode 24 marks a directory where a file has 8.
    ASSERT_EQ(qzfs_stat("rom://midlet/permission", &stat), 0);
    EXPECT_EQ(stat.mode, 24u);
    EXPECT_EQ(qzfs_stat("rom://ABC", &stat), -1) << "case counts";
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_NOT_FOUND);
    EXPECT_EQ(qzfs_stat("rom://abc/x", &stat), -1);
    EXPECT_EQ(qzfs_open("rom://", &kRead), -1) << "the root is not a file";
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_NOT_FOUND);
    EXPECT_EQ(qzfs_rom_getFileDataPointer("gfs://java/abc", nullptr), nullptr);
    EXPECT_EQ(qzfs_rom_getFileDataPointer("rom://midlet", nullptr), nullptr);
}

TEST(RomOverlay, ReadsAndSeeksStopAtTheEnd)
{
    FileSystem fs;
    ASSERT_EQ(fs.LoadOverlay(kFixture), 0);
    const int32_t d = qzfs_open("rom://abc", &kRead);
    char buffer[16];
    // Seeks count from the start with 0, the position with 1 and the end with 2. Position 4 plus 3
    // bytes read is 7, back 2 gives 5, and the end is 10.
    EXPECT_EQ(qzfs_seek(d, 4, 0), 0);
    EXPECT_EQ(qzfs_read(d, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "456");
    EXPECT_EQ(qzfs_seek(d, -2, 1), 0);
    EXPECT_EQ(qzfs_tell(d), 5);
    EXPECT_EQ(qzfs_seek(d, 0, 2), 0);
    // Reading at the end of a file with content is an error, not a count of 0; the empty file
    // below does give 0.
    EXPECT_EQ(qzfs_read(d, buffer, 1), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_END);
    // Position 10, the size, is allowed, but 11 is not.
    EXPECT_EQ(qzfs_seek(d, 11, 0), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_END);
    EXPECT_EQ(qzfs_seek(d, -1, 0), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_END);
    EXPECT_EQ(qzfs_tell(d), 10) << "a refused seek leaves the position";
    EXPECT_EQ(qzfs_seek(d, 0, 7), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_INVALID);
    qzfs_close(d);
    const int32_t empty = qzfs_open("rom://empty", &kRead);
    EXPECT_EQ(qzfs_read(empty, buffer, 1), 0);
    qzfs_close(empty);
}

TEST(RomOverlay, HandlesCountDownFrom127AndRunOut)
{
    FileSystem fs;
    ASSERT_EQ(fs.LoadOverlay(kFixture), 0);
    std::vector<int32_t> handles;
    // The numbers run from 127 down to 1, so the 128th open finds none left.
    for (int i = 0; i < 127; ++i) {
        handles.push_back(qzfs_rom_open("abc", nullptr));
        ASSERT_EQ(handles.back(), 127 - i);
    }
    EXPECT_EQ(qzfs_rom_open("abc", nullptr), -1);
    EXPECT_EQ(qzfs_rom_getError(), QZFS_ERR_NO_HANDLE);
    // With all other handles in use, the number just freed is the only one the next open can give.
    EXPECT_EQ(qzfs_rom_close(64), 0);
    EXPECT_EQ(qzfs_rom_open("abc", nullptr), 64);
}

TEST(RomOverlay, ListingsGiveTheChildrenInOrderThenEnd)
{
    FileSystem fs;
    ASSERT_EQ(fs.LoadOverlay(kFixture), 0);
    const int32_t dir = qzfs_rom_openDir("//midlet/permission");
    ASSERT_GE(dir, 0);
    // The second pass shows that a rewind revives a listing that has already reported its end.
    for (int pass = 0; pass < 2; ++pass) {
        for (const char* name : { "a", "b" }) {
            const QzfsDirEntry* e = qzfs_rom_readDir(dir);
            ASSERT_NE(e, nullptr);
            EXPECT_STREQ(e->name, name);
            EXPECT_EQ(e->attrs, 8);
            EXPECT_EQ(e->flags, 1u);
            // "domain a" and "domain b" are 8 bytes each.
            EXPECT_EQ(e->size, 8u);
        }
        EXPECT_EQ(qzfs_rom_readDir(dir), nullptr);
        EXPECT_EQ(qzfs_rom_getError(), QZFS_ERR_NO_MORE);
        EXPECT_EQ(qzfs_rom_rewindDir(dir), 0);
    }
    // The refusal must leave the handle open, or the closeDir after it would fail.
    EXPECT_EQ(qzfs_rom_close(dir), -1) << "a listing closes as a listing";
    EXPECT_EQ(qzfs_rom_closeDir(dir), 0);
    const int32_t root = qzfs_rom_openDir("//");
    const QzfsDirEntry* first = qzfs_rom_readDir(root);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "abc");
    EXPECT_EQ(qzfs_rom_openDir("//abc"), -1);
}

TEST(RomOverlay, ARootOnlyOverlayLoadsAndFindsNothingElse)
{
    FileSystem fs;
    ASSERT_EQ(fs.LoadOverlay({}), 0);
    QzfsStat stat {};
    // The root exists as a directory even when the overlay has nothing else in it.
    EXPECT_EQ(qzfs_stat("rom://", &stat), 0);
    EXPECT_EQ(stat.mode, 24u);
    EXPECT_EQ(qzfs_stat("rom://abc", &stat), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_NOT_FOUND);
}

// Damage made to a good file: every kind of it is refused whole, and the loaded tables stay.
TEST(RomOverlay, ADamagedFileIsRefusedAndTheEarlierOverlayStays)
{
    FileSystem fs;
    ASSERT_EQ(fs.LoadOverlay({ { "a", "AAAA" }, { "b", "BB" } }), 0);
    const std::string good = ReadHost(fs.OverlayHostPath());
    // Entries: root (name L=0), a, b. Record sizes: 2+2+1+2+2+2+2+4+4 = 21 plus L.
    const size_t root = 2, a = root + 21, b = a + 22;
    // Patches a copy, so each case has exactly one kind of damage and `good` stays usable for the
    // next.
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::string s = good;
        for (size_t i = 0; i < bytes.size(); ++i)
            s[at + i] = static_cast<char>(bytes[i]);
        return s;
    };
    // The offsets are counted from a record's start: 2 + 2 bytes, then the name and one more byte.
    // From there the first child is at 2, the next sibling at 4, the kind at 6, the size at 8 and
    // the data offset at 12. For b the sibling lies at 45 + 6 + 4 = 55; setting it to 1 points
    // back at a and closes the loop. With three entries, 3 is the first index out of range.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "empty file", "" },
        { "one byte", good.substr(0, 1) },
        { "cut inside the records", good.substr(0, b + 5) },
        { "cut inside the content", good.substr(0, good.size() - 1) },
        { "no entries", with(0, { 0, 0 }) },
        { "more entries than records", with(0, { 9, 0 }) },
        { "first child beyond N", with(root + 2 + 2 + 1 + 2, { 3, 0 }) },
        { "next sibling beyond N", with(a + 2 + 2 + 2 + 2 + 2, { 0xFE, 0xFF }) },
        { "name length beyond the file", with(a + 2, { 0xFF, 0x7F }) },
        { "size beyond the file", with(b + 2 + 2 + 2 + 8, { 0xFF, 0xFF, 0, 0 }) },
        { "data offset beyond the file", with(b + 2 + 2 + 2 + 12, { 0xF0, 0xFF, 0xFF, 0xFF }) },
        { "a name holding '/'", with(a + 4, { '/' }) },
        { "a file as the root", with(root + 2 + 2 + 1 + 6, { 0, 0 }) },
        { "a sibling chain that loops", with(b + 2 + 2 + 2 + 4, { 1, 0 }) },
        { "the root as its own child", with(root + 2 + 2 + 1 + 2, { 0, 0 }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHost(fs.OverlayHostPath(), c.bytes);
        EXPECT_EQ(kjava_fs_romExtFile_init(kOverlayPath), -1);
        // The good overlay is not loaded again between cases, so this read works only if none of
        // the refusals so far touched the tables.
        const int32_t d = qzfs_open("rom://a", &kRead);
        ASSERT_GE(d, 0);
        EXPECT_EQ(ReadAll(d), "AAAA");
        qzfs_close(d);
    }
    // The intact file goes back first, so that only the short read can be the reason for the next
    // refusal.
    WriteHost(fs.OverlayHostPath(), good);
    // Short by its last content byte only: the records parse, the image would be partial.
    platform::win::SetShortReadForTests(1, static_cast<DWORD>(good.size() - 1));
    EXPECT_EQ(kjava_fs_romExtFile_init(kOverlayPath), -1) << "a short read";
    // Cleared before the next load, which must fail for its missing file and not for a fault still
    // set. The check above is an EXPECT, so this line is reached even if it fails.
    platform::win::ClearFaultsForTests();
    EXPECT_EQ(kjava_fs_romExtFile_init(u"\\Program Files\\Mivrel\\missing.bin"), -1);
}

TEST(RomOverlay, AReloadKeepsEarlierDataPointersAndHandlesValid)
{
    FileSystem fs;
    ASSERT_EQ(fs.LoadOverlay({ { "a", "first content" }, { "b", "b" }, { "c", "c" } }), 0);
    uint32_t size = 0;
    const uint8_t* before = qzfs_rom_getFileDataPointer("rom://a", &size);
    ASSERT_NE(before, nullptr);
    // File c is entry 3, behind the root, a and b. The next overlay has only entries 0 and 1,
    // which leaves this handle without an entry.
    const int32_t stale = qzfs_rom_open("c", nullptr);
    ASSERT_EQ(kjava_fs_romExtFile_init(kOverlayPath), 0);
    EXPECT_EQ(qzfs_rom_getFileDataPointer("rom://a", &size), before) << "the same file is kept";

    ASSERT_EQ(fs.LoadOverlay({ { "a", "second" } }), 0);
    // The old image has to stay in memory after its replacement, because callers hold bare
    // pointers into it. 13 is the length of "first content".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(before), 13), "first content");
    const uint8_t* after = qzfs_rom_getFileDataPointer("rom://a", &size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after), size), "second");
    char buffer[4];
    EXPECT_EQ(qzfs_rom_read(stale, buffer, sizeof buffer), -1)
        << "a handle whose entry left the table is unknown";

    // Entry 1 was the file a; after this reload it is a directory whose data offset means nothing.
    const int32_t wasFile = qzfs_rom_open("a", nullptr);
    ASSERT_EQ(fs.LoadOverlay({ { "d/x", "x" } }), 0);
    // The read has to look at what the entry is now: entry 1 still exists, so a check of its
    // number alone would let the read through.
    EXPECT_EQ(qzfs_rom_read(wasFile, buffer, sizeof buffer), -1);
    EXPECT_EQ(qzfs_rom_getError(), QZFS_ERR_BAD_HANDLE);
}

TEST(RomConnector, WithoutAnOverlayTheBuiltInTreeAnswers)
{
    FileSystem fs;
    EXPECT_EQ(qzfs_open("rom://x", &kRead), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_NOT_FOUND);
    std::vector<int32_t> handles;
    // The built-in tree has ten handles and counts them up from 0, while the overlay counts down
    // from 127.
    for (int i = 0; i < 10; ++i) {
        handles.push_back(qzfs_rom_openDir(""));
        EXPECT_EQ(handles.back(), i);
    }
    EXPECT_EQ(qzfs_rom_openDir(""), -1); // slot 23 tells the overlay's "not found" first
    EXPECT_EQ(qzfs_rom_readDir(0), nullptr);
    QzfsStat stat {};
    EXPECT_EQ(qzfs_rom_getSize(0, &stat), 0);
    EXPECT_EQ(stat.flags, 16u);
    // One below the range and two above it. All ten handles are open here, and they must still
    // close properly afterwards.
    for (int32_t bad : { -1, 10, 11 }) {
        EXPECT_EQ(qzfs_rom_closeDir(bad), -1);
        EXPECT_EQ(qzfs_rom_getError(), QZFS_ERR_BAD_HANDLE);
    }
    for (int32_t h : handles)
        EXPECT_EQ(qzfs_rom_closeDir(h), 0);
    EXPECT_EQ(qzfs_rom_unmount("rom://midlet/999.jar"), -1);
}

} // namespace
