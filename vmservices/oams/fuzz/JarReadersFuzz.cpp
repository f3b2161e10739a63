// libFuzzer target: the installer's JAR reader and the core's on the same bytes. Where both open
// the archive they must see one directory at one base, and every entry both read must give the
// same bytes: a JAR that the installer checks on one view and the VM runs from another aborts.
#include "vmservices/oams/OamsInternal.h"

#include "platform/vm/Jar.h"
#include "platform/vm/ZipDirectory.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The entry names of the directory the core found, as far as its records hold together.
std::vector<std::string> Names(
    const std::vector<uint8_t>& bytes, const platform::vm::JarArchive& jar)
{
    std::vector<std::string> names;
    size_t at = jar.directoryOffset, end = size_t(jar.directoryOffset) + jar.directorySize;
    for (unsigned i = 0; i < jar.entryCount && names.size() < 32 && at + 46 <= end; ++i) {
        const uint8_t* fixed = bytes.data() + at;
        const auto record = platform::vm::ReadZipCentralRecord(fixed);
        size_t nameLength = record.nameBytes;
        size_t recordBytes = record.RecordBytes();
        if (at + recordBytes > end)
            break;
        std::string name(reinterpret_cast<const char*>(fixed + 46), nameLength);
        if (!name.empty() && name.find('\0') == std::string::npos)
            names.push_back(name);
        at += recordBytes;
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::vm;
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> bytes(data, data + size); // exactly the archive: ASan sees a step past it
    JarArchive core {};
    if (OpenJar(MemoryJarSource(bytes.data(), uint32_t(bytes.size())), &core) != JarStatus::Ok)
        return 0;
    OamsEnv env = mvEnvInitializeWithHeapManager(
        [](int32_t n) { return std::malloc(size_t(n)); }, std::free, nullptr);
    int32_t error = 0;
    OamsJar oams = OamsJarOpen(env, int32_t(bytes.size()), bytes.data(), nullptr, &error);
    if (error == OAMS_OK) {
        if (uint32_t(oams->directory) != core.directoryOffset || uint32_t(oams->base) != core.base)
            std::abort();
        auto work = std::make_unique<JarWorkArea>();
        for (const std::string& name : Names(bytes, core)) {
            JarEntry entry {};
            if (FindJarEntry(core, name.c_str(), &entry) != JarStatus::Ok
                || entry.size > (1u << 20))
                continue;
            std::vector<uint8_t> ours(entry.size ? entry.size : 1);
            bool coreRead
                = ReadJarEntry(core, name.c_str(), entry, ours.data(), *work) == JarStatus::Ok;
            int32_t length = int32_t(name.size());
            int32_t oamsSize = OamsJarGetEntrySize(env, oams, name.data(), length);
            if (!coreRead || oamsSize < 0)
                continue;
            std::vector<uint8_t> theirs(size_t(oamsSize) + 1);
            int32_t read = OamsJarReadEntry(
                env, oams, name.data(), length, theirs.data(), int32_t(theirs.size()));
            if (read >= 0
                && (uint32_t(read) != entry.size
                    || std::memcmp(ours.data(), theirs.data(), entry.size)))
                std::abort();
        }
        OamsJarClose(env, oams);
    }
    OamsEnvFinalize(env);
    return 0;
}
