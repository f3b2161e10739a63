// The media type codes 257-276: their MIME texts, file extensions and file parsers.
#pragma once

#include "wbx/src/MMAPIv2/MediaFileParser.h"

#include <cstdint>

constexpr int32_t kMediaTypeFirst = 257;
constexpr int32_t kMediaTypeLast = 276;

namespace QmMediaType {
// Null (with a warning) for a code outside 257-276.
const char16_t* MimeType(int32_t type);
const char16_t* FileExt(int32_t type);
// A new parser over the caller's data, owned by the caller; null for an unknown code.
BasicMediaFileParser* FileParser(int32_t type, const uint8_t* data, int32_t length);
} // namespace QmMediaType
