// The VM console as the log's tests see it: VmConsolePutChar records every character.
#pragma once

#include <string>

namespace console_recorder {

// The characters written since the last call, as 8-bit text (each is below 256 here).
std::string Take();

} // namespace console_recorder
