/*
 * Converts whole strings between UTF-16 and UTF-8 over the code-point core of the header. Text is
 * read one code point at a time, and each is appended to the output in the other form. The
 * caller's LoneSurrogates choice decides whether an unpaired surrogate survives or becomes U+FFFD.
 */
#include "platform/win/Utf.h"

namespace platform::win {

void AppendUtf16(std::u16string& out, char32_t c)
{
    // U+1F600 leaves 0xF600, whose upper bits give D83D and lower ten bits DE00.
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

bool HasLoneSurrogate(std::u16string_view text)
{
    bool lone = false;
    // Valid pairs arrive already joined, so a surrogate seen here has no partner.
    ForEachCodePoint(text, [&](char32_t c) { lone = lone || IsSurrogate(c); });
    return lone;
}

std::string ToUtf8(std::u16string_view text, LoneSurrogates lone)
{
    std::string out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t c) {
        char bytes[kMaxUtf8Encoded];
        const char32_t kept = IsSurrogate(c) && lone == LoneSurrogates::Replace ? 0xFFFD : c;
        out.append(bytes, EncodeUtf8(kept, Utf8Encoding::Standard, bytes));
    });
    return out;
}

std::u16string FromUtf8(std::string_view text, LoneSurrogates lone)
{
    const Utf8Rules& rules = lone == LoneSurrogates::Keep ? kUtf8KeepSurrogates : kUtf8;
    std::u16string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const Utf8Sequence s = DecodeUtf8(text, rules);
        if (s.status == Utf8Status::Ok) {
            AppendUtf16(out, s.value);
        } else {
            out += u'\uFFFD';
        }
        // Bytes left by a cut sequence stand alone, each becoming one replacement
        text.remove_prefix(s.status == Utf8Status::Truncated ? 1 : s.length);
    }
    return out;
}

} // namespace platform::win
