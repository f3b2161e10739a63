// Setting up a device root for a run: its directories and the install directory's links to the
// built programs, so that CreateProcessW of "\Program Files\Mivrel\Mivrel_VM.exe" starts the
// program that was built. Used by `make run`, the end-to-end tests and the kernel layer itself.
#pragma once

#include <string>
#include <vector>

namespace platform::win {

// The handset's install directory; the setting "Mivrel_Dir" points here.
inline constexpr char16_t kInstallDir[] = u"\\Program Files\\Mivrel";
inline constexpr char kVmProgramName[] = "Mivrel_VM.exe";
inline constexpr char kAmsProgramName[] = "Mivrel_AMS.exe";
inline constexpr char kDaemonProgramName[] = "MivrelDaemon.exe";

// The install directory as a Linux path under the current device root's fs/.
std::string InstallDirHostPath();

// One link of the install directory: `name` (a plain file name such as "Mivrel_VM.exe") to
// `target`, a built program (made absolute).
struct InstallLink {
    std::string name;
    std::string target;
};

// Makes (or replaces) the links. False with the last error set: ERROR_INVALID_NAME for a name
// that is not a plain file name, ERROR_FILE_NOT_FOUND for a target that does not exist, or the
// error of the file system; links made before the failing one stay.
bool MakeInstallLinks(const std::vector<InstallLink>& links);

// Makes fs/, run/ and the install directory of the current device root, then the links.
bool PrepareDeviceRoot(const std::vector<InstallLink>& installLinks);

} // namespace platform::win
