// The simulated handset is one directory: MIVREL_DEVICE, or ~/.local/share/mivrel/device. Its
// fs/ holds the handset's file system, run/ the sockets, locks and shared memory of running
// programs, registry.db the registry. Handset paths ("\Program Files\Mivrel\x") resolve under
// fs/; a path that would leave fs/ is refused.
//
// State lives for one of three lifetimes; a new module picks the shortest that holds its data.
//
//   process      Module<T>() of platform/win/ModuleState.h: made on first use, never destroyed,
//                since timer, reaper and window threads may use it until exit. The platform's
//                handle and queue tables, the host's window and timer modules, caches.
//                Tests reset it through MIVREL_TEST_RESET(layer, fn) in the module's own file;
//                the outermost TestDeviceRoot runs every reset, top layer first, when it is
//                made and when it ends. No fixture lists resets. A test root's end also
//                closes every kernel handle, so a module that keeps handles forgets them in
//                its reset.
//   device root  what belongs to the directory below: the open registry and its watcher, the
//                window directory, broker and thread queues, the screen mapping, the control
//                tables. The module keeps a DeviceBound beside that state and drops it when
//                Renew() says the root changed (SetDeviceRootForTests bumps DeviceGeneration());
//                on the handset this is the life of the process, in tests one root per test.
//   VM run       per-run state of the VM core and the services layer: plain data in the VM
//                data sections (MIVREL_VM_DATA, MIVREL_VM_BSS of platform/vm/VmSections.h),
//                copied back from the one load-time image before every start. Never a local
//                static nor a Module<T>: that shows only at the second MIDlet.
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

// The root MIVREL_DEVICE (or the default) names, made absolute, without making anything.
std::string NamedDeviceRootDir();
// Why a tool cannot work on the named root, in words for its user ("the device root R is not
// prepared: run mivrel-device prepare build/run (or set MIVREL_DEVICE)", "MIVREL_DEVICE=F is not
// a directory", "R/registry.db: Read-only file system"); nullopt for a root that holds fs/ and
// can be written. Makes nothing.
std::optional<std::string> DeviceRootProblem();
// The text of an errno value, as the C library gives it ("No such file or directory").
std::string ErrnoText(int error);

// Handset path -> Linux path under fs/. Backslashes and slashes both separate; "." and ".." are
// resolved by name; each existing component matches without regard to case, as on the handset.
// nullopt when the path would leave fs/ (or holds a NUL or an unpaired surrogate).
std::optional<std::string> HandsetPathToHost(std::u16string_view handsetPath);
// Linux path under fs/ -> handset path ("\" for fs/ itself); nullopt when outside fs/.
std::optional<std::u16string> HostPathToHandset(std::string_view hostPath);

// Tests point the process at a fresh root. Modules that cache state of a root (an open
// registry, named objects) keep a DeviceBound, which compares DeviceGeneration() with the one
// they opened under.
void SetDeviceRootForTests(const std::string& rootDir);
std::uint32_t DeviceGeneration();

} // namespace platform::win
