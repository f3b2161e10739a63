// The listener list; see SmsListener.h.
#include "proj/mivreldaemon/SmsListener.h"

#include "platform/user/Window.h"
#include "utils/TraceLog.h"

#include <algorithm>

GenericListener::~GenericListener() = default;

bool SmsListener::IsAlive() const { return IsWindow(m_window) == 1; }

// Runs under the list's lock and takes the store's lock inside it, which is the order the two
// locks must keep.
void SmsListener::OnRemove() { m_store.RemoveSmsMsgsByDstPort(m_port); }

// The caller must hold m_lock and keep it while using the iterator. The earliest opened listener
// of the port wins; end() means none.
SmsListenerList::Listeners::iterator SmsListenerList::FindLocked(int32_t port)
{
    return std::find_if(m_listeners.begin(), m_listeners.end(),
        [&](const auto& listener) { return listener->m_port == port; });
}

// The caller holds m_lock and passes a valid iterator, which is no longer usable afterwards.
// OnRemove has to come first because erase destroys the listener.
void SmsListenerList::RemoveLocked(Listeners::iterator it)
{
    (*it)->OnRemove();
    m_listeners.erase(it);
}

// Does not check whether the window still exists; FindLiveSmsListener does.
bool SmsListenerList::FindSmsListener(int32_t port, HWND& window)
{
    std::lock_guard guard(m_lock);
    auto it = FindLocked(port);
    if (it == m_listeners.end())
        return false;
    window = (*it)->m_window;
    return true;
}

// Appends without looking for an entry with the same port; OpenSmsListener makes that check first.
void SmsListenerList::AddSmsListener(int32_t port, HWND window)
{
    std::lock_guard guard(m_lock);
    m_listeners.push_back(std::make_unique<SmsListener>(port, window, m_store));
}

bool SmsListenerList::RemoveSmsListener(int32_t port)
{
    std::lock_guard guard(m_lock);
    auto it = FindLocked(port);
    if (it == m_listeners.end())
        return false;
    RemoveLocked(it);
    return true;
}

HRESULT SmsListenerList::OpenSmsListener(int32_t port, HWND window)
{
    std::lock_guard guard(m_lock);
    auto it = FindLocked(port);
    if (it != m_listeners.end()) {
        if ((*it)->IsAlive()) {
            TraceA(kTraceError, "SmsListenerList::OpenSmsListener", __LINE__, 1, 1,
                "The opener of pListener(%p) is still alive, ERROR_ALREADY_EXISTS",
                static_cast<const void*>(it->get()));
            return kHresultAlreadyExists;
        }
        // Also discards messages left for the dead window, so the new listener does not inherit
        // them.
        RemoveLocked(it);
    }
    // Locks m_lock a second time on this thread, which works only because the mutex is recursive.
    AddSmsListener(port, window);
    return S_OK;
}

bool SmsListenerList::FindLiveSmsListener(int32_t port, HWND& window)
{
    std::lock_guard guard(m_lock);
    auto it = FindLocked(port);
    if (it == m_listeners.end())
        return false;
    if (!(*it)->IsAlive()) {
        RemoveLocked(it);
        return false;
    }
    window = (*it)->m_window;
    return true;
}
