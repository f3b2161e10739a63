// Linux back end of the kernel layer's files, share claims, directories and volume. Files.cpp
// and FindFile.cpp call it with Linux paths (already checked to lie under fs/); every call
// reports a Win32 error code (ERROR_SUCCESS when it worked) and never throws. Sections, pages
// and the device's settings have headers of their own beside this one.
#pragma once

#include "platform/win/PosixFd.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::win {

// 0 when this process may write the file or directory, else the errno that says why not
// (EROFS for a read-only mount).
int WriteAccessError(const std::string& hostPath);

// What a handle does with a file, and (as a share mode) what it lets other handles do.
constexpr unsigned kRightRead = 1;
constexpr unsigned kRightWrite = 2;
constexpr unsigned kRightDelete = 4;

enum class Disposition { CreateNew, CreateAlways, OpenExisting, OpenAlways, TruncateExisting };

struct OpenRequest {
    std::string hostPath;
    unsigned access = 0; // kRight* bits this handle uses
    unsigned share = 0; // kRight* bits other handles may use meanwhile
    Disposition disposition = Disposition::OpenExisting;
    bool readOnly = false; // a file made now loses its write permission
};

struct FileInfo {
    bool directory = false;
    bool readOnly = false;
    std::uint64_t sizeBytes = 0;
    std::int64_t creationNs = 0; // Linux times, nanoseconds since 1970
    std::int64_t accessNs = 0;
    std::int64_t writeNs = 0;
};

// A handle's claim on a file's share modes: byte-range locks on a lock file in run/share/ named
// after the file's device and inode, so that claims bind every process of the device root and
// leave with a process that dies. An empty claim (default) holds nothing.
class ShareClaim {
public:
    ShareClaim() = default;
    ~ShareClaim() { Release(); }
    ShareClaim(const ShareClaim&) = delete;
    ShareClaim& operator=(const ShareClaim&) = delete;

    // ERROR_SHARING_VIOLATION when a handle of any process conflicts.
    static DWORD Take(std::uint64_t device, std::uint64_t inode, unsigned access, unsigned share,
        ShareClaim& claim);
    // Drops the claim; the last claim on a file removes its lock file.
    void Release();

private:
    UniqueFd m_lock;
    std::string m_path;
};

// An open file of a handle. Not locked: the handle's users serialise, as on the handset.
class PosixFile {
public:
    // Opens or creates per the request; `existed` tells whether the name was there before.
    static DWORD Open(const OpenRequest& request, std::unique_ptr<PosixFile>& file, bool& existed);

    DWORD Read(void* buffer, std::uint32_t size, std::uint32_t& done);
    DWORD Write(const void* buffer, std::uint32_t size, std::uint32_t& done);
    // origin: 0 start, 1 current, 2 end. A position before the start is ERROR_NEGATIVE_SEEK.
    DWORD Seek(std::int64_t distance, int origin, std::int64_t& position);
    DWORD TruncateHere();
    DWORD Sync();
    DWORD Info(FileInfo& info) const;
    // Null leaves a time as it is.
    DWORD SetTimes(const std::int64_t* accessNs, const std::int64_t* writeNs);
    // Grows the file to at least `sizeBytes` (a mapping larger than its file).
    DWORD GrowTo(std::uint64_t sizeBytes);
    // Gives the share claim back; the descriptor stays for calls still running.
    void ReleaseShare() { m_claim.Release(); }

    unsigned Access() const { return m_access; }
    int Fd() const { return m_fd.Get(); }

private:
    UniqueFd m_fd;
    ShareClaim m_claim;
    unsigned m_access = 0;
};

// Win32 error of a failed call on `hostPath`: a missing name is ERROR_PATH_NOT_FOUND when its
// directory is missing too.
DWORD ErrorForPath(int err, const std::string& hostPath);

DWORD StatPath(const std::string& hostPath, FileInfo& info);
DWORD SetPathReadOnly(const std::string& hostPath, bool readOnly);
// Refused with ERROR_SHARING_VIOLATION while a handle without FILE_SHARE_DELETE is open.
DWORD RemoveFile(const std::string& hostPath);
// Never replaces `to`; works for directories. Checks share modes like RemoveFile.
DWORD MovePath(const std::string& from, const std::string& to);
DWORD MakeDirectory(const std::string& hostPath);
DWORD RemoveEmptyDirectory(const std::string& hostPath);
// The names in a directory, without "." and "..".
DWORD ListDirectory(const std::string& hostDir, std::vector<std::string>& names);

struct VolumeSpace {
    std::uint64_t freeToCaller = 0;
    std::uint64_t total = 0;
    std::uint64_t totalFree = 0;
};
DWORD QueryVolume(const std::string& hostPath, VolumeSpace& space);

} // namespace platform::win
