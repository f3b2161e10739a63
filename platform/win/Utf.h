// One code-point core for UTF-8 and UTF-16, and the kernel layer's own conversions over it (Linux
// paths and names are UTF-8). Every converter of the system is a thin wrapper that picks its rules
// here; only the way each reports a bad sequence is its own.
//
//   to do this                                          call
//   UTF-16 -> UTF-8 for Linux names, lone surrogates    ToUtf8(text)
//     as U+FFFD
//   the same, giving back any UTF-16 exactly (registry  ToUtf8(text, LoneSurrogates::Keep)
//     names)
//   UTF-8 -> UTF-16, malformed bytes as U+FFFD          FromUtf8(bytes[, LoneSurrogates::Keep])
//   the handset's code-page calls (CP_UTF8)             MultiByteToWideChar, WideCharToMultiByte
//   malloc'd or std::string copies of those             utils/TextConv.h
//   the services layer's converters, the port's         vmservices/mvUtf.h
//     unicode calls
//   modified UTF-8, NUL-terminated, for the host        kjava_core_utf16ToUtf8
//   Java strings from and to UTF-8 in the VM core       NewStringUtf8, StringToUtf8 (platform/vm)
//   one sequence under other rules (modified UTF-8:     DecodeUtf8(bytes, rules), EncodeUtf8,
//     kModifiedUtf8, Utf8Encoding::Modified)              Utf8Length, Utf8SequenceLength
//   each code point of UTF-16 text                      DecodeUtf16, ForEachCodePoint
//   one code point to UTF-16                            AppendUtf16
//   names without regard to case                        FoldCase, EqualsNoCase (Text.h)
//
// Rules of decoding (Utf8Rules):
//   kUtf8                 1-4 bytes, shortest form, up to U+10FFFF, no encoded surrogates
//   kUtf8KeepSurrogates   the same, an encoded surrogate decodes as itself
//   kModifiedUtf8         1-3 bytes, C0 80 for U+0000, surrogates as themselves (pairs are two)
//   kServicesUtf8         1-3 bytes, shortest form, no surrogates; the bytes a lead announces are
//                         read whatever they hold, so a lenient reader can keep their bits
//   kPortUtf8             leads of up to 6 bytes, any form, surrogates kept, nothing past U+FFFF
// Any thread; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::win {

struct Utf8Rules {
    std::uint8_t longest; // the longest sequence: 3, 4 or 6 bytes; a longer lead is no lead
    char32_t highest; // the highest code point it carries
    bool shortestOnly; // a longer form than a value needs is malformed
    bool surrogates; // an encoded surrogate decodes as itself
    bool nulPair; // C0 80 stands for U+0000 (modified UTF-8)
    bool anyContinuation; // the bytes a lead announces count whatever they hold
};

inline constexpr Utf8Rules kUtf8 { .longest = 4,
    .highest = 0x10FFFF,
    .shortestOnly = true,
    .surrogates = false,
    .nulPair = false,
    .anyContinuation = false };
inline constexpr Utf8Rules kUtf8KeepSurrogates { .longest = 4,
    .highest = 0x10FFFF,
    .shortestOnly = true,
    .surrogates = true,
    .nulPair = false,
    .anyContinuation = false };
inline constexpr Utf8Rules kModifiedUtf8 { .longest = 3,
    .highest = 0xFFFF,
    .shortestOnly = true,
    .surrogates = true,
    .nulPair = true,
    .anyContinuation = false };
inline constexpr Utf8Rules kServicesUtf8 { .longest = 3,
    .highest = 0xFFFF,
    .shortestOnly = true,
    .surrogates = false,
    .nulPair = false,
    .anyContinuation = true };
inline constexpr Utf8Rules kPortUtf8 { .longest = 6,
    .highest = 0xFFFF,
    .shortestOnly = false,
    .surrogates = true,
    .nulPair = false,
    .anyContinuation = false };

enum class Utf8Status : std::uint8_t {
    Ok,
    NotLead, // a continuation byte, or the lead of a longer form than the rules allow: 1 byte
    Malformed, // a byte that does not continue it, or a value outside the rules
    Truncated, // the text ends inside the sequence
};

struct Utf8Sequence {
    char32_t value; // Ok: the code point; otherwise the bits read so far
    std::uint8_t length; // Ok: the sequence. Malformed: the bytes before the one that does not
                         // continue it, or the whole sequence when its value is outside the rules.
                         // Truncated: the bytes there are. NotLead: 1.
    std::uint8_t expected; // the bytes the lead announces; 0 for NotLead
    Utf8Status status;
};

inline constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The bytes a sequence starting with `lead` takes under `rules`; 0 when it is no lead.
constexpr std::uint8_t Utf8SequenceLength(std::uint8_t lead, const Utf8Rules& rules)
{
    std::uint8_t n = lead < 0x80 ? 1
        : lead < 0xC0            ? 0
        : lead < 0xE0            ? 2
        : lead < 0xF0            ? 3
        : lead < 0xF8            ? 4
        : lead < 0xFC            ? 5
        : lead < 0xFE            ? 6
                                 : 0;
    return n <= rules.longest ? n : 0;
}

namespace utf_detail {

// The lowest value that needs a sequence of n bytes.
inline constexpr char32_t kShortest[] = { 0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000 };

} // namespace utf_detail

// Decodes the sequence at the start of `bytes` (not empty).
constexpr Utf8Sequence DecodeUtf8(std::string_view bytes, const Utf8Rules& rules)
{
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    if (lead < 0x80) [[likely]]
        return { lead, 1, 1, Utf8Status::Ok };
    const std::uint8_t n = Utf8SequenceLength(lead, rules);
    if (n == 0)
        return { lead, 1, 0, Utf8Status::NotLead };
    char32_t c = lead & (0x7Fu >> n);
    unsigned stray = 0; // non-zero once a byte did not continue the sequence
    if (n <= 3 && bytes.size() >= n) { // the common forms, whole: straight through
        const auto b1 = static_cast<std::uint8_t>(bytes[1]);
        stray = (b1 & 0xC0u) ^ 0x80u;
        if (!rules.anyContinuation && stray)
            return { c, 1, n, Utf8Status::Malformed };
        c = (c << 6) | (b1 & 0x3Fu);
        if (n == 3) {
            const auto b2 = static_cast<std::uint8_t>(bytes[2]);
            const unsigned top = (b2 & 0xC0u) ^ 0x80u;
            if (!rules.anyContinuation && top)
                return { c, 2, n, Utf8Status::Malformed };
            stray |= top;
            c = (c << 6) | (b2 & 0x3Fu);
        }
    } else {
        const std::size_t present = n < bytes.size() ? n : bytes.size();
        std::uint8_t used = 1;
        for (; used < present; ++used) {
            const auto b = static_cast<std::uint8_t>(bytes[used]);
            const unsigned top = (b & 0xC0u) ^ 0x80u;
            if (!rules.anyContinuation && top)
                return { c, used, n, Utf8Status::Malformed };
            stray |= top;
            c = (c << 6) | (b & 0x3Fu);
        }
        if (used < n)
            return { c, used, n, Utf8Status::Truncated };
    }
    const bool broken = stray != 0;
    const bool overlong = c < utf_detail::kShortest[n] && !(rules.nulPair && n == 2 && c == 0);
    if (broken || c > rules.highest || (IsSurrogate(c) && !rules.surrogates)
        || (overlong && rules.shortestOnly))
        return { c, n, n, Utf8Status::Malformed };
    return { c, n, n, Utf8Status::Ok };
}

enum class Utf8Encoding {
    Standard, // 1-4 bytes; a surrogate code point in its 3-byte form
    Modified, // U+0000 as C0 80, a supplementary character as two 3-byte surrogates
};

inline constexpr std::size_t kMaxUtf8Encoded = 6;

// The bytes EncodeUtf8 writes for `c` (at most U+10FFFF).
constexpr std::size_t Utf8Length(char32_t c, Utf8Encoding encoding)
{
    if (encoding == Utf8Encoding::Modified)
        return c == 0 ? 2 : c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 6;
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

namespace utf_detail {

constexpr std::size_t EncodeStandard(char32_t c, char* out)
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

} // namespace utf_detail

// Writes `c` (at most U+10FFFF) to `out`, which has room for kMaxUtf8Encoded; returns the bytes.
constexpr std::size_t EncodeUtf8(char32_t c, Utf8Encoding encoding, char* out)
{
    if (encoding == Utf8Encoding::Modified) {
        if (c == 0) {
            out[0] = static_cast<char>(0xC0);
            out[1] = static_cast<char>(0x80);
            return 2;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            utf_detail::EncodeStandard(0xD800 + (c >> 10), out);
            utf_detail::EncodeStandard(0xDC00 + (c & 0x3FF), out + 3);
            return 6;
        }
    }
    return utf_detail::EncodeStandard(c, out);
}

enum class LoneSurrogates { Replace, Keep };

std::string ToUtf8(std::u16string_view text, LoneSurrogates lone = LoneSurrogates::Replace);
// Malformed input becomes U+FFFD: a sequence cut short by a byte that does not continue it gives
// one, a sequence cut by the end of the text one per byte.
std::u16string FromUtf8(std::string_view text, LoneSurrogates lone = LoneSurrogates::Replace);

void AppendUtf16(std::u16string& out, char32_t c);

// True when `text` holds a surrogate without its partner (it has no UTF-8 form).
bool HasLoneSurrogate(std::u16string_view text);

// The code point of `text` at `at` (< text.size()), moving `at` past it; an unpaired surrogate
// is a code point of its own.
constexpr char32_t DecodeUtf16(std::u16string_view text, std::size_t& at)
{
    char32_t c = text[at++];
    if (c >= 0xD800 && c <= 0xDBFF && at < text.size() && text[at] >= 0xDC00 && text[at] <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (text[at++] - 0xDC00);
    return c;
}

// Calls `emit` with each code point of `text`, as DecodeUtf16 reads them.
template <typename Emit> void ForEachCodePoint(std::u16string_view text, Emit emit)
{
    for (std::size_t i = 0; i < text.size();)
        emit(DecodeUtf16(text, i));
}

} // namespace platform::win

using platform::win::FromUtf8;
using platform::win::ToUtf8;
