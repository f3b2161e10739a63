// The device's screen against a reference picture of the test data: the screen is captured to
// a PNG beside the test's other output and both pictures are read by libpng. With
// MIVREL_GRAPHICS_WRITE_REFERENCE set the capture becomes the reference.
#pragma once

#include <string>

namespace screen_test {

// Adds a failure naming the capture when a pixel differs.
void ExpectScreenMatches(const std::string& referenceName);

} // namespace screen_test
