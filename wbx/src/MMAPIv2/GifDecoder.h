// The GIF decoder: the whole bytes of a GIF87a or GIF89a file, held in memory, become a decoded
// image (logical screen, global colour table and a list of frames with their own index pixels,
// local table, position, delay, disposal and transparent index). Plain functions with integer
// results, no exceptions; the GIF frame manager (GifMgr3) is its user. One context per decode,
// used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes kept in the context; the first non-zero code stops decoding.
constexpr int32_t kGifOk = 0;
constexpr int32_t kGifNoMemory = -1;
constexpr int32_t kGifFormatError = -2;
constexpr int32_t kGifDataEnded = -3;

constexpr uint16_t kGifNoTransparency = 256;
// What the pixels of all frames of one image may take together; past it the decode gives -1.
constexpr size_t kGifMaxPixelBytes = size_t { 128 } << 20;

struct GifFrame {
    GifFrame* previous;
    GifFrame* next;
    uint32_t index;
    uint32_t startTime; // ms
    uint8_t disposal;
    uint8_t userInput;
    uint16_t transparentIndex; // 256: none
    uint32_t delay; // ms
    uint16_t left, top, width, height;
    uint8_t interlaced;
    uint8_t localTableBits;
    uint32_t* localColorTable; // 0xFFRRGGBB entries after the pixels, or null
    uint8_t* pixels; // width x height indices, rows top to bottom; unwritten pixels are 0
};

struct GifDecodedImage {
    int32_t version; // 2 GIF89a, 1 GIF87a
    uint16_t screenWidth, screenHeight;
    uint8_t screenFlags;
    uint8_t backgroundIndex;
    uint8_t globalTableBits;
    uint8_t aspect;
    uint32_t* globalColorTable; // 1 << globalTableBits entries, or null
    uint32_t frameCount;
    GifFrame* firstFrame;
    GifFrame* lastFrame;
    // Set when the data ended inside the data part: the frames completed before it are kept.
    uint8_t truncated;
};

struct GifDecoderContext;

// 2 "GIF89a", 1 "GIF87a", -1 anything else or fewer than 6 bytes.
int32_t gifDec_readVersion(const uint8_t* data, size_t length);
// A zeroed context, or null; freed by gifDec_freeDecoder.
GifDecoderContext* gifDec_createDecoder();
void gifDec_freeDecoder(GifDecoderContext* context);
// The bytes stay the caller's and must live until decoding ends.
void gifDec_setData(GifDecoderContext* context, const uint8_t* data, size_t length);
// The image (the caller's, freed by gifDat_free) or null, with the reason in gifDec_getError.
// Data that ends inside the data part after at least the screen descriptor keeps the frames
// completed before the cut: the image comes back with `truncated` set and the error -3.
GifDecodedImage* gifDec_decodeAll(GifDecoderContext* context);
int32_t gifDec_getError(const GifDecoderContext* context);

// The n-th frame, or null when n >= the frame count.
GifFrame* gifDat_getFrame(const GifDecodedImage* image, uint32_t n);
void gifDat_free(GifDecodedImage* image);
