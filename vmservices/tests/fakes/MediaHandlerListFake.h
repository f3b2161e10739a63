// The media port for the tests, in place of the players that are not built yet: two types whose
// signature tests look at the first byte, and a record of what the glue called.
#pragma once

#include <string>
#include <vector>

namespace media_fake {

constexpr int kWaveType = 257; // data starting with 'W'
constexpr int kMidiType = 258; // data starting with 'M'

// Forgets the calls; `types` decides whether the port offers its two types.
void Reset(bool types = true);
// "destroy 258 7", "suspend 257 3", "resume ...", "tone 60 100 50", "stop tones".
std::vector<std::string> Calls();

} // namespace media_fake
