// The ROM image: the class files of the preloaded classes (our own Java sources under
// platform/vm/rom, compiled by javac at build time) embedded in the core as one byte blob with
// a directory sorted by class name. Read-only data of the program, the same in every run.
// Every native method of these classes needs a row in the binding table (Bindings.h); the ROM
// test runs javap over the image and names each native without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::vm {

struct RomClass {
    const char* name; // slash form, "java/lang/Object"
    const std::uint8_t* bytes; // the class file, valid for the life of the process
    std::uint32_t length;
};

// Every class of the image, sorted by name (byte order).
std::span<const RomClass> RomClasses();

// The class of that slash name, or null when the image has none.
const RomClass* FindRomClass(const char* name);

} // namespace platform::vm
