// The VM window's message map.
#include "host/VmMessageMap.h"

// Replaces an earlier entry for the message whole, its context handler included.
void VmMessageMap::Set(UINT message, VmMessageHandler handler)
{
    m_entries[message] = VmMessageEntry { handler, nullptr, 0 };
}

// `context` must not be 0: Call would then pass over this handler and return 0.
void VmMessageMap::SetWithContext(UINT message, VmContextMessageHandler handler, uintptr_t context)
{
    m_entries[message] = VmMessageEntry { nullptr, handler, context };
}

// The pointer stays valid while other messages are added, until Clear.
const VmMessageEntry* VmMessageMap::Find(UINT message) const
{
    auto found = m_entries.find(message);
    return found == m_entries.end() ? nullptr : &found->second;
}

LRESULT VmMessageMap::Call(
    const VmMessageEntry& entry, UINT message, WPARAM wParam, LPARAM lParam) const
{
    if (entry.context != 0 && entry.contextHandler)
        return entry.contextHandler(entry.context, message, wParam, lParam);
    return entry.handler ? entry.handler(message, wParam, lParam) : 0;
}
