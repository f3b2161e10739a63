/*
 * Compares a capture of the device's screen with a stored picture pixel by pixel. Both go through
 * the same decoder, and the fatal checks return early, so the pixel loop runs only after both
 * decoded with equal sizes.
 */
#include "graphics/tests/ScreenReference.h"

#include "graphics/tests/PngTestSupport.h"

#include "platform/display/Capture.h"
#include "platform/display/Screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace screen_test {

void ExpectScreenMatches(const std::string& referenceName)
{
    std::shared_ptr<platform::display::Screen> screen = platform::display::OpenScreen();
    ASSERT_TRUE(screen);
    const std::string captured = ::testing::TempDir() + referenceName;
    ASSERT_TRUE(platform::display::CaptureToPng(*screen, captured));
    const std::string reference = std::string(MIVREL_GRAPHICS_TEST_DATA) + "/" + referenceName;
    // Copying before the reference is read makes a writing run compare the capture with its own
    // copy.
    if (std::getenv("MIVREL_GRAPHICS_WRITE_REFERENCE"))
        std::filesystem::copy_file(
            captured, reference, std::filesystem::copy_options::overwrite_existing);
    int width = 0, height = 0, expectedWidth = 0, expectedHeight = 0;
    std::vector<uint32_t> pixels, expected;
    ASSERT_TRUE(png_test::OracleDecode(png_test::ReadFile(captured), width, height, pixels));
    ASSERT_TRUE(png_test::OracleDecode(
        png_test::ReadFile(reference), expectedWidth, expectedHeight, expected))
        << reference;
    ASSERT_EQ(width, expectedWidth);
    ASSERT_EQ(height, expectedHeight);
    int differing = 0;
    // Only the first five differing pixels are reported, but all are counted. With a width of 240,
    // index 485 is pixel 5,2.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] != expected[i] && differing++ < 5)
            ADD_FAILURE() << "pixel " << i % std::size_t(width) << "," << i / std::size_t(width)
                          << " differs from " << reference << " (see " << captured << ")";
    EXPECT_EQ(differing, 0);
}

} // namespace screen_test
