// The trace lines written since StartDebugCapture, whole: a line's head (level tag, function
// name) is part of what the tests compare.
#pragma once

#include "platform/win/Debug.h"

#include <algorithm>
#include <string>
#include <vector>

namespace host_test {

// Each line without its line feed; text after the last line feed is a line too.
inline std::vector<std::u16string> CapturedTraceLines()
{
    std::vector<std::u16string> lines;
    std::u16string text = platform::win::CapturedDebugOutput();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline bool HasTraceLine(const std::u16string& line)
{
    std::vector<std::u16string> lines = CapturedTraceLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace host_test
