// UTF-16 <-> UTF-8 converters of the services layer, in the argument form and with the flags
// all its character converters share, and the port's unicode functions, which agree with the
// VM core's own decoder (sequences of up to 6 bytes, 0 as one byte). Characters beyond U+FFFF
// are not carried: a surrogate is a bad character and a longer sequence a bad one.
// Any thread; no state.
#pragma once

#include <cstdint>

enum : uint32_t {
    kMvUtfCount = 2, // alone: count only; with kMvUtfDry: convert without writing
    kMvUtfDry = 4,
    kMvUtfReplace = 8, // a bad character becomes the replacement (bits 16-31 when given)
    kMvUtfPass = 16, // passed through: raw bytes, or decoded leniently
};

// Characters [start, end) of source into destination [destStart, destLimit). Returns end -
// start, or -1 for bad arguments or when a character does not fit. *outBytePos: the index after
// the last byte (the byte count in count mode); *outBad: characters that could not be encoded.
int32_t mvUtf16ToUtf8(const char16_t* source, int32_t start, int32_t end, char* destination,
    int32_t destStart, int32_t destLimit, int32_t* outBytePos, int32_t* outBad, uint32_t flags);

// Bytes [start, end) of source into destination [destStart, destLimit). Returns end - start,
// -2 when the destination is full (*outCharPos set), or -1 for bad arguments. *outLastLead
// receives a lead byte that ends the range; *outBad the bytes of bad sequences.
int32_t mvUtf8ToUtf16(const char* source, int32_t start, int32_t end, char16_t* destination,
    int32_t destStart, int32_t destLimit, int32_t* outCharPos, uint8_t* outLastLead,
    int32_t* outBad, uint32_t flags);

// The count, -1 when the buffer is too small, -2 for a NULL pointer or a negative length.
int32_t vmUnicodeToUtf8(
    const char16_t* chars, int32_t count, char* buffer, int32_t size, int32_t* outBytes);
// -1 for NULL or a negative count.
int32_t vmUtf8LengthOfUnicode(const char16_t* chars, int32_t count);
// Bytes consumed (a sequence cut by the end is left), -1 when the output fills first, -2 for a
// NULL pointer or a negative length. A replacement of 0 means U+FFFD.
int32_t vmUtf8ToUnicode(const char* bytes, int32_t length, char16_t* chars, int32_t size,
    int32_t* outChars, int32_t* outBad, char16_t replacement);
// -1 for NULL or a negative length.
int32_t vmUnicodeLengthOfUtf8(const char* bytes, int32_t length);
