// PNG through libpng's simplified writer, which reports failure in its image record instead of
// jumping out of our frames.
#include "platform/display/Capture.h"

#include "platform/win/Errors.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <png.h>
#include <vector>

namespace platform::display {

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

bool WritePng565(
    const std::string& path, const WORD* pixels, int width, int height, int stridePixels)
{
    if (width < 1 || height < 1 || stridePixels < width) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The size_t cast comes first, so the product is not computed in int, where a large picture
    // could overflow.
    std::vector<BYTE> rgb(std::size_t(width) * height * 3);
    BYTE* out = rgb.data();
    for (int y = 0; y < height; ++y) {
        // The stride counts pixels, not bytes: with width 2 and stridePixels 4, row 1 starts at
        // pixels + 4 and the two pixels between are skipped.
        const WORD* row = pixels + std::size_t(y) * stridePixels;
        for (int x = 0; x < width; ++x) {
            Rgb888 c = ExpandRgb565(row[x]);
            *out++ = c.r;
            *out++ = c.g;
            *out++ = c.b;
        }
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wbe"));
    if (!file) {
        platform::win::SetLastErrorFromErrno(errno);
        return false;
    }
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    bool written = png_image_write_to_stdio(&image, file.get(), 0, rgb.data(), width * 3, nullptr);
    png_image_free(&image);
    // release() gives up ownership, so the deleter does not close the file twice. fclose stands
    // first in the test so that it runs even after a failed write, and its result counts because
    // buffered bytes may reach the file only now.
    if (std::fclose(file.release()) != 0 || !written) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    return true;
}

bool CaptureToPng(Screen& screen, const std::string& path)
{
    std::vector<WORD> pixels = screen.Snapshot();
    return WritePng565(path, pixels.data(), screen.Width(), screen.Height(), screen.Width());
}

} // namespace platform::display
