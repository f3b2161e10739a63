// Native 8-bit text of Java text (see mvNativeText.h): counted first with the converter's count
// mode, then converted into the static buffer or new pointer memory.
#include "vmservices/mvNativeText.h"

#include "platform/vm/VmSections.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvUtf.h"

namespace {

// Turns UTF-16 text into NUL-terminated 8-bit text with an encoder the caller chooses, in two
// passes. Count first asks the encoder for the byte total, which decides where the result goes,
// and Convert then writes into that room. The buffer variants share one static buffer for short
// results and report failure with a static empty text, while the alloc variants hand out fresh
// memory or null. Results of the buffer variants go back through mvMemory_freeUnlessStatic, which
// tells the cases apart by address.
constexpr int32_t kStaticSize = 512;

// The short texts' buffer, per run like the rest of the services layer's state.
MIVREL_VM_BSS char g_staticText[kStaticSize];
MIVREL_VM_BSS char g_emptyText[1];

char* Empty(int32_t* outLength)
{
    // Callers get a writable pointer to this byte, so the NUL is stored anew each time.
    g_emptyText[0] = '\0';
    if (outLength)
        *outLength = 0;
    return g_emptyText;
}

// The byte count of the text, or -1.
int32_t Count(const char16_t* chars, int32_t count, mvCharEncoder converter, uint32_t flags)
{
    if (!converter || count < 0)
        return -1;
    int32_t bytes = 0;
    int32_t bad = 0;
    // No destination is passed: with kMvUtfCount the encoder only adds up bytes.
    if (converter(chars, 0, count, nullptr, 0, 0, &bytes, &bad, flags | kMvUtfCount) < 0
        || bytes < 0)
        return -1;
    return bytes;
}

// The text converted into buffer (room for `bytes` and the NUL): its length, or -1.
int32_t Convert(const char16_t* chars, int32_t count, mvCharEncoder converter, uint32_t flags,
    char* buffer, int32_t bytes)
{
    int32_t at = 0;
    int32_t bad = 0;
    // kMvUtfCount and kMvUtfDry are cleared in case the caller set them, as this pass has to
    // write; the limit leaves out the NUL.
    if (converter(chars, 0, count, reinterpret_cast<uint8_t*>(buffer), 0, bytes, &at, &bad,
            flags & ~static_cast<uint32_t>(kMvUtfCount | kMvUtfDry))
        < 0)
        return -1;
    buffer[at] = '\0';
    return at;
}

} // namespace

char* mvCharCodes_unicode2nativeWithBuffer(const char16_t* chars, int32_t count, int32_t* outLength,
    mvCharEncoder converter, uint32_t flags)
{
    const int32_t bytes = Count(chars, count, converter, flags);
    if (bytes < 0) {
        mvLog_info("[mvCharCodes_unicode2nativeWithBuffer] count failed.\n");
        return Empty(outLength);
    }
    char* buffer = g_staticText;
    // The NUL needs a byte too: 511 bytes of text fill the static buffer exactly, 512 go to new
    // memory of 513.
    if (bytes >= kStaticSize) {
        buffer = static_cast<char*>(mvMemory_allocPointer(bytes + 1));
        if (!buffer) {
            mvLog_info("[mvCharCodes_unicode2nativeWithBuffer] alloc memory failed.\n");
            return Empty(outLength);
        }
    }
    const int32_t length = Convert(chars, count, converter, flags, buffer, bytes);
    if (length < 0) {
        mvLog_info("[mvCharCodes_unicode2nativeWithBuffer] trans failed.\n");
        // Only an allocated buffer is released here; the static one stays.
        mvMemory_freeUnlessStatic(buffer);
        return Empty(outLength);
    }
    if (outLength)
        *outLength = length;
    return buffer;
}

char* mvCharCodes_unicode2nativeWithAlloc(const char16_t* chars, int32_t count, int32_t* outLength,
    mvCharEncoder converter, uint32_t flags)
{
    // Set first, so that each failure exit below leaves length 0.
    if (outLength)
        *outLength = 0;
    const int32_t bytes = Count(chars, count, converter, flags);
    if (bytes < 0) {
        mvLog_info("[mvCharCodes_unicode2nativeWithAlloc] count failed.\n");
        return nullptr;
    }
    auto* buffer = static_cast<char*>(mvMemory_allocPointer(bytes + 1));
    if (!buffer) {
        mvLog_info("[mvCharCodes_unicode2nativeWithAlloc] alloc memory failed.\n");
        return nullptr;
    }
    const int32_t length = Convert(chars, count, converter, flags, buffer, bytes);
    if (length < 0) {
        mvLog_info("[mvCharCodes_unicode2nativeWithAlloc] trans failed.\n");
        mvMemory_freePointer(buffer);
        return nullptr;
    }
    if (outLength)
        *outLength = length;
    return buffer;
}

char* mvCharCodes_unicodeToNative(const char16_t* chars, int32_t count, int32_t* outLength)
{
    return mvCharCodes_unicode2nativeWithBuffer(
        chars, count, outLength, mvAscii_unicodeToNative, kMvUtfReplace);
}

char* mvCharCodes_unicodeToNativeAlloc(const char16_t* chars, int32_t count, int32_t* outLength)
{
    return mvCharCodes_unicode2nativeWithAlloc(
        chars, count, outLength, mvAscii_unicodeToNative, kMvUtfReplace);
}

void mvMemory_freeUnlessStatic(char* text)
{
    // Null and both static addresses are passed over, so a caller can hand in whatever a buffer
    // variant returned.
    if (text && text != g_staticText && text != g_emptyText)
        mvMemory_freePointer(text);
}
