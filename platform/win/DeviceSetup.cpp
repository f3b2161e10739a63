/*
 * Prepares a device root on the Linux file system and puts symbolic links to built programs in its
 * install directory. PrepareDeviceRoot creates the base directories and hands the link list to
 * MakeInstallLinks, which creates the install directory itself and can therefore also be called
 * alone. File system failures come back as std::error_code and pass through Fail, which stores
 * them as the thread's last error. Work stops at the first failure, and nothing done before it is
 * rolled back.
 */
#include "platform/win/DeviceSetup.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/Utf.h"

#include <filesystem>
#include <random>
#include <system_error>

namespace platform::win {

namespace fs = std::filesystem;

namespace {

// Keeps a link inside the install directory: "a/b" or ".." would name a place outside it.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".."
        && name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

bool Fail(const std::error_code& ec)
{
    // The value is read as an errno; with true, ENOENT becomes ERROR_PATH_NOT_FOUND.
    SetLastErrorFromErrno(ec.value(), true);
    return false;
}

} // namespace

std::string InstallDirHostPath()
{
    std::string path = DeviceFsDir();
    // Appends "/Program Files/Mivrel" to the fs/ directory; the leading backslash supplies the
    // separator.
    for (char c : ToUtf8(kInstallDir))
        path += c == '\\' ? '/' : c;
    return path;
}

bool MakeInstallLinks(const std::vector<InstallLink>& links)
{
    const fs::path dir = InstallDirHostPath();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        return Fail(ec);
    for (const InstallLink& link : links) {
        if (!IsPlainFileName(link.name)) {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
        // A relative target would be resolved from the link's own directory, not from the current
        // one.
        fs::path target = fs::absolute(link.target, ec).lexically_normal();
        if (ec)
            return Fail(ec);
        if (!fs::exists(target, ec)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return false;
        }
        // A link made beside the final name and renamed over it: a program being started
        // through the old link never finds the name missing.
        fs::path temporary
            = dir / ("." + link.name + "." + std::to_string(std::random_device {}()));
        fs::create_symlink(target, temporary, ec);
        if (ec)
            return Fail(ec);
        fs::rename(temporary, dir / link.name, ec);
        if (ec) {
            // A separate code, so that the cleanup cannot overwrite the rename's error.
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return Fail(ec);
        }
    }
    return true;
}

bool PrepareDeviceRoot(const std::vector<InstallLink>& installLinks)
{
    std::error_code ec;
    for (const std::string& dir : { DeviceFsDir(), DeviceRunDir() }) {
        // A directory that already exists is no error, so a root can be prepared again.
        fs::create_directories(dir, ec);
        if (ec)
            return Fail(ec);
    }
    return MakeInstallLinks(installLinks);
}

} // namespace platform::win
