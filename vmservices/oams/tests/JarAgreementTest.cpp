// The installer's JAR reader and the core's read one archive the same way: archives with a stub
// in front, and with two central directories whose end record's offset field names the other
// one, give both readers (and python's zipfile, which follows Java's rule) the same entries.
#include "vmservices/oams/OamsInternal.h"
#include "vmservices/oams/tests/OamsTestSupport.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/vm/Jar.h"

#include <zlib.h>

#include <memory>

namespace {

using namespace oamstest;

void Put16(Bytes& b, unsigned v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void Append(Bytes& b, const std::string& more) { b.insert(b.end(), more.begin(), more.end()); }

// A stored entry's local header and data.
Bytes Local(const std::string& name, const std::string& data)
{
    Bytes b;
    Put32(b, 0x04034B50);
    Put16(b, 10); // version needed
    Put16(b, 0); // flags
    Put16(b, 0); // stored
    Put32(b, 0); // time, date
    Put32(b, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))));
    Put32(b, uint32_t(data.size()));
    Put32(b, uint32_t(data.size()));
    Put16(b, unsigned(name.size()));
    Put16(b, 0); // extra
    Append(b, name);
    Append(b, data);
    return b;
}

// Its central record, with the local-header offset as stored (counted from the base).
Bytes Central(const std::string& name, const std::string& data, uint32_t localField)
{
    Bytes b;
    Put32(b, 0x02014B50);
    Put16(b, 20); // made by
    Put16(b, 10); // needed
    Put16(b, 0);
    Put16(b, 0);
    Put32(b, 0);
    Put32(b, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))));
    Put32(b, uint32_t(data.size()));
    Put32(b, uint32_t(data.size()));
    Put16(b, unsigned(name.size()));
    Put16(b, 0); // extra
    Put16(b, 0); // comment
    Put16(b, 0); // disk
    Put16(b, 0); // internal attributes
    Put32(b, 0); // external attributes
    Put32(b, localField);
    Append(b, name);
    return b;
}

Bytes End(uint32_t directorySize, uint32_t directoryField)
{
    Bytes b;
    Put32(b, 0x06054B50);
    Put32(b, 0); // disks
    Put16(b, 1);
    Put16(b, 1);
    Put32(b, directorySize);
    Put32(b, directoryField);
    Put16(b, 0); // comment
    return b;
}

std::string ReadWithOams(const Bytes& archive, const std::string& name)
{
    WorkEnv env;
    int32_t error = 1;
    OamsJar jar = OamsJarOpen(env, int32_t(archive.size()), archive.data(), nullptr, &error);
    if (error)
        return "<open " + std::to_string(error) + ">";
    std::string out(64, '\0');
    int32_t size = OamsJarReadEntry(env, jar, name.data(), int32_t(name.size()),
        reinterpret_cast<uint8_t*>(out.data()), int32_t(out.size()));
    OamsJarClose(env, jar);
    if (size < 0)
        return "<read " + std::to_string(size) + ">";
    out.resize(size_t(size));
    return out;
}

std::string ReadWithCore(const Bytes& archive, const std::string& name)
{
    using namespace platform::vm;
    JarArchive jar;
    JarStatus status = OpenJar(MemoryJarSource(archive.data(), uint32_t(archive.size())), &jar);
    JarEntry entry;
    if (status == JarStatus::Ok)
        status = FindJarEntry(jar, name.c_str(), &entry);
    if (status != JarStatus::Ok)
        return std::string("<") + JarStatusText(status) + ">";
    std::string out(entry.size, '\0');
    auto work = std::make_unique<JarWorkArea>();
    status = ReadJarEntry(
        jar, name.c_str(), entry, reinterpret_cast<std::uint8_t*>(out.data()), *work);
    return status == JarStatus::Ok ? out : std::string("<") + JarStatusText(status) + ">";
}

std::string ReadWithPython(const ScratchDir& dir, const Bytes& archive, const std::string& name)
{
    WriteFileBytes(dir / "archive.jar", archive);
    auto result = platform::testsupport::RunCommand({ "python3", "-c",
        "import sys, zipfile; "
        "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())",
        dir / "archive.jar", name });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

TEST(JarReaders, AgreeOnPrefixedArchivesAndOnTwoDirectories)
{
    const std::string name = "hello.txt";
    const std::string a = "view A", b = "view B";
    const Bytes localA = Local(name, a), localB = Local(name, b);
    const Bytes centralA = Central(name, a, 0);
    const auto L = uint32_t(localA.size()), C = uint32_t(centralA.size());

    // A self-extracting stub in front: the stored offsets count from the archive's own start.
    Bytes prefixed;
    Append(prefixed, std::string("#!/bin/sh\nexec java -jar \"$0\"\n"));
    Append(prefixed, localB);
    Append(prefixed, Central(name, b, 0));
    Append(prefixed, End(C, L));

    // Local A, directory A, local B, directory B, then an end record whose offset field names
    // directory A: read by its position, the archive holds B (its base is directory A's end).
    Bytes twoDirectories;
    Append(twoDirectories, localA);
    Append(twoDirectories, centralA);
    Append(twoDirectories, localB);
    Append(twoDirectories, Central(name, b, 0));
    Append(twoDirectories, End(C, L));

    ScratchDir dir;
    for (const auto& [what, archive] :
        { std::pair { "prefixed", &prefixed }, std::pair { "two directories", &twoDirectories } }) {
        SCOPED_TRACE(what);
        ASSERT_EQ(ReadWithPython(dir, *archive, name), b);
        EXPECT_EQ(ReadWithOams(*archive, name), b);
        EXPECT_EQ(ReadWithCore(*archive, name), b);
    }
}

} // namespace
