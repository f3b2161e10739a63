// Text conversions; see TextConv.h.
#include "utils/TextConv.h"

#include "platform/win/Text.h"

#include <cstdlib>

namespace {

// Converts text between UTF-16 and a code page, into either malloc buffers or strings. Lengths are
// first resolved here, where a negative length means counting up to the NUL and a null text counts
// as empty. Most conversions then call the platform twice, once to measure and once to convert;
// the ANSI to wide buffer form needs only the second call. A failed conversion yields empty text,
// not an error.
template <typename Char> int TextLength(const Char* text, int length)
{
    if (!text)
        return 0;
    if (length >= 0)
        return length;
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

// Measure, allocate the size plus the terminator, convert, terminate.
char16_t* ToWideAlloc(UINT codePage, const char* text, int length)
{
    length = TextLength(text, length);
    // The platform call rejects a length of 0, so empty text skips it. As the length is explicit,
    // the count has no terminator, hence the + 1 below.
    int needed = length > 0 ? MultiByteToWideChar(codePage, 0, text, length, nullptr, 0) : 0;
    auto* wide = static_cast<char16_t*>(
        std::malloc(sizeof(char16_t) * (static_cast<std::size_t>(needed) + 1)));
    if (!wide)
        return nullptr;
    int converted = needed > 0 ? MultiByteToWideChar(codePage, 0, text, length, wide, needed) : 0;
    // If the conversion fails, the NUL goes to index 0 and the caller gets an empty string; null
    // is left to mean out of memory.
    wide[converted > 0 ? converted : 0] = u'\0';
    return wide;
}

// The same steps as ToWideAlloc, with sizes in bytes. The last two arguments of the platform call
// must be null for CP_UTF8, which both code pages share here.
char* ToNarrowAlloc(UINT codePage, const char16_t* text, int length)
{
    length = TextLength(text, length);
    int needed = length > 0
        ? WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr)
        : 0;
    auto* narrow = static_cast<char*>(std::malloc(static_cast<std::size_t>(needed) + 1));
    if (!narrow)
        return nullptr;
    int converted = needed > 0
        ? WideCharToMultiByte(codePage, 0, text, length, narrow, needed, nullptr, nullptr)
        : 0;
    narrow[converted > 0 ? converted : 0] = '\0';
    return narrow;
}

std::u16string ToWideString(UINT codePage, const char* text, int length)
{
    length = TextLength(text, length);
    if (length == 0)
        return {};
    // The string keeps its own terminator, so the measured size is used without adding one.
    std::u16string wide(
        static_cast<std::size_t>(MultiByteToWideChar(codePage, 0, text, length, nullptr, 0)),
        u'\0');
    int converted = wide.empty() ? 0
                                 : MultiByteToWideChar(codePage, 0, text, length, wide.data(),
                                     static_cast<int>(wide.size()));
    // Cuts the string to what was really written, which is nothing when the second call failed.
    wide.resize(converted > 0 ? static_cast<std::size_t>(converted) : 0);
    return wide;
}

std::string ToNarrowString(UINT codePage, const char16_t* text, int length)
{
    length = TextLength(text, length);
    if (length == 0)
        return {};
    // A failed measurement gives 0 and so an empty string, which skips the second call.
    std::string narrow(static_cast<std::size_t>(WideCharToMultiByte(
                           codePage, 0, text, length, nullptr, 0, nullptr, nullptr)),
        '\0');
    int converted = narrow.empty() ? 0
                                   : WideCharToMultiByte(codePage, 0, text, length, narrow.data(),
                                       static_cast<int>(narrow.size()), nullptr, nullptr);
    narrow.resize(converted > 0 ? static_cast<std::size_t>(converted) : 0);
    return narrow;
}

} // namespace

char* WideToUtf8Alloc(const char16_t* text, int length)
{
    return ToNarrowAlloc(CP_UTF8, text, length);
}

char16_t* Utf8ToWideAlloc(const char* text, int length)
{
    return ToWideAlloc(CP_UTF8, text, length);
}

char16_t* AcpToWideAlloc(const char* text, int length)
{
    // One character per byte: convert straight into a buffer of bytes + 1 characters.
    length = TextLength(text, length);
    // The byte count is an upper bound: in a double-byte code page two bytes may become one
    // character, and the NUL is then placed after the characters really written.
    auto* wide = static_cast<char16_t*>(
        std::malloc(sizeof(char16_t) * (static_cast<std::size_t>(length) + 1)));
    if (!wide)
        return nullptr;
    int converted = length > 0 ? MultiByteToWideChar(CP_ACP, 0, text, length, wide, length) : 0;
    wide[converted > 0 ? converted : 0] = u'\0';
    return wide;
}

char* WideToAcpAlloc(const char16_t* text, int length)
{
    return ToNarrowAlloc(CP_ACP, text, length);
}

char16_t* WideToLowerAlloc(const char16_t* text, int length)
{
    // Unlike the converting forms, which return an empty buffer for a null text, this one returns
    // null, so here null has two causes.
    if (!text)
        return nullptr;
    length = TextLength(text, length);
    auto* lower = static_cast<char16_t*>(
        std::malloc(sizeof(char16_t) * (static_cast<std::size_t>(length) + 1)));
    if (!lower)
        return nullptr;
    // Lower-casing goes unit by unit and keeps the length, so the buffer size above fits exactly.
    for (int i = 0; i < length; ++i)
        lower[i] = platform::win::ToLower(text[i]);
    lower[length] = u'\0';
    return lower;
}

std::u16string Utf8ToWString(const char* text, int length)
{
    return ToWideString(CP_UTF8, text, length);
}

std::string WideToAcpString(const char16_t* text, int length)
{
    return ToNarrowString(CP_ACP, text, length);
}

void AcpStringToWString(const std::string& text, std::u16string& wide)
{
    // The explicit size carries embedded NULs through the conversion instead of stopping at the
    // first.
    wide = ToWideString(CP_ACP, text.data(), static_cast<int>(text.size()));
}

std::u16string AcpStringToWString(const std::string& text)
{
    return ToWideString(CP_ACP, text.data(), static_cast<int>(text.size()));
}

void WStringToAcpString(const std::u16string& text, std::string& narrow)
{
    narrow = ToNarrowString(CP_ACP, text.data(), static_cast<int>(text.size()));
}

std::string& FormatNarrowInto(std::string& narrow, const std::u16string& text)
{
    WStringToAcpString(text, narrow);
    return narrow;
}
