/*
 * Tests the table of named in-memory streams, which serve their bytes either from a buffer or
 * through a read callback. The tests mount a name, open it, then seek and read, and compare the
 * bytes with a known pattern or with a real JAR. For callback streams they also count and inspect
 * the calls, which pins down how blocks are cached. The callbacks get no context argument, so they
 * find their source through a global pointer that a test must set before its first read.
 */
#include "vmservices/mvMemStream.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/vm/VmSections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;

// Every test starts from the empty table a run starts with.
class MemStream : public ::testing::Test {
protected:
    void SetUp() override { platform::vm::ResetVmSections(); }
    // Mounts keep pointers to data local to a test, so the table is emptied again before the next
    // user can reach them.
    void TearDown() override { platform::vm::ResetVmSections(); }
};

// A callback stream over a byte vector that logs every call: (offset, size).
struct CallbackSource {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<int32_t, int32_t>> calls;
    int32_t maxPerCall = INT32_MAX; // a short count at most this long
    int32_t overclaim = 0; // claims this many bytes more than it copied
    // Answers -1 after logging the call, and takes precedence over empty.
    bool failing = false;
    bool empty = false;
};

// Points at a local of the running test. Assigning a new SourceOf() to that local clears the log
// and the switches while this pointer stays valid.
CallbackSource* g_source = nullptr;

std::vector<uint8_t> Pattern(int size);

CallbackSource SourceOf(int size)
{
    CallbackSource source;
    source.bytes = Pattern(size);
    return source;
}

int32_t ReadSource(void* buffer, int32_t offset, int32_t size)
{
    // Logged before any early return, so failed and empty answers are counted too.
    g_source->calls.emplace_back(offset, size);
    if (g_source->failing)
        return -1;
    if (g_source->empty)
        return 0;
    // The smallest of the request, the cap and the bytes left. The offset must not lie past the
    // end, or n would be negative and turn into a huge length in memcpy.
    int32_t n = std::min(
        { size, g_source->maxPerCall, static_cast<int32_t>(g_source->bytes.size()) - offset });
    std::memcpy(buffer, g_source->bytes.data() + offset, static_cast<std::size_t>(n));
    // With overclaim set, the result is larger than the number of bytes really written to the
    // buffer.
    return n + g_source->overclaim;
}

// Adding i / 256 makes bytes that lie 256 apart differ: byte 0 is 0, byte 256 is 1 and byte 1024
// is 4. A read from the wrong block therefore shows up, which i * 7 alone would hide, as it
// repeats every 256 bytes.
std::vector<uint8_t> Pattern(int size)
{
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
}

TEST_F(MemStream, MountRulesAndNames)
{
    static const uint8_t data[4] = { 1, 2, 3, 4 };
    // Success returns the slot index plus one: below, mounting "/s5" gives 5 while
    // mvMemStream_find gives 4.
    EXPECT_EQ(mvMemStream_mount("/app.jar", data, nullptr, 4), 1);
    EXPECT_EQ(mvMemStream_mount("/app.jar", data, nullptr, 4), -3);
    EXPECT_EQ(mvMemStream_mount(nullptr, data, nullptr, 4), -2);
    EXPECT_EQ(mvMemStream_mount("", data, nullptr, 4), -2);

    // Names are cut to 31 characters. The 40-character name is found under its first 31, and a
    // 36-character name with the same start counts as a duplicate.
    const std::string longName(40, 'n');
    EXPECT_EQ(mvMemStream_mount(longName.c_str(), data, nullptr, 4), 2);
    mvMemStream* stream = mvMemStream_open(std::string(31, 'n').c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::string(stream->name), std::string(31, 'n'));
    EXPECT_EQ(mvMemStream_mount((std::string(31, 'n') + "other").c_str(), data, nullptr, 4), -3);

    // Neither data nor callback: the slot is taken, and reads fail instead of reaching null.
    EXPECT_EQ(mvMemStream_mount("/nothing", nullptr, nullptr, 10), -1);
    mvMemStream* nothing = mvMemStream_open("/nothing", "rb");
    ASSERT_NE(nothing, nullptr);
    char buffer[4];
    EXPECT_EQ(mvMemStream_read(buffer, 1, 4, nothing), -1);

    // Starts at 4 because "/nothing" holds the third slot although its mount returned -1.
    for (int i = 4; i <= kMvMemStreamSlots; ++i)
        EXPECT_EQ(mvMemStream_mount(("/s" + std::to_string(i)).c_str(), data, nullptr, 4), i);
    EXPECT_EQ(mvMemStream_mount("/full", data, nullptr, 4), -4);

    mvMemStreamStat status {};
    EXPECT_EQ(mvMemStream_stat("/app.jar", &status), 0);
    EXPECT_EQ(status.mode, 0x8100);
    EXPECT_EQ(status.size, 4);
    EXPECT_EQ(mvMemStream_stat("/app.ja", &status), -1);
    // The search begins after the given index, so -1 covers the whole table and 4 skips the very
    // slot where "/s5" sits.
    EXPECT_EQ(mvMemStream_find("/s5", -1), 4);
    EXPECT_EQ(mvMemStream_find("/s5", 4), -1);

    mvMemStream_unmount(nullptr, 1);
    EXPECT_EQ(mvMemStream_find("/app.jar", -1), -1);
    // Result 1 rather than -4 shows that the first slot is free again.
    EXPECT_EQ(mvMemStream_mount("/again", data, nullptr, 4), 1);
}

// The first open hands out the mount's own slot. While that is open, a second open takes a free
// slot for a copy, here index 1. Closing the copy frees its slot, but closing the first leaves the
// name mounted and ready to be opened again.
TEST_F(MemStream, SecondOpenIsACopyWithItsOwnPosition)
{
    const std::vector<uint8_t> data = Pattern(100);
    ASSERT_EQ(mvMemStream_mount("/app.jar", data.data(), nullptr, 100), 1);
    mvMemStream* first = mvMemStream_open("/app.jar", "rb");
    mvMemStream* second = mvMemStream_open("/app.jar", "rb");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    uint8_t buffer[10];
    EXPECT_EQ(mvMemStream_read(buffer, 1, 10, first), 10);
    // The result counts bytes, not items: two items of two bytes give 4.
    EXPECT_EQ(mvMemStream_read(buffer, 2, 2, second), 4);
    EXPECT_EQ(mvMemStream_tell(first), 10);
    EXPECT_EQ(mvMemStream_tell(second), 4);
    EXPECT_EQ(buffer[3], data[3]);

    EXPECT_EQ(mvMemStream_find("/app.jar", 0), 1);
    EXPECT_EQ(mvMemStream_close(second), 0);
    EXPECT_EQ(mvMemStream_find("/app.jar", 0), -1); // the copy's slot is free again
    EXPECT_EQ(mvMemStream_close(first), 0);
    EXPECT_EQ(mvMemStream_find("/app.jar", -1), 0); // the mount stays
    EXPECT_EQ(mvMemStream_read(buffer, 1, 1, first), -1); // closed
    EXPECT_EQ(mvMemStream_close(nullptr), -1);
    // A pointer that is not one of the table's slots is refused.
    mvMemStream stranger {};
    EXPECT_EQ(mvMemStream_close(&stranger), -1);

    // With every slot mounted there is no room for a copy; with one free, one copy fits.
    for (int i = 2; i < kMvMemStreamSlots; ++i)
        mvMemStream_mount(("/s" + std::to_string(i)).c_str(), data.data(), nullptr, 100);
    // This open reuses the mount's own slot, the next one takes the last free slot, and the third
    // finds none.
    ASSERT_NE(mvMemStream_open("/app.jar", "rb"), nullptr);
    ASSERT_NE(mvMemStream_open("/app.jar", "rb"), nullptr);
    EXPECT_EQ(mvMemStream_open("/app.jar", "rb"), nullptr);
    mvMemStream_unmount("/app.jar", 0); // the mount and its copy
    EXPECT_EQ(mvMemStream_find("/app.jar", -1), -1);
    // These two mounts take the slots just freed, so the table is full again and a second open of
    // "/s9" has nowhere to put its copy.
    mvMemStream_mount("/s8", data.data(), nullptr, 100);
    mvMemStream_mount("/s9", data.data(), nullptr, 100);
    ASSERT_NE(mvMemStream_open("/s9", "rb"), nullptr);
    EXPECT_EQ(mvMemStream_open("/s9", "rb"), nullptr);
}

TEST_F(MemStream, SeekReadAndTheEnd)
{
    const std::vector<uint8_t> data = Pattern(100);
    mvMemStream_mount("/a", data.data(), nullptr, 100);
    mvMemStream* stream = mvMemStream_open("/a", "rb");
    uint8_t buffer[128];
    struct Seek {
        int32_t offset;
        int32_t whence;
        int32_t result;
        int32_t position;
    };
    // Each row starts from the position the row before it left. Whence 0, 1 and 2 count from the
    // start, the current position and the end. The end itself is a valid position, so -30 from 100
    // gives 70, but 31 from 70 would be 101 and is refused without moving. An unknown whence such
    // as 3 is refused too.
    const Seek seeks[] = {
        { 100, 0, 0, 100 },
        { 101, 0, -1, 100 },
        { -1, 0, -1, 100 },
        { -30, 1, 0, 70 },
        { 31, 1, -1, 70 },
        { 0, 2, 0, 100 },
        { -100, 2, 0, 0 },
        { 1, 2, -1, 0 },
        { 5, 3, -1, 0 },
    };
    for (const Seek& s : seeks) {
        SCOPED_TRACE(std::to_string(s.offset) + "," + std::to_string(s.whence));
        EXPECT_EQ(mvMemStream_seek(stream, s.offset, s.whence), s.result);
        EXPECT_EQ(mvMemStream_tell(stream), s.position);
    }
    mvMemStream_seek(stream, 90, 0);
    // Only 10 of the 64 bytes are left after position 90, so the read is cut short and not
    // refused.
    EXPECT_EQ(mvMemStream_read(buffer, 1, 64, stream), 10);
    EXPECT_EQ(buffer[9], data[99]);
    EXPECT_EQ(mvMemStream_read(buffer, 1, 1, stream), -1); // at the end
    mvMemStream_seek(stream, 0, 0);
    EXPECT_EQ(mvMemStream_read(buffer, 1, 0, stream), -1); // nothing wanted
    EXPECT_EQ(mvMemStream_read(buffer, -1, 4, stream), -1);
    // 65536 * 65536 is 0 in 32 bits; the whole rest is wanted.
    EXPECT_EQ(mvMemStream_read(buffer, 65536, 65536, stream), 100);
    mvMemStream_close(stream);
    EXPECT_EQ(mvMemStream_seek(stream, 0, 0), -1);
}

TEST_F(MemStream, SmallReadNearTheEndCachesTheLastBlock)
{
    CallbackSource source = SourceOf(3000);
    g_source = &source;
    mvMemStream_mount("/app.jar", nullptr, ReadSource, 3000);
    mvMemStream* stream = mvMemStream_open("/app.jar", "rb");
    uint8_t buffer[700];

    mvMemStream_seek(stream, 2500, 0);
    ASSERT_EQ(mvMemStream_read(buffer, 1, 4, stream), 4);
    EXPECT_EQ(
        std::vector(buffer, buffer + 4), std::vector(&source.bytes[2500], &source.bytes[2504]));
    ASSERT_EQ(source.calls.size(), 1u);
    // A block of 1024 from 2500 would run past the end, so it is moved back to start at 3000 -
    // 1024 = 1976.
    EXPECT_EQ(source.calls[0], std::make_pair(1976, 1024));

    // All of these lie inside the block 1976 to 2999, including its first byte and, with 2990 +
    // 10, its last. The call count must therefore stay at one.
    for (int32_t offset : { 1976, 2100, 2990, 2504 }) {
        mvMemStream_seek(stream, offset, 0);
        ASSERT_EQ(mvMemStream_read(buffer, 1, 10, stream), 10);
        EXPECT_EQ(buffer[0], source.bytes[static_cast<std::size_t>(offset)]);
    }
    EXPECT_EQ(source.calls.size(), 1u);

    mvMemStream_seek(stream, 100, 0);
    ASSERT_EQ(mvMemStream_read(buffer, 1, 600, stream), 600);
    ASSERT_EQ(source.calls.size(), 2u);
    EXPECT_EQ(source.calls[1], std::make_pair(100, 600)); // straight to the callback
    EXPECT_EQ(
        std::vector(buffer, buffer + 600), std::vector(&source.bytes[100], &source.bytes[700]));
}

TEST_F(MemStream, ShortAndFaultyCallbacks)
{
    CallbackSource source = SourceOf(3000);
    g_source = &source;
    mvMemStream_mount("/app.jar", nullptr, ReadSource, 3000);
    mvMemStream* stream = mvMemStream_open("/app.jar", "rb");
    uint8_t buffer[700];

    // A refill short of the read offset is made again from the offset itself.
    source.maxPerCall = 10;
    // The first refill brings only bytes 1976 to 1985, which do not reach 2500. The second call
    // asks from 2500 for the 500 bytes left, and further answers of at most 10 bytes make up the
    // 30 wanted.
    mvMemStream_seek(stream, 2500, 0);
    ASSERT_EQ(mvMemStream_read(buffer, 1, 30, stream), 30);
    EXPECT_EQ(
        std::vector(buffer, buffer + 30), std::vector(&source.bytes[2500], &source.bytes[2530]));
    ASSERT_GE(source.calls.size(), 2u);
    EXPECT_EQ(source.calls[0], std::make_pair(1976, 1024));
    EXPECT_EQ(source.calls[1], std::make_pair(2500, 500));

    // A callback that claims more than it was asked for is held to the request.
    source = SourceOf(3000);
    source.overclaim = 4000;
    mvMemStream_seek(stream, 0, 0);
    ASSERT_EQ(mvMemStream_read(buffer, 1, 600, stream), 600);
    // Correct bytes here prove that the position moved by the 600 requested and not by the 4600
    // claimed.
    ASSERT_EQ(mvMemStream_read(buffer, 1, 20, stream), 20);
    EXPECT_EQ(
        std::vector(buffer, buffer + 20), std::vector(&source.bytes[600], &source.bytes[620]));

    // A failure ends the read; an answer of nothing is given up after 10240 tries.
    source = SourceOf(3000);
    source.failing = true;
    mvMemStream_seek(stream, 0, 0);
    // A failing callback gives a count of 0, while a read at the end of the stream gives -1.
    EXPECT_EQ(mvMemStream_read(buffer, 1, 700, stream), 0);
    source = SourceOf(3000);
    source.empty = true;
    EXPECT_EQ(mvMemStream_read(buffer, 1, 700, stream), 0);
    // The limit keeps a callback that never delivers from holding the reader in an endless loop.
    EXPECT_EQ(source.calls.size(), 10240u);
    EXPECT_EQ(mvMemStream_tell(stream), 0);
}

// The first read fills the cache. Every source byte is then inverted in place and the same name is
// mounted with the same size, so a block surviving the unmount would give the old value: byte 0
// was 0 and must now be 255.
TEST_F(MemStream, RemountedNameNeverSeesTheOldCache)
{
    CallbackSource source = SourceOf(2000);
    g_source = &source;
    mvMemStream_mount("/app.jar", nullptr, ReadSource, 2000);
    uint8_t byte = 0;
    ASSERT_EQ(mvMemStream_read(&byte, 1, 1, mvMemStream_open("/app.jar", "rb")), 1);
    mvMemStream_unmount("/app.jar", 0);

    for (uint8_t& b : source.bytes)
        b = static_cast<uint8_t>(~b);
    mvMemStream_mount("/app.jar", nullptr, ReadSource, 2000);
    ASSERT_EQ(mvMemStream_read(&byte, 1, 1, mvMemStream_open("/app.jar", "rb")), 1);
    EXPECT_EQ(byte, source.bytes[0]);
}

// A JAR made by the JDK's jar tool, and the callback of a host that reads it from its file.
class MemStreamJar : public MemStream {
protected:
    void SetUp() override
    {
        MemStream::SetUp();
        std::string dir = m_root.Path() + "/classes";
        ASSERT_EQ(RunCommand({ "mkdir", "-p", dir + "/pkg" }).exitCode, 0);
        // The fixed seed gives the same file contents on every run.
        std::mt19937 random(1234);
        for (int i = 0; i < 12; ++i) {
            std::ofstream file(dir + "/pkg/R" + std::to_string(i) + ".bin", std::ios::binary);
            // Sizes run from 300 to 5987 bytes. Every third file is random and hardly shrinks,
            // while the others repeat five letters and compress well, so the archive has both
            // large and small entries.
            for (int n = 0; n < 300 + i * 517; ++n)
                file.put(static_cast<char>(i % 3 == 0 ? random() : 'a' + n % 5));
        }
        m_jarPath = m_root.Path() + "/app.jar";
        ASSERT_EQ(RunCommand({ "jar", "cf", m_jarPath, "-C", dir, "." }).exitCode, 0);
        std::ifstream jar(m_jarPath, std::ios::binary);
        m_jar.assign(std::istreambuf_iterator<char>(jar), {});
        // Later ranges count back up to 1000 bytes from the end, so the archive must not be tiny.
        ASSERT_GT(m_jar.size(), 4000u);
        g_jarFile = &m_file;
        m_file.open(m_jarPath, std::ios::binary);
    }

    // The file read directly: the oracle for every range.
    std::vector<uint8_t> Direct(int32_t offset, int32_t length)
    {
        std::ifstream jar(m_jarPath, std::ios::binary);
        jar.seekg(offset);
        std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
        jar.read(reinterpret_cast<char*>(bytes.data()), length);
        bytes.resize(static_cast<std::size_t>(jar.gcount()));
        return bytes;
    }

    static int32_t ReadJarFile(void* buffer, int32_t offset, int32_t size)
    {
        ++g_jarCalls;
        // A read that hit the end leaves the stream in a failed state, in which seekg would do
        // nothing.
        g_jarFile->clear();
        g_jarFile->seekg(offset);
        g_jarFile->read(static_cast<char*>(buffer), size);
        return static_cast<int32_t>(g_jarFile->gcount());
    }

    // Reads the way the core scans a JAR: the end record from the end, then small header reads
    // and larger entry reads all over the archive.
    void ScanAndCompare(mvMemStream* stream, int32_t size)
    {
        std::mt19937 random(99);
        std::vector<uint8_t> buffer(2048);
        for (int i = 0; i < 400; ++i) {
            // Every tenth read is large, 512 to 2011 bytes, which makes 40 of the 400 and fits the
            // buffer of 2048. The rest take 1 to 46 bytes.
            int32_t length = i % 10 == 9 ? 512 + static_cast<int32_t>(random() % 1500)
                                         : 1 + static_cast<int32_t>(random() % 46);
            // The first 20 reads step back from the end by 30 bytes each, and some cross it: for i
            // = 9 at least 512 bytes are wanted at size - 292, so both sides must return 292.
            int32_t offset = i < 20 ? size - 22 - i * 30 : static_cast<int32_t>(random() % size);
            if (offset < 0)
                offset = 0;
            ASSERT_EQ(mvMemStream_seek(stream, offset, 0), 0);
            int32_t n = mvMemStream_read(buffer.data(), 1, length, stream);
            std::vector<uint8_t> expected = Direct(offset, length);
            ASSERT_EQ(n, static_cast<int32_t>(expected.size())) << offset << "+" << length;
            ASSERT_EQ(std::vector(buffer.begin(), buffer.begin() + n), expected) << offset;
            EXPECT_EQ(mvMemStream_tell(stream), offset + n);
        }
    }

    TestDeviceRoot m_root;
    std::string m_jarPath;
    std::vector<uint8_t> m_jar;
    std::ifstream m_file;
    // Static because the callback is a plain function without access to the fixture.
    static inline std::ifstream* g_jarFile = nullptr;
    // Keeps its value between tests, so it must be zeroed before a count.
    static inline int g_jarCalls = 0;
};

TEST_F(MemStreamJar, ServesTheJarFromMemory)
{
    int32_t size = static_cast<int32_t>(m_jar.size());
    // The mount reads straight from m_jar, which has to stay unchanged while the stream is in use.
    ASSERT_EQ(mvMemStream_mount("/app.jar", m_jar.data(), nullptr, size), 1);
    ScanAndCompare(mvMemStream_open("/app.jar", "rb"), size);
}

TEST_F(MemStreamJar, ServesTheJarThroughTheCallbackWithFewCalls)
{
    int32_t size = static_cast<int32_t>(m_jar.size());
    ASSERT_EQ(mvMemStream_mount("/app.jar", nullptr, ReadJarFile, size), 1);
    g_jarCalls = 0;
    ScanAndCompare(mvMemStream_open("/app.jar", "rb"), size);
    // The 40 large reads go straight through; no read needs more than one call.
    EXPECT_GE(g_jarCalls, 40);
    EXPECT_LE(g_jarCalls, 400);

    // Read front to back in 7-byte steps, the archive costs one call per 1024-byte block.
    mvMemStream* sequential = mvMemStream_open("/app.jar", "rb");
    ASSERT_NE(sequential, nullptr);
    g_jarCalls = 0;
    std::vector<uint8_t> all;
    uint8_t piece[7];
    // Ends on the -1 that a read at the end returns.
    for (int32_t n; (n = mvMemStream_read(piece, 1, 7, sequential)) > 0;)
        all.insert(all.end(), piece, piece + n);
    EXPECT_EQ(all, m_jar);
    // Rounds up, so 4100 bytes would need 5 calls. As 1024 is not a multiple of 7, steps straddle
    // blocks: the one at 1022 has two bytes in the first block and five in the next, and must not
    // cause an extra call.
    EXPECT_EQ(g_jarCalls, (size + 1023) / 1024);
    mvMemStream_close(sequential);

    // The central directory, read in the core's small steps, costs one block read.
    mvMemStream* stream = mvMemStream_open("/app.jar", "rb");
    ASSERT_NE(stream, nullptr);
    g_jarCalls = 0;
    uint8_t header[46];
    // These 21 reads all lie in the last 1000 bytes, so the block moved back to size - 1024 covers
    // them all.
    for (int32_t offset = size - 1000; offset + 46 <= size; offset += 46) {
        mvMemStream_seek(stream, offset, 0);
        ASSERT_EQ(mvMemStream_read(header, 1, 46, stream), 46);
        ASSERT_EQ(std::vector(header, header + 46), Direct(offset, 46));
    }
    EXPECT_EQ(g_jarCalls, 1);
}

} // namespace
