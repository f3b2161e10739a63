/*
 * Makes and removes private temporary directories and moves whole files between disk and memory
 * for tests. The text functions go through the byte functions, so both work in binary mode and
 * share the same error checks.
 */
#include "platform/testsupport/Files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace platform::testsupport {

namespace fs = std::filesystem;

ScratchDir::ScratchDir()
{
    std::string pattern = (fs::temp_directory_path() / "mivrel-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs this writable copy, which afterwards
    // holds the real path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

ScratchDir::~ScratchDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::string ReadTextFile(const std::string& path)
{
    std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    return { bytes.begin(), bytes.end() };
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // A bare file name has an empty parent: nothing to create.
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent);
    std::ofstream out(path, std::ios::binary);
    out.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void WriteTextFile(const std::string& path, const std::string& text)
{
    WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

} // namespace platform::testsupport
