// JPEG through libjpeg, when the build has it: baseline and progressive, grey or colour, always
// decoded to RGB without scaling.
#ifdef MIVREL_IMAGING_JPEG
#include "platform/com/Imaging.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <new>

namespace platform::com {

namespace {

// The base must stay the first member: Fail casts libjpeg's pointer to it back to the whole
// struct.
struct ErrorExit {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit not return, so this jumps back to the setjmp in DecodeJpeg.
[[noreturn]] void Fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorExit*>(info->err)->jump, 1);
}

void Quiet(j_common_ptr, int) { }

} // namespace

bool IsJpeg(const std::uint8_t* data, std::size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

HRESULT DecodeJpeg(const std::uint8_t* data, std::size_t size, DecodedImage& out)
{
    jpeg_decompress_struct info {};
    ErrorExit errors {};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = Fail;
    errors.base.emit_message = Quiet;
    // Nothing with a destructor lives between here and the decode's end
    std::vector<std::uint8_t>* row = new (std::nothrow) std::vector<std::uint8_t>();
    if (!row)
        return E_OUTOFMEMORY;
    // Returns 0 when first set, and 1 when Fail jumps here from a later libjpeg call. It is set
    // before jpeg_create_decompress because that call can fail too.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        delete row;
        return E_FAIL;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Must come after the header is read, which sets the default, and before decompression starts.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The limit is 16777216 pixels: 4096 x 4096 passes, 4096 x 4097 does not.
    std::uint64_t pixels = std::uint64_t(info.output_width) * info.output_height;
    // The handset gives up on pictures beyond 16 megapixels
    if (pixels > (16u << 20)) {
        jpeg_destroy_decompress(&info);
        delete row;
        return E_OUTOFMEMORY;
    }
    out.width = info.output_width;
    out.height = info.output_height;
    out.alpha = false;
    out.argb.assign(std::size_t(pixels), 0);
    row->resize(std::size_t(info.output_width) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = { row->data() };
        // Read before jpeg_read_scanlines, which advances output_scanline.
        std::uint32_t y = info.output_scanline;
        jpeg_read_scanlines(&info, rows, 1);
        std::uint32_t* dst = out.argb.data() + std::size_t(y) * out.width;
        // Bytes 0x10, 0x20, 0x30 become 0xFF102030, fully opaque.
        for (std::uint32_t x = 0; x < out.width; ++x)
            dst[x] = 0xFF000000u | std::uint32_t((*row)[x * 3]) << 16 | (*row)[x * 3 + 1] << 8
                | (*row)[x * 3 + 2];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    delete row;
    return S_OK;
}

} // namespace platform::com
#endif
