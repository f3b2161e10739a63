// The C library's case mapping over its C.UTF-8 locale, made once for the process.
#include "platform/win/PosixCaseFold.h"

#include <locale.h>
#include <wctype.h>

namespace platform::win::posix_text {

namespace {

locale_t Utf8Locale()
{
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t {});
    return locale;
}

} // namespace

char32_t UpperCase(char32_t c)
{
    if (!Utf8Locale())
        return c;
    auto upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), Utf8Locale()));
    return upper <= 0x10FFFF && (upper < 0xD800 || upper > 0xDFFF) ? upper : c;
}

} // namespace platform::win::posix_text
