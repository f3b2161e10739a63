// The C library's case mapping, for the fold that names are compared by (FoldCase, Text.cpp).
#pragma once

namespace platform::win::posix_text {

// The upper case of `c` in the C library's C.UTF-8 locale; `c` itself when the locale is
// missing or maps it outside the scalar values.
char32_t UpperCase(char32_t c);

} // namespace platform::win::posix_text
