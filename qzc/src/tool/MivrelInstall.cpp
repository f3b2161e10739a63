// mivrel-install FILE: installs a suite into the store of the device root named by
// MIVREL_DEVICE, as the manager's local install does: a descriptor (FILE ending in ".jad")
// whose "MIDlet-Jar-URL" names a JAR beside it or a file URL, or a JAR alone whose manifest
// serves as the descriptor. Prints the new suite's id; a suite the checks refuse prints its
// install status ("refused: install status 906") and exits with 1, the store left as it was; a
// file it cannot read exits with 1 too, bad usage with 2.
#include "qzc/src/kjava_fs_romExtFile.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzfs_gfs.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_ota.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

const char kUsageText[] = "usage: mivrel-install FILE.jad | FILE.jar\n";

namespace fs = std::filesystem;

std::optional<std::string> ReadHostFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value of a descriptor attribute ("Name: value" lines), trimmed; empty when absent.
std::string Attribute(const std::string& descriptor, const std::string& name)
{
    size_t at = 0;
    while (at < descriptor.size()) {
        size_t end = descriptor.find('\n', at);
        if (end == std::string::npos)
            end = descriptor.size();
        std::string line = descriptor.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0
            && line[name.size()] == ':') {
            const size_t first = line.find_first_not_of(" \t", name.size() + 1);
            return first == std::string::npos ? std::string() : line.substr(first);
        }
        at = end + 1;
    }
    return {};
}

// Where the descriptor's JAR lies: a file URL's path, else a name beside the descriptor.
fs::path JarPath(const fs::path& descriptorPath, const std::string& url)
{
    constexpr const char kFileScheme[] = "file://";
    if (url.compare(0, std::strlen(kFileScheme), kFileScheme) == 0)
        return fs::path(url.substr(std::strlen(kFileScheme)));
    return descriptorPath.parent_path() / url;
}

struct Outcome {
    bool refused = false; // by a check step, with its status
    int32_t status = QZMS_OTA_OTHER;
    int32_t suiteId = -1;
};
Outcome g_outcome;

int32_t OnCheck(int32_t kind, int32_t step, void*)
{
    if (kind == -1) {
        g_outcome.refused = true;
        g_outcome.status = step;
    }
    return 1;
}

int32_t OnInstall(int32_t kind, int32_t step, int32_t suiteId, InstallContext*)
{
    if (kind == -1) {
        g_outcome.status = step;
    } else if (kind == 10 && step == 10) {
        g_outcome.status = QZMS_OTA_SUCCESS;
        g_outcome.suiteId = suiteId;
    }
    return 1;
}

InstallSource Memory(const std::string& bytes)
{
    return InstallSource { kInstallSourceMemory, {}, reinterpret_cast<const uint8_t*>(bytes.data()),
        static_cast<int32_t>(bytes.size()) };
}

std::optional<std::string> ReadOrSay(const fs::path& path)
{
    std::error_code error;
    std::optional<std::string> bytes;
    if (fs::is_regular_file(path, error))
        bytes = ReadHostFile(path);
    if (!bytes)
        std::fprintf(stderr, "mivrel-install: cannot read %s\n", path.string().c_str());
    return bytes;
}

// The descriptor is checked before its JAR is read, as the manager checks it before the
// download; the installation then takes the JAR.
int32_t InstallFrom(const fs::path& file, const std::string& bytes)
{
    static InstallInfo info {};
    std::optional<std::string> jar;
    if (file.extension() == ".jad") {
        const std::string address = "file://" + fs::absolute(file).string();
        const InstallSource descriptor = Memory(bytes);
        qzms_ota_setup(0, &descriptor, address.c_str(), nullptr, 0, &info, OnCheck, OnInstall, 0);
        qzms_ota_checkDescriptor();
        if (g_outcome.refused)
            return g_outcome.status;
        jar = ReadOrSay(JarPath(file, Attribute(bytes, "MIDlet-Jar-URL")));
        if (!jar)
            return QZMS_OTA_INVALID_JAR;
        const InstallSource jarSource = Memory(*jar);
        qzms_ota_setup(0, nullptr, nullptr, &jarSource, 0, &info, OnCheck, OnInstall, 0);
        qzms_ota_installInternal();
        return g_outcome.status;
    }
    const InstallSource none { kInstallSourceNone, {}, nullptr, 0 };
    const InstallSource jarSource = Memory(bytes);
    qzms_ota_setup(0, &none, "", &jarSource, 0, &info, OnCheck, OnInstall, 0);
    qzms_ota_checkManifest();
    if (!g_outcome.refused)
        qzms_ota_installInternal();
    return g_outcome.status;
}

int Install(const fs::path& file)
{
    const std::optional<std::string> bytes = ReadOrSay(file);
    if (!bytes)
        return 1;
    InitGfsPhysicalRoots();
    qzfs_init();
    if (kjava_fs_romExtFile_init(u"\\Program Files\\Mivrel\\QZFS2_Rom.bin") != 0
        || qzms_init(0) != 0) {
        std::fprintf(stderr, "mivrel-install: the suite store cannot be opened\n");
        qzfs_fin();
        return 1;
    }
    const int32_t status = InstallFrom(file, *bytes);
    qzms_uninit();
    qzfs_fin();
    if (status != QZMS_OTA_SUCCESS) {
        std::printf("refused: install status %d\n", status);
        return 1;
    }
    std::printf("%d\n", g_outcome.suiteId);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(kUsageText, stderr);
        return 2;
    }
    return Install(argv[1]);
}
