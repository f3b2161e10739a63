// A device root with the file system started: the gfs roots under a physical directory of the
// test's choice, and a ROM overlay built by scripts/rom-overlay from a directory of files.
#pragma once

#include "platform/testsupport/TestSupport.h"
#include "qzc/src/kjava_fs_romExtFile.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzfs_gfs.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qzfstest {

inline std::string ReadHost(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines an independent reader prints; it must end well.
inline std::vector<std::string> OracleLines(const std::vector<std::string>& command)
{
    const auto result = platform::testsupport::RunCommand(command);
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> lines;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The suite-file reader's view of a store file.
inline std::vector<std::string> SuiteFilesOracle(
    const std::string& what, const std::string& hostPath)
{
    return OracleLines({ "python3",
        std::string(std::getenv("MIVREL_SOURCE_DIR")) + "/qzc/src/tests/suite_files.py", what,
        hostPath });
}

inline void WriteHost(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The overlay of these files (relative paths, "/" between pieces; a name ending in "/" is an
// empty directory), written by the independent builder to `out` on the host.
inline void BuildOverlay(const std::map<std::string, std::string>& files, const std::string& out)
{
    const std::string source = out + ".src";
    std::filesystem::remove_all(source);
    std::filesystem::create_directories(source);
    for (const auto& [name, bytes] : files) {
        if (name.back() == '/')
            std::filesystem::create_directories(source + "/" + name);
        else
            WriteHost(source + "/" + name, bytes);
    }
    const char* root = std::getenv("MIVREL_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    const auto result = platform::testsupport::RunCommand(
        { "python3", std::string(root) + "/scripts/rom-overlay", source, out });
    ASSERT_EQ(result.exitCode, 0);
}

constexpr const char16_t* kOverlayPath = u"\\Program Files\\Mivrel\\QZFS2_Rom.bin";

class FileSystem {
public:
    explicit FileSystem(const std::u16string& physicalPath = u"\\Storage\\X\\java")
    {
        RegUtil::SetString(
            HKEY_CURRENT_USER, kSettingsKeyPath, u"Gfs_Java_PhysicalPath", physicalPath, 1);
        InitGfsPhysicalRoots();
        qzfs_init();
    }
    ~FileSystem() { qzfs_fin(); }

    // Builds and loads the overlay of these files; the result of the load.
    int32_t LoadOverlay(const std::map<std::string, std::string>& files)
    {
        BuildOverlay(files, OverlayHostPath());
        return kjava_fs_romExtFile_init(kOverlayPath);
    }
    std::string OverlayHostPath() const
    {
        return root.FsPath("Program Files/Mivrel/QZFS2_Rom.bin");
    }

    platform::testsupport::TestDeviceRoot root;
};

// Reads a whole descriptor from its position.
inline std::string ReadAll(int32_t d)
{
    std::string bytes;
    char buffer[7]; // a small buffer, so reads cross their ends
    for (int32_t n; (n = qzfs_read(d, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
}

} // namespace qzfstest
