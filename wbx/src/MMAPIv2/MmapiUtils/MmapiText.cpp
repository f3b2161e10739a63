// The media layer's UTF-8 conversions; see MmapiText.h.
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiText.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/win/Errors.h"
#include "platform/win/Text.h"

#include <cstring>

namespace {

// A negative length means zero-terminated text, counted here without its terminator; a length of 0
// or more is believed, so the text may contain zeros. Null counts as empty whatever the length.
int WideLength(const char16_t* text, int length)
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

int NarrowLength(const char* text, int length)
{
    if (!text)
        return 0;
    return length >= 0 ? length : static_cast<int>(std::strlen(text));
}

// Must be called directly after the failed conversion: GetLastError is read for the first message,
// before any logging call can replace it.
void LogWideFailure(const char* function, const char16_t* text, int length)
{
    MmapiPrintMessage(kMmapiLogError, function, __LINE__, "WideCharToMultiByte() failed, err=%d",
        static_cast<int>(GetLastError()));
    MmapiPrintMessage(kMmapiLogError, function, __LINE__, u"str = %*.s ", length, text);
}

void LogNarrowFailure(const char* function, const char* text, int length)
{
    MmapiPrintMessage(kMmapiLogError, function, __LINE__, "MultiByteToWideChar() failed, err=%d",
        static_cast<int>(GetLastError()));
    MmapiPrintMessage(kMmapiLogError, function, __LINE__, "str = %*.s ", length, text);
}

} // namespace

int WideToUtfLen(const char16_t* text, int length)
{
    const int n = WideLength(text, length);
    // Empty text returns early because WideCharToMultiByte treats a length of 0 as an error, which
    // would be logged. A result of 0 therefore means either empty text or a logged failure.
    if (n == 0)
        return 0;
    // With no target the call only measures. The explicit length keeps a terminator out of the
    // count: U+00E9, one unit, gives 2 bytes.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, n, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        LogWideFailure("WideToUtfLen", text, n);
        return 0;
    }
    return bytes;
}

int WideToUtf(const char16_t* text, int length, char* target)
{
    const int n = WideLength(text, length);
    if (n == 0)
        return 0;
    // Measured again because the caller passes no capacity. `target` must have room for the number
    // of bytes WideToUtfLen gives for the same text, and no terminating zero is added.
    const int capacity = WideCharToMultiByte(CP_UTF8, 0, text, n, nullptr, 0, nullptr, nullptr);
    const int bytes = capacity > 0
        ? WideCharToMultiByte(CP_UTF8, 0, text, n, target, capacity, nullptr, nullptr)
        : 0;
    if (bytes <= 0) {
        LogWideFailure("WideToUtf", text, n);
        return 0;
    }
    return bytes;
}

int UtfToWideLen(const char* text, int length)
{
    const int n = NarrowLength(text, length);
    if (n == 0)
        return 0;
    // Counts UTF-16 units, not characters: the 3 bytes of U+20AC give 1 unit, while a 4-byte
    // sequence gives a surrogate pair, 2 units.
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, n, nullptr, 0);
    if (units <= 0) {
        LogNarrowFailure("UtfToWideLen", text, n);
        return 0;
    }
    return units;
}

int UtfToWide(const char* text, int length, char16_t* target)
{
    const int n = NarrowLength(text, length);
    if (n == 0)
        return 0;
    // As in WideToUtf, the capacity is worked out from the text itself, so `target` must hold at
    // least UtfToWideLen units; it is not zero-terminated.
    const int capacity = MultiByteToWideChar(CP_UTF8, 0, text, n, nullptr, 0);
    const int units = capacity > 0 ? MultiByteToWideChar(CP_UTF8, 0, text, n, target, capacity) : 0;
    if (units <= 0) {
        LogNarrowFailure("UtfToWide", text, n);
        return 0;
    }
    return units;
}

std::string MmapiWideToUtf8(const std::u16string& text)
{
    const int length = static_cast<int>(text.size());
    // The string is sized first and its filler then overwritten, both steps using the same text
    // and length. Passing the size explicitly converts embedded zeros as well. Empty text, or a
    // failed measurement, gives an empty string.
    std::string out(static_cast<std::size_t>(WideToUtfLen(text.data(), length)), '-');
    if (!out.empty())
        WideToUtf(text.data(), length, out.data());
    return out;
}

std::u16string MmapiUtf8ToWide(const std::string& text)
{
    const int length = static_cast<int>(text.size());
    // The length is in units here, so the result is often shorter than the input: 5 bytes, "ab"
    // and U+20AC, give 3 units.
    std::u16string out(static_cast<std::size_t>(UtfToWideLen(text.data(), length)), u'-');
    if (!out.empty())
        UtfToWide(text.data(), length, out.data());
    return out;
}
