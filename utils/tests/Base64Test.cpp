/*
 * Checks Base64Decode against the base64 tool and against fixed results, through a helper that
 * asks for the size with a null buffer before it decodes into one allocated from that answer.
 */
#include "utils/Base64.h"

#include "utils/tests/UtilsTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::string Decode(const std::string& text)
{
    int size = 0;
    Base64Decode(text.c_str(), -1, nullptr, &size);
    // The spare byte keeps data() non-null for an empty result; a null buffer would make this a
    // size query, which returns 0.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
    EXPECT_EQ(Base64Decode(text.c_str(), static_cast<int>(text.size()), bytes.data(), &size), 1);
    return std::string(bytes.begin(), bytes.begin() + size);
}

TEST(Base64Decode, AgreesWithCoreutils)
{
    const std::string texts[] = {
        "TWFu",
        "TWE=",
        "TQ==",
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v",
        "MIIB\r\nIjAN\nBgkq hkiG9w0B\tAQEF+/8=",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        auto oracle = platform::testsupport::RunCommand({ "base64", "-d", "-i" }, text);
        ASSERT_EQ(oracle.exitCode, 0);
        EXPECT_EQ(Decode(text), oracle.output);
    }
}

TEST(Base64Decode, ShortGroupsSizeQueriesAndSmallBuffers)
{
    EXPECT_EQ(Decode("TQ"), "M");
    EXPECT_EQ(Decode("TWE"), "Ma");
    EXPECT_EQ(Decode("T"), "");
    EXPECT_EQ(Decode("!!*~"), "");

    std::uint8_t buffer[2] = { 0xEE, 0xEE };
    int size = 2;
    // Two bytes of room for three: the call fails, reports the full size and still fills what
    // fits.
    EXPECT_EQ(Base64Decode("TWFu", 4, buffer, &size), 0);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(buffer[0], 'M');
    EXPECT_EQ(buffer[1], 'a');
    size = 9;
    EXPECT_EQ(Base64Decode("TWFu", 4, nullptr, &size), 0);
    EXPECT_EQ(size, 3);
    size = 9;
    EXPECT_EQ(Base64Decode(nullptr, 4, buffer, &size), 0);
    // A null text leaves the size as it was.
    EXPECT_EQ(size, 9);
    EXPECT_EQ(Base64Decode("TWFu", 4, buffer, nullptr), 0);
}

} // namespace
