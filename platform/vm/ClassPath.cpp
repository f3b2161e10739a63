// The class path of a run: the ROM image, then "/app.jar" through the file hooks. The JAR is
// opened for each lookup and closed on every way out (a run exit thrown by a hook included).
#include "platform/vm/ClassPath.h"

#include "platform/vm/RomImage.h"
#include "platform/vm/VmHooks.h"
#include "platform/vm/VmSections.h"

#include <cstring>

namespace platform::vm {

namespace {

constexpr std::size_t kMaxClassNameBytes = 1024;

// Scratch for inflation only: nothing in it outlives a call.
MIVREL_VM_BSS JarWorkArea s_jarWorkArea;

bool ReadThroughHooks(
    const JarSource& source, std::uint32_t offset, void* buffer, std::uint32_t length)
{
    mvFileHandle file = source.context;
    if (offset > 0x7FFFFFFFu || mvHook_fileSeek(file, static_cast<int>(offset), 0) != 0)
        return false;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (length > 0) {
        int count = mvHook_fileRead(file, out, 1, static_cast<int>(length));
        if (count <= 0 || static_cast<std::uint32_t>(count) > length)
            return false;
        out += count;
        length -= static_cast<std::uint32_t>(count);
    }
    return true;
}

// "/app.jar" open through the hooks for the length of a scope.
class AppJar {
public:
    AppJar()
        : m_file(mvHook_fileOpen(kAppJarName, "rb"))
    {
    }
    ~AppJar()
    {
        if (m_file)
            mvHook_fileClose(m_file);
    }
    AppJar(const AppJar&) = delete;
    AppJar& operator=(const AppJar&) = delete;

    // NotFound when nothing is mounted under the name.
    JarStatus Open(JarArchive* archive)
    {
        if (!m_file)
            return JarStatus::NotFound;
        int length = mvHook_fileLength(m_file);
        if (length < 0)
            return JarStatus::ReadFailed;
        JarSource source { ReadThroughHooks, m_file, static_cast<std::uint32_t>(length) };
        return OpenJar(source, archive);
    }

private:
    mvFileHandle m_file;
};

JarStatus ReadEntry(const char* path, const ClassFileAllocator& allocator,
    const std::uint8_t** bytes, std::uint32_t* length)
{
    AppJar jar;
    JarArchive archive;
    JarStatus status = jar.Open(&archive);
    if (status != JarStatus::Ok)
        return status;
    JarEntry entry;
    status = FindJarEntry(archive, path, &entry);
    if (status != JarStatus::Ok)
        return status;
    // One byte at least, so that an empty entry still has an address.
    auto* buffer = static_cast<std::uint8_t*>(
        allocator.allocate(allocator.context, entry.size ? entry.size : 1));
    if (!buffer)
        return JarStatus::OutOfMemory;
    status = ReadJarEntry(archive, path, entry, buffer, s_jarWorkArea);
    if (status != JarStatus::Ok)
        return status;
    *bytes = buffer;
    *length = entry.size;
    return JarStatus::Ok;
}

bool IsLookupName(const char* name, std::size_t length)
{
    if (length == 0 || length > kMaxClassNameBytes || name[0] == '/' || name[length - 1] == '/')
        return false;
    return std::strpbrk(name, ".[;") == nullptr && std::strstr(name, "//") == nullptr;
}

} // namespace

ClassLookup FindClassBytes(
    const char* className, const ClassFileAllocator& allocator, ClassBytes* out)
{
    std::size_t nameLength = std::strlen(className);
    if (!IsLookupName(className, nameLength))
        return { ClassLookupStatus::BadName, JarStatus::Ok };
    if (const RomClass* rom = FindRomClass(className)) {
        *out = ClassBytes { rom->bytes, rom->length, nullptr };
        return { ClassLookupStatus::Found, JarStatus::Ok };
    }

    char path[kMaxClassNameBytes + sizeof ".class"];
    std::memcpy(path, className, nameLength);
    std::memcpy(path + nameLength, ".class", sizeof ".class");
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    JarStatus status = ReadEntry(path, allocator, &bytes, &length);
    switch (status) {
    case JarStatus::Ok:
        break;
    case JarStatus::NotFound:
        return { ClassLookupStatus::NotFound, status };
    case JarStatus::OutOfMemory:
        return { ClassLookupStatus::OutOfMemory, status };
    default:
        return { ClassLookupStatus::BadArchive, status };
    }
    mvHook_checkClassSource(className, kAppJarName);
    *out = ClassBytes { bytes, length, kAppJarName };
    return { ClassLookupStatus::Found, JarStatus::Ok };
}

JarStatus ReadAppJarEntry(const char* path, const ClassFileAllocator& allocator,
    const std::uint8_t** bytes, std::uint32_t* length)
{
    return ReadEntry(path, allocator, bytes, length);
}

} // namespace platform::vm
