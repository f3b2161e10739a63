/*
 * Checks how qzfs routes a URI to the gfs or rom connector, hands out descriptors and reports
 * errors. Each test builds a FileSystem, whose constructor sets the gfs root and calls qzfs_init
 * and whose destructor calls qzfs_fin, so a test starts with no descriptor open. Gfs files are
 * made through qzfs_open or written straight to the host, while rom content needs an overlay
 * loaded first. A failed call returns -1, and its reason has to be read with qzfs_getLastError
 * before a later call replaces it.
 */
#include "qzc/src/tests/QzfsTestHelpers.h"

#include "qzc/src/qzfs2_rom.h"
#include "qzc/src/qzfs_gfs.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace qzfstest;

// kRead fails on an absent file and kWriteNew creates it, so a test opens a new gfs URI with
// kWriteNew before reopening it with kRead.
constexpr QzfsOpenMode kRead { 1, 0x40 };
constexpr QzfsOpenMode kWriteNew { 2, 0x10 };

TEST(QzfsCore, TheSchemeBeforeTheFirstColonPicksTheConnectorByExactBytes)
{
    FileSystem fs;
    // "GFS" and "Rom" differ from the real schemes only in case. "gfsgfsgfs" has exactly 9
    // characters, so it is within the length limit and has to fail on the comparison itself.
    // "nocolon" has no scheme to look up, hence its different error.
    struct Case {
        const char* uri;
        int32_t error;
    } cases[] = {
        { "GFS://java/x", QZFS_ERR_NO_CONNECTOR },
        { "Rom://x", QZFS_ERR_NO_CONNECTOR },
        { "nocolon", QZFS_ERR_NOT_FOUND },
        { "abcdefghij:x", QZFS_ERR_NO_CONNECTOR }, // a scheme longer than 9 characters
        { "gfsgfsgfs:x", QZFS_ERR_NO_CONNECTOR },
        { ":x", QZFS_ERR_NO_CONNECTOR },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(qzfs_open(c.uri, &kRead), -1);
        EXPECT_EQ(qzfs_getLastError(), c.error);
        QzfsStat stat {};
        EXPECT_EQ(qzfs_stat(c.uri, &stat), -1);
        EXPECT_EQ(qzfs_getLastError(), c.error);
    }
    // "gfs:" selects gfs whatever follows: its error, not the core's.
    EXPECT_EQ(qzfs_open("gfs:whatever", &kRead), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_NOT_FOUND);
    // A successful open also resets the last error, which still holds NOT_FOUND from the open
    // before it.
    const int32_t d = qzfs_open("gfs://java/x", &kWriteNew);
    ASSERT_GE(d, 0);
    EXPECT_EQ(qzfs_getLastError(), 0);
    qzfs_close(d);
    EXPECT_EQ(qzfs_open(nullptr, &kRead), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_INVALID);
    EXPECT_EQ(qzfs_stat("gfs://java/x", nullptr), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_INVALID);
}

TEST(QzfsCore, OpenTakesTheLowestFreeDescriptor)
{
    FileSystem fs;
    int32_t d[3];
    for (int i = 0; i < 3; ++i) {
        const std::string uri = "gfs://java/f" + std::to_string(i);
        d[i] = qzfs_open(uri.c_str(), &kWriteNew);
        EXPECT_EQ(d[i], i);
    }
    EXPECT_EQ(qzfs_close(d[0]), 0);
    EXPECT_EQ(qzfs_open("gfs://java/again", &kWriteNew), 0);
    // Descriptors 0 to 2 are in use here, so 3 is the next free one. Had the failed open kept it,
    // the open below would return 4.
    EXPECT_EQ(qzfs_open("gfs://java/missing", &kRead), -1);
    EXPECT_EQ(qzfs_open("gfs://java/third", &kWriteNew), 3) << "a failed open keeps no slot";
}

TEST(QzfsCore, EveryDescriptorOperationRefusesANegativeOutOfRangeOrClosedDescriptor)
{
    FileSystem fs;
    const int32_t open = qzfs_open("gfs://java/x", &kWriteNew);
    ASSERT_EQ(qzfs_close(open), 0);
    char buffer[4] = {};
    QzfsStat stat {};
    // The last value, open, was valid until the close above, so a range check alone cannot refuse
    // it.
    for (int32_t d : { -1, -256, INT32_MIN, 256, 1000, open }) {
        SCOPED_TRACE(d);
        const int32_t results[] = {
            qzfs_read(d, buffer, 4),
            qzfs_write(d, buffer, 4),
            qzfs_seek(d, 0, 0),
            qzfs_tell(d),
            qzfs_truncate(d, 0),
            qzfs_getSize(d, &stat),
            qzfs_close(d),
        };
        for (int32_t result : results)
            EXPECT_EQ(result, -1);
        // Braced initializers run in order, so the error seen here is the one left by qzfs_close,
        // the last call in the array.
        EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_BAD_HANDLE);
    }
    const int32_t d = qzfs_open("gfs://java/x", &kRead);
    // A null buffer is refused even for zero bytes, whereas a real buffer with zero bytes
    // succeeds, returns 0 and clears the error.
    EXPECT_EQ(qzfs_read(d, nullptr, 0), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_INVALID);
    EXPECT_EQ(qzfs_getSize(d, nullptr), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_INVALID);
    EXPECT_EQ(qzfs_read(d, buffer, 0), 0);
    EXPECT_EQ(qzfs_getLastError(), 0);
    qzfs_close(d);
}

TEST(QzfsCore, RenameAcrossSchemesAndWritingToRomAreRefused)
{
    FileSystem fs;
    ASSERT_EQ(fs.LoadOverlay({ { "a", "abc" } }), 0);
    const int32_t made = qzfs_open("gfs://java/x", &kWriteNew);
    qzfs_close(made);
    EXPECT_EQ(qzfs_rename("gfs://java/x", "rom://x"), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_NOT_FOUND);
    EXPECT_EQ(qzfs_rename("gfs://java/x", nullptr), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_INVALID);
    // Two rom names get as far as the connector, which answers UNSUPPORTED; the mixed pair above
    // gets NOT_FOUND although its source exists.
    EXPECT_EQ(qzfs_rename("rom://a", "rom://b"), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_UNSUPPORTED);
    EXPECT_EQ(qzfs_remove("rom://a"), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_UNSUPPORTED);
    const int32_t d = qzfs_open("rom://a", &kRead);
    ASSERT_GE(d, 0);
    EXPECT_EQ(qzfs_write(d, "x", 1), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_UNSUPPORTED);
    EXPECT_EQ(qzfs_truncate(d, 0), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_UNSUPPORTED);
    // The refused write and truncate must leave both the content and the position alone, since
    // ReadAll starts from the current position and still has to return all three bytes.
    EXPECT_EQ(ReadAll(d), "abc");
    qzfs_close(d);
}

TEST(QzfsCore, CloseAllClosesWhatIsStillOpenAndTheSystemStartsAgain)
{
    FileSystem fs;
    const int32_t d = qzfs_open("gfs://java/x", &kWriteNew);
    ASSERT_GE(d, 0);
    qzfs_fin();
    // The buffer is a string literal, so this relies on the closed descriptor being refused before
    // anything is stored.
    EXPECT_EQ(qzfs_read(d, const_cast<char*>("x"), 1), -1);
    EXPECT_EQ(qzfs_open("gfs://java/x", &kRead), -1);
    EXPECT_EQ(qzfs_getLastError(), QZFS_ERR_NO_CONNECTOR);
    // The gfs roots are not set up again, so they have to survive qzfs_fin for the next open to
    // find the file.
    qzfs_init();
    const int32_t again = qzfs_open("gfs://java/x", &kRead);
    EXPECT_EQ(again, 0) << "the file was closed, so the share mode lets it open";
    qzfs_close(again);
}

// Two threads at once open, stat, read and close files of both connectors; each sees its own
// bytes and its own errors.
TEST(QzfsCore, TwoThreadsUseTheFileSystemAtOnce)
{
    FileSystem fs;
    ASSERT_EQ(
        fs.LoadOverlay({ { "t0", std::string(300, '0') }, { "t1", std::string(300, '1') } }), 0);
    for (int t = 0; t < 2; ++t)
        WriteHost(fs.root.FsPath("Storage/X/java/t" + std::to_string(t)),
            std::string(300, char('0' + t)));
    std::atomic<int> failures { 0 };
    // Works for either connector by taking its three directory calls as arguments. The name is
    // copied out of the entry before it is compared, and a listing has to give exactly two known
    // names.
    auto listTwo = [&](auto open, auto read, auto close, const char* dir) {
        const int32_t listing = open(dir);
        int names = 0;
        while (const QzfsDirEntry* e = read(listing)) {
            const std::string name = e->name;
            if (name != "//java/t0" && name != "//java/t1" && name != "t0" && name != "t1")
                ++failures;
            ++names;
        }
        if (names != 2 || close(listing) != 0)
            ++failures;
    };
    auto work = [&](int t) {
        const std::string gfs = "gfs://java/t" + std::to_string(t);
        const std::string rom = "rom://t" + std::to_string(t);
        const std::string missing = "gfs://java/none" + std::to_string(t);
        for (int i = 0; i < 200; ++i) {
            for (const std::string& uri : { gfs, rom }) {
                QzfsStat stat {};
                if (qzfs_stat(uri.c_str(), &stat) != 0 || stat.size != 300)
                    ++failures;
                const int32_t d = qzfs_open(uri.c_str(), &kRead);
                // ReadAll takes 7 bytes at a time, so 300 bytes need 42 full reads, one of 6 and a
                // last one that returns 0, with the other thread's calls falling in between.
                if (d < 0 || ReadAll(d) != std::string(300, char('0' + t)))
                    ++failures;
                qzfs_close(d);
            }
            // An absent file under a valid gfs root gives OTHER, unlike "gfs:whatever" above. The
            // other thread's calls must not change the error between the open and this check.
            if (qzfs_open(missing.c_str(), &kRead) != -1 || qzfs_getLastError() != QZFS_ERR_OTHER)
                ++failures;
            uint32_t size = 0;
            const uint8_t* data = qzfs_rom_getFileDataPointer(rom.c_str(), &size);
            if (!data || size != 300 || data[299] != '0' + t)
                ++failures;
            // Listings of both connectors: each entry stays whole while the other thread lists.
            listTwo(qzfs_gfs_openDir, qzfs_gfs_readDir, qzfs_gfs_closeDir, "//java");
            listTwo(qzfs_rom_openDir, qzfs_rom_readDir, qzfs_rom_closeDir, "//");
        }
    };
    std::thread other(work, 1);
    work(0);
    // Both workers use fs and failures by reference, so the join has to come before the count is
    // read and before fs is destroyed.
    other.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
