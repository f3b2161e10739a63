// The JAR reader's inflater and CRC-32 against zlib's raw inflate and crc32, over every deflated
// entry of real archives: the JDK's own JARs and a JAR of the ROM's classes made by the build.
#include "bench/support/Ratios.h"
#include "platform/vm/ZipDirectory.h"
#include "vmservices/oams/OamsInternal.h"
#include "vmservices/oams/mvInflate.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Loads whole archives into memory and times decompression and checksums on them, without file
// access in the loops. Walk finds the deflated entries, and Archives inflates each one once with
// zlib to get the plain data for the checksum benchmarks. An Entry points into the bytes of its
// Archive, so it is valid only while that buffer stays where it is. main registers four benchmarks
// per archive with pointers into a static vector that no longer changes.
struct Entry {
    const std::uint8_t* stream;
    std::uint32_t compressedSize;
    std::uint32_t size;
};

// Moving an Archive keeps the buffer of its bytes, so the entry pointers stay valid. A copy's
// entries would still point into the original.
struct Archive {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::vector<Entry> deflated;
    std::vector<std::vector<std::uint8_t>> plain; // each entry's data, for the CRC
};

// The deflated entries, through the central directory; an archive this cannot walk is skipped.
bool Walk(Archive& a)
{
    const auto& b = a.bytes;
    if (b.size() < 22)
        return false;
    std::size_t end = b.size() - 22;
    // Searches backwards, since a comment of unknown length may follow the end record.
    while (end > 0 && platform::vm::ReadZipEndRecord(&b[end]).signature != 0x06054b50)
        --end;
    const platform::vm::ZipEndRecord record = platform::vm::ReadZipEndRecord(&b[end]);
    // The search also stops at offset 0 without a match, so the signature is tested once more.
    if (record.signature != 0x06054b50)
        return false;
    // Offsets count from where the archive starts, which a prefix (a jmod's header) moves
    const std::size_t directorySize = record.directorySize,
                      directoryOffset = record.directoryOffset;
    // Without this test, damaged sizes would make the subtraction below wrap to a huge base.
    if (directorySize + directoryOffset > end)
        return false;
    // The directory ends where the end record begins. With the record at 1004, a directory of 200
    // bytes and a stored offset of 800, the base is 4, so the archive has a 4-byte prefix and its
    // directory starts at 804.
    const std::size_t base = end - directorySize - directoryOffset;
    std::size_t at = base + directoryOffset;
    const std::uint32_t count = record.entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + 46 > b.size())
            return false;
        const platform::vm::ZipCentralRecord entry = platform::vm::ReadZipCentralRecord(&b[at]);
        if (entry.signature != 0x02014b50)
            return false;
        const std::uint32_t method = entry.method, compressed = entry.compressedSize,
                            size = entry.size;
        // The stored offset counts from the archive's start as well, so it needs the same base.
        const std::size_t local = base + entry.localHeaderOffset;
        const std::size_t next = at + entry.RecordBytes();
        if (local + 30 > b.size())
            return false;
        const platform::vm::ZipLocalHeader header = platform::vm::ReadZipLocalHeader(&b[local]);
        // The local header has its own name and extra lengths, which may differ from the central
        // record's, so the data position has to come from here.
        const std::size_t data = local + 30 + header.nameBytes + header.extraBytes;
        // Stored, empty or cut-off entries are passed over, and the walk goes on with the next
        // record.
        if (method == 8 && size > 0 && data + compressed <= b.size())
            a.deflated.push_back({ &b[data], compressed, size });
        at = next;
    }
    return !a.deflated.empty();
}

// Succeeds only if the stream ends within the given output size. It prepares the plain data and is
// also the timed zlib side.
bool InflateWithZlib(const Entry& e, std::uint8_t* out)
{
    z_stream z {};
    // Negative window bits mean raw deflate data, without zlib's header or checksum.
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    z.next_in = const_cast<std::uint8_t*>(e.stream);
    z.avail_in = e.compressedSize;
    z.next_out = out;
    z.avail_out = e.size;
    const int status = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

std::vector<Archive>& Archives()
{
    static std::vector<Archive> archives = [] {
        const std::string jdk = MIVREL_BENCH_JDK_HOME;
        const std::vector<std::string> paths = { jdk + "/lib/jrt-fs.jar",
            jdk + "/jmods/java.sql.jmod", jdk + "/jmods/jdk.jartool.jmod",
            jdk + "/jmods/java.base.jmod", MIVREL_BENCH_ROM_JAR };
        std::vector<Archive> found;
        for (const std::string& path : paths) {
            // A missing file gives an empty buffer, which Walk refuses by its size, so a JDK
            // without one of these files still works.
            std::ifstream in(path, std::ios::binary);
            Archive a { std::filesystem::path(path).filename().string(),
                { std::istreambuf_iterator<char>(in), {} }, {}, {} };
            if (!Walk(a))
                continue;
            for (const Entry& e : a.deflated) {
                std::vector<std::uint8_t> out(e.size);
                // The later benchmarks rely on zlib accepting every listed entry, so a refusal
                // here ends the program.
                if (!InflateWithZlib(e, out.data()))
                    std::abort();
                a.plain.push_back(std::move(out));
            }
            // The archive is moved, not copied, which keeps its entry pointers good.
            found.push_back(std::move(a));
        }
        return found;
    }();
    return archives;
}

void Ours(benchmark::State& state, const Archive* a)
{
    // One environment serves all passes, so setting it up and tearing it down is not timed.
    OamsEnv env = mvEnvInitializeWithHeapManager(
        [](std::int32_t n) { return std::malloc(std::size_t(n)); }, std::free, nullptr);
    std::vector<std::uint8_t> out;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const Entry& e : a->deflated) {
            out.resize(e.size);
            // The inflater gets the address of this pointer, so each entry starts with a fresh
            // one, like the cursor that bounds its input.
            std::uint8_t* target = out.data();
            MvJarMemoryCursor cursor { e.stream, e.stream + e.compressedSize };
            if (!mvInflate(env, &cursor, nullptr, mvJar_readMemoryByte,
                    std::int32_t(e.compressedSize), &target, std::int32_t(e.size), 0)) {
                state.SkipWithError("our inflater refused an entry zlib takes");
                break;
            }
            benchmark::DoNotOptimize(out.data());
            // Counts uncompressed bytes, as the zlib side does, so the two speeds have the same
            // unit.
            bytes += e.size;
        }
    }
    OamsEnvFinalize(env);
    state.SetBytesProcessed(bytes);
}

void Zlib(benchmark::State& state, const Archive* a)
{
    std::vector<std::uint8_t> out;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const Entry& e : a->deflated) {
            out.resize(e.size);
            // Includes setting up and ending a z_stream for each entry, which weighs most on small
            // ones.
            InflateWithZlib(e, out.data());
            benchmark::DoNotOptimize(out.data());
            bytes += e.size;
        }
    }
    state.SetBytesProcessed(bytes);
}

// The template argument fixes the function for each instantiation, so both sides share the same
// loop and bookkeeping.
template <bool kOurs> void Crc(benchmark::State& state, const Archive* a)
{
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // Combining the checksums with XOR makes each one count towards a value that is kept, so
        // no call can be optimised away.
        std::uint32_t sum = 0;
        for (const auto& data : a->plain) {
            sum ^= kOurs ? oams_crc32(0, data.data(), data.size())
                         : static_cast<std::uint32_t>(crc32(0, data.data(), uInt(data.size())));
            bytes += static_cast<std::int64_t>(data.size());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    for (const Archive& a : Archives()) {
        // The number counts the deflated entries only, not everything in the archive.
        const std::string name = a.name + " (" + std::to_string(a.deflated.size()) + " entries)";
        benchmark::RegisterBenchmark(("inflate " + name + "/ours").c_str(), Ours, &a);
        benchmark::RegisterBenchmark(("inflate " + name + "/zlib").c_str(), Zlib, &a);
        benchmark::RegisterBenchmark(("crc32 " + name + "/ours").c_str(), Crc<true>, &a);
        benchmark::RegisterBenchmark(("crc32 " + name + "/zlib").c_str(), Crc<false>, &a);
    }
    return bench::RunWithRatios(argc, argv, bench::RatioTime::Cpu);
}
