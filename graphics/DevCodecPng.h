// The own streaming PNG decoder: chunk framing with CRC-32, every colour type and depth, the five
// row filters and Adam7, inflated by zlib through a pool of eight stream slots. Images come out
// as 0xAARRGGBB pixels and go into a QmImage through the ARGB write with alpha processing.
#pragma once

#include "graphics/QmOffScreen.h"

#include <cstdint>

// 0 and the header's size for a PNG, 1 for anything else.
int32_t PNG_analyze(const uint8_t* data, int32_t length, int32_t* width, int32_t* height);
// 1 when the data starts with the PNG signature.
int32_t DevPngIsPngData(const uint8_t* data, int32_t length);
// The size from a first chunk "IHDR" with a good CRC, else 0 x 0.
void DevPngGetPngSize(const uint8_t* data, int32_t length, int32_t* width, int32_t* height);
// height x ((width + 7) / 8) x 32 + 16 in 64 bits; 0 for a side that is not positive, -1 when
// even 64 bits overflow.
int64_t DevPngGetDecodedDataSize(int32_t width, int32_t height);

// The decoded buffer: three header words, then height rows of width 0xAARRGGBB values.
struct DevPngDecoded {
    int32_t width;
    int32_t height;
    int32_t stride;
    uint32_t pixels[1];
};

// stride x height on success, 0 on failure; pixels that no row reaches stay 0.
int64_t DevPngCreateImage(const uint8_t* data, int32_t length, DevPngDecoded* decoded);
// 0 success, 1 not a PNG, 2 bad or unsupported data, 3 no memory for the decoded buffer. The
// image must have the header's size and an alpha plane.
int32_t PNG_decode(const uint8_t* data, int32_t length, QmOffScreen* image);

// The stream-slot pool, from port start to port shutdown.
void InitInflateStreams();
void FinInflateStreams();
