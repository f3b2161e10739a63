// The listener list: one entry per SMS port that a virtual-machine window listens on, in the
// order they were opened. A listener lives while its window does (IsWindow across processes);
// removing one discards every message the store keeps for its port.
//
// Shared by the connection threads and the radio's callback thread under the list's one lock,
// which is taken before the store's lock, never after. Callers get the window handle copied
// under that lock.
#pragma once

#include "platform/user/UserTypes.h"
#include "proj/mivreldaemon/SmsMsgStore.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class GenericListener {
public:
    virtual ~GenericListener();
    virtual bool IsAlive() const = 0;
    virtual void OnRemove() = 0;
};

class SmsListener final : public GenericListener {
public:
    SmsListener(int32_t port, HWND window, SmsMsgStore& store)
        : m_port(port)
        , m_window(window)
        , m_store(store)
    {
    }

    // The window still exists (IsWindow answers exactly 1).
    bool IsAlive() const override;
    // Removes every stored message and waiting segment for the port.
    void OnRemove() override;

    int32_t m_port;
    HWND m_window;

private:
    SmsMsgStore& m_store;
};

// The result codes of the local protocol that the list gives.
constexpr HRESULT kHresultAlreadyExists = static_cast<HRESULT>(0x800700B7u);
constexpr HRESULT kHresultNotFound = static_cast<HRESULT>(0x80070002u);

class SmsListenerList {
public:
    explicit SmsListenerList(SmsMsgStore& store)
        : m_store(store)
    {
    }
    SmsListenerList(const SmsListenerList&) = delete;
    SmsListenerList& operator=(const SmsListenerList&) = delete;

    // The window of the first listener of the port; false when there is none.
    bool FindSmsListener(int32_t port, HWND& window);
    void AddSmsListener(int32_t port, HWND window);
    // Runs the listener's OnRemove, deletes and unlinks it; false when the port has none.
    bool RemoveSmsListener(int32_t port);

    // One step under the lock: a live listener of the port answers kHresultAlreadyExists and
    // nothing changes; a dead one is removed first; then the new one is added: S_OK.
    HRESULT OpenSmsListener(int32_t port, HWND window);
    // The window of a live listener of the port; a dead one is removed. False when none lives.
    bool FindLiveSmsListener(int32_t port, HWND& window);

private:
    using Listeners = std::vector<std::unique_ptr<SmsListener>>;
    Listeners::iterator FindLocked(int32_t port);
    void RemoveLocked(Listeners::iterator it);

    std::recursive_mutex m_lock;
    Listeners m_listeners;
    SmsMsgStore& m_store;
};
