// The core's class path served by memory streams, the way a run mounts "/app.jar": a JAR made
// by `jar` lying in memory, and the same JAR read from its file through the host's callback.
// The core's own JAR reader loads and links classes through the file hooks; each of its reads
// is compared with the file's bytes, and the callback's calls show the 1024-byte cache.
#include "vmservices/mvMemStream.h"

#include "platform/testsupport/Files.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/vm/ClassPath.h"
#include "platform/vm/Runtime.h"
#include "platform/vm/testhooks/TestHooks.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

using namespace platform::vm;

constexpr int32_t kCacheBytes = 1024;
constexpr int32_t kDirectBytes = 512; // reads from this long go straight to the callback

struct CoreRead {
    int32_t offset;
    int32_t length;
    int32_t got;
    std::size_t firstCall; // index of the first callback call it caused
    bool sameAsFile;
    bool firstSinceClose; // a close takes the cache from its stream
};

struct Observed {
    std::vector<uint8_t> jar; // the file's bytes: the oracle for every read
    std::ifstream file;
    std::vector<std::pair<int32_t, int32_t>> calls; // callback (offset, size)
    std::vector<CoreRead> reads;
    bool closed = true;
};
Observed* g_seen = nullptr;

// The file hooks as the services layer gives them to the core: stream operations, with a
// failed read answered as 0 and the length taken by a seek to the end and back.
void* StreamOpen(const char* name, const char* mode) { return mvMemStream_open(name, mode); }
int StreamClose(void* handle)
{
    g_seen->closed = true;
    return mvMemStream_close(static_cast<mvMemStream*>(handle));
}
int StreamRead(void* handle, void* buffer, int elementSize, int elementCount)
{
    auto* stream = static_cast<mvMemStream*>(handle);
    int32_t at = mvMemStream_tell(stream);
    std::size_t calls = g_seen->calls.size();
    int32_t got = mvMemStream_read(buffer, elementSize, elementCount, stream);
    if (got < 0)
        return 0;
    bool same = at + got <= static_cast<int32_t>(g_seen->jar.size())
        && std::equal(g_seen->jar.begin() + at, g_seen->jar.begin() + at + got,
            static_cast<const uint8_t*>(buffer));
    g_seen->reads.push_back({ at, elementSize * elementCount, got, calls, same, g_seen->closed });
    g_seen->closed = false;
    return got;
}
int StreamLength(void* handle)
{
    auto* stream = static_cast<mvMemStream*>(handle);
    int32_t at = mvMemStream_tell(stream);
    if (mvMemStream_seek(stream, 0, 2) != 0)
        return -1;
    int32_t size = mvMemStream_tell(stream);
    mvMemStream_seek(stream, at, 0);
    return size;
}
int StreamExists(const char* name)
{
    mvMemStreamStat status {};
    return mvMemStream_stat(name, &status) == 0 ? 1 : 0;
}
int StreamSeek(void* handle, int offset, int whence)
{
    return mvMemStream_seek(static_cast<mvMemStream*>(handle), offset, whence);
}
constexpr testhooks::FileHooks kStreamHooks
    = { StreamOpen, StreamClose, StreamRead, StreamLength, StreamExists, StreamSeek };

// The host's callback: the JAR's file, read where asked.
int32_t ReadJarFile(void* buffer, int32_t offset, int32_t size)
{
    g_seen->calls.emplace_back(offset, size);
    g_seen->file.clear();
    g_seen->file.seekg(offset);
    g_seen->file.read(static_cast<char*>(buffer), size);
    return static_cast<int32_t>(g_seen->file.gcount());
}

// Bytes of JAR entries in malloc memory, freed with the test.
struct Arena {
    static void* Allocate(void* context, std::size_t size)
    {
        auto& blocks = static_cast<Arena*>(context)->blocks;
        blocks.emplace_back(static_cast<uint8_t*>(std::malloc(size)));
        return blocks.back().get();
    }
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<uint8_t, Free>> blocks;
};

class ClassPathStreams : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // java/streams, compiled against the ROM and packed at build time: enough classes
        // for a central directory of several 1024-byte windows, and a resource that does not
        // compress, whose deflated data comes in reads of 1024.
        s_blob = platform::testsupport::ReadFileBytes(MIVREL_STREAMS_CLASSES "/res/blob.bin");
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_core.Started());
        m_seen.jar = platform::testsupport::ReadFileBytes(s_jarPath);
        ASSERT_GT(m_seen.jar.size(), 4u * kCacheBytes);
        m_seen.file.open(s_jarPath, std::ios::binary);
        g_seen = &m_seen;
        testhooks::SetFileHooks(&kStreamHooks);
    }
    void TearDown() override
    {
        testhooks::SetFileHooks(nullptr);
        g_seen = nullptr;
    }

    int32_t JarSize() const { return static_cast<int32_t>(m_seen.jar.size()); }

    static inline const std::string s_jarPath = MIVREL_STREAMS_JAR;
    static inline std::vector<uint8_t> s_blob;
    services_core::ServicesCore m_core;
    Observed m_seen;
};

TEST_F(ClassPathStreams, CoreLoadsAndLinksJarClassesFromMemoryAndThroughTheCallback)
{
    for (bool callback : { false, true }) {
        SCOPED_TRACE(callback ? "callback" : "memory");
        m_seen.reads.clear();
        m_seen.calls.clear();
        ASSERT_GT(mvMemStream_mount("/app.jar", callback ? nullptr : m_seen.jar.data(),
                      callback ? ReadJarFile : nullptr, JarSize()),
            0);

        // Loading twice would find the loaded class: the second mode loads other classes
        const char* gameName = callback ? "com/example/level/Filler59" : "com/example/Game";
        RtClass* cls = LoadClass(gameName);
        ASSERT_NE(cls, nullptr) << CurrentThread()->pendingClass << " "
                                << CurrentThread()->pendingMessage;
        EXPECT_EQ(cls->state, ClassState::Linked);
        EXPECT_STREQ(cls->source, "/app.jar");
        if (!callback) {
            ASSERT_NE(cls->super, nullptr);
            EXPECT_STREQ(cls->super->name, "com/example/Base");
            ASSERT_EQ(cls->interfaceCount, 1);
            EXPECT_STREQ(cls->interfaces[0]->name, "java/lang/Runnable");
        }

        Arena arena;
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(ReadAppJarEntry("res/blob.bin", { Arena::Allocate, &arena }, &bytes, &length),
            JarStatus::Ok);
        EXPECT_EQ(std::vector(bytes, bytes + length), s_blob);

        ASSERT_FALSE(m_seen.reads.empty());
        for (const CoreRead& read : m_seen.reads) {
            SCOPED_TRACE(std::to_string(read.offset) + "+" + std::to_string(read.length));
            EXPECT_TRUE(read.sameAsFile);
            EXPECT_EQ(read.got, std::min(read.length, JarSize() - read.offset));
        }
        EXPECT_EQ(m_seen.calls.empty(), !callback);
        mvMemStream_unmount("/app.jar", 0);
        EXPECT_EQ(LoadClass("com/example/level/Filler58"), nullptr) << "nothing mounted";
        ClearPendingException(CurrentThread());
    }
}

TEST_F(ClassPathStreams, SmallReadsOfTheCoreAreServedFromOneWindowRefilledOnAMiss)
{
    ASSERT_EQ(mvMemStream_mount("/app.jar", nullptr, ReadJarFile, JarSize()), 1);
    for (const char* name : { "com/example/Game", "com/example/level/Filler0" }) {
        ASSERT_NE(LoadClass(name), nullptr) << name;
    }
    // An absent class walks the whole directory
    EXPECT_EQ(LoadClass("com/example/Absent"), nullptr);
    ClearPendingException(CurrentThread());
    Arena arena;
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(ReadAppJarEntry("res/blob.bin", { Arena::Allocate, &arena }, &bytes, &length),
        JarStatus::Ok);

    // Each core read against the calls it caused: a long read is passed on as it is; a short
    // one inside the cached window costs nothing, one outside it refills the window at its
    // offset (at the last 1024 bytes near the end). Each lookup opens and closes the JAR, and
    // the close leaves the cache empty.
    int32_t windowStart = -1;
    int32_t windowBytes = 0;
    int smallReads = 0;
    int refills = 0;
    for (std::size_t i = 0; i < m_seen.reads.size(); ++i) {
        const CoreRead& read = m_seen.reads[i];
        SCOPED_TRACE(std::to_string(read.offset) + "+" + std::to_string(read.length));
        ASSERT_TRUE(read.sameAsFile);
        std::size_t end
            = i + 1 < m_seen.reads.size() ? m_seen.reads[i + 1].firstCall : m_seen.calls.size();
        std::vector calls(m_seen.calls.begin() + static_cast<std::ptrdiff_t>(read.firstCall),
            m_seen.calls.begin() + static_cast<std::ptrdiff_t>(end));
        if (read.length >= kDirectBytes) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], std::make_pair(read.offset, read.length));
            continue;
        }
        ++smallReads;
        if (read.firstSinceClose)
            windowStart = -1;
        int32_t readEnd = read.offset + read.got;
        int32_t at = read.offset;
        if (windowStart >= 0 && at >= windowStart && at < windowStart + windowBytes)
            at = std::min(readEnd, windowStart + windowBytes);
        if (at == readEnd) {
            EXPECT_TRUE(calls.empty()) << "served from the cache";
            continue;
        }
        // The rest of the read needs one refill, placed at the first missing byte
        ASSERT_EQ(calls.size(), 1u);
        windowStart = std::min(at, std::max(0, JarSize() - kCacheBytes));
        windowBytes = std::min(kCacheBytes, JarSize() - windowStart);
        EXPECT_EQ(calls[0], std::make_pair(windowStart, windowBytes));
        ++refills;
    }
    // Three directory walks over 60-odd entries: a header and a name read per entry
    EXPECT_GT(smallReads, 150);
    EXPECT_LT(refills * 5, smallReads);
    EXPECT_GE(testhooks::FileReadCount(), static_cast<int>(m_seen.reads.size()));
}

} // namespace
