// Scratch directories and files for the descriptor library's tests, and an environment over a
// work buffer as the installer makes one.
#pragma once

#include "vmservices/oams/Oams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace oamstest {

using Bytes = std::vector<uint8_t>;

class ScratchDir {
public:
    ScratchDir()
    {
        std::random_device seed;
        m_path = std::filesystem::temp_directory_path()
            / ("oams-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir() { std::filesystem::remove_all(m_path); }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    WriteFile(path, Bytes(text.begin(), text.end()));
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// An environment over a work buffer, finalised at the end of the scope.
class WorkEnv {
public:
    explicit WorkEnv(size_t bytes = 1 << 20)
        : m_buffer(bytes)
    {
        m_env = OamsEnvInitialize(int32_t(bytes), m_buffer.data(), nullptr);
    }
    ~WorkEnv() { OamsEnvFinalize(m_env); }
    operator OamsEnv() const { return m_env; }

private:
    std::vector<uint8_t> m_buffer;
    OamsEnv m_env;
};

inline std::string Value(OamsEnv env, OamsDescriptor d, const std::string& key)
{
    int32_t length = -1;
    int32_t error = 0;
    const char* value
        = OamsDescriptorGetValueByKey(env, d, key.data(), int32_t(key.size()), &length, &error);
    return value ? std::string(value, size_t(length)) : "<absent " + std::to_string(error) + ">";
}

} // namespace oamstest
