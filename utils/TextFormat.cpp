// Formatting into growable strings; see TextFormat.h.
#include "utils/TextFormat.h"

#include "platform/win/Format.h"
#include "platform/win/StrSafe.h"

#include <cmath>
#include <cstdint>

namespace {

// Formats printf-style text into strings that are sized before anything is printed. One pass scans
// the format and arguments for a bound, a second asks the formatter for its exact count, and a
// third prints into a string of the larger size, which is then trimmed. Each pass walks its own
// copy of the argument list, because a list that has been read cannot be read again. The small
// overloads on the character type let one template serve both narrow and wide formats.
enum class TextWidth { Default, Narrow, Wide };

// Moves the caller's pointer past the digits; without a digit it returns 0 and the pointer stays.
// Once the value has nine digits, further ones are skipped but not added, so "1234567890" gives
// 123456789 and the result never exceeds 999999999, which fits an int.
template <typename Char> int ParseDigits(const Char*& p)
{
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < 100000000)
            value = value * 10 + (*p - '0');
        ++p;
    }
    return value;
}

int ParseFormatWidth(const char*& p) { return ParseDigits(p); }
int ParseDecimalW(const char16_t*& p) { return ParseDigits(p); }
int ParseNumber(const char*& p) { return ParseFormatWidth(p); }
int ParseNumber(const char16_t*& p) { return ParseDecimalW(p); }

// Whether a c/s conversion takes wide text. In a wide format plain c/s are wide and C/S narrow
// (NormalizeFormatType); in a narrow format the other way round (FormatNormalizeCharSpec); "h"
// is always narrow, "l" and "w" wide.
bool NormalizeFormatType(char16_t letter, TextWidth prefix)
{
    if (prefix != TextWidth::Default)
        return prefix == TextWidth::Wide;
    return letter != u'C' && letter != u'S';
}

bool FormatNormalizeCharSpec(char letter, TextWidth prefix)
{
    if (prefix != TextWidth::Default)
        return prefix == TextWidth::Wide;
    return letter == 'C' || letter == 'S';
}

bool IsWideText(char letter, TextWidth prefix) { return FormatNormalizeCharSpec(letter, prefix); }
bool IsWideText(char16_t letter, TextWidth prefix) { return NormalizeFormatType(letter, prefix); }

// Starts at 1 because 0 still prints one digit. For 255 in radix 16 one division leaves 15, so the
// count is 2.
int DigitCount(std::uint64_t value, unsigned radix)
{
    int count = 1;
    while (value >= radix) {
        value /= radix;
        ++count;
    }
    return count;
}

int Larger(int a, int b) { return a > b ? a : b; }

template <typename Text> int BoundedLength(const Text* text, bool hasPrecision, int precision)
{
    // The precision is tested first: a text cut by it need not be terminated.
    int length = 0;
    // With "%.3s" the loop ends after three characters without reading a fourth.
    while (!(hasPrecision && length >= precision) && text[length])
        ++length;
    return length;
}

// Reads the arguments from `args` as it goes, so callers pass a copy. Each conversion must take
// exactly the type the formatter would take; a wrong size would shift every argument after it.
template <typename Char> int FormattedLength(const Char* format, va_list args)
{
    if (!format)
        return 0;
    int total = 0;
    for (const Char* p = format; *p;) {
        if (*p != '%') {
            ++total;
            ++p;
            continue;
        }
        ++p;
        if (*p == '%') {
            ++total;
            ++p;
            continue;
        }
        int width = 0;
        int precision = 0;
        bool hasPrecision = false;
        for (;; ++p) {
            // Room for the two characters of a "0x" prefix, counted whatever the conversion turns
            // out to be.
            if (*p == '#')
                total += 2;
            else if (*p != ' ' && *p != '+' && *p != '-' && *p != '0')
                break;
        }
        if (*p == '*') {
            int w = va_arg(args, int);
            // A negative '*' width asks for left alignment in a field of the same size, so -8
            // counts as 8.
            width = w < 0 ? -w : w;
            ++p;
        } else {
            width = ParseNumber(p);
        }
        if (*p == '.') {
            ++p;
            // A dot without digits is a precision of 0: "%.s" counts no text at all.
            hasPrecision = true;
            if (*p == '*') {
                precision = va_arg(args, int);
                ++p;
                // By the C rule a negative '*' precision counts as none given, so the text is
                // measured to its end.
                if (precision < 0) {
                    precision = 0;
                    hasPrecision = false;
                }
            } else {
                precision = ParseNumber(p);
            }
        }
        bool is64 = false;
        TextWidth textWidth = TextWidth::Default;
        // Takes prefixes until none is left, and a later one overrides an earlier one. The longer
        // spellings are tested first; otherwise "I64" would be taken as a lone 'I' and "ll" as two
        // 'l'.
        for (;;) {
            if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
                is64 = true;
                p += 3;
            } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
                is64 = false;
                p += 3;
            } else if (p[0] == 'l' && p[1] == 'l') {
                is64 = true;
                p += 2;
            } else if (*p == 'I' || *p == 'z' || *p == 't' || *p == 'j') {
                // Pointer-sized (intmax_t for j), as the formatter reads them.
                is64 = *p == 'j' || sizeof(void*) == 8;
                ++p;
            } else if (*p == 'h') {
                textWidth = TextWidth::Narrow;
                ++p;
            } else if (*p == 'l' || *p == 'w') {
                // A single 'l' does not touch is64: long has 32 bits on Windows, so "%ld" reads an
                // int.
                textWidth = TextWidth::Wide;
                ++p;
            } else if (*p == 'F' || *p == 'L' || *p == 'N') {
                ++p;
            } else {
                break;
            }
        }
        Char letter = *p;
        // The format ended inside a conversion. Leaving before the increment keeps p from stepping
        // over the NUL.
        if (!letter)
            break;
        ++p;
        switch (letter) {
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            va_arg(args, double);
            // A flat allowance instead of the real length, unless the field is larger: "%100.50e"
            // counts 150.
            total += Larger(128, width + precision);
            break;
        case 'f': {
            double value = va_arg(args, double);
            int count = 0;
            // Infinity and NaN have no logarithm that converts to an int, so they get a fixed
            // allowance.
            if (!std::isfinite(value)) {
                count = 16;
            } else {
                double magnitude = std::fabs(value);
                // The 2 covers the decimal point and the leading digit that log10 leaves out. For
                // 1234.5 with "%.2f" the sum is 0 + 3 + 2 + 2 = 7, the length of "1234.50". A
                // precision of 0 is counted as the default 6.
                count = (value < 0 ? 1 : 0)
                    + (magnitude >= 1 ? static_cast<int>(std::log10(magnitude)) : 0)
                    + (precision != 0 ? precision : 6) + 2;
            }
            total += Larger(count, width);
            break;
        }
        case 'd':
        case 'i': {
            std::int64_t value = is64 ? va_arg(args, std::int64_t) : va_arg(args, int);
            // Negated as unsigned, because the magnitude of the most negative 64-bit value does
            // not fit a signed one.
            std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                                : static_cast<std::uint64_t>(value);
            // Width and precision are added, which may count too much: "%8.3d" counts 11 although
            // 7 prints in 8. For -42 without either it is two digits and the sign, 3.
            total += Larger(DigitCount(magnitude, 10) + (value < 0 ? 1 : 0), width + precision);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            std::uint64_t value = is64 ? va_arg(args, std::uint64_t) : va_arg(args, unsigned);
            unsigned radix = letter == 'u' ? 10 : letter == 'o' ? 8 : 16;
            total += Larger(DigitCount(value, radix), width + precision);
            break;
        }
        case 'p':
            va_arg(args, void*);
            total += Larger(8, width + precision);
            break;
        case 'c':
        case 'C':
            // A char argument is promoted to int when passed through "...", so it must be read as
            // one.
            va_arg(args, int);
            total += 1;
            break;
        case 's':
        case 'S': {
            const void* text = va_arg(args, const void*);
            int length = 6; // "(null)"
            if (text && IsWideText(letter, textWidth))
                length = BoundedLength(static_cast<const char16_t*>(text), hasPrecision, precision);
            else if (text)
                length = BoundedLength(static_cast<const char*>(text), hasPrecision, precision);
            // For "abc", "%10s" counts 10 and "%.2s" counts 2.
            total += Larger(length, width);
            break;
        }
        case 'n':
            // Prints nothing, but its pointer argument must still be consumed.
            va_arg(args, void*);
            break;
        // An unknown letter adds nothing and takes no argument.
        default:
            break;
        }
    }
    return total;
}

} // namespace

int FormattedLengthW(const char16_t* format, va_list args)
{
    va_list copy;
    // Scans a copy, so that the caller can still format with its own list afterwards.
    va_copy(copy, args);
    int n = FormattedLength(format, copy);
    va_end(copy);
    return n;
}

int FormattedLengthA(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int n = FormattedLength(format, copy);
    va_end(copy);
    return n;
}

namespace {

// The overload lets FormatInto reach the narrow or the wide formatter by its character type.
void PrintInto(char* buffer, std::size_t capacity, const char* format, va_list args)
{
    StringCchVPrintfA(buffer, capacity, format, args);
}

void PrintInto(char16_t* buffer, std::size_t capacity, const char16_t* format, va_list args)
{
    StringCchVPrintfW(buffer, capacity, format, args);
}

// Sized by the larger of the handset's bound and the formatter's exact count, so that the
// conversions the bound under-counts ("%+d", "%5c", a 64-bit "%p") are not cut.
template <typename Char>
void FormatInto(std::basic_string<Char>& target, const Char* format, va_list args)
{
    if (!format) {
        target.clear();
        return;
    }
    va_list scan;
    va_copy(scan, args);
    int bound = FormattedLength(format, scan);
    va_end(scan);
    va_list count;
    va_copy(count, args);
    // A null buffer of capacity 0 makes this a counting pass with no output.
    std::size_t exact = platform::win::FormatV(static_cast<Char*>(nullptr), 0, format, count);
    va_end(count);
    std::size_t size
        = exact > static_cast<std::size_t>(bound) ? exact : static_cast<std::size_t>(bound);
    // The extra character is for the NUL that the formatter writes.
    target.assign(size + 1, Char(0));
    va_list out;
    va_copy(out, args);
    PrintInto(target.data(), size + 1, format, out);
    va_end(out);
    // The size may be a generous bound, so the string is cut at the first NUL. For "%8.3d" 12
    // characters are allocated and 8 remain.
    target.resize(std::char_traits<Char>::length(target.c_str()));
}

} // namespace

void FormatWStringInto(std::u16string& target, const char16_t* format, va_list args)
{
    FormatInto(target, format, args);
}

void FormatStringInto(std::string& target, const char* format, va_list args)
{
    FormatInto(target, format, args);
}

std::u16string FormatWString(const char16_t* format, ...)
{
    std::u16string text;
    va_list args;
    va_start(args, format);
    FormatWStringInto(text, format, args);
    va_end(args);
    return text;
}

std::string FormatString(const char* format, ...)
{
    std::string text;
    va_list args;
    va_start(args, format);
    FormatStringInto(text, format, args);
    va_end(args);
    return text;
}
