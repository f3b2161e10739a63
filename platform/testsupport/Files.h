// Scratch directories and whole-file reads and writes for tests that prepare inputs on the host's
// file system (outside the device root) or check what a program wrote there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::testsupport {

// A fresh directory under the system's temporary directory, removed with its contents.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

private:
    std::string m_path;
};

// Throw std::runtime_error when the file cannot be read or written; the writers make the
// parent directories.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
std::string ReadTextFile(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteTextFile(const std::string& path, const std::string& text);

} // namespace platform::testsupport
