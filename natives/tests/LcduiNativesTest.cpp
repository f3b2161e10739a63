// The Graphics, Font, Image and game natives on our VM: a probe class compiled against the ROM
// at build time draws into mutable images through the real port and prints what a MIDlet sees,
// with the collector moving every object at each allocation. drawRegion's eight transforms are
// checked against pixman; the other pixels against tables.
#include "graphics/GfxColour.h"
#include "graphics/QmFont.h"
#include "graphics/VirtualScreen.h"
#include "natives/mvNatives.h"
#include "platform/gdi/Fonts.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/vm/Bindings.h"
#include "platform/vm/Interpreter.h"
#include "platform/vm/testhooks/TestHooks.h"
#include "vmservices/mvMemory.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace platform::vm;

// What one run leaves behind, copied out before the graphics are shut down. An exitCode of -1 with
// everything else empty means the memory area could not be had; a screenWidth of 0 means there was
// no screen surface to copy.
struct ProbeRun {
    int exitCode;
    std::string out;
    std::string vm;
    std::vector<std::uint16_t> screen; // the virtual screen at the run's end, row after row
    int32_t screenWidth = 0;
};

class LcduiNatives : public ::testing::Test {
protected:
    // The device root and the jar's bytes are made once and shared by every test here. Each run
    // mounts the same bytes again, so nothing may change them.
    static void SetUpTestSuite()
    {
        s_root = new platform::testsupport::TestDeviceRoot;
        // java/lcdui/LcduiProbe.java, compiled against the ROM at build time.
        s_jar
            = new std::vector<std::uint8_t>(platform::testsupport::ReadFileBytes(MIVREL_LCDUI_JAR));
    }
    static void TearDownTestSuite()
    {
        delete s_jar;
        delete s_root;
    }

    // Runs the probe's scenario in a run laid out as the services layer lays it out: the
    // native memory manager's area first, the Java heap after it.
    static ProbeRun Run(const char* scenario, bool stress = true)
    {
        // The 16 MiB area is cut in three: 1,024 bytes of roots, 2 MiB for the native memory
        // manager and the rest for the Java heap, 16,777,216 - 1,024 - 2,097,152 = 14,679,040
        // bytes.
        constexpr std::int32_t kAreaBytes = 16 << 20, kRootsBytes = 1024, kNativeBytes = 2 << 20;
        testhooks::CoreRun run(kAreaBytes, false);
        auto* area = reinterpret_cast<std::uint8_t*>(run.TemporaryRoots());
        EXPECT_NE(area, nullptr);
        // EXPECT_NE only records the failure and goes on, so this return is what keeps the null
        // pointer from being used.
        if (!area)
            return { -1, "", "", {}, 0 };
        std::uint8_t* native = area + kRootsBytes;
        // The last size covers the native part and the heap together, that is, everything after
        // the roots.
        EXPECT_EQ(mvMemory_initialize(native, kNativeBytes, kAreaBytes - kRootsBytes), 0);
        mvMemory_resetHandles();
        const std::int32_t heapBytes = kAreaBytes - kRootsBytes - kNativeBytes;
        // The heap begins where the native part ends. The capacity flag is worked out from the
        // same heapBytes, so the two must change together.
        testhooks::SetChunkArea(native + kNativeBytes, heapBytes);
        vmSetFlag(kVmFlagHeapCapacity, vmComputeHeapCapacity(heapBytes));
        ResetNativeBindingsForTests();
        mvNatives_registerBindings();
        // The backend is picked before the fonts are initialised and put back at the end of the
        // run. The widths the font scenario expects hold for this backend.
        platform::gdi::SetFontBackendForTests(platform::gdi::FontBackend::Bitmap);
        KJFimplFont_Init(240, 320);
        KJFimplAlphaBlend_Init(240, 320);
        initialize_qm_font();
        EXPECT_EQ(kjava_gfx_init(), 1);
        testhooks::MountFile("/app.jar", *s_jar);
        SetStressForNextRun(stress);
        // argv needs writable characters, so the scenario's name is copied into a string that
        // lives until the run is over.
        std::string name = scenario;
        char* argv[] = { name.data(), nullptr };
        int exitCode;
        try {
            // A run can end by returning its exit code or by throwing RunExit. Both ways meet
            // after the catch, so the stress setting is cleared and the shutdown done in either
            // case.
            exitCode = kvm_main("/app.jar", "LcduiProbe", 1, argv);
        } catch (const RunExit& exit) {
            exitCode = exit.ExitCode();
        }
        SetStressForNextRun(false);
        ProbeRun outcome { exitCode, testhooks::StdoutText(), testhooks::VmOutput(), {}, 0 };
        if (const QmOffScreen* screen = gfxGetScreenSurface()) {
            // The pixels are copied now because the surface is shut down just below. The copy
            // takes width times height pixels in one piece, so pixel (x, y) is at y * screenWidth
            // + x.
            outcome.screen.assign(screen->pixels, screen->pixels + screen->width * screen->height);
            outcome.screenWidth = screen->width;
        }
        // Shut down in the reverse order of the initialisation above.
        kjava_gfx_fin();
        finalize_qm_font();
        KJFimplAlphaBlend_Fin();
        KJFimplFont_Fin();
        platform::gdi::SetFontBackendForTests(std::nullopt);
        return outcome;
    }

    // Splits the probe's output into lines. A bad exit code is reported with both outputs but does
    // not stop the test, so the comparison of the lines still shows how far the probe got. A
    // newline at the very end adds no empty line.
    static std::vector<std::string> Output(const ProbeRun& run)
    {
        EXPECT_EQ(run.exitCode, 0) << run.vm << run.out;
        std::vector<std::string> lines;
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    static platform::testsupport::TestDeviceRoot* s_root;
    static std::vector<std::uint8_t>* s_jar;
};

platform::testsupport::TestDeviceRoot* LcduiNatives::s_root = nullptr;
std::vector<std::uint8_t>* LcduiNatives::s_jar = nullptr;

using Lines = std::vector<std::string>;

// The first eight lines are the image, one letter a pixel, and the last is the clip. The blue
// outline is 5 pixels wide and 4 high, which is what MIDP's drawRect covers for a width of 4 and a
// height of 3.
TEST_F(LcduiNatives, ShapesLandTranslatedAndClipped)
{
    EXPECT_EQ(Output(Run("shapes")),
        (Lines {
            "............",
            ".RRR..BBBBB.",
            ".RRR..B...B.",
            "......B...B.",
            "......BBBBB.",
            ".....WW.W...",
            "............",
            "GGGGGGGGGGGG",
            "clip 3,0,1,8",
        }));
}

// A grey of 128 reads back as the same value in all three channels, 80 in hex each.
TEST_F(LcduiNatives, TranslationClipRectGreyAndStroke)
{
    EXPECT_EQ(Output(Run("state")),
        (Lines {
            "translated clip -8,-17",
            "touching 12,0",
            "far 0,0,0,0",
            "grey 808080 128",
            "color 345678",
            "stroke 1",
        }));
}

// Each line is a case's number and the exception it threw. The numbers tie this list to the order
// of the cases in the probe, so a new case belongs at the end of both.
TEST_F(LcduiNatives, ArgumentErrorsAreTheExceptionsMidpNames)
{
    const Lines expected = {
        "0 java.lang.IllegalArgumentException",
        "1 java.lang.IllegalArgumentException",
        "2 java.lang.NullPointerException",
        "3 java.lang.StringIndexOutOfBoundsException",
        "4 java.lang.ArrayIndexOutOfBoundsException",
        "5 java.lang.IllegalArgumentException",
        "6 java.lang.IllegalArgumentException",
        "7 java.lang.IllegalArgumentException",
        "8 java.lang.ArrayIndexOutOfBoundsException",
        "9 java.lang.ArrayIndexOutOfBoundsException",
        "10 java.lang.ArrayIndexOutOfBoundsException",
        "11 java.lang.ArrayIndexOutOfBoundsException",
        "12 java.lang.IllegalArgumentException",
        "13 java.lang.IllegalArgumentException",
        "14 java.lang.IllegalArgumentException",
        "15 java.lang.IllegalArgumentException",
        "16 java.lang.ArrayIndexOutOfBoundsException",
        "17 java.lang.ArrayIndexOutOfBoundsException",
        "18 java.lang.ArrayIndexOutOfBoundsException",
        "19 java.lang.IllegalArgumentException",
        "20 java.lang.IllegalArgumentException", // undecodable bytes are the caller's fault
        "21 java.lang.NullPointerException",
        "22 java.lang.OutOfMemoryError",
    };
    EXPECT_EQ(Output(Run("errors")), expected);
}

// ---- drawRegion against pixman

using PixmanImage = std::unique_ptr<pixman_image_t, decltype(&pixman_image_unref)>;

// The probe's 5 x 3 pattern: pixel i has the RGB565 fields (2 i, 4 i, 31 - 2 i), widened.
std::vector<std::uint32_t> Pattern()
{
    // The fields stay in range up to i = 14, which gives (28, 56, 3). Widening repeats the top
    // bits at the bottom: i = 1 has the fields (2, 4, 29) and becomes 0xFF1010EF, since 29 << 3 |
    // 29 >> 2 is 232 + 7 = 239.
    std::vector<std::uint32_t> rgb(15);
    for (std::uint32_t i = 0; i < 15; ++i) {
        const std::uint32_t r = 2 * i, g = 4 * i, b = 31 - 2 * i;
        rgb[i] = 0xFF000000 | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    }
    return rgb;
}

// The region (1, 0, 3, 2) under MIDP transform t at (1, 2) of a black 8 x 8 image: a
// destination pixel (u, v) of the region samples the source at M (u, v).
std::vector<std::uint32_t> PixmanRegion(int t)
{
    // One row a transform, in the order of MIDP's constants. The four numbers are M by rows:
    // source x is k[0] u + k[1] v and source y is k[2] u + k[3] v. Rows 4 to 7 swap the axes; row
    // 5, for one, is the turn by 90 degrees.
    static const int kCoeffs[8][4] = { { 1, 0, 0, 1 }, { 1, 0, 0, -1 }, { -1, 0, 0, 1 },
        { -1, 0, 0, -1 }, { 0, 1, 1, 0 }, { 0, 1, -1, 0 }, { 0, -1, 1, 0 }, { 0, -1, -1, 0 } };
    const int sx = 1, sy = 0, w = 3, h = 2;
    std::vector<std::uint32_t> source = Pattern();
    std::vector<std::uint32_t> target(64, 0xFF000000);
    // pixman works on the vectors' own memory and makes no copy, so they are declared before the
    // images and outlive them. The last number is the row length in bytes, 5 * 4 = 20.
    PixmanImage src(
        pixman_image_create_bits(PIXMAN_a8r8g8b8, 5, 3, source.data(), 5 * 4), pixman_image_unref);
    PixmanImage dst(
        pixman_image_create_bits(PIXMAN_a8r8g8b8, 8, 8, target.data(), 8 * 4), pixman_image_unref);
    const int* k = kCoeffs[t];
    pixman_transform_t m;
    pixman_transform_init_identity(&m);
    // pixman's transform leads from the destination to the source, the same direction as M, so the
    // coefficients go in without being inverted.
    m.matrix[0][0] = pixman_int_to_fixed(k[0]);
    m.matrix[0][1] = pixman_int_to_fixed(k[1]);
    // An axis that runs backwards starts at the region's far edge. The whole width is added, not
    // the width less one, because pixman samples at pixel centres: under transform 2 the offset is
    // 1 + 3 = 4, and u = 0.5 reads x = 3.5, which is column 3, the region's last.
    m.matrix[0][2] = pixman_int_to_fixed(sx + (k[0] < 0 || k[1] < 0 ? w : 0));
    m.matrix[1][0] = pixman_int_to_fixed(k[2]);
    m.matrix[1][1] = pixman_int_to_fixed(k[3]);
    m.matrix[1][2] = pixman_int_to_fixed(sy + (k[2] < 0 || k[3] < 0 ? h : 0));
    pixman_image_set_transform(src.get(), &m);
    pixman_image_set_filter(src.get(), PIXMAN_FILTER_NEAREST, nullptr, 0);
    // The transforms that swap the axes turn the 3 x 2 region into one 2 wide and 3 high.
    const int dw = t >= 4 ? h : w, dh = t >= 4 ? w : h;
    // The source origin is 0, 0 because the region's own offset is already in the matrix; (1, 2)
    // is the place in the target.
    pixman_image_composite32(
        PIXMAN_OP_SRC, src.get(), nullptr, dst.get(), 0, 0, 0, 0, 1, 2, dw, dh);
    return target;
}

// Puts a space before each pixel, so the text can follow the "t0" label directly. Nothing is
// padded: the pixels are all opaque, and the leading ff gives each of them eight digits.
std::string Hex(const std::vector<std::uint32_t>& pixels)
{
    std::ostringstream out;
    for (std::uint32_t p : pixels)
        out << ' ' << std::hex << p;
    return out.str();
}

TEST_F(LcduiNatives, DrawRegionUnderEveryTransformMatchesPixman)
{
    const Lines lines = Output(Run("regions"));
    // Eight transforms and three further lines. The test stops here on any other number, since the
    // lines are then read by index.
    ASSERT_EQ(lines.size(), 11u);
    for (int t = 0; t < 8; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(lines[t], "t" + std::to_string(t) + Hex(PixmanRegion(t)));
    }
    // A 10 x 20 region turned by 90 degrees covers 20 x 10 pixels
    EXPECT_EQ(lines[8], "rot90 200 20x10");
    // copyArea takes BASELINE | LEFT as TOP | LEFT
    EXPECT_EQ(lines[9], "R..R..");
    EXPECT_EQ(lines[10], ".B..B.");
}

// The pixel rows and the labelled values are compared as one list, so a missing or extra line
// fails as well.
TEST_F(LcduiNatives, DrawRgbAndGetRgbReadOnlyTheRowsTheyChecked)
{
    // Under ASan: the last drawRGB's array ends where its last row does
    EXPECT_EQ(Output(Run("rgb")),
        (Lines {
            "RGWW",
            "RGBB",
            "RGG.",
            "..GG",
            "up ff ff 0 0 ffffff ffffff 0 0",
            "refused 000",
            "alpha 80ff0000 0",
        }));
}

// The reference pixel keeps its place on the screen while the sprite moves round it. With the
// sprite at 100,100 it is pixel (2, 3) of a frame 16 wide and 24 high. Turned by 90 degrees that
// pixel is at (24 - 1 - 3, 2) = (20, 2), so the sprite's corner moves to 102 - 20 = 82 and 103 - 2
// = 101.
TEST_F(LcduiNatives, SpritesKeepTheirReferencePixelAndCollide)
{
    EXPECT_EQ(Output(Run("sprite")),
        (Lines {
            "ref 102,103",
            "rot90 ref 102,103 size 24x16 at 82,101",
            "8 refused, still 102,103 24x16",
            "back 100,100",
            "next 0",
            "prev 2",
            "frameindex is equal to or greater than the length of the current frame sequence",
            "overlap true true",
            "centre true false",
            "invisible false",
            "image true false",
            "......",
            "...RR.",
            "......",
            "......",
            "g is null",
            "frames 6 2 3",
        }));
}

// Animated tiles are numbered downwards from -1, and a cell that shows one reads back as that
// negative number, like the -2 between the plain tiles 1 and 3. The messages are compared word for
// word.
TEST_F(LcduiNatives, TiledLayersWithAnimatedTiles)
{
    EXPECT_EQ(Output(Run("tiled")),
        (Lines {
            "animated -1 -2 -3",
            "animated tile index is invalid",
            "cells 1 -2 3",
            "row or col is outside bounds of the TiledLayer grid",
            "there is no tile with index tileIndex",
            "rectangular region defined by the parameters extends beyond the bounds of the "
            "TiledLayer grid",
            "numCols or numRows is less than zero",
            ".RRRR.",
            ".RBRR.",
            ".RRRB.",
            "......",
            "dot true",
            "away false",
        }));
}

// The lines "len: 2", "offset: 3" and "ch: null" are message texts, so a change of wording in the
// natives has to be made here too.
TEST_F(LcduiNatives, FontsMeasureAndRefuseWithTheirMessages)
{
    EXPECT_EQ(Output(Run("font")),
        (Lines {
            "medium true 0 0",
            "large 16 32 true",
            "empty 0",
            "widths true true true",
            "len: 2",
            "offset: 3",
            "ch: null",
            "text inside true",
        }));
}

TEST_F(LcduiNatives, DrawingsMatchTheirEquivalentsAndPngPixelsFollowTheColourRule)
{
    // picture.png: a white frame round four quarters of (220, 60, 60), (60, 200, 80),
    // (70, 90, 230) and (240, 220, 60), read back through RGB565
    auto seen = [](uint32_t rgb) {
        // The expected colour goes through the same packing and widening as the image's pixels,
        // because RGB565 cannot hold every 8-bit value. The top byte is the full alpha of an
        // opaque pixel.
        std::ostringstream out;
        out << std::hex << (0xFF000000 | gfxWidenRGB565(gfxPackRGB565(rgb)));
        return out.str();
    };
    EXPECT_EQ(Output(Run("equivalences")),
        (Lines {
            "arc -90 true",
            "arc full true true",
            "arc none true true",
            "round arcs cut true true",
            "anchors true true",
            "regions as images true",
            "mutable copy true true",
            "text true true",
            "translate true",
            "picture 32x24 false " + seen(0xFFFFFF) + " " + seen(0xDC3C3C) + " " + seen(0x3CC850)
                + " " + seen(0x465AE6) + " " + seen(0xF0DC3C),
        }));
}

// Without collections forced at every allocation: the loop must run into the handle limit.
TEST_F(LcduiNatives, DroppedImagesContextsAndSpritesGiveTheirHandlesBack)
{
    // Passing false leaves out the collection at each allocation. With it, dropped objects would
    // be reclaimed at once and their handles would never pile up.
    EXPECT_EQ(Output(Run("handles", false)), (Lines { "handles 5000" }));
}

TEST_F(LcduiNatives, GameCanvasFlushesItsBufferUnlessAnotherScreenHoldsTheDisplay)
{
    const ProbeRun run = Run("gamecanvas");
    const Lines lines = Output(run);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "keys 0");
    // The buffer's bottom meets the canvas's bottom
    int32_t canvasHeight = 0, bufferHeight = 0;
    // Both heights come from the probe's first line. The test stops if either is missing, since
    // the rows to look at are worked out from them.
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "heights %d %d", &canvasHeight, &bufferHeight), 2);
    const int32_t shift = canvasHeight - bufferHeight;
    // Also stops the test when no screen was copied, as the width is then 0, before any pixel is
    // read.
    ASSERT_GT(run.screenWidth, 8);
    ASSERT_GE(shift, 0);
    // Looks at the buffer's top four rows as they land on the screen. If the canvas were 300 high
    // and the buffer 280, the shift would be 20 and the rows 20 to 23.
    for (int32_t y = shift; y < shift + 4; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // Red from the flushed region; the blue flush went nowhere, white stays
            EXPECT_EQ(run.screen[y * run.screenWidth + x], x < 4 ? 0xF800 : 0xFFFF);
        }
    }
}

} // namespace
