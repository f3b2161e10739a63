// mivrel-device: sets up the device root named by MIVREL_DEVICE for a run.
//   mivrel-device prepare BUILD_DIR   directories, install links to the built programs, the
//                                     ROM overlay of a fresh handset (the empty suite index and
//                                     the protection domains), the settings a fresh handset has,
//                                     the help viewer, the hosts table
//   mivrel-device info                where the device root's parts are (nothing is made)
#include "platform/device/Simulator.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "platform/win/Utf.h"
#include "platform/win/Version.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

const char kUsageText[] = "usage: mivrel-device prepare BUILD_DIR | info\n";

namespace fs = std::filesystem;
using namespace platform::win;

// Built programs by their handset names; only those that exist in the build get a link.
struct Program {
    const char* handsetName;
    const char* buildPath;
};
constexpr Program kPrograms[] = {
    { kVmProgramName, "host/Mivrel_VM" },
    { "Mivrel_VM.exe.0409.mui", "host/Mivrel_VM.exe.0409.mui" },
    { kAmsProgramName, "port/ams/Mivrel_AMS" },
    { "Mivrel_AMS.exe.0409.mui", "port/ams/Mivrel_AMS.exe.0409.mui" },
    { kDaemonProgramName, "proj/mivreldaemon/MivrelDaemon" },
    { "PlatformCheck.exe", "platform/tools/mivrel-platform-check" },
};

bool SetDefaultString(HKEY key, const char16_t* name, const std::u16string& value)
{
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS)
        return true; // a setting the user changed stays
    auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes)
        == ERROR_SUCCESS;
}

bool SetDefaultDword(HKEY key, const char16_t* name, DWORD value)
{
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS)
        return true;
    return RegSetValueExW(
               key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value)
        == ERROR_SUCCESS;
}

// The keypad repeats a held key after half a second, eight times a second.
bool WriteKeyboardDefaults()
{
    HKEY keyboard = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Keybd", 0, nullptr, 0, 0, nullptr,
            &keyboard, nullptr)
        != ERROR_SUCCESS)
        return false;
    const bool ok = SetDefaultDword(keyboard, u"InitialDelay", 500)
        && SetDefaultDword(keyboard, u"RepeatRate", 8);
    RegCloseKey(keyboard);
    return ok;
}

// The settings the manager requires before it starts (it ends at once when one is missing); the
// host reads a heap size of 0 as its own default.
bool WriteManagerDefaults(HKEY settings)
{
    const std::pair<const char16_t*, DWORD> dwords[] = { { u"Ams_Run_Vm", 1 }, { u"TraceLog", 0 },
        { u"Volume", 3 }, { u"BackLightAlways", 0 }, { u"NetworkTimeout", 60 },
        { u"JavaHeapSize", 0 }, { u"AmsListIconSize", 16 }, { u"AMS_Font_Size", 12 },
        { u"VM_Font_Size0", 12 }, { u"VM_Font_Size1", 14 }, { u"VM_Font_Size2", 16 } };
    for (const auto& [name, value] : dwords)
        if (!SetDefaultDword(settings, name, value))
            return false;
    return SetDefaultString(settings, u"DEFAULT_DOWNLOAD_URL", u"http://localhost/")
        && SetDefaultString(settings, u"ConnMgr_DestNet", u"");
}

// The ROM overlay the build made beside the tools, copied over the device's one.
bool CopyOverlay(const fs::path& built)
{
    const fs::path target = fs::path(InstallDirHostPath()) / "QZFS2_Rom.bin";
    std::error_code ec;
    fs::copy_file(built, target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(
            stderr, "mivrel-device: %s: %s\n", target.string().c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

int Prepare(const std::string& buildDir)
{
    const fs::path host = fs::path(buildDir) / "host/Mivrel_VM";
    const fs::path overlay = fs::path(buildDir) / "platform/tools/QZFS2_Rom.bin";
    for (const fs::path& needed : { host, overlay }) {
        std::error_code ec;
        if (!fs::is_regular_file(needed, ec)) {
            std::fprintf(stderr,
                "mivrel-device: %s not found: BUILD_DIR must be a build folder such as "
                "build/run\n",
                needed.string().c_str());
            return 1;
        }
    }
    // A root that cannot hold a device says why before anything is made in it.
    const std::string root = NamedDeviceRootDir();
    std::error_code ec;
    if (fs::exists(root, ec) && !fs::is_directory(root, ec)) {
        std::fprintf(stderr, "mivrel-device: MIVREL_DEVICE=%s is not a directory\n", root.c_str());
        return 1;
    }
    if (!fs::create_directories(root, ec) && ec) {
        std::fprintf(stderr, "mivrel-device: %s: %s\n", root.c_str(), ec.message().c_str());
        return 1;
    }
    if (std::optional<std::string> problem = DeviceRootProblem();
        problem && problem->find("not prepared") == std::string::npos) {
        std::fprintf(stderr, "mivrel-device: %s\n", problem->c_str());
        return 1;
    }
    std::vector<InstallLink> links;
    for (const Program& program : kPrograms) {
        fs::path built = fs::path(buildDir) / program.buildPath;
        if (fs::exists(built))
            links.push_back({ program.handsetName, fs::absolute(built).string() });
    }
    if (!PrepareDeviceRoot(links)) {
        std::fprintf(stderr, "mivrel-device: preparing the device root %s failed: %s\n",
            root.c_str(), ErrorInWords(GetLastError()).c_str());
        return 1;
    }
    if (!CopyOverlay(overlay))
        return 1;

    HKEY settings = nullptr;
    if (RegCreateKeyExW(
            HKEY_CURRENT_USER, u"Software\\Mivrel", 0, nullptr, 0, 0, nullptr, &settings, nullptr)
        != ERROR_SUCCESS) {
        std::fprintf(stderr, "mivrel-device: cannot create the settings key\n");
        return 1;
    }
    bool ok
        = SetDefaultString(settings, u"Mivrel_Dir", kInstallDir) && WriteManagerDefaults(settings);
    RegCloseKey(settings);
    if (!ok) {
        std::fprintf(stderr, "mivrel-device: cannot write the install directory setting\n");
        return 1;
    }

    if (!platform::device::WriteDeviceDefaults() || !WriteKeyboardDefaults()) {
        std::fprintf(stderr, "mivrel-device: cannot write the device's default settings\n");
        return 1;
    }

    // The help viewer and the run-at-time service are system programs of the handset, found
    // in \Windows.
    for (const auto& [tool, handsetName] : { std::pair { "peghelp", "peghelp.exe" },
             std::pair { "mivrel-scheduler", "mivrel-scheduler.exe" } }) {
        fs::path built = fs::path(buildDir) / "platform/tools" / tool;
        if (!fs::exists(built))
            continue;
        fs::path windows = fs::path(DeviceFsDir()) / "Windows";
        std::error_code ec;
        fs::create_directories(windows, ec);
        fs::remove(windows / handsetName, ec);
        fs::create_symlink(fs::absolute(built), windows / handsetName, ec);
    }

    std::string hosts = DeviceRootDir() + "/hosts";
    if (!fs::exists(hosts))
        std::ofstream(hosts) << "127.0.0.1 localhost\n";

    std::printf("device root:       %s\n", DeviceRootDir().c_str());
    std::printf("install directory: %s\n", ToUtf8(kInstallDir).c_str());
    for (const InstallLink& link : links)
        std::printf("  %-18s -> %s\n", link.name.c_str(), link.target.c_str());
    return 0;
}

int Info()
{
    const std::string root = NamedDeviceRootDir();
    std::printf(
        "device root: %s\nfile system: %s/fs\nrun:         %s/run\nregistry:    %s/registry.db\n",
        root.c_str(), root.c_str(), root.c_str(), root.c_str());
    if (std::optional<std::string> problem = DeviceRootProblem())
        std::printf("state:       %s\n", problem->c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (AnswerVersion(argc, argv, "mivrel-device"))
        return 0;
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "prepare" && argc == 3)
        return Prepare(argv[2]);
    if (command == "--help" && argc == 2) {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (command == "info" && argc == 2)
        return Info();
    std::fputs(kUsageText, stderr);
    return 2;
}
