// Reading every entry of a JAR the way the VM core reads its class path: the core's JAR reader
// over a memory stream that the host serves through its read callback, with the core's small
// reads going through the stream's cache; against reading each entry's bytes with pread and
// inflating them with zlib.
#include "bench/support/Ratios.h"
#include "platform/vm/Jar.h"
#include "platform/vm/ZipDirectory.h"
#include "vmservices/mvMemStream.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times reading the same list of JAR entries in two ways, once through the VM's archive reader and
// once with direct file reads. Walk collects the entries before timing starts, and main registers
// both benchmarks for each archive that yielded some. Ours opens the archive again in each pass
// and finds entries by name, with data flowing from ReadFromFile through the stream to
// ReadThroughStream. PreadAndZlib goes straight to the offsets Walk stored. Both count
// uncompressed bytes.
struct Entry {
    std::string name;
    std::uint16_t method;
    std::uint32_t compressedSize;
    std::uint32_t size;
    std::uint32_t dataOffset;
};

struct Archive {
    std::string path;
    std::string label;
    std::uint32_t size = 0;
    std::vector<Entry> entries;
};

// The entries with data, from the central directory (no prefix in these archives).
bool Walk(Archive& a)
{
    std::ifstream in(a.path, std::ios::binary);
    const std::vector<std::uint8_t> b { std::istreambuf_iterator<char>(in), {} };
    // An end record has 22 fixed bytes; a shorter file cannot hold one, and the subtraction below
    // would wrap.
    if (b.size() < 22)
        return false;
    a.size = static_cast<std::uint32_t>(b.size());
    // The end record may be followed by a comment of unknown length, so the search starts at the
    // last possible place and steps back. A 10-byte comment takes 10 steps.
    std::size_t end = b.size() - 22;
    while (end > 0 && platform::vm::ReadZipEndRecord(&b[end]).signature != 0x06054b50)
        --end;
    const platform::vm::ZipEndRecord record = platform::vm::ReadZipEndRecord(&b[end]);
    std::size_t at = record.directoryOffset;
    // The fixed part of a central record is 46 bytes, which must lie in the file before it is
    // read.
    for (std::uint32_t i = 0; i < record.entries && at + 46 <= b.size(); ++i) {
        const platform::vm::ZipCentralRecord central = platform::vm::ReadZipCentralRecord(&b[at]);
        if (central.signature != 0x02014b50)
            return false;
        // The name follows the fixed part without a terminating zero, so its length comes from the
        // record. The copy gives the C string that the lookup by name needs later.
        const std::string name(reinterpret_cast<const char*>(&b[at + 46]), central.nameBytes);
        const std::size_t local = central.localHeaderOffset;
        const platform::vm::ZipLocalHeader header = platform::vm::ReadZipLocalHeader(&b[local]);
        // The lengths come from the local header because its extra field can differ from the one
        // in the central directory. A header at 1000 with a 20-byte name and no extra field puts
        // the data at 1050.
        const auto data
            = static_cast<std::uint32_t>(local + 30 + header.nameBytes + header.extraBytes);
        if (central.size > 0 && name.back() != '/')
            a.entries.push_back(
                { name, central.method, central.compressedSize, central.size, data });
        at += central.RecordBytes();
    }
    return !a.entries.empty();
}

// The read callback has no context parameter, so Ours passes it the open file through this global.
int g_fd = -1;

int32_t ReadFromFile(void* buffer, int32_t offset, int32_t size)
{
    // pread takes the offset itself and leaves the file position alone. A short read returns its
    // count, a failure -1.
    const ssize_t got = pread(g_fd, buffer, static_cast<std::size_t>(size), offset);
    return got < 0 ? -1 : static_cast<int32_t>(got);
}

// Fills the whole request or returns false. The context is the stream that Ours opened for the
// current pass.
bool ReadThroughStream(
    const platform::vm::JarSource& source, std::uint32_t offset, void* buffer, std::uint32_t length)
{
    auto* stream = static_cast<mvMemStream*>(source.context);
    if (mvMemStream_seek(stream, static_cast<int32_t>(offset), 0) != 0)
        return false;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // One read may give less than asked: 1024 of 4096 bytes moves the target on by 1024 and leaves
    // 3072 to fetch. A result of zero or less before the end fails the request.
    while (length > 0) {
        const int32_t got = mvMemStream_read(out, 1, static_cast<int32_t>(length), stream);
        if (got <= 0)
            return false;
        out += got;
        length -= static_cast<std::uint32_t>(got);
    }
    return true;
}

void Ours(benchmark::State& state, const Archive* a)
{
    // Opened before the mount and closed after the unmount, so the callback has a file for as long
    // as the path is mounted.
    g_fd = open(a->path.c_str(), O_RDONLY | O_CLOEXEC);
    mvMemStream_mount("/app.jar", nullptr, ReadFromFile, static_cast<int32_t>(a->size));
    // Allocated once outside the loop, so its cost is not part of a pass.
    auto work = std::make_unique<platform::vm::JarWorkArea>();
    std::vector<std::uint8_t> out;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        mvMemStream* stream = mvMemStream_open("/app.jar", "rb");
        const platform::vm::JarSource source { ReadThroughStream, stream, a->size };
        platform::vm::JarArchive archive {};
        if (!stream || platform::vm::OpenJar(source, &archive) != platform::vm::JarStatus::Ok) {
            state.SkipWithError("the archive did not open");
            break;
        }
        for (const Entry& e : a->entries) {
            platform::vm::JarEntry entry {};
            // The vector keeps its capacity between entries, so it stops allocating once the
            // largest one has been read.
            out.resize(e.size);
            // The read runs only if the lookup succeeded, since it depends on the entry that the
            // lookup fills in.
            if (platform::vm::FindJarEntry(archive, e.name.c_str(), &entry)
                    != platform::vm::JarStatus::Ok
                || platform::vm::ReadJarEntry(archive, e.name.c_str(), entry, out.data(), *work)
                    != platform::vm::JarStatus::Ok) {
                state.SkipWithError("an entry did not read");
                break;
            }
            bytes += e.size;
        }
        mvMemStream_close(stream);
    }
    mvMemStream_unmount("/app.jar", 0);
    close(g_fd);
    state.SetBytesProcessed(bytes);
}

void PreadAndZlib(benchmark::State& state, const Archive* a)
{
    const int fd = open(a->path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<std::uint8_t> in, out;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const Entry& e : a->entries) {
            in.resize(e.compressedSize);
            out.resize(e.size);
            // A short read counts as a failure too, because the inflater is told that all the
            // compressed bytes are there.
            if (pread(fd, in.data(), in.size(), e.dataOffset) != static_cast<ssize_t>(in.size())) {
                state.SkipWithError("pread failed");
                break;
            }
            if (e.method == 8) {
                z_stream z {};
                // Negative window bits select raw deflate data, which is how a ZIP stores it,
                // without zlib's header and checksum.
                inflateInit2(&z, -15);
                z.next_in = in.data();
                z.avail_in = e.compressedSize;
                z.next_out = out.data();
                z.avail_out = e.size;
                // Input and output are both complete in memory, so one call with Z_FINISH does the
                // entry.
                inflate(&z, Z_FINISH);
                inflateEnd(&z);
            } else {
                out.assign(in.begin(), in.end());
            }
            benchmark::DoNotOptimize(out.data());
            bytes += e.size;
        }
    }
    close(fd);
    state.SetBytesProcessed(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    static std::vector<Archive> archives;
    for (const std::string& path : { std::string(MIVREL_BENCH_ROM_JAR),
             std::string(MIVREL_BENCH_JDK_HOME) + "/lib/jrt-fs.jar" }) {
        Archive a { path, std::filesystem::path(path).filename().string(), 0, {} };
        // A file that cannot be read gives no bytes, so Walk refuses it and no benchmark is
        // registered for it.
        if (Walk(a))
            archives.push_back(std::move(a));
    }
    // Pointers are taken only after the vector has stopped growing, since growth would move its
    // elements.
    for (const Archive& a : archives) {
        const std::string name
            = "JAR entries of " + a.label + " (" + std::to_string(a.entries.size()) + ")";
        benchmark::RegisterBenchmark((name + "/ours").c_str(), Ours, &a);
        benchmark::RegisterBenchmark((name + "/pread+zlib").c_str(), PreadAndZlib, &a);
    }
    return bench::RunWithRatios(argc, argv);
}
