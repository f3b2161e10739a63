// The formatter of the services layer (see mvFormat.h). Conversions: d i u o x p X c s S n %,
// flags "-+ 0", width and precision (with "*"); h, l and L are skipped. Its own rules where it
// differs from the C library: zero padding goes before the text as a whole ("00-42"), precision
// limits strings only, "p" has no "0x", strings pad with spaces even under "0", and an unknown
// conversion writes "?" without taking an argument.
#include "vmservices/mvFormat.h"

#include "vmservices/mvLog.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace {

// Where the characters go: a bounded buffer or the console. Counts every character the complete
// output has, stored or not.
struct Sink {
    char* buffer; // null: console
    int64_t capacity; // -1: no limit
    int64_t produced;
};

void Put(Sink& sink, char c)
{
    if (!sink.buffer) {
        mvConsole_putChar(c);
    } else if (sink.capacity < 0 || sink.produced < sink.capacity) {
        sink.buffer[sink.produced] = c;
    }
    ++sink.produced;
}

void PutRepeated(Sink& sink, char c, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
        Put(sink, c);
}

struct Directive {
    bool leftJustify = false;
    bool zeroPad = false;
    char signChar = 0;
    int64_t width = -1;
    int64_t precision = -1;
};

// The text of one conversion, padded to the width.
void PutPadded(
    Sink& sink, const Directive& directive, const char* text, int64_t length, bool mayZeroPad)
{
    int64_t padding = directive.width > length ? directive.width - length : 0;
    if (!directive.leftJustify)
        PutRepeated(sink, (directive.zeroPad && mayZeroPad) ? '0' : ' ', padding);
    for (int64_t i = 0; i < length; ++i)
        Put(sink, text[i]);
    if (directive.leftJustify)
        PutRepeated(sink, ' ', padding);
}

// Digits of an unsigned value in the given radix, right-aligned before `end`.
char* UnsignedDigits(char* end, uint64_t value, unsigned radix, const char* digits)
{
    char* p = end;
    do {
        *--p = digits[value % radix];
        value /= radix;
    } while (value != 0);
    return p;
}

// Reads a decimal number at the cursor; saturates instead of overflowing.
int64_t ReadDecimal(const char*& cursor)
{
    int64_t value = 0;
    while (*cursor >= '0' && *cursor <= '9') {
        if (value < INT_MAX)
            value = value * 10 + (*cursor - '0');
        ++cursor;
    }
    return value < INT_MAX ? value : INT_MAX;
}

constexpr const char* kLowerDigits = "0123456789abcdef";
constexpr const char* kUpperDigits = "0123456789ABCDEF";

// Parses flags, width, precision and length modifiers after the "%". False when the format ends.
bool ReadDirective(const char*& cursor, Directive& directive, va_list& args)
{
    for (;; ++cursor) {
        if (*cursor == '-')
            directive.leftJustify = true;
        else if (*cursor == '+')
            directive.signChar = '+';
        else if (*cursor == ' ')
            directive.signChar = directive.signChar == '+' ? '+' : ' ';
        else if (*cursor == '0')
            directive.zeroPad = true;
        else
            break;
    }
    if (*cursor == '*') {
        ++cursor;
        int width = va_arg(args, int);
        if (width < 0) {
            directive.leftJustify = true;
            directive.width = -static_cast<int64_t>(width);
        } else {
            directive.width = width;
        }
    } else if (*cursor >= '0' && *cursor <= '9') {
        directive.width = ReadDecimal(cursor);
    }
    if (*cursor == '.') {
        ++cursor;
        if (*cursor == '*') {
            ++cursor;
            int precision = va_arg(args, int);
            directive.precision = precision < 0 ? -1 : precision;
        } else if (*cursor == '-') {
            ++cursor;
            ReadDecimal(cursor);
        } else {
            directive.precision = ReadDecimal(cursor);
        }
    }
    while (*cursor == 'h' || *cursor == 'l' || *cursor == 'L')
        ++cursor;
    return *cursor != '\0';
}

void PutString(Sink& sink, const Directive& directive, const char* text)
{
    if (!text)
        text = "(null)";
    int64_t length = 0;
    while (text[length] != '\0' && (directive.precision < 0 || length < directive.precision))
        ++length;
    PutPadded(sink, directive, text, length, false);
}

void PutUnsigned(
    Sink& sink, const Directive& directive, uint64_t value, unsigned radix, const char* digits)
{
    char text[24];
    char* end = text + sizeof text;
    char* first = UnsignedDigits(end, value, radix, digits);
    PutPadded(sink, directive, first, end - first, true);
}

void FormatInto(Sink& sink, const char* format, va_list& args)
{
    const char* cursor = format ? format : "";
    while (*cursor != '\0') {
        if (*cursor != '%') {
            Put(sink, *cursor++);
            continue;
        }
        ++cursor;
        Directive directive;
        if (!ReadDirective(cursor, directive, args))
            return;
        char conversion = *cursor++;
        switch (conversion) {
        case 'd':
        case 'i': {
            char text[12];
            const char* first
                = mvFormat_integer(text, sizeof text, va_arg(args, int), directive.signChar);
            PutPadded(sink, directive, first, text + sizeof text - 1 - first, true);
            break;
        }
        case 'u':
            PutUnsigned(sink, directive, va_arg(args, unsigned), 10, kLowerDigits);
            break;
        case 'o':
            PutUnsigned(sink, directive, va_arg(args, unsigned), 8, kLowerDigits);
            break;
        case 'x':
            PutUnsigned(sink, directive, va_arg(args, unsigned), 16, kLowerDigits);
            break;
        case 'X':
            PutUnsigned(sink, directive, va_arg(args, unsigned), 16, kUpperDigits);
            break;
        case 'p':
            // Pointer-sized here: an address never travels cut to 32 bits.
            PutUnsigned(sink, directive, reinterpret_cast<uintptr_t>(va_arg(args, void*)), 16,
                kLowerDigits);
            break;
        case 'c':
            Put(sink, static_cast<char>(va_arg(args, int)));
            break;
        case 's':
        case 'S':
            PutString(sink, directive, va_arg(args, const char*));
            break;
        case 'n': {
            int* target = va_arg(args, int*);
            if (target)
                *target = static_cast<int>(sink.produced < INT_MAX ? sink.produced : INT_MAX);
            break;
        }
        case '%':
            Put(sink, '%');
            break;
        default:
            Put(sink, '?');
            break;
        }
    }
}

int32_t ClampCount(int64_t count)
{
    return count < INT32_MAX ? static_cast<int32_t>(count) : INT32_MAX;
}

} // namespace

int32_t mvFormat(char* buffer, int32_t size, const char* format, va_list args)
{
    Sink sink { buffer, buffer ? size : -1, 0 };
    if (sink.capacity < 0)
        sink.capacity = -1;
    va_list copy;
    va_copy(copy, args);
    FormatInto(sink, format, copy);
    va_end(copy);
    if (buffer && size > 0)
        buffer[sink.produced < size ? sink.produced : size - 1] = '\0';
    else if (buffer && size < 0)
        buffer[sink.produced] = '\0';
    return ClampCount(sink.produced);
}

int32_t mvVsnprintf(char* buffer, int32_t size, const char* format, va_list args)
{
    if (!buffer)
        return 0;
    return mvFormat(buffer, size, format, args);
}

int32_t mvSnprintf(char* buffer, int32_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int32_t length = mvVsnprintf(buffer, size, format, args);
    va_end(args);
    return length;
}

int32_t mvFormat_toConsole(const char* format, va_list args)
{
    return mvFormat(nullptr, 0, format, args);
}

char* mvFormat_integer(char* buffer, int32_t length, int32_t value, char signChar)
{
    if (!buffer || length <= 0)
        return buffer;
    char* first = buffer + length - 1;
    *first = '\0';
    // -2147483648 has no positive twin in 32 bits: its digits come from the unsigned magnitude.
    uint32_t magnitude
        = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        if (first == buffer)
            return first;
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    char sign = value < 0 ? '-' : signChar;
    if (sign != 0 && first != buffer)
        *--first = sign;
    return first;
}
