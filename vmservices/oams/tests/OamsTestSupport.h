// The descriptor library's tests: an environment over a work buffer as the installer makes one,
// and the shared scratch directories and file helpers.
#pragma once

#include "platform/testsupport/Files.h"
#include "vmservices/oams/Oams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oamstest {

using Bytes = std::vector<uint8_t>;

using platform::testsupport::ReadFileBytes;
using platform::testsupport::ScratchDir;
using platform::testsupport::WriteFileBytes;
using platform::testsupport::WriteTextFile;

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
