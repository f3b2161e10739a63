// The port layer over the platform's imaging factory: every encoded format other than PNG.
#pragma once

#include <cstdint>

struct KjavaImage;

// 0 with the platform image, 1 when the factory refuses the data.
int32_t kjava_gfx_imageCreate(const uint8_t* data, int32_t length, KjavaImage** image);
// 0 x 0 without an image or when the factory cannot tell.
void kjava_gfx_imageGetExtent(KjavaImage* image, int32_t* width, int32_t* height);
// 1 when the image's pixel format carries alpha.
int32_t kjava_gfx_imageHasAlpha(KjavaImage* image);
// Writes the image as RGB565 and, with a plane, its raw alpha bytes; both buffers hold the
// extent's pixels. 0 success, 1 factory failure (also a bitmap of another size), 2 no image, 3
// the pixels could not be locked.
int32_t kjava_gfx_imageDecode_ARGB_8565(KjavaImage* image, uint16_t* pixels, uint8_t* alphaPlane);
// Null is ignored.
void kjava_gfx_imageRelease(KjavaImage* image);
