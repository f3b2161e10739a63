// libFuzzer target: bytes as the ROM overlay file "QZFS2_Rom.bin", loaded, then every entry a
// listing of the root reaches is looked up, opened, read to its end, sought and listed. A load
// that refuses the bytes is fine; a read outside them is the fault. The device root is a fresh
// temporary directory of this process.
#include "platform/win/DeviceRoot.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "qzc/src/kjava_fs_romExtFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

namespace {

constexpr const char16_t* kPath = u"\\QZFS2_Rom.bin";

// At most `budget` entries in all, so that a wide and deep tree cannot make one input slow.
void Walk(const std::string& dir, int depth, int& budget)
{
    const int32_t listing = kjava_fs_romExtFile_openDir(dir.c_str());
    if (listing < 0)
        return;
    while (const QzfsDirEntry* e = kjava_fs_romExtFile_readDir(listing)) {
        if (--budget < 0)
            break;
        const std::string path = dir + "/" + e->name;
        QzfsStat stat {};
        kjava_fs_romExtFile_stat(path.c_str(), &stat);
        uint32_t size = 0;
        if (const uint8_t* data = kjava_fs_romExtFile_dataPointer(path.c_str(), &size)) {
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < size; ++i)
                sum = static_cast<uint8_t>(sum + data[i]);
        }
        const int32_t file = kjava_fs_romExtFile_open(path.c_str());
        if (file > 0) {
            char buffer[64];
            while (kjava_fs_romExtFile_read(file, buffer, sizeof buffer) > 0) { }
            kjava_fs_romExtFile_seek(file, -1, 2);
            kjava_fs_romExtFile_close(file);
        } else if (depth < 8) {
            Walk(path, depth + 1, budget);
        }
    }
    kjava_fs_romExtFile_closeDir(listing);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const auto dir = std::filesystem::temp_directory_path()
        / ("mivrel-rom-fuzz-" + std::to_string(std::random_device {}()));
    std::filesystem::create_directories(dir / "fs");
    platform::win::SetDeviceRootForTests(dir.string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kjava_fs_romExtFile_fini();
    HANDLE file = CreateFileW(kPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD written = 0;
    WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    int budget = 500;
    if (kjava_fs_romExtFile_init(kPath) == 0)
        Walk("", 0, budget);
    return 0;
}
