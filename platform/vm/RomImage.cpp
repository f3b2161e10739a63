// Lookup in the ROM directory. The directory itself is generated at build time
// (rom/MakeRomBlob.py writes RomBlob.cpp in the build tree).
#include "platform/vm/RomImage.h"

#include <algorithm>
#include <cstring>

namespace platform::vm {

namespace rom {
extern const RomClass kClasses[];
extern const std::size_t kClassCount;
} // namespace rom

std::span<const RomClass> RomClasses() { return { rom::kClasses, rom::kClassCount }; }

const RomClass* FindRomClass(const char* name)
{
    std::span<const RomClass> classes = RomClasses();
    auto found = std::lower_bound(classes.begin(), classes.end(), name,
        [](const RomClass& entry, const char* key) { return std::strcmp(entry.name, key) < 0; });
    if (found == classes.end() || std::strcmp(found->name, name) != 0)
        return nullptr;
    return &*found;
}

} // namespace platform::vm
