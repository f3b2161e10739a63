// One pass over the bytes: the screen descriptor and global table, then the data part's blocks
// (extensions, images, trailer). Each image's LZW data is decoded sub-block by sub-block into its
// pixel allocation through the pixel writer, which follows the interlace passes.
#include "wbx/src/MMAPIv2/GifDecoder.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include <cstdlib>
#include <cstring>

namespace {

// One more than the 4096 codes: an entry is stored at nextFree before the limit is tested, so
// index 4096 must exist.
constexpr int kDictionarySize = 4097;
constexpr int kStackSize = 4096;
constexpr int kMaxCode = 4096;

constexpr uint8_t kLabelImage = 0x2C;
constexpr uint8_t kLabelTrailer = 0x3B;
constexpr uint8_t kLabelExtension = 0x21;
constexpr uint8_t kExtGraphicControl = 0xF9;
constexpr uint8_t kExtApplication = 0xFF;
constexpr uint8_t kExtPlainText = 0x01;
constexpr uint8_t kExtComment = 0xFE;

// A string is kept as a chain from its last pixel back through prefix codes to a root, a code
// below the clear code whose value is the pixel itself.
struct DictionaryEntry {
    uint16_t pixel; // the last pixel of the code's string
    int16_t link; // the prefix code
    uint16_t length; // of the code's string
};

// Lasts over the sub-blocks of one image. bitBuffer holds the bits not yet used, the oldest
// lowest, and bitCount says how many there are.
struct LzwState {
    uint16_t minCodeSize;
    uint16_t codeWidth;
    uint16_t codeMask;
    uint16_t clearCode;
    uint32_t bitCount;
    uint32_t bitBuffer;
    int16_t nextFree;
    int16_t previous; // -1: none
    DictionaryEntry dictionary[kDictionarySize];
    uint8_t stack[kStackSize];
};

// Where the next pixel goes. A plain frame is filled front to back and needs only write and left;
// an interlaced one also tracks column, row and pass. Once complete is set, further pixels are
// dropped.
struct PixelWriter {
    uint32_t column;
    uint32_t row;
    uint32_t rowStep;
    uint32_t pass; // 0 for a frame that is not interlaced
    uint8_t* write;
    uint8_t* start;
    uint32_t width;
    uint32_t height;
    bool interlaced;
    size_t left; // pixels still to come, for a frame that is not interlaced
    bool complete;
};

} // namespace

// State of one decoding run. pending is a frame made by a graphic control extension that still
// waits for its image; it and image belong to the context until they are handed on.
struct GifDecoderContext {
    int32_t result;
    const uint8_t* start;
    const uint8_t* end;
    const uint8_t* cursor;
    GifFrame* pending;
    GifDecodedImage* image;
    size_t pixelBytes; // of all frames so far
    PixelWriter writer;
    LzwState lzw;
};

namespace {

#define GIF_ERROR(function, ...) MmapiPrintMessage(kMmapiLogError, function, __LINE__, __VA_ARGS__)

// Puts the low byte first whatever the host's byte order: 2C 01 gives 300.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The n bytes at the cursor, which then passes them; null (-3) when fewer remain.
const uint8_t* Take(GifDecoderContext* c, size_t n)
{
    // Compares with the bytes remaining instead of moving the cursor first, so no pointer past the
    // end is ever formed.
    if (static_cast<size_t>(c->end - c->cursor) < n) {
        c->result = kGifDataEnded;
        return nullptr;
    }
    const uint8_t* p = c->cursor;
    c->cursor += n;
    return p;
}

GifFrame* NewFrame()
{
    // Zeroed memory lets FreeFrame take the frame at any stage. The transparent index needs its
    // own mark because 0 is a usable colour index.
    auto* frame = static_cast<GifFrame*>(std::calloc(1, sizeof(GifFrame)));
    if (frame)
        frame->transparentIndex = kGifNoTransparency;
    return frame;
}

void FreeFrame(GifFrame* frame)
{
    if (!frame)
        return;
    // A local colour table lies in the same allocation as the pixels and goes with them.
    std::free(frame->pixels);
    std::free(frame);
}

bool ReadColorTable(GifDecoderContext* c, uint32_t* table, int bits)
{
    const int count = 1 << bits;
    // Three bytes per colour: 8 bits mean 256 colours and 768 bytes. The whole table is claimed
    // before the first entry is written.
    const uint8_t* rgb = Take(c, 3 * static_cast<size_t>(count));
    if (!rgb)
        return false;
    // Entries become opaque 0xAARRGGBB values: bytes FF 80 00 give 0xFFFF8000.
    for (int i = 0; i < count; ++i, rgb += 3)
        table[i] = 0xFF000000u | uint32_t { rgb[0] } << 16 | uint32_t { rgb[1] } << 8 | rgb[2];
    return true;
}

bool ParseLogicalScreenDescriptor(GifDecoderContext* c)
{
    const uint8_t* d = Take(c, 7);
    if (!d)
        return false;
    GifDecodedImage* image = c->image;
    image->screenWidth = Le16(d);
    image->screenHeight = Le16(d + 2);
    image->screenFlags = d[4];
    image->backgroundIndex = d[5];
    image->aspect = d[6];
    // The top bit tells whether a global table follows and the low three bits its size: 0xF7 gives
    // 8 bits, or 256 colours. 0 stands for no table.
    image->globalTableBits = (d[4] & 0x80) ? (d[4] & 7) + 1 : 0;
    return true;
}

bool ParseGlobalColorTable(GifDecoderContext* c)
{
    GifDecodedImage* image = c->image;
    if (!image->globalTableBits)
        return true;
    // Four bytes per entry, so 8 bits ask for 1024 bytes. If reading the colours fails, the table
    // stays with the image and gifDat_free releases it.
    image->globalColorTable
        = static_cast<uint32_t*>(std::malloc(size_t { 4 } << image->globalTableBits));
    if (!image->globalColorTable) {
        c->result = kGifNoMemory;
        return false;
    }
    return ReadColorTable(c, image->globalColorTable, image->globalTableBits);
}

// Size bytes and their sub-blocks up to the terminating size 0.
bool SkipBlocks(GifDecoderContext* c)
{
    for (;;) {
        const uint8_t* size = Take(c, 1);
        if (!size)
            return false;
        if (*size == 0)
            return true;
        // A sub-block running past the end is a format error, while a missing size byte stays
        // kGifDataEnded; only the latter lets gifDec_decodeAll keep the frames finished so far.
        if (!Take(c, *size)) {
            GIF_ERROR("gifParser_skipBlocks", "Shuld not reach here");
            c->result = kGifFormatError;
            return false;
        }
    }
}

bool ParseGraphicControl(GifDecoderContext* c)
{
    // The six bytes are the block size 4, the flags, the delay in two bytes, the transparent index
    // and the terminating 0.
    const uint8_t* d = Take(c, 6);
    if (!d)
        return false;
    // An extension describes the next image only, so a second one before any image is refused.
    if (c->pending) {
        c->result = kGifFormatError;
        return false;
    }
    c->pending = NewFrame();
    if (!c->pending) {
        c->result = kGifNoMemory;
        return false;
    }
    GifFrame* frame = c->pending;
    // The file counts in hundredths of a second: 12 becomes 120 ms.
    frame->delay = uint32_t { Le16(d + 2) } * 10;
    // On this failure the new frame stays in pending, and gifDec_decodeAll frees it.
    if (d[0] != 4 || d[5] != 0) {
        c->result = kGifFormatError;
        return false;
    }
    // Flags 0x09 give disposal 2, no user input, and d[4] as the transparent index.
    frame->disposal = (d[1] >> 2) & 7;
    frame->userInput = (d[1] >> 1) & 1;
    frame->transparentIndex = (d[1] & 1) ? d[4] : kGifNoTransparency;
    return true;
}

bool ParseApplication(GifDecoderContext* c)
{
    // The size byte, which must be 11, and the eleven bytes that identify the application.
    const uint8_t* d = Take(c, 12);
    if (!d)
        return false;
    if (d[0] != 11) {
        c->result = kGifFormatError;
        return false;
    }
    if (std::memcmp(d + 1, "NETSCAPE2.0", 11) == 0) {
        // The loop count it carries plays no part: the player repeats as it was told.
        const uint8_t* loop = Take(c, 4);
        if (!loop)
            return false;
        // The loop sub-block is a size of 3 and three bytes. Its terminator is left for
        // SkipBlocks, as are the sub-blocks of other applications.
        if (loop[0] != 3) {
            c->result = kGifFormatError;
            return false;
        }
    }
    return SkipBlocks(c);
}

// The four passes of an interlaced frame: start row and step.
constexpr uint32_t kPassStart[4] = { 0, 4, 2, 1 };
// A frame of 10 rows arrives as rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
constexpr uint32_t kPassStep[4] = { 8, 8, 4, 2 };

void StartWriter(PixelWriter& w, GifFrame* frame)
{
    w.column = 0;
    w.row = 0;
    w.start = frame->pixels;
    w.write = frame->pixels;
    w.width = frame->width;
    w.height = frame->height;
    w.pass = 0;
    w.rowStep = frame->interlaced ? kPassStep[0] : 1;
    w.interlaced = frame->interlaced != 0;
    w.left = size_t { w.width } * w.height;
    // A frame without area is complete from the start, so no pixel is written to it.
    w.complete = w.left == 0;
}

// The row is done: the next row of the pass, or of the next pass that has one.
void NextRow(PixelWriter& w)
{
    w.column = 0;
    w.row += w.rowStep;
    if (w.row >= w.height) {
        if (w.rowStep == 1) {
            w.complete = true;
            return;
        }
        // Low frames have no row in some passes. With height 3, row 0 is followed by row 8, past
        // the end; pass 1 starts at row 4, also past it; pass 2 gives row 2 and pass 3 row 1.
        do {
            if (++w.pass == 4) {
                w.complete = true;
                return;
            }
            w.row = kPassStart[w.pass];
            w.rowStep = kPassStep[w.pass];
        } while (w.row >= w.height);
    }
    // Successive rows of a pass are not adjacent in memory, so the write position is worked out
    // anew.
    w.write = w.start + size_t { w.row } * w.width;
}

// Writes pixels in order; those past the frame's last pixel are dropped.
void WritePixels(PixelWriter& w, const uint8_t* pixels, uint32_t count)
{
    if (!w.interlaced) {
        // Rows lie one behind the other without padding, so a string may run over row ends in a
        // single copy.
        const size_t n = count < w.left ? count : w.left;
        std::memcpy(w.write, pixels, n);
        w.write += n;
        w.left -= n;
        w.complete = w.left == 0;
        return;
    }
    while (count && !w.complete) {
        // An interlaced string is cut at the row's end: at column 7 of 10, five pixels go as 3 and
        // then 2 in the next row of the pass.
        uint32_t run = w.width - w.column;
        if (run > count)
            run = count;
        std::memcpy(w.write, pixels, run);
        w.write += run;
        w.column += run;
        pixels += run;
        count -= run;
        if (w.column == w.width)
            NextRow(w);
    }
}

void WritePixel(PixelWriter& w, uint8_t pixel)
{
    // Surplus codes are still decoded, which keeps the dictionary in step, but leave no pixel.
    if (w.complete)
        return;
    *w.write++ = pixel;
    if (!w.interlaced) {
        w.complete = --w.left == 0;
        return;
    }
    if (++w.column == w.width)
        NextRow(w);
}

void ResetCodes(LzwState& z)
{
    // For a minimum code size of 8 the clear code is 256, the end code 257, the first free code
    // 258, the width 9 and the mask 511. Old entries need no wiping, because codes above nextFree
    // are refused until they are defined again.
    z.codeWidth = z.minCodeSize + 1;
    z.codeMask = static_cast<uint16_t>((1u << z.codeWidth) - 1);
    z.nextFree = static_cast<int16_t>(z.clearCode + 2);
    z.previous = -1;
}

bool ReadLzwCodeSize(GifDecoderContext* c)
{
    const uint8_t* m = Take(c, 1);
    if (!m)
        return false;
    // Pixels are stored as single bytes, so roots of more than 8 bits cannot be represented.
    if (*m > 8) {
        c->result = kGifFormatError;
        return false;
    }
    LzwState& z = c->lzw;
    z.minCodeSize = *m;
    z.clearCode = static_cast<uint16_t>(1u << *m);
    // Roots are written once per image; ResetCodes leaves them in place, and new strings start two
    // codes above the clear code.
    for (int i = 0; i < z.clearCode; ++i)
        z.dictionary[i] = { static_cast<uint16_t>(i), static_cast<int16_t>(i), 1 };
    ResetCodes(z);
    // Bits left from the preceding image must not run into this one.
    z.bitCount = 0;
    z.bitBuffer = 0;
    return true;
}

// The string of a code (or, for the code being defined now, the previous one's and its first
// pixel) through the output stack, for the frame's last pixels and interlaced frames.
bool WriteString(LzwState& z, PixelWriter& w, int code, uint8_t& root)
{
    const int clear = z.clearCode;
    // A code not yet in the dictionary is spelled from the previous string, with that string's
    // first pixel repeated at the end.
    int walk = code < z.nextFree ? code : z.previous;
    int depth = 0;
    uint8_t* const stackTop = z.stack + kStackSize;
    uint8_t* sp = stackTop;
    if (code == z.nextFree)
        --sp; // the string's last pixel, the root's, is known once the walk ends
    while (walk > clear) {
        const int link = z.dictionary[walk].link;
        // Links must lead to lower codes; this is what guarantees that the walk ends.
        if (link >= walk) {
            GIF_ERROR("gif_parseBlockData", "err=%d Dictionary link error", kGifFormatError);
            return false;
        }
        // At most 4094 pixels are pushed here; with the root and the slot held back above, that
        // exactly fills the 4096 bytes of the stack.
        if (++depth >= kStackSize - 1) {
            GIF_ERROR("gif_parseBlockData", "err=%d after Dictionary link error", kGifFormatError);
            return false;
        }
        *--sp = static_cast<uint8_t>(z.dictionary[walk].pixel);
        walk = link;
    }
    // The walk stops below the clear code, where the code is the pixel value. The caller needs
    // this first pixel for the next dictionary entry.
    root = static_cast<uint8_t>(walk);
    *--sp = root;
    if (code == z.nextFree)
        stackTop[-1] = root;
    // The walk yields pixels last to first; filling the stack downwards leaves them in reading
    // order from sp.
    WritePixels(w, sp, static_cast<uint32_t>(stackTop - sp));
    return true;
}

// The codes of one data sub-block; bits left over wait for the next one.
bool ParseBlockData(GifDecoderContext* c, uint32_t size)
{
    const uint8_t* bytes = Take(c, size);
    if (!bytes) {
        GIF_ERROR("gif_parseBlockData", "err=%d", c->result);
        return false;
    }
    const uint8_t* const end = bytes + size;
    LzwState& z = c->lzw;
    PixelWriter& w = c->writer;
    const int clear = z.clearCode;
    const int endCode = clear + 1;
    // Taken up from the sub-block before, because a code may straddle two sub-blocks; both values
    // are stored back after the loop.
    uint32_t bitBuffer = z.bitBuffer;
    uint32_t bitCount = z.bitCount;
    bool ok = true;
    for (;;) {
        // New bytes go in above the bits already held. With 5 bits held and a width of 9, one byte
        // makes 13, the code takes 9 and 4 remain. At most 11 + 8 bits are ever held, so 32
        // suffice.
        while (bitCount < z.codeWidth && bytes < end) {
            bitBuffer |= uint32_t { *bytes++ } << bitCount;
            bitCount += 8;
        }
        if (bitCount < z.codeWidth)
            break; // no code: the next sub-block carries the rest
        const int code = static_cast<int>(bitBuffer & z.codeMask);
        bitBuffer >>= z.codeWidth;
        bitCount -= z.codeWidth;
        if (code == endCode)
            break;
        if (code == clear) {
            // The string after a clear has no predecessor, so previous becomes -1 and no entry is
            // made for it.
            ResetCodes(z);
            continue;
        }
        if (z.previous < 0) {
            // The first code after a clear names one pixel: only a root can.
            if (code > clear) {
                GIF_ERROR("gif_parseBlockData", "err=%d Dictionary link error", kGifFormatError);
                ok = false;
                break;
            }
            WritePixel(w, static_cast<uint8_t>(code));
            z.previous = static_cast<int16_t>(code);
        } else {
            // A code past the next free one names no string yet.
            if (code > z.nextFree) {
                GIF_ERROR("gif_parseBlockData", "err=%d Dictionary link error", kGifFormatError);
                ok = false;
                break;
            }
            // The encoder may use a code in the very step that defines it. With clear code 4 and
            // first free code 6, the codes 1, 6 give the pixel 1, then 1 1: the previous string
            // plus its own first pixel.
            const bool defining = code == z.nextFree;
            const int length
                = defining ? z.dictionary[z.previous].length + 1 : z.dictionary[code].length;
            uint8_t root;
            // Strings that fit the rest of a plain frame skip the stack. Interlaced frames and a
            // string reaching past the last pixel go through WriteString, which splits or cuts
            // them.
            if (!w.interlaced && static_cast<size_t>(length) <= w.left) {
                // Straight into the frame, last pixel first: every link is below its code and
                // each step is one shorter, so the walk ends at the root after length - 1 steps.
                uint8_t* const out = w.write;
                int walk = defining ? z.previous : code;
                // While defining, the walk covers only the previous string, one pixel shorter; the
                // last place is filled once the root is known.
                for (int i = defining ? length - 2 : length - 1; i > 0; --i) {
                    out[i] = static_cast<uint8_t>(z.dictionary[walk].pixel);
                    walk = z.dictionary[walk].link;
                }
                root = static_cast<uint8_t>(walk);
                out[0] = root;
                if (defining)
                    out[length - 1] = root;
                w.write += length;
                w.left -= length;
                w.complete = w.left == 0;
            } else if (!WriteString(z, w, code, root)) {
                ok = false;
                break;
            }
            // The new string is the previous one plus the first pixel of the current one, so it
            // can be entered only after the current string has been walked.
            z.dictionary[z.nextFree]
                = { root, z.previous, static_cast<uint16_t>(z.dictionary[z.previous].length + 1) };
            if (++z.nextFree > kMaxCode) {
                GIF_ERROR(
                    "gif_parseBlockData", "err=%d after Dictionary link error", kGifFormatError);
                ok = false;
                break;
            }
            z.previous = static_cast<int16_t>(code);
        }
        // The width grows as soon as the next free code no longer fits: when nextFree reaches 512,
        // 9 bits become 10 and the mask 1023. At 4096 it stays at 12 bits.
        if (z.nextFree > z.codeMask && z.nextFree != kMaxCode) {
            ++z.codeWidth;
            z.codeMask = static_cast<uint16_t>(z.codeMask * 2 + 1);
        }
    }
    // Stored on failure too; the leftover bits are fewer than one code when the bytes ran out.
    z.bitBuffer = bitBuffer;
    z.bitCount = bitCount;
    if (!ok)
        c->result = kGifFormatError;
    return ok;
}

bool ParseRasterData(GifDecoderContext* c, GifFrame* frame)
{
    if (!ReadLzwCodeSize(c)) {
        GIF_ERROR("gif_parseRasterData", "err=%d gif_readLZWCodeSize", c->result);
        return false;
    }
    // The writer is set up once per image, so its position carries on from one sub-block to the
    // next.
    StartWriter(c->writer, frame);
    for (;;) {
        const uint8_t* size = Take(c, 1);
        if (!size) {
            GIF_ERROR("gif_parseRasterData", "err=%d gif_parseBlockCount", c->result);
            return false;
        }
        // The size 0 ends the image even if pixels are still to come; those keep the 0 they got
        // from calloc.
        if (*size == 0)
            return true;
        if (!ParseBlockData(c, *size)) {
            GIF_ERROR("gif_parseRasterData", "err=%d gif_parseBlockData", c->result);
            return false;
        }
    }
}

bool ParseImageDescriptor(GifDecoderContext* c, GifFrame* frame)
{
    const uint8_t* d = Take(c, 9);
    if (!d)
        return false;
    frame->left = Le16(d);
    frame->top = Le16(d + 2);
    frame->width = Le16(d + 4);
    frame->height = Le16(d + 6);
    frame->interlaced = (d[8] & 0x40) ? 1 : 0;
    frame->localTableBits = (d[8] & 0x80) ? (d[8] & 7) + 1 : 0;
    // A frame may not be larger than the screen it is shown on, and all frames together are
    // bounded: a few bytes of descriptor must not ask for gigabytes.
    const GifDecodedImage* image = c->image;
    if (frame->width > image->screenWidth || frame->height > image->screenHeight) {
        c->result = kGifFormatError;
        return false;
    }
    // Rounded up to a multiple of 4 so that the colour table behind the pixels is aligned: 50
    // pixels take 52 bytes.
    const size_t pixels = (size_t { frame->width } * frame->height + 3) & ~size_t { 3 };
    // pixelBytes never exceeds the limit, so the subtraction cannot wrap, whereas adding the two
    // sizes might.
    if (pixels > kGifMaxPixelBytes - c->pixelBytes) {
        c->result = kGifNoMemory;
        return false;
    }
    const size_t table = frame->localTableBits ? size_t { 4 } << frame->localTableBits : 0;
    // One allocation holds pixels and table: 52 bytes and 256 colours make 1076. At least one byte
    // is asked for, so that null means failure even for an empty frame.
    frame->pixels = static_cast<uint8_t*>(std::calloc(1, pixels + table ? pixels + table : 1));
    if (!frame->pixels) {
        c->result = kGifNoMemory;
        return false;
    }
    c->pixelBytes += pixels;
    if (table)
        frame->localColorTable = reinterpret_cast<uint32_t*>(frame->pixels + pixels);
    return true;
}

void AppendFrame(GifDecodedImage* image, GifFrame* frame)
{
    GifFrame* last = image->lastFrame;
    if (!last) {
        frame->index = 0;
        frame->startTime = 0;
        image->firstFrame = frame;
    } else {
        frame->index = last->index + 1;
        // A frame with a successor lasts at least 10 ms, so start times always rise: delays 100,
        // 0, 50 start at 0, 100 and 110. The last frame may keep delay 0.
        if (last->delay == 0)
            last->delay = 10;
        frame->startTime = last->startTime + last->delay;
        last->next = frame;
        frame->previous = last;
    }
    image->lastFrame = frame;
    ++image->frameCount;
}

bool ParseFrameImage(GifDecoderContext* c)
{
    GifFrame* frame = c->pending;
    // The frame leaves the context here. Until AppendFrame gives it to the image, each failure
    // below has to free it, and clearing pending prevents a second free.
    c->pending = nullptr;
    if (!frame)
        frame = NewFrame();
    if (!frame) {
        c->result = kGifNoMemory;
        GIF_ERROR("gif_parseFrameImage", "err=%d gif_createNewFrame", c->result);
        return false;
    }
    if (!ParseImageDescriptor(c, frame)) {
        GIF_ERROR("gif_parseFrameImage", "err=%d gif_parseImageDescriptor", c->result);
        FreeFrame(frame);
        return false;
    }
    // The local table stands between the descriptor and the pixel data, so it has to be read at
    // this point even though it is used only for display.
    if (frame->localColorTable
        && !ReadColorTable(c, frame->localColorTable, frame->localTableBits)) {
        GIF_ERROR("gif_parseFrameImage", "err=%d gif_parseColorTable", c->result);
        FreeFrame(frame);
        return false;
    }
    if (!ParseRasterData(c, frame)) {
        GIF_ERROR("gif_parseFrameImage", "err=%d gif_parseRasterData", c->result);
        FreeFrame(frame);
        return false;
    }
    AppendFrame(c->image, frame);
    return true;
}

// Blocks up to the trailer; true once it is read.
bool ParseDataPart(GifDecoderContext* c)
{
    for (;;) {
        // Bytes that run out before a trailer leave kGifDataEnded, which gifDec_decodeAll can
        // still accept.
        const uint8_t* label = Take(c, 1);
        if (!label)
            break;
        if (*label == kLabelTrailer)
            return true;
        if (*label == kLabelImage) {
            if (!ParseFrameImage(c)) {
                GIF_ERROR("gif_parseDataPart", "lb=%d err=%d GIF_LABEL_IMG", *label, c->result);
                break;
            }
            continue;
        }
        if (*label != kLabelExtension) {
            GIF_ERROR("gif_parseDataPart", "label=%d, unknown label", *label);
            c->result = kGifFormatError;
            break;
        }
        const uint8_t* ext = Take(c, 1);
        if (!ext)
            break;
        // Used in the log messages only: a graphic control extension appears as 0x21F9, printed in
        // decimal.
        const int lb = 0x2100 + *ext;
        if (*ext == kExtGraphicControl) {
            if (!ParseGraphicControl(c)) {
                GIF_ERROR("gif_parseDataPart", "lb=%d err=%d GIF_LABEL_XGCT", lb, c->result);
                break;
            }
        } else if (*ext == kExtApplication) {
            if (!ParseApplication(c)) {
                GIF_ERROR("gif_parseDataPart", "lb=%d err=%d GIF_LABEL_XAPP", lb, c->result);
                break;
            }
        } else if (*ext == kExtPlainText || *ext == kExtComment) {
            if (!SkipBlocks(c)) {
                GIF_ERROR("gif_parseDataPart", "lb=%d err=%d GIF_LABEL_X..", lb, c->result);
                break;
            }
        } else {
            GIF_ERROR("gif_parseDataPart", "label=%d, unknown label", lb);
            c->result = kGifFormatError;
            break;
        }
    }
    GIF_ERROR("gif_parseDataPart", "break err = %d", c->result);
    return false;
}

} // namespace

int32_t gifDec_readVersion(const uint8_t* data, size_t length)
{
    // Gives 2 for GIF89a, 1 for GIF87a and -1 for anything else, including null or fewer than six
    // bytes.
    if (!data || length < 6)
        return -1;
    if (std::memcmp(data, "GIF89a", 6) == 0)
        return 2;
    if (std::memcmp(data, "GIF87a", 6) == 0)
        return 1;
    return -1;
}

GifDecoderContext* gifDec_createDecoder()
{
    // Zeroed memory means no error, no pending frame and no image. gifDec_setData has to follow
    // before decoding.
    return static_cast<GifDecoderContext*>(std::calloc(1, sizeof(GifDecoderContext)));
}

void gifDec_freeDecoder(GifDecoderContext* context)
{
    if (!context)
        return;
    // Both are null after gifDec_decodeAll, so an image already handed out is not touched.
    FreeFrame(context->pending);
    gifDat_free(context->image);
    std::free(context);
}

void gifDec_setData(GifDecoderContext* context, const uint8_t* data, size_t length)
{
    // The bytes are not copied: the buffer must last until decoding is done. The finished image no
    // longer refers to it.
    context->start = data;
    context->end = data + length;
    context->cursor = data;
}

// After a file cut short this still gives kGifDataEnded although an image was returned; the
// image's truncated flag marks that case.
int32_t gifDec_getError(const GifDecoderContext* context) { return context->result; }

GifDecodedImage* gifDec_decodeAll(GifDecoderContext* c)
{
    c->image = static_cast<GifDecodedImage*>(std::calloc(1, sizeof(GifDecodedImage)));
    if (!c->image) {
        c->result = kGifNoMemory;
        return nullptr;
    }
    const char* failed = nullptr;
    const uint8_t* signature = Take(c, 6);
    if (!signature || (c->image->version = gifDec_readVersion(signature, 6)) < 0) {
        // Too few bytes for a signature also count as a format error here, replacing the code set
        // by Take.
        c->result = kGifFormatError;
        failed = "gif_parseLogicalScreenDescriptor";
    } else if (!ParseLogicalScreenDescriptor(c)) {
        failed = "gif_parseLogicalScreenDescriptor";
    } else if (!ParseGlobalColorTable(c)) {
        failed = "gif_parseColorTable";
    } else if (!ParseDataPart(c)) {
        failed = "gif_parseDataPart";
        // A file cut short keeps the frames it completed.
        if (c->result == kGifDataEnded && c->image->frameCount > 0) {
            // Only missing data is forgiven. A format error, such as an unknown label after good
            // frames, discards the whole image.
            c->image->truncated = 1;
            failed = nullptr;
        }
    }
    // Left over when a graphic control extension was not followed by an image, which can happen in
    // a successful run too.
    FreeFrame(c->pending);
    c->pending = nullptr;
    if (failed) {
        GIF_ERROR("gifDec_decodeAll", "%hs", failed);
        gifDat_free(c->image);
        c->image = nullptr;
        return nullptr;
    }
    GifDecodedImage* image = c->image;
    // Ownership passes to the caller, who releases the image with gifDat_free; the context must
    // not free it as well.
    c->image = nullptr;
    return image;
}

GifFrame* gifDat_getFrame(const GifDecodedImage* image, uint32_t n)
{
    if (!image || n >= image->frameCount)
        return nullptr;
    GifFrame* frame = image->firstFrame;
    // Frames form a linked list, so the cost grows with n; going through all frames is cheaper by
    // their next pointers.
    for (uint32_t i = 0; i < n && frame; ++i)
        frame = frame->next;
    if (!frame)
        GIF_ERROR("gifDat_getFrame", "Should not reach here");
    return frame;
}

void gifDat_free(GifDecodedImage* image)
{
    if (!image)
        return;
    for (GifFrame* frame = image->firstFrame; frame;) {
        // The link is read before its frame is freed.
        GifFrame* next = frame->next;
        FreeFrame(frame);
        frame = next;
    }
    // Null when the file had no global table, which free accepts.
    std::free(image->globalColorTable);
    std::free(image);
}
