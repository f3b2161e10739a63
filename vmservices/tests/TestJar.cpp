/*
 * Builds a JAR during a test by running javac and jar, and reads files back as bytes. BuildJar
 * keeps everything under one root: rom for the platform classes, src for the sources, jar for the
 * staged content and app.jar for the result. The order matters, since javac needs the ROM classes
 * and sources on disk, and jar packs whatever the staging directory holds at that moment.
 */
#include "vmservices/tests/TestJar.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/vm/testhooks/TestHooks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace services_test {

namespace fs = std::filesystem;

namespace {

    void Run(const std::vector<std::string>& argv)
    {
        platform::testsupport::CommandResult result = platform::testsupport::RunCommand(argv);
        // This is an expectation and not an assertion, so after a failed tool the remaining steps
        // still run and BuildJar returns its path whether or not the file exists.
        EXPECT_EQ(result.exitCode, 0) << argv[0] << ": " << result.output;
    }

    void Write(const fs::path& path, const char* data, std::size_t size)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(data, static_cast<std::streamsize>(size));
    }

} // namespace

std::string BuildJar(const std::string& directory,
    const std::map<std::string, std::string>& sources,
    const std::map<std::string, std::vector<std::uint8_t>>& files)
{
    const fs::path root(directory);
    const std::string rom = platform::vm::testhooks::WriteRomClassFiles((root / "rom").string());
    const fs::path staging = root / "jar";
    // Created up front because both javac's -d and jar's -C name it, even when no extra file is
    // staged.
    fs::create_directories(staging);
    std::vector<std::string> javac = { "javac", "-source", "8", "-target", "8", "-Xlint:-options",
        "-encoding", "UTF-8", "-bootclasspath", rom, "-implicit:none", "-d", staging.string() };
    for (const auto& [path, text] : sources) {
        Write(root / "src" / path, text.data(), text.size());
        javac.push_back((root / "src" / path).string());
    }
    Run(javac);
    for (const auto& [path, bytes] : files)
        Write(staging / path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string jar = (root / "app.jar").string();
    Run({ "jar", "cf", jar, "-C", staging.string(), "." });
    return jar;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not a failure.
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

} // namespace services_test
