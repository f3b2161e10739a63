// Base64 (RFC 4648 alphabet) to bytes, for certificate and signature attributes of descriptors.
#pragma once

#include <cstdint>

// Decodes `length` characters of `text` (-1: up to the NUL); characters outside the alphabet,
// padding and white space included, are skipped. Returns 1 when the bytes were written into
// `output` of *size bytes; 0 for a null text or size, for a size query (null output) or a
// buffer too small. Except for the null arguments, *size becomes the number of decoded bytes.
int Base64Decode(const char* text, int length, std::uint8_t* output, int* size);
