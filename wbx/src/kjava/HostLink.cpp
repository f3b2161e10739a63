// The registered link to the VM host program; see HostLink.h.
#include "wbx/src/kjava/HostLink.h"

#include "platform/win/ModuleState.h"

#include <atomic>

namespace {

// Written once by the host before its threads start; the atomics let any thread read it.
struct LinkState {
    // Each pointer stays null until SetHostLink runs, and the wrappers below then fall back to a
    // neutral result.
    std::atomic<BOOL (*)(UINT, WPARAM, LPARAM)> postToVmWindow { nullptr };
    std::atomic<void (*)(int*, int*)> getRunningMidletIds { nullptr };
    std::atomic<void (*)(const char16_t*)> postExceptionText { nullptr };
    std::atomic<void (*)(const char16_t*, int)> queuePlatformRequest { nullptr };
    std::atomic<void (*)(int)> showMenuBar { nullptr };
    std::atomic<int (*)(int, const char16_t*)> setSoftKeyLabel { nullptr };
    std::atomic<int32_t (*)()> clearSoftKeyLabels { nullptr };
    std::atomic<HWND (*)()> getVmWindow { nullptr };
    std::atomic<void (*)(UINT, LRESULT (*)(UINT, WPARAM, LPARAM))> addVmMessageHandler { nullptr };
};

LinkState& Link() { return platform::win::Module<LinkState>(); }

} // namespace

// Replaces the whole link: a null member of `link` unregisters that function. The pointers are
// stored one by one, so a thread reading during the call could see old and new ones mixed.
void SetHostLink(const HostLink& link)
{
    LinkState& state = Link();
    state.postToVmWindow = link.postToVmWindow;
    state.getRunningMidletIds = link.getRunningMidletIds;
    state.postExceptionText = link.postExceptionText;
    state.queuePlatformRequest = link.queuePlatformRequest;
    state.showMenuBar = link.showMenuBar;
    state.setSoftKeyLabel = link.setSoftKeyLabel;
    state.clearSoftKeyLabels = link.clearSoftKeyLabels;
    state.getVmWindow = link.getVmWindow;
    state.addVmMessageHandler = link.addVmMessageHandler;
}

BOOL HostPostToVmWindow(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Loaded once into a local, so the pointer tested is the one called; the other wrappers do the
    // same.
    auto post = Link().postToVmWindow.load();
    return post ? post(message, wParam, lParam) : FALSE;
}

// Both pointers must be valid, as they are written without a check. With no host registered both
// indexes become -1.
void HostGetRunningMidletIds(int* suiteListIndex, int* midletIndex)
{
    auto get = Link().getRunningMidletIds.load();
    if (get) {
        get(suiteListIndex, midletIndex);
        return;
    }
    *suiteListIndex = -1;
    *midletIndex = -1;
}

void HostPostExceptionText(const char16_t* line)
{
    if (auto post = Link().postExceptionText.load())
        post(line);
}

// True means only that the host's function was called; that function returns nothing, so its
// outcome is not known here.
bool HostQueuePlatformRequest(const char16_t* url, int lengthChars)
{
    auto queue = Link().queuePlatformRequest.load();
    if (!queue)
        return false;
    queue(url, lengthChars);
    return true;
}

void HostShowMenuBar(int show)
{
    if (auto showBar = Link().showMenuBar.load())
        showBar(show);
}

// Returns 0 when no host is registered, otherwise whatever the host's function returns.
int HostSetSoftKeyLabel(int softKey, const char16_t* text)
{
    auto set = Link().setSoftKeyLabel.load();
    return set ? set(softKey, text) : 0;
}

// The host function's result is dropped, so callers cannot tell whether labels were cleared.
void HostClearSoftKeyLabels()
{
    if (auto clear = Link().clearSoftKeyLabels.load())
        clear();
}

HWND HostGetVmWindow()
{
    auto get = Link().getVmWindow.load();
    return get ? get() : nullptr;
}

// On false the handler is not remembered, so the caller has to add it again once a host is
// registered.
bool HostAddVmMessageHandler(UINT message, LRESULT (*handler)(UINT, WPARAM, LPARAM))
{
    auto add = Link().addVmMessageHandler.load();
    if (!add)
        return false;
    add(message, handler);
    return true;
}
