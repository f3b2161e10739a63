// The simulated handset is one directory: MIVREL_DEVICE, or ~/.local/share/mivrel/device. Its
// fs/ holds the handset's file system, run/ the sockets, locks and shared memory of running
// programs, registry.db the registry. Handset paths ("\Program Files\Mivrel\x") resolve under
// fs/; a path that would leave fs/ is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::win {

// Absolute Linux paths; the directories exist once these return.
std::string DeviceRootDir();
std::string DeviceFsDir();
std::string DeviceRunDir();
std::string DeviceRegistryPath();

// Handset path -> Linux path under fs/. Backslashes and slashes both separate; "." and ".." are
// resolved by name; each existing component matches without regard to case, as on the handset.
// nullopt when the path would leave fs/ (or holds a NUL or an unpaired surrogate).
std::optional<std::string> HandsetPathToHost(std::u16string_view handsetPath);
// Linux path under fs/ -> handset path ("\" for fs/ itself); nullopt when outside fs/.
std::optional<std::u16string> HostPathToHandset(std::string_view hostPath);

// Tests point the process at a fresh root. Modules that cache state of a root (an open
// registry, named objects) compare DeviceGeneration() with the one they opened under.
void SetDeviceRootForTests(const std::string& rootDir);
std::uint32_t DeviceGeneration();

} // namespace platform::win
