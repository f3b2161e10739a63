// The handset's command-line quoting rules. CreateProcessW splits a command line into a child's
// argv with them, and GetCommandLineW quotes an argv back into one line when it must.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::win {

// Splits arguments as the handset's C run-time does: blanks (space, tab) separate; double quotes
// group and are removed; 2n backslashes before a quote give n backslashes and the quote groups,
// 2n+1 give n backslashes and a literal quote; other backslashes are literal; "" inside a quoted
// group is a literal quote. An empty quoted group is an empty argument.
std::vector<std::u16string> SplitArguments(std::u16string_view commandLine);

// A full command line whose first token names the program: that token follows the program-name
// rule (quotes group, no escapes), and the arguments are the text after the blanks behind it.
struct ProgramAndArguments {
    std::u16string program;
    std::u16string_view arguments;
};
ProgramAndArguments SplitProgram(std::u16string_view commandLine);

// Quotes one argument so that SplitArguments gives it back unchanged; plain words stay bare.
std::u16string QuoteArgument(std::u16string_view argument);
std::u16string JoinArguments(const std::vector<std::u16string>& arguments);

} // namespace platform::win
