#include "graphics/KjavaImage.h"

int32_t kjava_gfx_imageCreate(const uint8_t*, int32_t, KjavaImage** image)
{
    *image = nullptr;
    return 1;
}
void kjava_gfx_imageGetExtent(KjavaImage*, int32_t* width, int32_t* height) { *width = *height = 0; }
int32_t kjava_gfx_imageHasAlpha(KjavaImage*) { return 0; }
int32_t kjava_gfx_imageDecode_ARGB_8565(KjavaImage*, uint16_t*, uint8_t*) { return 2; }
void kjava_gfx_imageRelease(KjavaImage*) { }
