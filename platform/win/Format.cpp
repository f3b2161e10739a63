// The formatter core: one template over the format's character type, reading its arguments
// through a va_list. It writes what fits and counts everything, so a pass without a buffer
// gives the exact length. Floating-point digits come from the C library's snprintf.
#include "platform/win/Format.h"

#include "platform/win/Text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <type_traits>

namespace platform::win {

namespace {

// Format strings may come from outside: widths and precisions are held to sizes that cannot
// overflow, and a float's digits to what a double can have.
constexpr std::size_t kMaxWidth = INT_MAX;
// Caps the precision given to snprintf, and with it the size of the temporary text in PutFloat.
constexpr int kMaxFloatPrecision = 4096;

// Wraps va_list so that it can be passed by reference. On some platforms va_list is an array type
// that decays when passed as a parameter; through this struct each helper advances the same list,
// and the next directive continues where the last one stopped.
struct Args {
    va_list list;
};

// The sink for all output. m_length counts every character asked for and may run past m_room, the
// number that can be stored besides the NUL. With capacity 4, "hello" stores "hel" and a NUL but
// reports 5.
template <typename Char> class Output {
public:
    // A null buffer or a capacity of 0 gives a sink that only counts; the test also keeps capacity
    // - 1 from wrapping around.
    Output(Char* buffer, std::size_t capacity)
        : m_buffer(capacity > 0 ? buffer : nullptr)
        , m_room(m_buffer ? capacity - 1 : 0)
    {
    }

    void Put(Char c)
    {
        if (m_length < m_room)
            m_buffer[m_length] = c;
        ++m_length;
    }

    void Fill(Char c, std::size_t count)
    {
        // Only the part that fits is written, but the full count is added, so a width of two
        // billion costs one addition when counting.
        std::size_t writable = m_length < m_room ? std::min(count, m_room - m_length) : 0;
        if (writable)
            std::fill_n(m_buffer + m_length, writable, c);
        m_length += count;
    }

    std::size_t Finish()
    {
        // The terminator goes after the last stored character, or in the reserved last place if
        // the output was cut.
        if (m_buffer)
            m_buffer[std::min(m_length, m_room)] = Char(0);
        return m_length;
    }

private:
    Char* m_buffer;
    std::size_t m_room;
    std::size_t m_length = 0;
};

// Default means no size prefix was given; WantsWide then decides from the format's own width and
// the case of the conversion letter.
enum class TextWidth { Default, Narrow, Wide };

struct Directive {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    std::size_t width = 0;
    // -1 means no precision was given, which differs from 0: "%.0d" prints nothing for the value
    // 0, while "%d" prints "0".
    int precision = -1;
    int sizeBytes = 4;
    bool longDouble = false;
    TextWidth textWidth = TextWidth::Default;
};

template <typename To, typename From> To ConvertUnit(From c)
{
    if constexpr (std::is_same_v<To, From>) {
        return c;
    } else if constexpr (std::is_same_v<To, char16_t>) {
        // The cast to unsigned char keeps bytes above 0x7F from being sign-extended into a wrong
        // code.
        return AnsiToWide(static_cast<unsigned char>(c));
    } else {
        bool usedDefault = false;
        return static_cast<char>(WideToAnsi(c, '?', usedDefault));
    }
}

// Reads decimal digits and leaves f on the first character that is not one. No digits give 0, so
// "%.f" means precision 0. Clamping at each digit holds an overlong number at the limit.
template <typename Char> std::size_t ParseNumber(const Char*& f, std::size_t limit)
{
    std::size_t value = 0;
    while (*f >= Char('0') && *f <= Char('9')) {
        value = std::min(limit, value * 10 + static_cast<std::size_t>(*f - Char('0')));
        ++f;
    }
    return value;
}

// Parses flags, width, precision and size prefixes in that order and leaves f on the conversion
// letter. Arguments for "*" are taken here, before the value itself, which is the order in which
// the caller passed them.
template <typename Char> void ParseDirective(const Char*& f, Args& args, Directive& directive)
{
    // Flags may repeat and come in any order. A leading 0 is taken as a flag, so "%08d" sets zero
    // and then reads width 8.
    for (;; ++f) {
        if (*f == Char('-'))
            directive.left = true;
        else if (*f == Char('+'))
            directive.plus = true;
        else if (*f == Char(' '))
            directive.space = true;
        else if (*f == Char('#'))
            directive.alternate = true;
        else if (*f == Char('0'))
            directive.zero = true;
        else
            break;
    }
    if (*f == Char('*')) {
        ++f;
        // Held in a long long so that negating INT_MIN cannot overflow. A negative width from "*"
        // means left alignment with its absolute value: -5 acts like "%-5".
        long long width = va_arg(args.list, int);
        if (width < 0) {
            directive.left = true;
            width = -width;
        }
        directive.width = static_cast<std::size_t>(width);
    } else {
        directive.width = ParseNumber(f, kMaxWidth);
    }
    if (*f == Char('.')) {
        ++f;
        if (*f == Char('*')) {
            ++f;
            int precision = va_arg(args.list, int);
            // A negative precision from "*" counts as none given.
            directive.precision = precision < 0 ? -1 : precision;
        } else {
            directive.precision = static_cast<int>(ParseNumber(f, INT_MAX));
        }
    }
    for (;;) {
        if (f[0] == Char('I') && f[1] == Char('6') && f[2] == Char('4')) {
            directive.sizeBytes = 8;
            f += 3;
        } else if (f[0] == Char('I') && f[1] == Char('3') && f[2] == Char('2')) {
            directive.sizeBytes = 4;
            f += 3;
        } else if (*f == Char('I') || *f == Char('z') || *f == Char('t') || *f == Char('j')) {
            directive.sizeBytes = *f == Char('j') ? 8 : static_cast<int>(sizeof(void*));
            ++f;
        } else if (*f == Char('h')) {
            // The first h selects 2 bytes and a second one 1 byte.
            directive.sizeBytes = directive.sizeBytes == 2 ? 1 : 2;
            directive.textWidth = TextWidth::Narrow;
            ++f;
        } else if (*f == Char('l')) {
            // The first l sets Wide and keeps 4 bytes; a second one finds Wide already set and
            // selects 8. The size therefore has to be computed before textWidth is assigned.
            directive.sizeBytes = directive.textWidth == TextWidth::Wide ? 8 : 4;
            directive.textWidth = TextWidth::Wide;
            ++f;
        } else if (*f == Char('w')) {
            directive.textWidth = TextWidth::Wide;
            ++f;
        } else if (*f == Char('L')) {
            directive.longDouble = true;
            ++f;
        } else if (*f == Char('F') || *f == Char('N')) {
            ++f; // far and near pointers are one kind here
        } else {
            break;
        }
    }
}

// char and short arguments are promoted to int in a variadic call, so they must be fetched as int
// and narrowed afterwards: "%hhd" with 300 prints 44.
std::int64_t ReadSigned(Args& args, int sizeBytes)
{
    switch (sizeBytes) {
    case 1:
        return static_cast<signed char>(va_arg(args.list, int));
    case 2:
        return static_cast<short>(va_arg(args.list, int));
    case 8:
        return va_arg(args.list, long long);
    default:
        return va_arg(args.list, int);
    }
}

// The unsigned twin of ReadSigned, with the same promotion rule: "%hx" with -1 prints ffff.
std::uint64_t ReadUnsigned(Args& args, int sizeBytes)
{
    switch (sizeBytes) {
    case 1:
        return static_cast<unsigned char>(va_arg(args.list, unsigned));
    case 2:
        return static_cast<unsigned short>(va_arg(args.list, unsigned));
    case 8:
        return va_arg(args.list, unsigned long long);
    default:
        return va_arg(args.list, unsigned);
    }
}

// Writes prefix, zeros, digits and padding as the flags ask. `prefix` is a sign or 0x.
template <typename Char>
void PutPadded(Output<Char>& out, const Directive& directive, std::string_view prefix,
    std::size_t zeros, std::string_view digits, bool zeroPadAllowed)
{
    std::size_t length = prefix.size() + zeros + digits.size();
    // Zero padding joins the zeros that stand between prefix and digits. For "%06d" and -42 the
    // length is 3, so 3 zeros are added and the result is -00042. Left alignment overrides the
    // zero flag.
    if (directive.zero && !directive.left && zeroPadAllowed && directive.width > length) {
        zeros += directive.width - length;
        length = directive.width;
    }
    // After zero padding the length equals the width, so no spaces are added as well.
    std::size_t pad = directive.width > length ? directive.width - length : 0;
    if (!directive.left)
        out.Fill(Char(' '), pad);
    for (char c : prefix)
        out.Put(Char(c));
    out.Fill(Char('0'), zeros);
    for (char c : digits)
        out.Put(Char(c));
    if (directive.left)
        out.Fill(Char(' '), pad);
}

template <typename Char>
void PutInteger(Output<Char>& out, const Directive& directive, Char conversion, Args& args)
{
    bool isSigned = conversion == Char('d') || conversion == Char('i');
    std::uint64_t magnitude;
    char sign = 0;
    if (isSigned) {
        std::int64_t value = ReadSigned(args, directive.sizeBytes);
        // Negating in unsigned arithmetic gives the right magnitude even for the smallest 64-bit
        // value, whose negation does not fit a signed type.
        magnitude
            = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        // A minus sign wins over the plus flag, and plus wins over space. Unsigned conversions
        // ignore both flags.
        sign = value < 0 ? '-' : directive.plus ? '+' : directive.space ? ' ' : 0;
    } else {
        magnitude = ReadUnsigned(args, directive.sizeBytes);
    }
    unsigned base = 10;
    if (conversion == Char('o'))
        base = 8;
    else if (conversion == Char('x') || conversion == Char('X'))
        base = 16;
    const char* digitSet = conversion == Char('X') ? "0123456789ABCDEF" : "0123456789abcdef";
    // Filled from the end backwards, since division yields the lowest digit first. The longest
    // case, a 64-bit value in octal, needs 22 digits.
    char digits[24];
    std::size_t count = 0;
    for (std::uint64_t v = magnitude; v != 0; v /= base)
        digits[sizeof digits - ++count] = digitSet[v % base];
    // The loop above yields no digit for 0, so one is added here unless the precision is
    // explicitly 0.
    if (magnitude == 0 && directive.precision != 0)
        digits[sizeof digits - ++count] = '0';
    std::size_t minDigits
        = directive.precision < 0 ? 1 : static_cast<std::size_t>(directive.precision);
    // Precision is a minimum number of digits: "%.5d" with 42 has 2 digits and gets 3 zeros,
    // giving 00042.
    std::size_t zeros = minDigits > count ? minDigits - count : 0;
    // The octal # flag guarantees a leading 0 but does not double one: 8 prints as 010 and 0 as a
    // single 0, even with precision 0.
    if (base == 8 && directive.alternate && zeros == 0
        && (count == 0 || digits[sizeof digits - count] != '0'))
        zeros = 1;
    char prefix[2] = {};
    std::size_t prefixLength = 0;
    if (sign)
        prefix[prefixLength++] = sign;
    // Zero gets no 0x. Writing from prefix[0] overwrites no sign, because the hexadecimal
    // conversions are unsigned and leave sign at 0.
    if (base == 16 && directive.alternate && magnitude != 0) {
        prefix[0] = '0';
        prefix[1] = conversion == Char('X') ? 'X' : 'x';
        prefixLength = 2;
    }
    // An explicit precision switches off the zero flag: "%08.3d" with 5 gives five spaces and 005.
    PutPadded(out, directive, std::string_view(prefix, prefixLength), zeros,
        std::string_view(digits + sizeof digits - count, count), directive.precision < 0);
}

template <typename Char> void PutPointer(Output<Char>& out, const Directive& directive, Args& args)
{
    auto value = reinterpret_cast<std::uintptr_t>(va_arg(args.list, void*));
    char digits[2 * sizeof value];
    std::size_t count = 0;
    // Runs on past the last significant digit until there are 8, so 0x1234 prints as 00001234. The
    // buffer holds two digits per byte, which is at least 8 for a 32-bit pointer.
    for (std::uintptr_t v = value; v != 0 || count < 8; v >>= 4)
        digits[sizeof digits - ++count] = "0123456789ABCDEF"[v & 0xF];
    // The zero flag has no effect on pointers; a larger width is filled with spaces.
    PutPadded(
        out, directive, {}, 0, std::string_view(digits + sizeof digits - count, count), false);
}

template <typename Char, typename Src>
void PutText(Output<Char>& out, const Directive& directive, const Src* text)
{
    // Spelled out unit by unit because the source type may be narrow or wide. A null pointer
    // prints this text, subject to width and precision like any other.
    static constexpr Src kNull[]
        = { Src('('), Src('n'), Src('u'), Src('l'), Src('l'), Src(')'), Src(0) };
    if (!text)
        text = kNull;
    std::size_t limit
        = directive.precision < 0 ? SIZE_MAX : static_cast<std::size_t>(directive.precision);
    std::size_t length = 0;
    // The limit is tested before the character is read, so text with a precision needs no
    // terminator within that length. Length is in source units, which equals the output length
    // because ConvertUnit maps one unit to one.
    while (length < limit && text[length])
        ++length;
    std::size_t pad = directive.width > length ? directive.width - length : 0;
    // Unlike standard printf, where the combination is undefined, the zero flag pads text with
    // zeros here, though only on the left.
    if (!directive.left)
        out.Fill(directive.zero ? Char('0') : Char(' '), pad);
    for (std::size_t i = 0; i < length; ++i)
        out.Put(ConvertUnit<Char>(text[i]));
    if (directive.left)
        out.Fill(Char(' '), pad);
}

// An explicit size prefix wins over the letter's case. Without one, lower case follows the
// format's width and upper case takes the opposite.
template <typename Char> bool WantsWide(const Directive& directive, bool upperCase)
{
    if (directive.textWidth != TextWidth::Default)
        return directive.textWidth == TextWidth::Wide;
    bool formatIsWide = std::is_same_v<Char, char16_t>;
    return upperCase ? !formatIsWide : formatIsWide;
}

template <typename Char>
void PutChar(Output<Char>& out, const Directive& directive, bool upperCase, Args& args)
{
    int value = va_arg(args.list, int);
    // The argument arrives as an int in both cases; the cast picks the unit to convert. A value of
    // 0 is still output and counted, so it can place a NUL in the middle of the result.
    Char c = WantsWide<Char>(directive, upperCase) ? ConvertUnit<Char>(static_cast<char16_t>(value))
                                                   : ConvertUnit<Char>(static_cast<char>(value));
    std::size_t pad = directive.width > 1 ? directive.width - 1 : 0;
    if (!directive.left)
        out.Fill(directive.zero ? Char('0') : Char(' '), pad);
    out.Put(c);
    if (directive.left)
        out.Fill(Char(' '), pad);
}

template <typename Char>
void PutString(Output<Char>& out, const Directive& directive, bool upperCase, Args& args)
{
    // The same decision as for characters, but here it also fixes the pointer type, so a wrong
    // prefix would make the text be read in units of the wrong size.
    if (WantsWide<Char>(directive, upperCase))
        PutText(out, directive, va_arg(args.list, const char16_t*));
    else
        PutText(out, directive, va_arg(args.list, const char*));
}

// The digits of a float from the C library; width and zero padding are laid out here, so that
// a huge width costs nothing when only counting.
template <typename Char>
void PutFloat(Output<Char>& out, const Directive& directive, Char conversion, Args& args)
{
    long double longValue = 0;
    double value = 0;
    // long double and double may be passed differently, so the type fetched must match the prefix
    // or the arguments after it are misread.
    if (directive.longDouble)
        longValue = va_arg(args.list, long double);
    else
        value = va_arg(args.list, double);
    // The rebuilt directive needs at most 9 characters with its NUL: percent, three flags, point,
    // star, L, the letter and the NUL. Width and the - and 0 flags are left out because PutPadded
    // applies them.
    char format[16];
    char* f = format;
    *f++ = '%';
    if (directive.plus)
        *f++ = '+';
    if (directive.space)
        *f++ = ' ';
    if (directive.alternate)
        *f++ = '#';
    *f++ = '.';
    *f++ = '*';
    if (directive.longDouble)
        *f++ = 'L';
    *f++ = static_cast<char>(conversion);
    *f = '\0';
    // A negative value passed for "*" makes snprintf use its default precision, so -1 can be
    // handed on as it is.
    int precision
        = directive.precision < 0 ? -1 : std::min(directive.precision, kMaxFloatPrecision);
    auto print = [&](char* to, std::size_t size) {
        return directive.longDouble ? std::snprintf(to, size, format, precision, longValue)
                                    : std::snprintf(to, size, format, precision, value);
    };
    char small[128];
    int length = print(small, sizeof small);
    // On a snprintf error nothing is printed, but the argument has been consumed, so later
    // directives stay in step.
    if (length < 0)
        return;
    std::string large;
    const char* text = small;
    // snprintf returns the length it needed, so a result of 128 or more means the small buffer was
    // cut and the text is printed again at full size.
    if (static_cast<std::size_t>(length) >= sizeof small) {
        large.resize(static_cast<std::size_t>(length));
        // The extra 1 lets snprintf put its NUL on the string's own terminator.
        print(large.data(), large.size() + 1);
        text = large.data();
    }
    std::string_view body(text, static_cast<std::size_t>(length));
    std::size_t prefixLength = 0;
    // The sign is split off so that padding zeros land behind it: "%08.2f" with -3.5 gives
    // -0003.50.
    if (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' '))
        prefixLength = 1;
    // For hexadecimal floats 0x joins the prefix too, keeping zeros after it. Infinity and NaN do
    // not start with 0 and are left whole.
    if ((conversion == Char('a') || conversion == Char('A')) && body.size() >= prefixLength + 2
        && body[prefixLength] == '0')
        prefixLength += 2;
    // Infinity and NaN are padded with spaces even when the zero flag is set.
    bool finite = directive.longDouble ? std::isfinite(longValue) : std::isfinite(value);
    PutPadded(out, directive, body.substr(0, prefixLength), 0, body.substr(prefixLength), finite);
}

// The main loop: plain characters are copied, and each % is parsed into a fresh Directive and
// passed to the matching Put function. Every path ends in Finish, so the buffer gets its
// terminator even when the format is null.
template <typename Char>
std::size_t Format(Char* buffer, std::size_t capacity, const Char* format, Args& args)
{
    Output<Char> out(buffer, capacity);
    if (!format)
        return out.Finish();
    for (const Char* f = format; *f;) {
        if (*f != Char('%')) {
            out.Put(*f++);
            continue;
        }
        ++f;
        Directive directive;
        ParseDirective(f, args, directive);
        Char conversion = *f;
        // A format that ends inside a directive stops here without printing it, so "50%" gives
        // "50". Stepping past this NUL would read beyond the string.
        if (conversion == Char(0))
            break;
        ++f;
        switch (conversion) {
        case Char('d'):
        case Char('i'):
        case Char('u'):
        case Char('o'):
        case Char('x'):
        case Char('X'):
            PutInteger(out, directive, conversion, args);
            break;
        case Char('c'):
        case Char('C'):
            PutChar(out, directive, conversion == Char('C'), args);
            break;
        case Char('s'):
        case Char('S'):
            PutString(out, directive, conversion == Char('S'), args);
            break;
        case Char('p'):
            PutPointer(out, directive, args);
            break;
        case Char('e'):
        case Char('E'):
        case Char('f'):
        case Char('g'):
        case Char('G'):
        case Char('a'):
        case Char('A'):
            PutFloat(out, directive, conversion, args);
            break;
        case Char('n'):
            // Never stored through: the format may not be ours.
            va_arg(args.list, void*);
            break;
        case Char('%'):
            // Width and flags are ignored for a literal percent sign.
            out.Put(Char('%'));
            break;
        default:
            break;
        }
    }
    return out.Finish();
}

// Formats twice: once to count, once to write into a string of exactly that size. Each pass needs
// its own copy of the list, because reading arguments uses it up.
template <typename Char> std::basic_string<Char> FormatToString(const Char* format, va_list list)
{
    Args counting;
    va_copy(counting.list, list);
    std::size_t length = Format<Char>(nullptr, 0, format, counting);
    va_end(counting.list);
    std::basic_string<Char> text(length, Char(0));
    Args writing;
    va_copy(writing.list, list);
    // Capacity includes the terminator, which falls on the string's own NUL; passing only length
    // would cut off the last character.
    Format(text.data(), length + 1, format, writing);
    va_end(writing.list);
    return text;
}

} // namespace

// Works on a copy, so the caller's list is not advanced and can be used for a second call, for
// example to count first and write afterwards.
std::size_t FormatV(char* buffer, std::size_t capacity, const char* format, va_list args)
{
    Args reader;
    va_copy(reader.list, args);
    std::size_t length = Format(buffer, capacity, format, reader);
    va_end(reader.list);
    return length;
}

std::size_t FormatV(char16_t* buffer, std::size_t capacity, const char16_t* format, va_list args)
{
    Args reader;
    va_copy(reader.list, args);
    std::size_t length = Format(buffer, capacity, format, reader);
    va_end(reader.list);
    return length;
}

// Leaves the caller's list untouched as well, since FormatToString reads only from copies.
std::string VFormatA(const char* format, va_list args) { return FormatToString(format, args); }

std::u16string VFormatW(const char16_t* format, va_list args)
{
    return FormatToString(format, args);
}

// Starts the list after the last named parameter and ends it only once the text has been built,
// since both passes copy from it.
std::string FormatA(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatToString(format, args);
    va_end(args);
    return text;
}

std::u16string FormatW(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string text = FormatToString(format, args);
    va_end(args);
    return text;
}

} // namespace platform::win
