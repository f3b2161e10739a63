// The VM window's message map: message number -> handler. Filled once on the window thread
// when the first message arrives; other subsystems add entries (the daemon's registered
// message) through VmWnd_AddMessageHandler. Only the window thread touches it.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <map>

using VmMessageHandler = LRESULT (*)(UINT message, WPARAM wParam, LPARAM lParam);
using VmContextMessageHandler
    = LRESULT (*)(uintptr_t context, UINT message, WPARAM wParam, LPARAM lParam);

struct VmMessageEntry {
    VmMessageHandler handler = nullptr;
    VmContextMessageHandler contextHandler = nullptr;
    uintptr_t context = 0; // 0: `handler` is called, else `contextHandler`
};

class VmMessageMap {
public:
    void Set(UINT message, VmMessageHandler handler);
    void SetWithContext(UINT message, VmContextMessageHandler handler, uintptr_t context);
    const VmMessageEntry* Find(UINT message) const;
    LRESULT Call(const VmMessageEntry& entry, UINT message, WPARAM wParam, LPARAM lParam) const;
    void Clear() { m_entries.clear(); }
    bool Empty() const { return m_entries.empty(); }

private:
    std::map<UINT, VmMessageEntry> m_entries;
};

// Posts that wait until a trigger message has been handled; kept in the order they came.
struct DeferredPost {
    UINT trigger = 0;
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
