// The table of own command lines in transit.
#include "host/OwnCommandLine.h"

#include "platform/win/HandleTable.h"

#include <memory>

namespace {

constexpr std::uint32_t kCommandLineTag = 0x1200;

platform::win::HandleTable<std::u16string>& Lines()
{
    static platform::win::HandleTable<std::u16string> table(kCommandLineTag);
    return table;
}

} // namespace

WPARAM KeepOwnCommandLine(const std::u16string& line)
{
    return Lines().Insert(std::make_shared<std::u16string>(line));
}

std::optional<std::u16string> TakeOwnCommandLine(WPARAM word)
{
    // The range is checked before the cast to 32 bits: 0x100000001 would otherwise shrink to 1 and
    // could take out the line kept under handle 1.
    if (word == 0 || word > 0xFFFFFFFFu)
        return std::nullopt;
    // Remove ends the handle's life, so a second message with the same word gets nothing.
    std::shared_ptr<std::u16string> line = Lines().Remove(static_cast<std::uint32_t>(word));
    if (!line)
        return std::nullopt;
    return *line;
}
