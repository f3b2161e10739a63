#include "platform/win/Edge.h"

#include "platform/win/Debug.h"

#include <string>
#include <string_view>

namespace platform::win {

namespace {

// The bare name out of a compiler's signature ("BOOL ShowWindow(HWND, int)" gives "ShowWindow").
std::string_view CallName(const char* signature)
{
    std::string_view name(signature);
    if (std::size_t open = name.find('('); open != std::string_view::npos)
        name = name.substr(0, open);
    if (std::size_t space = name.find_last_of(' '); space != std::string_view::npos)
        name = name.substr(space + 1);
    return name;
}

} // namespace

void TraceEdgeFault(EdgeCall where, const std::exception& fault) noexcept
{
    TraceEdgeFault(CallName(where.function ? where.function : "?"), fault);
}

void TraceEdgeFault(std::string_view where, const std::exception& fault) noexcept
{
    try {
        std::string line(where);
        line += ": ";
        line += fault.what();
        line += '\n';
        OutputDebugStringA(line.c_str());
    } catch (const std::exception&) {
        // no memory for the line: the call's result still tells the caller
    }
}

} // namespace platform::win
