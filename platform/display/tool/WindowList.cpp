// Reads the device's window directory through the window layer, which answers for every process.
#include "platform/display/tool/WindowList.h"

#include "platform/user/Inspect.h"
#include "platform/win/Utf.h"

#include <cstdio>

namespace platform::display {

namespace {

// Quotes and backslashes escaped, so that a script can split the line.
std::string Quoted(const std::u16string& text)
{
    std::string quoted = "\"";
    for (char c : platform::win::ToUtf8(text)) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c == '\n' ? ' ' : c;
    }
    return quoted + "\"";
}

} // namespace

std::string FormatWindowList()
{
    std::string text;
    int z = 0;
    for (const platform::user::WindowInfo& window : platform::user::ListTopLevelWindows()) {
        char line[160];
        std::snprintf(line, sizeof line, "z=%d hwnd=0x%08X pid=%u visible=%d rect=%d,%d,%d,%d ",
            z++, unsigned(reinterpret_cast<UINT_PTR>(window.hwnd)), unsigned(window.processId),
            window.visible ? 1 : 0, int(window.rect.left), int(window.rect.top),
            int(window.rect.right), int(window.rect.bottom));
        text += line;
        text += "class=" + Quoted(window.className) + " title=" + Quoted(window.title) + "\n";
    }
    return text;
}

} // namespace platform::display
