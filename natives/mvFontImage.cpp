// The natives of javax.microedition.lcdui.Font and Image. A Font names its entry of the port's
// font table by a small handle; an Image names its image or, when mutable, its offscreen by a
// handle of the port's table. Array ranges are checked here, before the port reads or writes a
// single element.
#include "graphics/GfxHandles.h"
#include "graphics/QmFont.h"
#include "graphics/QmImage.h"
#include "natives/mvGraphicsGeometry.h"
#include "natives/mvLcdui.h"
#include "natives/mvNative.h"
#include "platform/vm/VmSections.h"
#include "vmservices/mvVmCallback.h"

#include <algorithm>
#include <cstdio>

namespace {

// Lookups shared by the Font natives, filled once by CacheFontFields. sizeIds holds the port's
// size ids, which differ from the MIDP size constants that Java passes.
struct FontFieldIndexes {
    int32_t id;
    int32_t isDefault; // byte offset
    int32_t sizeIds[3]; // small, medium, large
    int32_t cached;
};
MIVREL_VM_BSS FontFieldIndexes g_font;
MIVREL_VM_BSS int32_t g_imagesReleased; // 1 once this run's stop is to release its images

constexpr const char* kNpe = "java/lang/NullPointerException";
constexpr const char* kAioobe = "java/lang/ArrayIndexOutOfBoundsException";
constexpr const char* kSioobe = "java/lang/StringIndexOutOfBoundsException";

// Parameters count from 1 in the order of the Java signature, and reading one does not consume it,
// so the reads may come in any order.
int32_t Arg(int index) { return vmNativeGetParameterInt(index); }

// The format must contain exactly one %ld, since the value is passed as a long. Text beyond 63
// characters is cut off.
void ThrowWithNumber(const char* className, const char* format, int32_t value)
{
    char message[64];
    std::snprintf(message, sizeof message, format, long(value));
    mvNative_throw(className, message);
}

// The range [offset, offset + length) of a sequence of `size` elements, checked in 64 bits; a
// range outside it throws `className` naming the part at fault, with the caller's field names.
bool RangeOrThrow(int64_t size, int32_t offset, int32_t length, const char* className,
    const char* offsetFormat, const char* lengthFormat)
{
    // An offset equal to the size is allowed, as it is the start of an empty range at the end. For
    // size 10, offset 8 with length 3 reaches 11 and blames the length, while offset 11 blames the
    // offset.
    if (offset < 0 || offset > size) {
        ThrowWithNumber(className, offsetFormat, offset);
        return false;
    }
    if (length < 0 || int64_t(offset) + length > size) {
        ThrowWithNumber(className, lengthFormat, length);
        return false;
    }
    return true;
}

// ---- Font

void CacheFontFields()
{
    // Cheap to call again, so every native that needs the lookups calls it first. The flag is set
    // only after success, which means a failed class lookup is tried again at the next call.
    if (g_font.cached)
        return;
    const mvNativeField fields[] = {
        { "_nId", "I", &g_font.id },
        { "isDefault", "Z", &g_font.isDefault },
    };
    if (!mvNative_cacheFields("javax/microedition/lcdui/Font", fields, false)) {
        std::fputs("Could not get class Font.\n", stdout);
        return;
    }
    QmFontGetSizeIds(&g_font.sizeIds[0], &g_font.sizeIds[1], &g_font.sizeIds[2]);
    g_font.cached = 1;
}

// Leaves the receiver in the caller's handle slot and returns its font, or null when the id field
// holds no valid handle. The width natives pass such a null on to the port.
QmFont* ThisFont(JavaRef* self)
{
    CacheFontFields();
    vmNativeGetThis(self);
    return mvFont_fromHandle(mvNativeMethod_getIntField(g_font.id, *self));
}

void FontInitialize() { CacheFontFields(); }

void FontGetFont()
{
    CacheFontFields();
    const int32_t faceStyle = Arg(1), size = Arg(2);
    // MIDP's SIZE_SMALL is 8 and SIZE_LARGE is 16; every other value, including SIZE_MEDIUM's 0,
    // picks the medium id.
    const int32_t id = size == 8 ? g_font.sizeIds[0]
        : size == 16             ? g_font.sizeIds[2]
                                 : g_font.sizeIds[1];
    // The ids are still 0 when the lookups could not be cached, so that case ends here as an
    // illegal argument.
    if (id <= 0)
        return mvNative_throwIllegalArgument();
    vmNativeReturnInt(mvFont_handle(QmFontGetFont(id, faceStyle)));
}

void FontCharWidth()
{
    HandleScope<1> scope;
    QmFont* font = ThisFont(scope.Declare());
    const char16_t ch = char16_t(Arg(1));
    // A negative answer from the port means no width and is turned into 0, so Java code adding up
    // widths never gets a negative one. The other width natives do the same.
    vmNativeReturnInt(std::max(QmFontCharWidth(font, ch), 0));
}

void FontGetHeight()
{
    const QmFont* font = mvFont_fromHandle(Arg(1));
    const int32_t ascent = QmFontGetAscent(font), descent = QmFontGetDescent(font);
    const int32_t leading = font ? font->externalLeading : 0;
    // One negative part makes the whole height 0; it is not just left out of the sum. With ascent
    // 12, descent 3 and leading 1 the answer is 16.
    vmNativeReturnInt(ascent < 0 || descent < 0 || leading < 0 ? 0 : ascent + descent + leading);
}

void FontGetBaselinePosition()
{
    vmNativeReturnInt(std::max(QmFontGetAscent(mvFont_fromHandle(Arg(1))), 0));
}

void FontCharsWidth()
{
    HandleScope<2> scope;
    QmFont* font = ThisFont(scope.Declare());
    JavaRef* ch = scope.Declare();
    vmNativeGetParameterObject(1, ch);
    const int32_t offset = Arg(2), length = Arg(3);
    if (!*ch)
        return mvNative_throw(kNpe, "ch: null");
    // The check must come before the pin, because the port gets a bare pointer at the offset and
    // cannot see where the array ends.
    if (!RangeOrThrow(mvNativeMethod_getArrayLength(*ch), offset, length, kAioobe, "offset: %ld",
            "length: %ld"))
        return;
    // The characters are read in place, so the array stays pinned during the measurement. If it
    // cannot be pinned, the width is 0 and nothing is thrown.
    PinnedArray<char16_t> chars(*ch);
    const int32_t width
        = chars.Pinned() ? QmFontCharsWidth(font, chars.Elements().data() + offset, length) : 0;
    vmNativeReturnInt(std::max(width, 0));
}

void FontSubstringWidth()
{
    HandleScope<2> scope;
    QmFont* font = ThisFont(scope.Declare());
    JavaRef* str = scope.Declare();
    vmNativeGetParameterObject(1, str);
    const int32_t offset = Arg(2), len = Arg(3);
    if (!*str)
        return mvNative_throw(kNpe, "str: null");
    if (!RangeOrThrow(
            mvNativeMethod_getStringLength(*str), offset, len, kSioobe, "offset: %ld", "len: %ld"))
        return;
    // A string is measured from a native copy, not from a pinned array, and a failed copy throws.
    // The range was checked against the string's length, so Chars() + offset stays inside the
    // copy.
    NativeStringCopy copy(*str);
    if (!copy.CheckOrThrow())
        return;
    vmNativeReturnInt(std::max(QmFontCharsWidth(font, copy.Chars() + offset, len), 0));
}

// The declared int argument is not read; the port is always asked for default font 0.
void FontGetDefaultFont() { vmNativeReturnInt(mvFont_handle(QmFontGetDefaultFont(0))); }

void FontGetFaceStyle()
{
    vmNativeReturnInt(std::max(QmFontGetFaceStyle(mvFont_fromHandle(Arg(1))), 0));
}

void FontGetSize()
{
    const QmFont* font = mvFont_fromHandle(Arg(1));
    // Indexed by the font's size position: small, medium, large. It undoes the choice made in
    // FontGetFont. The answer 0 stands for medium as well as for a missing font.
    static constexpr int32_t kMidpSizes[3] = { 8, 0, 16 };
    vmNativeReturnInt(font ? kMidpSizes[font->sizeIndex] : 0);
}

void ReturnMinusOne() { vmNativeReturnInt(-1); }

// ---- Image

// The pixels of images and offscreens come from the image memory, which outlives the run: what
// the collector has not finalised by the run's end is released when the VM stops.
void ReleaseImagesOfTheRun()
{
    // Each callback destroys the entry being visited, so gfxHandleForEach has to cope with entries
    // vanishing during its walk. The lambdas capture nothing, as they are passed along with a
    // separate context pointer, null here.
    gfxHandleForEach(
        GfxHandleType::Surface, [](int32_t handle, void*) { QmOffScreenDestroy(handle); }, nullptr);
    gfxHandleForEach(
        GfxHandleType::Image, [](int32_t handle, void*) { QmImageDestroy(handle); }, nullptr);
}

// Only the stop slot is used; the other three stay null.
constexpr MvVmCallback kImageCallbacks = { nullptr, nullptr, nullptr, ReleaseImagesOfTheRun };

// For natives that cannot go on without the field indexes: a missing lookup is a fatal error.
// ImageFinalize reads mvGraphics_fields directly to avoid that.
const GraphicsFieldIndexes& ImageFields()
{
    const GraphicsFieldIndexes& f = mvGraphics_fields();
    if (!f.cached)
        mvNativeMethod_fatalError("Could not get class Image.");
    return f;
}

// Stores a creation's handle, or throws by the port's result.
void Created(JavaRef self, int32_t handle, int32_t result)
{
    // Both conditions are needed: a result of 0 with handle -1 is still a failure and reaches the
    // default case as a RuntimeException. The image field is written only on success.
    if (result == 0 && handle != -1) {
        mvNativeMethod_setIntField(ImageFields().imageId, self, handle);
        vmNativeReturnInt(0);
        return;
    }
    switch (result) {
    case -1:
        return mvNative_throwOutOfMemory();
    case -2:
        return mvNative_throwIOException();
    case -3:
        return mvNative_throwIllegalArgument();
    default:
        return mvNative_throw("java/lang/RuntimeException");
    }
}

void ImageInitialize()
{
    if (!mvGraphics_cacheFields())
        std::fputs("Could not get class Image.\n", stdout);
    // The flag takes the registration's return value, so a 0 leaves it clear and the next call
    // tries again. Once it is set, repeated initialisation does not register the release twice.
    if (!g_imagesReleased)
        g_imagesReleased = mvVmCallback_registerFunction(&kImageCallbacks);
}

void ImageCreateImage()
{
    HandleScope<2> scope;
    JavaRef* self = scope.Declare();
    JavaRef* data = scope.Declare();
    vmNativeGetThis(self);
    vmNativeGetParameterObject(1, data);
    const int32_t offset = Arg(2), length = Arg(3);
    if (!*data)
        return mvNative_throwNullPointer();
    const int64_t size = mvNativeMethod_getArrayLength(*data);
    // The sum is made in 64 bits; in 32 bits a large offset plus a large length could wrap to a
    // negative number and pass.
    if (offset < 0 || length < 0 || int64_t(offset) + length > size)
        return mvNative_throwArrayIndexOutOfBounds();
    // Starts as -2 so that leaving the lambda early, for an unpinnable array or empty data, ends
    // in Created as an IOException.
    int32_t result = -2;
    // The array is pinned inside the lambda, so it is not held pinned between two tries, and *data
    // is read afresh each time in case the array has moved.
    const int32_t handle = mvNative_createCollectingOnce([&] {
        PinnedArray<uint8_t> bytes(*data);
        if (!bytes.Pinned() || length <= 0 || size <= 0)
            return -2;
        // For data the port rejects with result -3, created is -1 and the lambda answers -2, so
        // there is no second try. The handle is then folded back to -1 and Created throws
        // IllegalArgumentException.
        const int32_t created = QmImageCreate(bytes.Elements().data() + offset, length, &result);
        return created == -1 && result != -1 ? -2 : created; // only a lack of room is retried
    });
    Created(*self, handle < 0 ? -1 : handle, result);
}

void ImageGetSize(bool width)
{
    const int32_t image = Arg(1);
    const bool offscreen = vmNativeGetParameterBoolean(2) != 0;
    // Both 0 and -1 mean that there is no image: 0 is what ImageFinalize leaves in the field, -1
    // is a failed creation.
    if (image == 0 || image == -1)
        return vmNativeReturnInt(0);
    int32_t size = offscreen ? (width ? QmOffScreenGetWidth(image) : QmOffScreenGetHeight(image))
                             : (width ? QmImageGetWidth(image) : QmImageGetHeight(image));
    vmNativeReturnInt(std::max(size, 0));
}

void ImageGetWidth() { ImageGetSize(true); }
void ImageGetHeight() { ImageGetSize(false); }

void ImageCreateMutableImage()
{
    HandleScope<1> scope;
    JavaRef* self = scope.Declare();
    vmNativeGetThis(self);
    const int32_t width = Arg(1), height = Arg(2);
    // Nothing is pinned or read from the Java heap here, so -1 is the only failure to handle and
    // it always becomes an OutOfMemoryError.
    const int32_t surface
        = mvNative_createCollectingOnce([=] { return QmOffScreenCreate(width, height); });
    if (surface == -1)
        return mvNative_throwOutOfMemory();
    // A new mutable image is white; the port's surfaces start black.
    if (QmOffScreen* record = gfxSurfaceFromHandle(surface))
        std::fill_n(record->pixels, static_cast<size_t>(record->width) * record->height,
            uint16_t { 0xFFFF });
    const auto& f = ImageFields();
    mvNativeMethod_setIntField(f.imageId, *self, surface);
    // This flag decides whether ImageFinalize hands the handle to QmOffScreenDestroy or
    // QmImageDestroy, so it has to be set along with the handle.
    mvNativeMethod_setByteField(f.imageIsOffScreen, *self, 1);
}

void ImageCreateRgbImage()
{
    HandleScope<2> scope;
    JavaRef* self = scope.Declare();
    JavaRef* rgb = scope.Declare();
    vmNativeGetThis(self);
    vmNativeGetParameterObject(1, rgb);
    const int32_t width = Arg(2), height = Arg(3);
    const int32_t processAlpha = vmNativeGetParameterBoolean(4);
    if (!*rgb)
        return mvNative_throwNullPointer();
    // Runs before any pin or allocation, so the port may read the array from width and height
    // without checking its length.
    switch (mvImage_checkRgbImage(mvNativeMethod_getArrayLength(*rgb), width, height)) {
    case RgbRange::IllegalArgument:
        return mvNative_throwIllegalArgument();
    case RgbRange::OutOfBounds:
        return mvNative_throwArrayIndexOutOfBounds();
    case RgbRange::Ok:
        break;
    }
    // Follows the pattern of ImageCreateImage: an array that cannot be pinned leaves -2 here and
    // ends as an IOException.
    int32_t result = -2;
    const int32_t handle = mvNative_createCollectingOnce([&] {
        PinnedArray<uint32_t> values(*rgb);
        if (!values.Pinned())
            return -2;
        const int32_t created
            = QmImageCreateFromARGB(values.Elements().data(), width, height, processAlpha, &result);
        return created == -1 && result != -1 ? -2 : created; // only a lack of room is retried
    });
    Created(*self, handle < 0 ? -1 : handle, result);
}

void ImageCreateTransformedImage()
{
    const int32_t source = Arg(1);
    // Without a source image the answer is 0 and the receiver's fields are not written.
    if (source == 0 || source == -1)
        return vmNativeReturnInt(0);
    HandleScope<1> scope;
    JavaRef* self = scope.Declare();
    vmNativeGetThis(self);
    int32_t result = 0;
    const int32_t handle = QmImageCreateUnsupported(&result);
    Created(*self, handle, result);
}

void ImageGetRgb()
{
    HandleScope<1> scope;
    JavaRef* data = scope.Declare();
    const int32_t image = Arg(1);
    vmNativeGetParameterObject(2, data);
    const int32_t offset = Arg(3), scan = Arg(5);
    const QmRect region { Arg(6), Arg(7), Arg(8), Arg(9) };
    const bool offscreen = vmNativeGetParameterBoolean(10) != 0;
    // A missing image or a null array returns quietly, with the array untouched and no exception.
    if (image == 0 || image == -1 || !*data)
        return;
    // The array's own length, whatever the caller passed for it
    const int32_t length = mvNativeMethod_getArrayLength(*data);
    switch (mvImage_checkGetRgb(length, offset, scan, region.width, region.height)) {
    case RgbRange::IllegalArgument:
        return mvNative_throwIllegalArgument();
    case RgbRange::OutOfBounds:
        return mvNative_throwArrayIndexOutOfBounds();
    case RgbRange::Ok:
        break;
    }
    // Tested after the range check, so an empty region with bad arguments still throws, while a
    // valid empty one copies nothing.
    if (region.width <= 0 || region.height <= 0)
        return;
    PinnedArray<uint32_t> values(*data);
    if (!values.Pinned())
        return;
    // The pointer is already moved to the offset, and the room passed on shrinks to match. For an
    // array of 100 and offset 20, out points at element 20 and 80 elements remain.
    uint32_t* out = values.Elements().data() + offset;
    if (offscreen)
        QmOffScreenGetARGB(image, out, offset, length - offset, scan, &region);
    else
        QmImageGetARGB(image, out, offset, length - offset, scan, &region);
}

void ImageFinalize()
{
    HandleScope<1> scope;
    JavaRef* self = scope.Declare();
    vmNativeGetThis(self);
    // Uncached fields mean a quiet return here. ImageFields would raise a fatal error, which a
    // finalizer should not do to the whole VM.
    const auto& f = mvGraphics_fields();
    if (!f.cached)
        return;
    const int32_t handle = mvNativeMethod_getIntField(f.imageId, *self);
    if (handle == 0 || handle == -1)
        return;
    if (mvNativeMethod_getByteField(f.imageIsOffScreen, *self))
        QmOffScreenDestroy(handle);
    else
        QmImageDestroy(handle);
    // Clearing the handle makes a second call do nothing. Otherwise it could destroy an image that
    // has since been given the same handle.
    mvNativeMethod_setIntField(f.imageId, *self, 0);
}

using platform::vm::NativeBinding;
constexpr const char* kFont = "javax/microedition/lcdui/Font";
constexpr const char* kImage = "javax/microedition/lcdui/Image";
// Natives reading parameters by number depend on these signatures: inserting a parameter shifts
// every later Arg index in the function it is bound to.
const NativeBinding kBindings[] = {
    { kFont, "nativeInitialize", "()V", FontInitialize },
    { kFont, "nativeGetFont", "(II)I", FontGetFont },
    { kFont, "charWidth", "(C)I", FontCharWidth },
    { kFont, "nativeGetHeight", "(I)I", FontGetHeight },
    { kFont, "nativeGetBaselinePosition", "(I)I", FontGetBaselinePosition },
    { kFont, "charsWidth", "([CII)I", FontCharsWidth },
    { kFont, "substringWidth", "(Ljava/lang/String;II)I", FontSubstringWidth },
    { kFont, "nativeGetDefaultFont", "(I)I", FontGetDefaultFont },
    { kFont, "nativeGetFaceStyle", "(I)I", FontGetFaceStyle },
    { kFont, "nativeGetSize", "(I)I", FontGetSize },
    { kFont, "finalize", "()V", mvNative_empty },
    { kFont, "nativeReturnMinusOne", "()I", ReturnMinusOne },
    { kImage, "nativeInitialize", "()V", ImageInitialize },
    { kImage, "nativeCreateImage", "([BII)I", ImageCreateImage },
    { kImage, "nativeGetWidth", "(IZ)I", ImageGetWidth },
    { kImage, "nativeGetHeight", "(IZ)I", ImageGetHeight },
    { kImage, "nativeCreateMutableImage", "(II)V", ImageCreateMutableImage },
    { kImage, "nativeCreateRGBImage", "([IIIZ)I", ImageCreateRgbImage },
    { kImage, "nativeCreateTransformedImage", "(IIIIIIZ)I", ImageCreateTransformedImage },
    { kImage, "nativeGetRGB", "(I[IIIIIIIIZ)V", ImageGetRgb },
    { kImage, "finalize", "()V", ImageFinalize },
    { kImage, "nativeReturnMinusOne", "()I", ReturnMinusOne },
};

} // namespace

// The table index is shifted up by one so that 0 is free to mean no font.
int32_t mvFont_handle(const QmFont* font) { return font ? font->index + 1 : 0; }

QmFont* mvFont_fromHandle(int32_t handle)
{
    if (handle < 1 || handle > kQmFontCount)
        return nullptr;
    const int32_t index = handle - 1;
    // Entries run by face, then 8 styles, then 3 sizes, so one face spans 24. Handle 54 is index
    // 53: face 2, style 1, size 2. The port is then asked for size id 3 and face style 2 * 32 | 1,
    // which is 65.
    const int32_t face = index / 24, style = index % 24 / 3, size = index % 3;
    QmFont* font = QmFontGetFont(size + 1, face * 32 | style);
    // A table not built gives the default font for every entry
    return font && font->index == index ? font : nullptr;
}

std::span<const platform::vm::NativeBinding> mvFontImage_bindings() { return kBindings; }
