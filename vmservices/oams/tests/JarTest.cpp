// JARs made by jar, zip and python's zipfile, read in memory and through a callback that
// answers in short pieces; damaged archives are refused without a read outside their bytes.
#include "vmservices/oams/OamsInternal.h"
#include "vmservices/oams/tests/OamsTestSupport.h"

#include "platform/testsupport/TestSupport.h"

#include <zlib.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>

namespace {

using namespace oamstest;
using platform::testsupport::RunCommand;

// The archive the callback serves; it answers at most 7 bytes a call and 0 every third call,
// and records any request outside the archive.
struct CallbackArchive {
    // Borrowed, not owned: the vector must stay alive and unmoved for as long as the open jar may
    // call back.
    const Bytes* bytes = nullptr;
    // Counts requests since the last Open, refused ones included; it decides which calls answer 0.
    int calls = 0;
    // Stays set once a bad request is seen, until Open replaces the whole struct, so a single
    // check after many reads is enough.
    bool outside = false;
};
// Global because the callback's signature has no context argument. It serves one archive at a
// time.
CallbackArchive g_archive;

// A reader has to advance by the count it gets and ask again after a 0. A 20-byte request on a
// fresh archive is answered 7, 7, 0 and then 6 as the reader asks for what is left.
int32_t ShortReads(uint8_t* buffer, int32_t offset, int32_t size)
{
    ++g_archive.calls;
    // Negative values are ruled out before the casts, so the sum is taken in size_t and cannot
    // overflow int32_t. The check comes ahead of the every-third-call answer, so a bad request is
    // recorded on those calls too.
    if (offset < 0 || size < 0 || size_t(offset) + size_t(size) > g_archive.bytes->size()) {
        g_archive.outside = true;
        return -1;
    }
    if (g_archive.calls % 3 == 0)
        return 0;
    int32_t count = std::min(size, 7);
    std::memcpy(buffer, g_archive.bytes->data() + offset, size_t(count));
    return count;
}

// The generator has a fixed seed, so every call returns the same bytes and a test may call this
// again to get the expected contents. The map also fixes the order in which names reach python's
// command line.
std::map<std::string, Bytes> SampleFiles()
{
    std::map<std::string, Bytes> files;
    std::string text = "Hello from the JAR\n";
    files["hello.txt"] = Bytes(text.begin(), text.end());
    // A zero-length entry: its size of 0 has to be told apart from the error for a missing name.
    files["empty.txt"] = {};
    Bytes blob(60000);
    std::mt19937 random(5);
    // Every fifth byte is random and the others change only once in 300 bytes, so the data
    // deflates but leaves about 12000 bytes that do not. The largest i / 300 is 199, which fits a
    // byte.
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = (i % 5 == 0) ? uint8_t(random()) : uint8_t(i / 300);
    files["res/blob.bin"] = blob;
    // Holds zero bytes and a 13, 10 pair, so a reader that stopped at a zero or converted line
    // ends would return something else.
    files["icons/icon.png"] = Bytes { 0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13 };
    return files;
}

// The icon path starts with a slash while the archive's entry is icons/icon.png, so the icon calls
// find it only if the slash is dropped.
const char* kManifest = "Manifest-Version: 1.0\n"
                        "MIDlet-Name: Sample\n"
                        "MIDlet-Vendor: Example\n"
                        "MIDlet-Version: 1.2.3\n"
                        "MIDlet-1: Sample, /icons/icon.png, com.example.Sample\n"
                        "MIDlet-Icon: /icons/icon.png\n"
                        "MicroEdition-Configuration: CLDC-1.1\n"
                        "MicroEdition-Profile: MIDP-2.0\n";

enum class Maker { JarDeflated, JarStored, ZipDeflated, ZipStored, PythonCommented, Prefixed };

// Arguments are the output path, the archive comment, the prefix count, the root directory and
// then the entry names. The prefix is put in front after zipfile has finished, so the stored
// offsets still count from the unprefixed start: 37 copies of 8 bytes leave each of them 296 short
// of the file position.
const char* kPythonZip = R"(
import sys, zipfile
out, comment, prefix, root = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
with zipfile.ZipFile(out + ".tmp", "w", zipfile.ZIP_DEFLATED) as archive:
    archive.comment = comment.encode()
    for name in sys.argv[5:]:
        archive.write(root + "/" + name, arcname=name)
data = open(out + ".tmp", "rb").read()
open(out, "wb").write(b"#!prefix" * prefix + data)
)";

// Lays the files out under in/, runs the chosen tool there and returns the bytes of out.jar. The
// scratch directory can be used for several makers in a row, as each writes the same inputs again.
Bytes MakeArchive(const ScratchDir& dir, Maker maker, const std::map<std::string, Bytes>& files)
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
        WriteFileBytes(dir / ("in/" + name), bytes);
        names.push_back(name);
    }
    // The manifest is written twice: jar takes it as a separate file and makes the META-INF entry
    // itself, while zip and python pack the copy under in/.
    WriteTextFile(dir / "manifest.txt", std::string(kManifest));
    WriteTextFile(dir / "in/META-INF/MANIFEST.MF", std::string(kManifest));
    std::string out = dir / "out.jar";
    std::vector<std::string> argv;
    switch (maker) {
    case Maker::JarDeflated:
    case Maker::JarStored:
        // The letters f and m set the order of the next two operands, archive first and manifest
        // second. The 0 turns compression off. Each -C applies to the one name after it, so it is
        // repeated.
        argv = { "jar", maker == Maker::JarStored ? "cfm0" : "cfm", out, dir / "manifest.txt", "-C",
            dir / "in", "hello.txt", "-C", dir / "in", "empty.txt", "-C", dir / "in", "res", "-C",
            dir / "in", "icons" };
        break;
    case Maker::ZipDeflated:
    case Maker::ZipStored:
        // The shell changes into in/ first so that entry names are stored relative to it, without
        // the scratch path.
        argv = { "sh", "-c",
            std::string("cd '") + dir / "in" + "' && zip -q -X "
                + (maker == Maker::ZipStored ? "-0 " : "-9 ") + "-r '" + out
                + "' META-INF hello.txt empty.txt res icons" };
        break;
    case Maker::PythonCommented:
    case Maker::Prefixed:
        argv = { "python3", "-c", kPythonZip, out,
            maker == Maker::PythonCommented ? std::string(100, 'c') : "",
            maker == Maker::Prefixed ? "37" : "0", dir / "in", "META-INF/MANIFEST.MF" };
        // The manifest is not in the files map, so it is named explicitly above and the sample
        // names follow it.
        argv.insert(argv.end(), names.begin(), names.end());
        break;
    }
    auto result = RunCommand(argv);
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning void.
    // Execution goes on after a failure, so callers check the result themselves.
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return ReadFileBytes(out);
}

struct Mode {
    const char* name;
    bool callback;
};
const Mode kModes[] = { { "memory", false }, { "callback", true } };

// Passes either the bytes or the callback, with null for the other. Replacing g_archive clears the
// call count and the outside flag, so each open starts the same sequence of short answers. The
// archive must outlive the jar, as g_archive keeps its address.
OamsJar Open(OamsEnv env, const Bytes& archive, bool callback, int32_t* error)
{
    g_archive = CallbackArchive { &archive };
    return OamsJarOpen(env, int32_t(archive.size()), callback ? nullptr : archive.data(),
        callback ? ShortReads : nullptr, error);
}

TEST(OamsJar, ReadsEveryEntryOfArchivesFromJarZipAndPython)
{
    ScratchDir dir;
    auto files = SampleFiles();
    const struct {
        const char* name;
        Maker maker;
    } makers[] = { { "jar (deflated, data descriptors)", Maker::JarDeflated },
        { "jar stored", Maker::JarStored }, { "zip -9", Maker::ZipDeflated },
        { "zip -0", Maker::ZipStored }, { "python, 100-byte comment", Maker::PythonCommented },
        { "python, 296-byte prefix", Maker::Prefixed } };
    for (const auto& maker : makers) {
        Bytes archive = MakeArchive(dir, maker.maker, files);
        ASSERT_FALSE(archive.empty());
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(std::string(maker.name) + ", " + mode.name);
            WorkEnv env;
            // Starts nonzero so that the check below passes only if the open stores 0.
            int32_t error = 1;
            OamsJar jar = Open(env, archive, mode.callback, &error);
            ASSERT_EQ(error, 0);
            for (const auto& [name, bytes] : files) {
                SCOPED_TRACE(name);
                ASSERT_EQ(OamsJarGetEntrySize(env, jar, name.data(), int32_t(name.size())),
                    int32_t(bytes.size()));
                // Three bytes of slack show that the result is the entry's size and not the
                // buffer's. They also keep the buffer from being empty for empty.txt.
                Bytes buffer(bytes.size() + 3, 0xEE);
                ASSERT_EQ(OamsJarReadEntry(env, jar, name.data(), int32_t(name.size()),
                              buffer.data(), int32_t(buffer.size())),
                    int32_t(bytes.size()));
                buffer.resize(bytes.size());
                EXPECT_EQ(buffer, bytes);
            }
            EXPECT_EQ(OamsJarGetEntrySize(env, jar, "missing.txt", 11), OAMS_ERR_ENTRY);
            uint8_t small[4];
            // hello.txt is 19 bytes, so a 4-byte buffer is refused as a bad argument instead of
            // getting a cut-off copy.
            EXPECT_EQ(OamsJarReadEntry(env, jar, "hello.txt", 9, small, 4), OAMS_ERR_ARGUMENT);

            OamsDescriptor manifest = OamsManifestOpen(env, jar, &error);
            ASSERT_EQ(error, 0);
            EXPECT_EQ(OamsManifestValidate(env, manifest), 0);
            EXPECT_EQ(Value(env, manifest, "MIDlet-Vendor"), "Example");
            const Bytes& icon = files["icons/icon.png"];
            EXPECT_EQ(OamsIconGetSize(env, manifest, jar), int32_t(icon.size()));
            Bytes iconBytes(icon.size());
            EXPECT_EQ(OamsIconRead(env, manifest, jar, iconBytes.data(), int32_t(iconBytes.size())),
                int32_t(icon.size()));
            EXPECT_EQ(iconBytes, icon);
            EXPECT_EQ(OamsDescriptorClose(env, manifest), 0);
            EXPECT_EQ(OamsJarClose(env, jar), 0);
            EXPECT_FALSE(g_archive.outside);
        }
    }
}

TEST(OamsJar, ManifestInTheInstallersSmallWorkBuffer)
{
    ScratchDir dir;
    Bytes archive = MakeArchive(dir, Maker::JarDeflated, SampleFiles());
    // The random part of res/blob.bin does not compress, so the archive alone is larger than these
    // 8192 bytes; opening it and its manifest must work without copying the whole archive into the
    // buffer.
    WorkEnv env(8192);
    int32_t error = 1;
    OamsJar jar = OamsJarOpen(env, int32_t(archive.size()), archive.data(), nullptr, &error);
    ASSERT_EQ(error, 0);
    OamsDescriptor manifest = OamsManifestOpen(env, jar, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(OamsManifestValidate(env, manifest), 0);
    OamsDescriptorClose(env, manifest);
    OamsJarClose(env, jar);
}

// Central-directory and end-record fields of a one-entry archive, patched in place.
struct Layout {
    size_t endRecord;
    size_t entry;
};

// Works only for an archive without a comment, where the 22-byte end record is the last thing in
// the file and the directory ends right before it. With 1000 bytes and a directory size of 58, the
// record is at 978 and the entry at 920.
Layout Find(const Bytes& a)
{
    size_t end = a.size() - 22;
    // The top byte is widened to unsigned before the shift, so a value of 0x80 or more does not
    // reach the sign bit of an int.
    uint32_t directorySize
        = a[end + 12] | a[end + 13] << 8 | a[end + 14] << 16 | uint32_t(a[end + 15]) << 24;
    return { end, end - directorySize };
}

// Overwrites four bytes in little-endian order without changing the archive's length, so offsets
// from Find stay valid. The caller keeps the position in range.
void Put32(Bytes& a, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        a[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void Put16(Bytes& a, size_t at, uint16_t v)
{
    a[at] = uint8_t(v);
    a[at + 1] = uint8_t(v >> 8);
}

TEST(OamsJar, RefusesDamagedArchivesWithoutReadingOutsideThem)
{
    ScratchDir dir;
    // A single entry puts its local header at offset 0 and makes its central record the whole
    // directory. The cases below rely on both when they patch fixed positions.
    std::map<std::string, Bytes> one { { "res/blob.bin", SampleFiles()["res/blob.bin"] } };
    WriteFileBytes(dir / "in/res/blob.bin", one["res/blob.bin"]);
    ASSERT_EQ(RunCommand(
                  { "sh", "-c", "cd '" + dir / "in" + "' && zip -q -X -9 ../one.zip res/blob.bin" })
                  .exitCode,
        0);
    const Bytes good = ReadFileBytes(dir / "one.zip");
    const Layout at = Find(good);

    // Each case breaks one field of the good archive. For the base case, the directory starts at
    // at.entry and the record claims at.entry + 1, which puts the base at -1. The stored-method
    // case leaves the deflated size in place, so the two sizes no longer match.
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
        int32_t openError; // 0: opens, the entry read fails with -2
    } cases[] = {
        { "directory larger than the record's position",
            [&](Bytes& a) { Put32(a, at.endRecord + 12, uint32_t(at.endRecord + 1)); },
            OAMS_ERR_SYNTAX },
        { "base before the archive",
            [&](Bytes& a) { Put32(a, at.endRecord + 16, uint32_t(at.entry + 1)); },
            OAMS_ERR_SYNTAX },
        { "no local header at the base", [&](Bytes& a) { a[0] = 'X'; }, OAMS_ERR_SYNTAX },
        { "comment length past the end", [&](Bytes& a) { Put16(a, at.endRecord + 20, 5); },
            OAMS_ERR_SYNTAX },
        { "entry name crossing the end record", [&](Bytes& a) { Put16(a, at.entry + 28, 0xFFF0); },
            OAMS_ERR_SYNTAX },
        { "local header past the end", [&](Bytes& a) { Put32(a, at.entry + 42, 0x7FFFFFF0); }, 0 },
        { "data crossing the end", [&](Bytes& a) { Put32(a, at.entry + 20, uint32_t(a.size())); },
            0 },
        { "local extra length past the end", [&](Bytes& a) { Put16(a, 28, 0xFFFF); }, 0 },
        { "wrong CRC", [&](Bytes& a) { a[at.entry + 16] ^= 1; }, 0 },
        { "unknown method", [&](Bytes& a) { Put16(a, at.entry + 10, 9); }, 0 },
        { "encrypted", [&](Bytes& a) { a[at.entry + 8] |= 1; }, 0 },
        { "stored sizes that differ", [&](Bytes& a) { Put16(a, at.entry + 10, 0); }, 0 },
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so damage does not add up.
        Bytes damaged = good;
        c.damage(damaged);
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(std::string(c.name) + ", " + mode.name);
            WorkEnv env;
            int32_t error = 0;
            OamsJar jar = Open(env, damaged, mode.callback, &error);
            // This damage is refused at open only when the archive is in memory. Through the
            // callback the open succeeds and the entry read reports the error instead, so that
            // combination takes the path below.
            bool entryCrossing = std::string(c.name) == "entry name crossing the end record";
            if (c.openError && !(entryCrossing && mode.callback)) {
                EXPECT_EQ(error, c.openError);
                EXPECT_EQ(jar, OamsInvalid<OamsJar>());
                // A refused open gives the invalid handle, so there is nothing to read or close.
                continue;
            }
            ASSERT_EQ(error, 0);
            Bytes buffer(one["res/blob.bin"].size());
            int32_t result = OamsJarReadEntry(
                env, jar, "res/blob.bin", 12, buffer.data(), int32_t(buffer.size()));
            EXPECT_EQ(result, OAMS_ERR_ENTRY);
            EXPECT_FALSE(g_archive.outside);
            OamsJarClose(env, jar);
        }
    }
}

TEST(OamsJar, TruncatedArchivesAreRefused)
{
    ScratchDir dir;
    Bytes archive = MakeArchive(dir, Maker::JarDeflated, SampleFiles());
    // 21 bytes is one short of an end record. Dropping 23 removes the whole record and a byte of
    // the directory, and dropping 1 leaves the record incomplete.
    for (size_t cut :
        { size_t(21), size_t(100), archive.size() / 2, archive.size() - 23, archive.size() - 1 }) {
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(std::to_string(cut) + ", " + mode.name);
            // An exact-size copy: ASan reports any read past it.
            Bytes truncated(archive.begin(), archive.begin() + std::ptrdiff_t(cut));
            WorkEnv env;
            int32_t error = 0;
            EXPECT_EQ(Open(env, truncated, mode.callback, &error), OamsInvalid<OamsJar>());
            EXPECT_EQ(error, OAMS_ERR_SYNTAX);
            EXPECT_FALSE(g_archive.outside);
        }
    }
}

TEST(OamsJar, ManifestFoundUnderAMixedSpelling)
{
    ScratchDir dir;
    // This is the only entry in the archive, so opening the manifest succeeds only if the name is
    // matched without regard to case.
    WriteTextFile(dir / "in/Meta-Inf/Manifest.mf", std::string(kManifest));
    ASSERT_EQ(RunCommand({ "sh", "-c",
                             "cd '" + dir / "in" + "' && zip -q -X ../m.zip Meta-Inf/Manifest.mf" })
                  .exitCode,
        0);
    Bytes archive = ReadFileBytes(dir / "m.zip");
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        WorkEnv env;
        int32_t error = 1;
        OamsJar jar = Open(env, archive, mode.callback, &error);
        OamsDescriptor manifest = OamsManifestOpen(env, jar, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(Value(env, manifest, "MIDlet-Name"), "Sample");
    }
}

TEST(OamsJar, CrcMatchesZlib)
{
    Bytes data = SampleFiles()["res/blob.bin"];
    // Length 0 must return the starting value unchanged, while 1 and 7 cover inputs shorter than a
    // machine word of 8 bytes.
    for (size_t length : { size_t(0), size_t(1), size_t(7), data.size() })
        EXPECT_EQ(oams_crc32(0, data.data(), length), crc32(0, data.data(), uInt(length)));
}

} // namespace
