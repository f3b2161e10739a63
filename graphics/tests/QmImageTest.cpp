// Images on a started core: the alpha kind from the decoded content, ARGB images with and
// without alpha processing, sizes that overflow or pass the image memory, the read-back with an
// upward scan, and the collection a full account runs before it refuses.
#include "graphics/QmImage.h"
#include "graphics/ImageMem.h"
#include "graphics/tests/PngTestSupport.h"

#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace png_test;

class QmImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_core = new services_core::ServicesCore(4 << 20, 12 << 20); }
    static void TearDownTestSuite()
    {
        delete s_core;
        s_core = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_core->Started());
        m_total = ImageMemTotal();
    }
    void TearDown() override
    {
        for (int32_t h : m_images)
            QmImageDestroy(h);
        ImageMemSetCollector(nullptr);
        EXPECT_EQ(ImageMemTotal(), m_total);
        console_recorder::Take();
    }
    int32_t Keep(int32_t handle)
    {
        if (handle != -1)
            m_images.push_back(handle);
        return handle;
    }
    int32_t FromPng(const Bytes& file, int32_t& result)
    {
        return Keep(QmImageCreate(file.data(), int32_t(file.size()), &result));
    }

    static services_core::ServicesCore* s_core;
    std::vector<int32_t> m_images;
    int64_t m_total = 0;
};

services_core::ServicesCore* QmImageTest::s_core = nullptr;

// A 3 x 1 RGBA PNG of the given alphas.
Bytes Rgba(std::vector<uint8_t> alphas)
{
    Bytes raw = { 0 };
    for (uint8_t a : alphas)
        raw.insert(raw.end(), { 0x12, 0x34, 0x56, a });
    return Build({ { "IHDR", Ihdr(uint32_t(alphas.size()), 1, 8, 6) }, { "IDAT", Deflate(raw) },
        { "IEND", {} } });
}

TEST_F(QmImageTest, PngAlphaKindFollowsTheContent)
{
    struct Case {
        std::vector<uint8_t> alphas;
        int32_t kind;
    };
    const Case cases[] = { { { 0xFF, 0xF8, 0xFF }, 0 }, { { 0xFF, 0, 0xFF }, 1 },
        { { 0xFF, 0x80, 0 }, 2 }, { { 0xF7, 0xFF, 0xFF }, 2 } };
    for (const auto& c : cases) {
        int32_t result = 7;
        int32_t h = FromPng(Rgba(c.alphas), result);
        ASSERT_NE(h, -1);
        EXPECT_EQ(result, 0);
        QmImage* image = gfxImageFromHandle(h);
        EXPECT_EQ(image->alphaKind, c.kind);
        EXPECT_EQ(image->writable, 0);
        EXPECT_EQ(image->alpha == QM_NO_ALPHA_PLANE, c.kind == 0);
        EXPECT_EQ(image->pixels[0], 0x11AA);
    }
    // 0xF7 keeps level 30, then two run marks
    int32_t result;
    QmImage* image = gfxImageFromHandle(FromPng(Rgba({ 0xF7, 0xFF, 0xFF }), result));
    EXPECT_EQ(std::vector<uint8_t>(image->alpha, image->alpha + 3),
        (std::vector<uint8_t> { 30, 0x82, 0x81 }));
}

TEST_F(QmImageTest, PngPixelsReadBackAsLibpngDecodesThem)
{
    Bytes file = Write({ 19, 7, 2, 8, true, false, 0 }, 3);
    int w, h;
    std::vector<uint32_t> oracle;
    ASSERT_TRUE(OracleDecode(file, w, h, oracle));
    int32_t result;
    int32_t image = FromPng(file, result);
    ASSERT_NE(image, -1);
    EXPECT_EQ(QmImageGetWidth(image), 19);
    EXPECT_EQ(QmImageGetHeight(image), 7);
    std::vector<uint32_t> back(w * h);
    QmRect all { 0, 0, w, h };
    ASSERT_EQ(QmImageGetARGB(image, back.data(), 0, int32_t(back.size()), w, &all), 0);
    for (size_t i = 0; i < back.size(); ++i)
        ASSERT_EQ(back[i], 0xFF000000u | gfxWidenRGB565(gfxPackRGB565(oracle[i]))) << i;
}

TEST_F(QmImageTest, FailuresGiveTheirResultsAndKeepNothing)
{
    int32_t result;
    // Not a PNG, and no codec of the imaging factory takes it
    const uint8_t text[] = "plain text, no picture";
    EXPECT_EQ(Keep(QmImageCreate(text, sizeof text, &result)), -1);
    EXPECT_EQ(result, -2);
    // A valid header whose pixels pass the image memory, and one that overflows 32 bits
    for (auto [w, h] : { std::pair { 4096u, 4096u }, { 65536u, 65536u }, { 0x7FFFFFFFu, 3u } }) {
        Bytes big
            = Build({ { "IHDR", Ihdr(w, h, 8, 6) }, { "IDAT", Deflate({ 0 }) }, { "IEND", {} } });
        EXPECT_EQ(FromPng(big, result), -1) << w;
        EXPECT_EQ(result, -1) << w;
    }
    // Damage in the first IDAT
    Bytes bad = Rgba({ 1, 2, 3 });
    bad[45] ^= 0xFF;
    EXPECT_EQ(FromPng(bad, result), -1);
    EXPECT_EQ(result, -2);
    EXPECT_EQ(QmImageCreateUnsupported(&result), -1);
    EXPECT_EQ(result, -3);
}

TEST_F(QmImageTest, ArgbImagesWithAndWithoutAlphaProcessing)
{
    const uint32_t argb[4] = { 0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0 };
    int32_t result;
    QmImage* processed = gfxImageFromHandle(Keep(QmImageCreateFromARGB(argb, 2, 2, 1, &result)));
    ASSERT_NE(processed, nullptr);
    EXPECT_EQ(processed->alphaKind, 2);
    EXPECT_EQ(std::vector<uint8_t>(processed->alpha, processed->alpha + 4),
        (std::vector<uint8_t> { 0x82, 0x81, 0x82, 0x81 }));
    QmImage* plain = gfxImageFromHandle(Keep(QmImageCreateFromARGB(argb, 2, 2, 0, &result)));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->alphaKind, 0);
    EXPECT_EQ(std::vector<uint8_t>(plain->alpha, plain->alpha + 4), std::vector<uint8_t>(4, 0xFF));
    EXPECT_EQ(plain->writable, 0);
    // Sizes from Java that wrap 32 bits or pass the image memory
    for (auto [w, h] :
        { std::pair { 65536, 65536 }, { 0x7FFFFFFF, 2 }, { 2048, 2048 }, { 0, 5 }, { -1, -1 } }) {
        result = 0;
        EXPECT_EQ(Keep(QmImageCreateFromARGB(argb, w, h, 1, &result)), -1) << w;
        EXPECT_EQ(result, -1) << w;
    }
}

TEST_F(QmImageTest, UpwardScanWritesRowsTowardsTheStartAndStaysInTheArray)
{
    const uint32_t argb[6]
        = { 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF, 0xFF000000, 0xFF0000FF };
    int32_t result;
    int32_t image = Keep(QmImageCreateFromARGB(argb, 3, 2, 1, &result));
    ASSERT_NE(image, -1);
    // Row 0 at index 3, row 1 at index 0: the second row before the first
    std::vector<uint32_t> out(6, 0x12345678);
    QmRect region { 0, 0, 3, 2 };
    ASSERT_EQ(QmImageGetARGB(image, out.data() + 3, 3, 3, -3, &region), 0);
    EXPECT_EQ(out,
        (std::vector<uint32_t> {
            0xFFFFFFFF, 0xFF000000, 0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000 }));
    // With no room before out, only the region's first row is written
    std::vector<uint32_t> guard(8, 0x12345678);
    ASSERT_EQ(QmImageGetARGB(image, guard.data() + 1, 0, 3, -3, &region), 0);
    EXPECT_EQ(guard[0], 0x12345678u);
    EXPECT_EQ(guard[1], 0xFF0000FFu);
    EXPECT_EQ(guard[4], 0x12345678u);
}

int g_collections = 0;
void* g_spare = nullptr;
void CountingCollector()
{
    ++g_collections;
    ImageMemFree(g_spare);
    g_spare = nullptr;
}

TEST_F(QmImageTest, FullAccountCollectsBeforeItRefuses)
{
    ImageMemSetCollector(CountingCollector);
    g_collections = 0;
    int64_t room = kImageMemLimitBytes - ImageMemTotal();
    void* bulk = ImageMemAlloc(room - 1000 - 8);
    g_spare = ImageMemAlloc(1000);
    ASSERT_NE(bulk, nullptr);
    ASSERT_NE(g_spare, nullptr);
    EXPECT_EQ(ImageMemTotal(), kImageMemLimitBytes);
    EXPECT_EQ(g_collections, 0);
    // The collection frees the spare block: room enough for 900 bytes, not for a second time
    void* after = ImageMemAlloc(900);
    EXPECT_NE(after, nullptr);
    EXPECT_EQ(g_collections, 1);
    EXPECT_EQ(ImageMemAlloc(900), nullptr);
    EXPECT_EQ(g_collections, 2);
    ImageMemFree(after);
    ImageMemFree(bulk);
}

} // namespace
