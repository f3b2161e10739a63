// Linux back end of the memory that file mappings map (FileMapping.cpp); every call reports a
// Win32 error code (ERROR_SUCCESS when it worked) and never throws.
#pragma once

#include "platform/win/PosixFile.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::win {

// Memory that file mappings map: a run/ file shared by name across processes, anonymous memory,
// or an open file. Every holder of a named section keeps a shared flock on its run/ file; the
// last to leave removes it, and a run/ file that nobody holds (its holders died) starts over.
class Section {
public:
    ~Section();
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    // A named section: opens the live one (existed = true, with its size) or makes a zeroed one.
    static DWORD CreateNamed(const std::u16string& name, std::uint64_t sizeBytes,
        std::shared_ptr<Section>& section, bool& existed);
    // ERROR_FILE_NOT_FOUND when no process holds the name.
    static DWORD OpenNamed(const std::u16string& name, std::shared_ptr<Section>& section);
    static DWORD CreateAnonymous(std::uint64_t sizeBytes, std::shared_ptr<Section>& section);
    // Over an open file (its descriptor is duplicated: the mapping outlives the file handle).
    static DWORD ForFile(int fd, std::uint64_t sizeBytes, std::shared_ptr<Section>& section);

    std::uint64_t SizeBytes() const { return m_sizeBytes; }
    int Fd() const { return m_fd.Get(); }

private:
    Section() = default;

    UniqueFd m_fd;
    std::uint64_t m_sizeBytes = 0;
    std::string m_namePath; // run/ file of a named section, empty otherwise
};

} // namespace platform::win
