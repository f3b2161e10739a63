// The ZIP/JAR reader over archives made by jar and by python's zipfile, over forged archives,
// and through the file hooks as the class path reads "/app.jar".
#include "platform/vm/Jar.h"
#include "platform/vm/ClassPath.h"
#include "platform/vm/RomImage.h"
#include "platform/vm/testhooks/TestHooks.h"
#include "platform/vm/tests/JavaFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace platform::vm {
namespace {

using test::ScratchDir;
using Bytes = std::vector<std::uint8_t>;

// Run as python3 -c, so sys.argv[0] is "-c" and the arguments begin at index 1: output path,
// method, archive comment, root directory, then the files. Names are recorded relative to the
// root, so in/data/blob.bin is stored as data/blob.bin. A method other than "deflated" means
// stored.
const char* kZipScript = R"(
import os, sys, zipfile
out, method, comment, root = sys.argv[1:5]
kind = zipfile.ZIP_DEFLATED if method == "deflated" else zipfile.ZIP_STORED
with zipfile.ZipFile(out, "w", kind) as archive:
    archive.comment = comment.encode()
    for path in sys.argv[5:]:
        archive.write(path, arcname=os.path.relpath(path, root))
)";

// The files every archive holds: a text, an empty file, and 100 KB that compress somewhat
// (so that inflation takes many input blocks).
std::map<std::string, Bytes> SampleFiles()
{
    std::map<std::string, Bytes> files;
    std::string text = "Hello from the JAR\n";
    files["hello.txt"] = Bytes(text.begin(), text.end());
    files["empty.txt"] = {};
    Bytes blob(100 * 1024);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < blob.size(); ++i) {
        // The seed advances on each byte but is used only on every seventh, and its unsigned
        // arithmetic wraps, so every run makes the same blob. The other bytes repeat in runs of
        // 512: i / 512 goes from 0 to 199 over the 102400 bytes and so fits a byte.
        seed = seed * 1103515245 + 12345;
        blob[i] = (i % 7 == 0) ? static_cast<std::uint8_t>(seed >> 24)
                               : static_cast<std::uint8_t>(i / 512);
    }
    files["data/blob.bin"] = blob;
    return files;
}

enum class Maker { Jar, JarStored, ZipDeflated, ZipStored };

// Writes the files below in/ of the scratch directory, packs them with an external tool and
// returns the archive's bytes. The jar makers pack whatever lies in in/ and ignore the comment,
// while the python makers pack exactly the listed paths. A directory used twice with different
// files would therefore give the jar makers leftovers.
Bytes MakeArchive(const ScratchDir& dir, Maker maker, const std::map<std::string, Bytes>& files,
    const std::string& comment = "")
{
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : files) {
        test::WriteFileBytes(dir / ("in/" + name), bytes);
        paths.push_back(dir / ("in/" + name));
    }
    std::string out = dir / "out.zip";
    std::vector<std::string> argv;
    switch (maker) {
    case Maker::Jar:
        argv = { "jar", "cf", out, "-C", dir / "in", "." };
        break;
    case Maker::JarStored:
        argv = { "jar", "cf0", out, "-C", dir / "in", "." };
        break;
    case Maker::ZipDeflated:
    case Maker::ZipStored:
        // The order has to match what the script unpacks from sys.argv[1:5]. An empty comment is
        // still passed as an argument, since dropping it would shift the root into its place.
        argv = { "python3", "-c", kZipScript, out,
            maker == Maker::ZipDeflated ? "deflated" : "stored", comment, dir / "in" };
        argv.insert(argv.end(), paths.begin(), paths.end());
        break;
    }
    test::RunTool(argv);
    return test::ReadFileBytes(out);
}

JarSource SourceOver(const Bytes& bytes)
{
    return MemoryJarSource(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Opens, finds and reads one entry; the status of the first step that fails.
JarStatus ReadEntry(const Bytes& archiveBytes, const char* name, Bytes* content = nullptr,
    JarEntry* found = nullptr)
{
    // The three steps depend on each other: finding needs the opened archive, and reading needs
    // the entry that was found. Returning the first failure lets the forged cases check which kind
    // of refusal they met.
    JarArchive archive;
    JarStatus status = OpenJar(SourceOver(archiveBytes), &archive);
    if (status != JarStatus::Ok)
        return status;
    JarEntry entry;
    status = FindJarEntry(archive, name, &entry);
    if (status != JarStatus::Ok)
        return status;
    // Filled before the data is read, so a caller gets the directory's fields even when reading
    // then fails. The content is handed over only on success.
    if (found)
        *found = entry;
    // Exactly entry.size bytes, so that ASan sees a write past them.
    auto buffer = std::make_unique<std::uint8_t[]>(entry.size ? entry.size : 1);
    auto work = std::make_unique<JarWorkArea>();
    status = ReadJarEntry(archive, name, entry, buffer.get(), *work);
    if (status == JarStatus::Ok && content)
        content->assign(buffer.get(), buffer.get() + entry.size);
    return status;
}

TEST(Jar, ReadsStoredAndDeflatedEntriesOfJarAndZipfile)
{
    const std::map<std::string, Bytes> files = SampleFiles();
    struct Case {
        const char* what;
        Maker maker;
        // ZIP's method number: 8 for deflated, 0 for stored.
        std::uint16_t method;
        bool dataDescriptor; // sizes and CRC only after the data, and in the directory
    };
    // jar deflates as a stream and learns the sizes only at the end, hence the data descriptor.
    // For stored entries it works them out beforehand, and zipfile goes back to fill in the local
    // header, so neither of those sets the flag.
    const Case cases[] = {
        { "jar", Maker::Jar, 8, true },
        { "jar, stored", Maker::JarStored, 0, false },
        { "zipfile, deflated, with a comment", Maker::ZipDeflated, 8, false },
        { "zipfile, stored, with a comment", Maker::ZipStored, 0, false },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        ScratchDir dir;
        // For the zipfile cases the 19-byte comment moves the end record away from the last 22
        // bytes: it starts 41 bytes before the end, and the reader has to search backwards for it.
        // The jar cases carry no comment.
        Bytes archive = MakeArchive(dir, testCase.maker, files, "made for the reader");
        for (const auto& [name, expected] : files) {
            SCOPED_TRACE(name);
            Bytes content;
            JarEntry entry;
            ASSERT_EQ(ReadEntry(archive, name.c_str(), &content, &entry), JarStatus::Ok);
            EXPECT_EQ(content, expected);
            // A tool may store an empty file whatever method was asked for, so only the content of
            // that entry is compared, not its method or flags.
            if (!expected.empty()) {
                EXPECT_EQ(entry.method, testCase.method);
                EXPECT_EQ((entry.flags & 0x8) != 0, testCase.dataDescriptor);
            }
        }
        // A name has to match in full: a prefix of an entry's name, a longer name that begins with
        // one, and the empty name all find nothing.
        EXPECT_EQ(ReadEntry(archive, "hello"), JarStatus::NotFound);
        EXPECT_EQ(ReadEntry(archive, "hello.txt2"), JarStatus::NotFound);
        EXPECT_EQ(ReadEntry(archive, ""), JarStatus::NotFound);
    }
}

// Offsets of the records of a zipfile-made stored archive holding only "hello.txt", read
// here independently of the reader.
struct Layout {
    std::size_t end; // end record
    std::size_t directory; // first central record
    std::size_t local; // first local header
    std::size_t data; // first entry's data
};

std::uint32_t Le32At(const Bytes& b, std::size_t at)
{
    // Low byte first: 50 4B 05 06 reads as 0x06054B50. The top byte is widened to unsigned before
    // the shift, because a value of 0x80 or more shifted by 24 does not fit a signed int. The
    // caller keeps at + 3 inside the vector.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
void PutLe16(Bytes& b, std::size_t at, unsigned v)
{
    // Writes the low 16 bits, low byte first, and drops the rest: 12 becomes 0C 00. It overwrites
    // in place, so the archive keeps its length and the other offsets stay valid.
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void PutLe32(Bytes& b, std::size_t at, std::uint32_t v)
{
    PutLe16(b, at, v & 0xFFFF);
    PutLe16(b, at + 2, v >> 16);
}

Layout LayoutOf(const Bytes& b)
{
    Layout layout;
    // The end record has 22 fixed bytes followed by the comment, so this holds only for archives
    // made without one. Both callers leave MakeArchive's comment empty.
    layout.end = b.size() - 22;
    layout.directory = Le32At(b, layout.end + 16);
    // Follows the archive's own chain: the end record gives the directory's offset at +16, and the
    // first central record gives its local header's offset at +42.
    layout.local = Le32At(b, layout.directory + 42);
    // The data follows 30 fixed header bytes and the name, whose length is at +26. For hello.txt,
    // with the header at 0, that is 0 + 30 + 9 = 39. The extra field is not added, so it has to be
    // empty.
    layout.data = layout.local + 30 + (b[layout.local + 26] | (b[layout.local + 27] << 8));
    return layout;
}

TEST(Jar, RefusesForgedAndTruncatedArchives)
{
    ScratchDir dir;
    // A single entry makes the first central record and the first local header the ones that
    // belong to hello.txt.
    const std::map<std::string, Bytes> files = { { "hello.txt", SampleFiles()["hello.txt"] } };
    const Bytes stored = MakeArchive(dir, Maker::ZipStored, files);
    const Layout at = LayoutOf(stored);
    // These two checks come before any forging: the computed offset really holds the end record's
    // signature, and the untouched archive reads well. A refusal further down can then only come
    // from the forged bytes.
    ASSERT_EQ(Le32At(stored, at.end), 0x06054b50u);
    ASSERT_EQ(ReadEntry(stored, "hello.txt"), JarStatus::Ok);

    struct Case {
        const char* what;
        std::function<void(Bytes&)> forge;
        JarStatus expected;
    };
    // Each case damages one thing and leaves the rest consistent, so that the expected status
    // belongs to that damage. Offsets from at.end lie in the end record, those from at.directory
    // in the central record and those from at.local in the local header.
    const Case cases[] = {
        { "too short for an end record", [](Bytes& b) { b.resize(21); }, JarStatus::NotAnArchive },
        { "cut before the end record", [](Bytes& b) { b.pop_back(); }, JarStatus::NotAnArchive },
        { "a comment that passes the end", [&](Bytes& b) { PutLe16(b, at.end + 20, 1); },
            JarStatus::NotAnArchive },
        { "directory past the end record", [&](Bytes& b) { PutLe32(b, at.end + 16, at.end + 1); },
            JarStatus::BadArchive },
        { "directory overlapping the end record",
            [&](Bytes& b) { PutLe32(b, at.end + 12, Le32At(b, at.end + 12) + 1); },
            JarStatus::BadArchive },
        { "more entries than the directory holds",
            [&](Bytes& b) {
                // The end record counts entries twice, for this disk and in total. Both are set to
                // 2 so that they agree, and only the directory, which holds one record,
                // contradicts them.
                PutLe16(b, at.end + 8, 2);
                PutLe16(b, at.end + 10, 2);
            },
            JarStatus::BadArchive },
        { "a name that runs past the directory",
            [&](Bytes& b) { PutLe16(b, at.directory + 28, 0xFFFF); }, JarStatus::BadArchive },
        { "a central record without its signature", [&](Bytes& b) { b[at.directory] = 'X'; },
            JarStatus::BadArchive },
        { "a local header inside the directory",
            [&](Bytes& b) { PutLe32(b, at.directory + 42, at.directory - 10); },
            JarStatus::BadArchive },
        { "a local header past the archive",
            [&](Bytes& b) { PutLe32(b, at.directory + 42, 0xFFFFFF00u); }, JarStatus::BadArchive },
        { "data running into the directory",
            [&](Bytes& b) {
                // Both sizes change together from 19 to 4096. If only one did, the entry would be
                // refused as a stored one whose sizes disagree, and the range of the data would go
                // untested.
                PutLe32(b, at.directory + 20, 4096);
                PutLe32(b, at.directory + 24, 4096);
            },
            JarStatus::BadArchive },
        { "a local header without its signature", [&](Bytes& b) { b[at.local] = 'X'; },
            JarStatus::BadArchive },
        { "a local header naming another entry", [&](Bytes& b) { b[at.local + 30] = 'j'; },
            JarStatus::BadArchive },
        { "a local name longer than the archive",
            [&](Bytes& b) { PutLe16(b, at.local + 26, 0xFFFF); }, JarStatus::BadArchive },
        { "stored sizes that disagree", [&](Bytes& b) { PutLe32(b, at.directory + 24, 5); },
            JarStatus::BadArchive },
        { "a changed byte of stored data", [&](Bytes& b) { b[at.data] ^= 1; }, JarStatus::BadCrc },
        { "a changed CRC", [&](Bytes& b) { b[at.directory + 16] ^= 1; }, JarStatus::BadCrc },
        { "method 12 (bzip2)", [&](Bytes& b) { PutLe16(b, at.directory + 10, 12); },
            JarStatus::Unsupported },
        { "encrypted", [&](Bytes& b) { PutLe16(b, at.directory + 8, 1); }, JarStatus::Unsupported },
        { "split over disks", [&](Bytes& b) { PutLe16(b, at.end + 4, 1); },
            JarStatus::Unsupported },
        { "ZIP64 entry count", [&](Bytes& b) { PutLe16(b, at.end + 10, 0xFFFF); },
            JarStatus::Unsupported },
        { "truncated inside the data, end record kept",
            [&](Bytes& b) {
                // The end record is copied first because the resize cuts it off. With data at 39,
                // two of its 19 bytes remain and the end record moves to 41, yet it still gives
                // the directory's old offset of 58, which now lies beyond it.
                Bytes end(b.begin() + at.end, b.end());
                b.resize(at.data + 2);
                b.insert(b.end(), end.begin(), end.end());
            },
            JarStatus::BadArchive },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // A fresh copy for each case, so that damage does not add up from one to the next.
        Bytes forged = stored;
        testCase.forge(forged);
        forged.shrink_to_fit(); // no slack after the archive for a stray read to hit
        EXPECT_EQ(ReadEntry(forged, "hello.txt"), testCase.expected);
    }
    // Cuts the archive at each length from 0 to one byte short of whole. The status may differ
    // with the place of the cut, so the test asks only that none of them reads as Ok.
    for (std::size_t length = 0; length < stored.size(); ++length) {
        Bytes prefix(stored.begin(), stored.begin() + length);
        ASSERT_NE(ReadEntry(prefix, "hello.txt"), JarStatus::Ok) << "length " << length;
    }
}

TEST(Jar, RefusesBrokenDeflatedData)
{
    ScratchDir dir;
    const std::map<std::string, Bytes> files
        = { { "data/blob.bin", SampleFiles()["data/blob.bin"] } };
    const Bytes deflated = MakeArchive(dir, Maker::ZipDeflated, files);
    // The directory gives the sizes and CRC that the cases below change; the local header keeps
    // the true ones. The expected results therefore also show that the reader goes by the
    // directory.
    const Layout at = LayoutOf(deflated);
    ASSERT_EQ(ReadEntry(deflated, "data/blob.bin"), JarStatus::Ok);

    struct Case {
        const char* what;
        std::function<void(Bytes&)> forge;
        JarStatus expected;
    };
    // 0x07 sets the last-block bit and block type 3, which deflate reserves. The blob inflates to
    // 102400 bytes, so recording 102401 or 102399 must fail as bad data, not as a short or clipped
    // read. The changed CRC leaves the data intact, so inflation succeeds and only the final
    // comparison fails.
    const Case cases[] = {
        { "a reserved block type", [&](Bytes& b) { b[at.data] = 0x07; }, JarStatus::BadData },
        { "more bytes recorded than it inflates to",
            [&](Bytes& b) { PutLe32(b, at.directory + 24, Le32At(b, at.directory + 24) + 1); },
            JarStatus::BadData },
        { "fewer bytes recorded than it inflates to",
            [&](Bytes& b) { PutLe32(b, at.directory + 24, Le32At(b, at.directory + 24) - 1); },
            JarStatus::BadData },
        { "the compressed data cut short",
            [&](Bytes& b) { PutLe32(b, at.directory + 20, Le32At(b, at.directory + 20) / 2); },
            JarStatus::BadData },
        { "a changed CRC", [&](Bytes& b) { b[at.directory + 16] ^= 0x80; }, JarStatus::BadCrc },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        Bytes forged = deflated;
        testCase.forge(forged);
        EXPECT_EQ(ReadEntry(forged, "data/blob.bin"), testCase.expected);
    }
}

// The class path over the file hooks, with "/app.jar" mounted as the services layer would.
class ClassPathTest : public ::testing::Test {
protected:
    // The hooks keep their state outside the fixture. One test mounts a JAR and the other begins
    // by expecting none, so each has to start afresh, whatever order they run in.
    void SetUp() override { testhooks::Reset(); }
    void TearDown() override { testhooks::Reset(); }

    ClassLookup Find(const char* name, ClassBytes* out)
    {
        return FindClassBytes(name, m_arena.Allocator(), out);
    }

    // Lives as long as the fixture object, so bytes allocated through it stay valid until the test
    // has ended. It has no block limit here.
    test::TestArena m_arena;
};

TEST_F(ClassPathTest, FindsRomClassesFirstThenAppClassesInTheJar)
{
    // java/classpath (a class, its own java.lang.Object and a resource), compiled and
    // packed at build time.
    testhooks::MountFile(kAppJarName, test::ReadFileBytes(MIVREL_CLASSPATH_JAR));

    ClassBytes found {};
    ASSERT_EQ(Find("com/example/Game", &found).status, ClassLookupStatus::Found);
    EXPECT_STREQ(found.source, kAppJarName);
    EXPECT_EQ(Bytes(found.bytes, found.bytes + found.length),
        test::ReadFileBytes(MIVREL_CLASSPATH_CLASSES "/com/example/Game.class"));
    EXPECT_GT(testhooks::FileReadCount(), 3); // the directory is walked record by record
    // The check is recorded as the class name, "@" and its source. The single entry shows that the
    // JAR class was checked once.
    EXPECT_EQ(testhooks::CheckedClassSources(),
        (std::vector<std::string> { "com/example/Game@/app.jar" }));

    // The JAR's own java/lang/Object never shadows the ROM's.
    ASSERT_EQ(Find("java/lang/Object", &found).status, ClassLookupStatus::Found);
    // A null source marks a ROM class. The bytes are compared as pointers: the lookup has to
    // return the ROM image's own bytes, not a copy. The list of checks stays at one, so ROM
    // classes are not put to the source check.
    EXPECT_EQ(found.source, nullptr);
    EXPECT_EQ(found.bytes, FindRomClass("java/lang/Object")->bytes);
    EXPECT_EQ(testhooks::CheckedClassSources().size(), 1u);

    EXPECT_EQ(Find("com/example/Missing", &found).status, ClassLookupStatus::NotFound);
    // Malformed names are told apart from absent ones: empty, a leading slash, dots for slashes,
    // an empty segment, an array descriptor and a trailing slash.
    for (const char* bad :
        { "", "/com/example/Game", "com.example.Game", "com//Game", "[I", "com/" })
        EXPECT_EQ(Find(bad, &found).status, ClassLookupStatus::BadName) << bad;

    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    // Resources are read by their full entry name, without the class name rules. The text is built
    // from pointer and length, so it does not count on a terminating zero.
    ASSERT_EQ(
        ReadAppJarEntry("res/level1.txt", m_arena.Allocator(), &bytes, &length), JarStatus::Ok);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), "level one");
}

TEST_F(ClassPathTest, WithoutAJarOnlyRomClassesAreFound)
{
    ClassBytes found {};
    EXPECT_EQ(Find("java/lang/String", &found).status, ClassLookupStatus::Found);
    EXPECT_EQ(Find("com/example/Game", &found).status, ClassLookupStatus::NotFound);

    // With no JAR the class is merely not found, but a mounted file that cannot be opened as one
    // is an error of its own. jarStatus then carries the reader's reason. Neither outcome, nor the
    // ROM lookup above, leaves an entry in the list of checked sources.
    testhooks::MountFile(kAppJarName, Bytes(100, 0x55)); // not an archive
    ClassLookup lookup = Find("com/example/Game", &found);
    EXPECT_EQ(lookup.status, ClassLookupStatus::BadArchive);
    EXPECT_EQ(lookup.jarStatus, JarStatus::NotAnArchive);
    EXPECT_TRUE(testhooks::CheckedClassSources().empty());
}

} // namespace
} // namespace platform::vm
