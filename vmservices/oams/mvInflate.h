// The DEFLATE decoder (RFC 1951) of the JAR reader. It pulls the compressed bytes one at a time
// through a byte reader, so archives in memory and archives read through the host's callback
// are decoded alike, and writes exactly the entry's known size; the output is its own window.
#pragma once

#include "vmservices/oams/Oams.h"

#include <cstdint>

// (window record, source, position) -> the byte at *position, advancing it; -1 when none.
using MvByteReader = int32_t (*)(void* window, void* source, int32_t* position);

// 1 when the stream decodes to exactly uncompressedSize bytes into *output and consumes exactly
// compressedSize bytes; 0 for any malformed or short input. Tables come from env.
int32_t mvInflate(OamsEnv env, void* source, void* window, MvByteReader reader,
    int32_t compressedSize, uint8_t** output, int32_t uncompressedSize, int32_t startPosition);
