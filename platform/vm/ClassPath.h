// Finding a class's bytes: the ROM image first, then the MIDlet's "/app.jar", which the core
// reads through the file hooks (open, seek, many small reads, close) for every lookup. Also
// reads resources of "/app.jar". VM run thread only; no malloc: the bytes of a JAR entry go
// into memory from the caller's allocator, and inflation uses a work area in the VM sections.
#pragma once

#include "platform/vm/ClassFile.h"
#include "platform/vm/Jar.h"

#include <cstdint>

namespace platform::vm {

inline constexpr const char* kAppJarName = "/app.jar";

struct ClassBytes {
    const std::uint8_t* bytes;
    std::uint32_t length;
    const char* source; // null for the ROM, kAppJarName for the JAR
};

enum class ClassLookupStatus {
    Found,
    NotFound, // neither in the ROM nor in the JAR (or no JAR mounted)
    BadName, // empty, too long, or not a class name (".", "[", a leading '/')
    BadArchive, // the JAR or its entry could not be read; jarStatus says why
    OutOfMemory, // the allocator gave null
};

struct ClassLookup {
    ClassLookupStatus status;
    JarStatus jarStatus; // for BadArchive
};

// Finds `className` (slash form, no ".class"). ROM bytes are borrowed from the image; the
// bytes of a JAR class are read into `allocator` memory, which they need only until parsed.
// A class found in the JAR is first passed to mvHook_checkClassSource (which may end the run).
ClassLookup FindClassBytes(
    const char* className, const ClassFileAllocator& allocator, ClassBytes* out);

// Reads the entry `path` of "/app.jar" (no leading '/') into `allocator` memory. A zero-length
// entry gives a valid pointer and length 0. NotFound when there is no such entry or no JAR.
JarStatus ReadAppJarEntry(const char* path, const ClassFileAllocator& allocator,
    const std::uint8_t** bytes, std::uint32_t* length);

} // namespace platform::vm
