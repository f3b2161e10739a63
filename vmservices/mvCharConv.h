// The national character converters of the Java character-encoding layer: Shift_JIS, GB2312 in
// its EUC-CN form and the port's native 7-bit ASCII, one character at a time and over ranges in
// the argument form and with the flags of the UTF converters (mvUtf.h). A decoder consumes bytes
// only inside [start, end) and keeps a lead byte that ends the range for the next call; an
// encoder writes only inside [byte start, byte limit). Any thread; no state.
#pragma once

#include "platform/vm/Bindings.h"
#include "vmservices/mvUtf.h" // the flags

#include <cstdint>
#include <span>

// ---- One character ---------------------------------------------------------------------------
// code: a single byte, or lead << 8 | trail. True when mapped; otherwise *out is U+FFFD.
bool mvSjis_decodeChar(uint32_t code, char16_t* out);
bool mvEucCn_decodeChar(uint32_t code, char16_t* out);
// 1 or 2 bytes (high first) into bytes, or 0 when the character has no code.
int32_t mvSjis_encodeChar(char16_t c, uint8_t bytes[2]);
int32_t mvEucCn_encodeChar(char16_t c, uint8_t bytes[2]);
int32_t mvAscii_encodeChar(char16_t c, uint8_t bytes[2]);

// ---- Ranges ----------------------------------------------------------------------------------
// Encoders: characters [start, end) into bytes [byteStart, byteLimit). Returns end - start, or -1
// for bad arguments or when a character does not fit (the conversion stops there). *outBytePos:
// the index after the last byte written (the byte count in count and dry modes); *outBad: the
// characters without a code.
using mvCharEncoder = int32_t (*)(const char16_t* chars, int32_t start, int32_t end, uint8_t* bytes,
    int32_t byteStart, int32_t byteLimit, int32_t* outBytePos, int32_t* outBad, uint32_t flags);
int32_t mvSjis_unicodeToNative(const char16_t* chars, int32_t start, int32_t end, uint8_t* bytes,
    int32_t byteStart, int32_t byteLimit, int32_t* outBytePos, int32_t* outBad, uint32_t flags);
int32_t mvEucCn_unicodeToNative(const char16_t* chars, int32_t start, int32_t end, uint8_t* bytes,
    int32_t byteStart, int32_t byteLimit, int32_t* outBytePos, int32_t* outBad, uint32_t flags);
// As above, but a character that does not fit gives minus the characters converted before it.
int32_t mvAscii_unicodeToNative(const char16_t* chars, int32_t start, int32_t end, uint8_t* bytes,
    int32_t byteStart, int32_t byteLimit, int32_t* outBytePos, int32_t* outBad, uint32_t flags);

// Decoders: bytes [start, end) into characters [charStart, charLimit). A lead byte in *pending
// (not 0) is the first byte of the first pair; a lead byte that ends the range is stored there
// and not counted as consumed; *pending is never cleared. Returns the bytes consumed, or -1 for
// bad arguments or when the destination is full (*outCharPos tells where). *outBad: the bytes of
// invalid or unmapped sequences. In count mode *outCharPos is an upper bound of the characters.
int32_t mvSjis_nativeToUnicode(const uint8_t* bytes, int32_t start, int32_t end, char16_t* chars,
    int32_t charStart, int32_t charLimit, int32_t* outCharPos, uint8_t* pending, int32_t* outBad,
    uint32_t flags);
int32_t mvEucCn_nativeToUnicode(const uint8_t* bytes, int32_t start, int32_t end, char16_t* chars,
    int32_t charStart, int32_t charLimit, int32_t* outCharPos, uint8_t* pending, int32_t* outBad,
    uint32_t flags);

// ---- The converter classes' natives ------------------------------------------------------------
// com/mivrel/util/i18n/SJIS_Reader, SJIS_Writer, Euc_Cn_Reader and Euc_Cn_Writer.
std::span<const platform::vm::NativeBinding> mvCharConv_bindings();
