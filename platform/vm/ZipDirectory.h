// Where a ZIP archive's central directory and its base lie, found from the end record the way
// Java's own zip reader finds them: the directory ends where the end record starts, so it
// begins the directory size before it, and every offset stored in the archive (the end
// record's directory offset, the entries' local-header offsets) counts from the base, the
// directory's position less the offset the end record states. An archive with a stub in front
// therefore reads as it does on the JDK, and an end record whose offset field disagrees with
// its position is read through one view only. Both JAR readers (the core's and the services
// layer's) use this one rule.
#pragma once

#include <cstdint>

namespace platform::vm {

struct ZipDirectoryPlace {
    std::int64_t directory; // the first central record
    std::int64_t base; // where stored offsets count from
};

// False when the directory or the base would lie before the archive's first byte.
constexpr bool LocateZipDirectory(std::int64_t endRecordOffset, std::uint32_t directorySize,
    std::uint32_t directoryOffsetField, ZipDirectoryPlace& place)
{
    std::int64_t directory = endRecordOffset - std::int64_t { directorySize };
    std::int64_t base = directory - std::int64_t { directoryOffsetField };
    if (directory < 0 || base < 0)
        return false;
    place = ZipDirectoryPlace { directory, base };
    return true;
}

} // namespace platform::vm
