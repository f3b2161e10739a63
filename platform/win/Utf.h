// UTF-8 <-> UTF-16 for the kernel layer's own use (Linux paths and names are UTF-8). Unpaired
// surrogates become U+FFFD on the way to UTF-8; malformed UTF-8 becomes U+FFFD on the way back.
#pragma once

#include <string>
#include <string_view>

namespace platform::win {

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

} // namespace platform::win

using platform::win::FromUtf8;
using platform::win::ToUtf8;
