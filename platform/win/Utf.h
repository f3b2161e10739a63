// UTF-8 <-> UTF-16 for the kernel layer's own use (Linux paths and names are UTF-8). By default
// an unpaired surrogate becomes U+FFFD on the way to UTF-8 and an encoded surrogate is refused
// on the way back; stores that must give back any UTF-16 exactly (registry names) keep them.
#pragma once

#include <string>
#include <string_view>

namespace platform::win {

enum class LoneSurrogates { Replace, Keep };

std::string ToUtf8(std::u16string_view text, LoneSurrogates lone = LoneSurrogates::Replace);
// Malformed input becomes U+FFFD.
std::u16string FromUtf8(std::string_view text, LoneSurrogates lone = LoneSurrogates::Replace);

void AppendUtf16(std::u16string& out, char32_t c);

// True when `text` holds a surrogate without its partner (it has no UTF-8 form).
bool HasLoneSurrogate(std::u16string_view text);

// Calls `emit` with each code point of `text`; an unpaired surrogate is a code point of its own.
template <typename Emit>
void ForEachCodePoint(std::u16string_view text, Emit emit)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        emit(c);
    }
}

} // namespace platform::win

using platform::win::FromUtf8;
using platform::win::ToUtf8;
