/*
 * Converts between one command line and its separate arguments, in both directions. SplitArguments
 * scans left to right with a quoted flag for each argument; QuoteArgument writes the escapes that
 * this scan undoes, and JoinArguments puts single spaces between the results. SplitProgram takes
 * the first token by a simpler rule and leaves the rest as unsplit text. No state is kept, and an
 * unclosed quote runs to the end of the line.
 */
#include "platform/win/CommandLine.h"

namespace platform::win {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

} // namespace

std::vector<std::u16string> SplitArguments(std::u16string_view line)
{
    std::vector<std::u16string> arguments;
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (;;) {
        while (i < n && IsBlank(line[i]))
            ++i;
        if (i == n)
            return arguments;
        std::u16string argument;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(line[i]))) {
            char16_t c = line[i];
            if (c == u'\\') {
                std::size_t run = 0;
                while (i + run < n && line[i + run] == u'\\')
                    ++run;
                bool beforeQuote = i + run < n && line[i + run] == u'"';
                // Three backslashes and a quote give one backslash and a literal quote; two give
                // one backslash, and the quote is left for the next round to open or close a
                // group.
                argument.append(beforeQuote ? run / 2 : run, u'\\');
                i += run;
                if (beforeQuote && run % 2 == 1) {
                    argument += u'"';
                    ++i;
                }
                continue;
            }
            if (c == u'"') {
                if (quoted && i + 1 < n && line[i + 1] == u'"') {
                    argument += u'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            argument += c;
            ++i;
        }
        // Also reached for a bare pair of quotes, which is how an empty argument survives.
        arguments.push_back(std::move(argument));
    }
}

ProgramAndArguments SplitProgram(std::u16string_view line)
{
    ProgramAndArguments result;
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    bool quoted = false;
    for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
        if (line[i] == u'"')
            quoted = !quoted;
        else
            result.program += line[i];
    }
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    // A view into the caller's text, valid only as long as that text is.
    result.arguments = line.substr(i);
    return result;
}

std::u16string QuoteArgument(std::u16string_view argument)
{
    // Backslashes alone need no quoting, since they are literal unless a quote follows.
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string_view::npos)
        return std::u16string(argument);
    std::u16string out = u"\"";
    std::size_t i = 0;
    while (i < argument.size()) {
        std::size_t run = 0;
        while (i + run < argument.size() && argument[i + run] == u'\\')
            ++run;
        i += run;
        if (i == argument.size()) {
            out.append(run * 2, u'\\'); // the closing quote must stay a quote
        } else if (argument[i] == u'"') {
            // One backslash before a quote becomes three: two for itself and one for the quote.
            out.append(run * 2 + 1, u'\\');
            out += u'"';
            ++i;
        } else {
            out.append(run, u'\\');
            out += argument[i];
            ++i;
        }
    }
    out += u'"';
    return out;
}

std::u16string JoinArguments(const std::vector<std::u16string>& arguments)
{
    std::u16string line;
    for (const std::u16string& argument : arguments) {
        // QuoteArgument never returns empty text, so an empty line means this is the first
        // argument.
        if (!line.empty())
            line += u' ';
        line += QuoteArgument(argument);
    }
    return line;
}

} // namespace platform::win
