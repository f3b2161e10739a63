/*
 * Finds the directory that stands for the handset and maps paths between it and Linux. The root is
 * chosen at first use and kept in one process-wide state under a lock; the directory getters and
 * both path mappings go through it. NamedDeviceRootDir and DeviceRootProblem read the environment
 * afresh and leave that state alone. SetDeviceRootForTests swaps the root, then raises the
 * generation that caching modules compare.
 */
#include "platform/win/DeviceRoot.h"

#include "platform/win/ModuleState.h"
#include "platform/win/PosixFile.h"
#include "platform/win/Text.h"
#include "platform/win/Utf.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace platform::win {

namespace fs = std::filesystem;

namespace {

struct DeviceState {
    std::mutex lock;
    std::string root; // empty until first use
    // Atomic, so DeviceGeneration reads it without the lock.
    std::atomic<std::uint32_t> generation { 1 };
};

DeviceState& State() { return platform::win::Module<DeviceState>(); }

std::string DefaultRoot()
{
    // A relative value is taken from the current directory; an empty one counts as unset.
    if (const char* env = std::getenv("MIVREL_DEVICE"); env && *env)
        return fs::absolute(env).lexically_normal().string();
    const char* home = std::getenv("HOME");
    std::string base = home && *home ? home : "/tmp";
    return base + "/.local/share/mivrel/device";
}

void MakeLayout(const std::string& root)
{
    std::error_code ec;
    fs::create_directories(root + "/fs", ec);
    fs::create_directories(root + "/run", ec);
}

std::string Root()
{
    DeviceState& state = State();
    std::lock_guard lock(state.lock);
    // Decided once: a later change of the environment has no effect here.
    if (state.root.empty()) {
        state.root = DefaultRoot();
        // Normalising keeps a trailing slash, and callers append names that start with one, so
        // /tmp/dev/ becomes /tmp/dev. The size test keeps a bare / whole.
        while (state.root.size() > 1 && state.root.back() == '/')
            state.root.pop_back();
        MakeLayout(state.root);
    }
    return state.root;
}

// The entry of `dir` named `name` without regard to case; the name itself when none matches.
// File names fold as every other name of the platform does (FoldCase, all of Unicode), so a
// MIDlet's file named in Greek or Cyrillic is found as the handset's file system would find it,
// and a name the registry holds meets the file it names. An entry whose name is no UTF-8 (not
// made through this layer) has no handset name and matches nothing.
std::string MatchEntry(const std::string& dir, const std::u16string& name)
{
    std::string exact = ToUtf8(name);
    std::error_code ec;
    // The exact spelling wins, so of two entries that differ only in case the one asked for is
    // taken. Links are not followed, so a dangling link still counts as an entry.
    if (fs::symlink_status(dir + "/" + exact, ec).type() != fs::file_type::not_found)
        return exact;
    // A directory that cannot be opened yields no entries, so a path not yet made keeps the
    // caller's spelling.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string candidate = entry.path().filename().string();
        std::u16string wide = FromUtf8(candidate);
        if (ToUtf8(wide) == candidate && EqualsNoCase(wide, name))
            return candidate;
    }
    return exact;
}

} // namespace

std::string NamedDeviceRootDir()
{
    std::string root = DefaultRoot();
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

std::string ErrnoText(int error) { return std::strerror(error); }

std::optional<std::string> DeviceRootProblem()
{
    const std::string root = NamedDeviceRootDir();
    std::error_code ec;
    const fs::file_status status = fs::status(root, ec);
    // A root that does not exist passes this test and is reported as not prepared by the next one.
    if (fs::exists(status) && !fs::is_directory(status))
        return "MIVREL_DEVICE=" + root + " is not a directory";
    if (!fs::is_directory(root + "/fs", ec))
        return "the device root " + root
            + " is not prepared: run mivrel-device prepare build/run (or set MIVREL_DEVICE)";
    const std::string registry = root + "/registry.db";
    const bool exists = fs::exists(registry, ec);
    // With no registry yet, the root itself must be writable, since the file would be created in
    // it.
    if (const int error = WriteAccessError(exists ? registry : root))
        return registry + ": " + ErrnoText(error);
    return std::nullopt;
}

std::string DeviceRootDir() { return Root(); }
std::string DeviceFsDir() { return Root() + "/fs"; }
std::string DeviceRunDir() { return Root() + "/run"; }
std::string DeviceRegistryPath() { return Root() + "/registry.db"; }

std::optional<std::string> HandsetPathToHost(std::u16string_view handsetPath)
{
    if (HasLoneSurrogate(handsetPath))
        return std::nullopt; // no Linux name for it: two such names would be one file
    std::vector<std::u16string> parts;
    std::u16string part;
    // Ends one component. Empty ones and "." vanish, and ".." drops the one before: \a\..\b leaves
    // b, while \a\..\.. is refused.
    auto flush = [&]() -> bool {
        if (part.empty() || part == u".") {
        } else if (part == u"..") {
            if (parts.empty())
                return false;
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (char16_t c : handsetPath) {
        if (c == 0)
            return std::nullopt;
        if (c == u'\\' || c == u'/') {
            if (!flush())
                return std::nullopt;
        } else {
            part += c;
        }
    }
    // The last component has no separator behind it to end it.
    if (!flush())
        return std::nullopt;

    std::string host = DeviceFsDir();
    // Each name is looked up in the directory built so far, so the spelling found on disk leads to
    // the next one.
    for (const std::u16string& name : parts)
        host += "/" + MatchEntry(host, name);
    return host;
}

std::optional<std::u16string> HostPathToHandset(std::string_view hostPath)
{
    std::string fsDir = DeviceFsDir();
    std::string path = fs::path(std::string(hostPath)).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path == fsDir)
        return std::u16string(u"\\");
    // The slash test keeps siblings out: with fs/ at /d/fs, the path /d/fs2/x shares the prefix
    // but is not below it.
    if (path.size() <= fsDir.size() || path.compare(0, fsDir.size(), fsDir) != 0
        || path[fsDir.size()] != '/')
        return std::nullopt;
    // Cut from the slash on, so /d/fs/a/b gives \a\b.
    std::u16string out = FromUtf8(path.substr(fsDir.size()));
    for (char16_t& c : out)
        if (c == u'/')
            c = u'\\';
    return out;
}

void SetDeviceRootForTests(const std::string& rootDir)
{
    DeviceState& state = State();
    {
        std::lock_guard lock(state.lock);
        state.root = fs::absolute(rootDir).lexically_normal().string();
        while (state.root.size() > 1 && state.root.back() == '/')
            state.root.pop_back();
        MakeLayout(state.root);
    }
    // Raised only after the new root is in place, so a module that sees the new number also finds
    // the new root.
    state.generation.fetch_add(1);
}

std::uint32_t DeviceGeneration() { return State().generation.load(); }

} // namespace platform::win
