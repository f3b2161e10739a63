// mivrel-java -cp JAR_OR_DIR[:...] MainClass [args]: runs the class's main on the VM core over
// the ROM's library, with the plain-file hooks. The class path becomes the core's "/app.jar":
// one JAR as it is, directories packed into a stored archive. Prints System.out (and the
// stdout-mode output, such as stack traces, on stderr) and the VM's own messages on stderr, and
// exits with the VM's exit code. MIVREL_VM_STRESS=1 in the environment collects and moves
// every object at each allocation; MIVREL_VM_HEAP sets the heap's size in bytes;
// MIVREL_VM_TIMEZONE names the default time zone (GMT without it); MIVREL_VM_GC_STATS=1 prints
// the collector's counts and longest pause on stderr at the end. The ROM's time-zone natives
// are bound besides the core's own, and a protocol registry with no protocol.
#include "natives/TimeZoneNatives.h"
#include "platform/vm/Bindings.h"
#include "platform/vm/Interpreter.h"
#include "platform/vm/testhooks/TestHooks.h"
#include "platform/vm/tool/ToolServices.h"
#include "platform/win/Bytes.h"
#include "platform/win/Version.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put16(Bytes& out, std::uint32_t value)
{
    platform::win::ByteWriter(out).U16(static_cast<std::uint16_t>(value));
}

void Put32(Bytes& out, std::uint32_t value) { platform::win::ByteWriter(out).U32(value); }

// A stored ZIP archive of the entries (name -> bytes).
Bytes StoredArchive(const std::map<std::string, Bytes>& entries)
{
    Bytes archive;
    Bytes directory;
    for (const auto& [name, data] : entries) {
        const auto crc
            = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        const auto offset = static_cast<std::uint32_t>(archive.size());
        const auto size = static_cast<std::uint32_t>(data.size());
        Put32(archive, 0x04034b50);
        Put16(archive, 10);
        Put16(archive, 0);
        Put16(archive, 0);
        Put32(archive, 0);
        Put32(archive, crc);
        Put32(archive, size);
        Put32(archive, size);
        Put16(archive, static_cast<std::uint32_t>(name.size()));
        Put16(archive, 0);
        archive.insert(archive.end(), name.begin(), name.end());
        archive.insert(archive.end(), data.begin(), data.end());
        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 10);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, crc);
        Put32(directory, size);
        Put32(directory, size);
        Put16(directory, static_cast<std::uint32_t>(name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory.insert(directory.end(), name.begin(), name.end());
    }
    const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive.insert(archive.end(), directory.begin(), directory.end());
    Put32(archive, 0x06054b50);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put32(archive, static_cast<std::uint32_t>(directory.size()));
    Put32(archive, directoryOffset);
    Put16(archive, 0);
    return archive;
}

// The class path as the bytes of one archive; empty with a message when it cannot be.
bool ClassPathArchive(const std::string& classPath, Bytes* out)
{
    std::map<std::string, Bytes> entries;
    std::vector<std::string> jars;
    std::size_t start = 0;
    while (start <= classPath.size()) {
        std::size_t end = classPath.find(':', start);
        if (end == std::string::npos)
            end = classPath.size();
        const std::string item = classPath.substr(start, end - start);
        start = end + 1;
        if (item.empty())
            continue;
        std::error_code error;
        if (fs::is_directory(item, error)) {
            for (const auto& file : fs::recursive_directory_iterator(item)) {
                if (!file.is_regular_file())
                    continue;
                const std::string name = fs::relative(file.path(), item).generic_string();
                entries.emplace(name, ReadFile(file.path()));
            }
        } else if (fs::is_regular_file(item, error)) {
            jars.push_back(item);
        } else {
            std::fprintf(stderr, "mivrel-java: no such class path entry: %s\n", item.c_str());
            return false;
        }
    }
    if (jars.size() == 1 && entries.empty()) {
        *out = ReadFile(jars[0]);
        return true;
    }
    if (!jars.empty()) {
        std::fprintf(stderr, "mivrel-java: a class path takes one JAR or directories\n");
        return false;
    }
    *out = StoredArchive(entries);
    return true;
}

const char kUsageText[] = "usage: mivrel-java -cp JAR_OR_DIR[:...] MainClass [args]\n";

int Usage()
{
    std::fputs(kUsageText, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (platform::win::AnswerVersion(argc, argv, "mivrel-java"))
        return 0;
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (argc < 4 || (std::string(argv[1]) != "-cp" && std::string(argv[1]) != "-classpath"))
        return Usage();
    Bytes archive;
    if (!ClassPathArchive(argv[2], &archive))
        return 2;
    namespace hooks = platform::vm::testhooks;
    // MIVREL_VM_HEAP=BYTES gives the run another heap than 64 MiB
    const char* heap = std::getenv("MIVREL_VM_HEAP");
    const long heapBytes = heap ? std::strtol(heap, nullptr, 10) : 0;
    hooks::CoreRun run(
        heapBytes > 0 && heapBytes <= (1l << 30) ? static_cast<int>(heapBytes) : 64 << 20, false);
    hooks::MountFile("/app.jar", std::move(archive));
    hooks::SetEcho(true);
    platform::vm::RegisterNativeBindings(TimeZoneNativeBindings());
    platform::vm::RegisterNativeBindings(ToolNativeBindings());
    if (const char* zone = std::getenv("MIVREL_VM_TIMEZONE"))
        hooks::SetProperty("default.timezone", zone);
    const char* stress = std::getenv("MIVREL_VM_STRESS");
    platform::vm::SetStressForNextRun(stress && std::string(stress) == "1");
    int exitCode;
    try {
        exitCode = kvm_main("/app.jar", argv[3], argc - 4, argv + 4);
    } catch (const platform::vm::RunExit& exit) {
        exitCode = exit.ExitCode();
    }
    std::fflush(stdout);
    if (const char* stats = std::getenv("MIVREL_VM_GC_STATS"); stats && std::string(stats) == "1") {
        const platform::vm::HeapInfo info = hooks::LastRunHeapInfo();
        std::fprintf(stderr,
            "collections %lld young %lld longest pause %.3f ms young %.3f ms sweeps %lld\n",
            static_cast<long long>(info.collections), static_cast<long long>(info.youngCollections),
            static_cast<double>(info.longestPauseNs) / 1e6,
            static_cast<double>(info.longestYoungPauseNs) / 1e6,
            static_cast<long long>(info.sweeps));
    }
    return exitCode;
}
