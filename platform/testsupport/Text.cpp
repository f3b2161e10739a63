/*
 * Converts between UTF-16 strings and their little-endian bytes, and uses that form to carry a
 * python3 child's decoding of some bytes back to a test.
 */
#include "platform/testsupport/Text.h"

#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

namespace platform::testsupport {

std::string Utf16LeBytes(const std::u16string& text)
{
    std::string bytes;
    for (char16_t c : text) {
        // Low byte first whatever the host's own order: U+20AC becomes AC 20.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

std::u16string FromUtf16LeBytes(const std::string& bytes)
{
    std::u16string text;
    // Testing i + 1 stops before an unpaired last byte and also holds for empty input, where
    // size() - 1 would wrap.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(
            static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

std::u16string PythonDecode(
    const std::string& bytes, const std::string& codec, const std::string& errors)
{
    CommandResult result = RunCommand({ "python3", "-c",
                                          "import sys; sys.stdout.buffer.write(sys.stdin.buffer"
                                          ".read().decode(sys.argv[1], sys.argv[2])"
                                          ".encode('utf-16-le'))",
                                          codec, errors },
        bytes);
    // A failed run is recorded but does not stop here: whatever output came back is still
    // converted.
    EXPECT_EQ(result.exitCode, 0) << "python3 decoding " << codec;
    return FromUtf16LeBytes(result.output);
}

} // namespace platform::testsupport
