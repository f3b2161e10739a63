// The resource compiler as a function, for the fuzz target that feeds it sources: mivrel-rc is
// this plus reading and writing files. Built without its main() (MIVREL_RC_NO_MAIN) there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui::rc {

// The image of a resource source (ResourceFormat.h); image files are read from baseDirectory.
// Throws std::runtime_error naming the line when the source is refused.
std::vector<std::uint8_t> CompileResources(
    const std::string& source, const std::string& baseDirectory);

} // namespace platform::ui::rc
