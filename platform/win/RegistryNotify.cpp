// Change notifications of registry values. One watcher thread per process, running while a
// notification is open, polls the store's data version every few milliseconds on a connection
// of its own; when any process has committed since, it reads every watched value in one read
// transaction and calls back those whose write stamp or presence changed. The callbacks run on
// the watcher thread without the module lock.
#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/HandleTable.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryStore.h"
#include "platform/win/ModuleState.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace platform::win {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(5);

// ParseCondition fills this from the caller's structure. CONTAINS, STARTS_WITH and ENDS_WITH use
// foldedText; the numeric comparisons use mask and target.
struct Condition {
    REG_COMPARISONTYPE type = REG_CT_ANYCHANGE;
    DWORD mask = 0;
    DWORD target = 0;
    std::u16string foldedText;
};

// The handle table, the watched list and pending firings share ownership, so closing a handle does
// not free the object under a running callback. Apart from present, stamp and closed, the fields
// are final before it enters the watched list, which lets Fire read them without the lock.
struct Registration {
    RegKeyId base = 0;
    RegPath path;
    std::u16string valueName;
    REGISTRYNOTIFYCALLBACK callback = nullptr;
    DWORD userData = 0;
    std::optional<Condition> condition;
    HREGNOTIFY handle = nullptr;
    // What the watcher saw last (guarded by the module lock).
    bool present = false;
    std::int64_t stamp = 0;
    bool closed = false;
};

struct NotifyModule {
    std::mutex lock; // guards everything below; never held across a callback
    std::condition_variable changed; // stop requests and ends of callbacks
    HandleTable<Registration> table { 0x524E };
    std::vector<std::shared_ptr<Registration>> watched; // in the order they were opened
    std::unique_ptr<RegistryStore> store; // the watcher's connection
    DeviceBound device;
    std::thread watcher;
    bool running = false;
    bool stop = false;
    std::thread::id watcherId;
    // Set and cleared under the lock around a callback; RegistryCloseNotification compares the
    // address to know what to wait for.
    const Registration* inCallback = nullptr;
};

NotifyModule& NotifyState() { return platform::win::Module<NotifyModule>(); }

// Opens the connection on first use. The caller holds the module lock, because RegistryStore opens
// SQLite without a mutex of its own and both the watcher and registering threads use this
// connection.
RegistryStore& StoreLocked(NotifyModule& module)
{
    if (!module.store)
        module.store = std::make_unique<RegistryStore>(DeviceRegistryPath());
    return *module.store;
}

bool IsStringComparison(REG_COMPARISONTYPE type)
{
    return type == REG_CT_CONTAINS || type == REG_CT_STARTS_WITH || type == REG_CT_ENDS_WITH;
}

// Without a condition even a removal passes; with any comparison a removal, or a value of another
// type, does not.
bool Meets(const std::optional<Condition>& condition, const std::optional<RegValue>& value)
{
    if (!condition || condition->type == REG_CT_ANYCHANGE)
        return true;
    if (!value)
        return false;
    const std::vector<BYTE>& data = value->data;
    if (IsStringComparison(condition->type)) {
        if (value->type != REG_SZ)
            return false;
        std::u16string text;
        // Builds UTF-16 from little-endian pairs up to the first null: 41 00 42 00 00 00 gives
        // "AB". An odd last byte is ignored.
        for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
            auto c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
            if (c == 0)
                break;
            text += c;
        }
        std::u16string folded = FoldName(text);
        const std::u16string& target = condition->foldedText;
        switch (condition->type) {
        case REG_CT_CONTAINS:
            return folded.find(target) != std::u16string::npos;
        case REG_CT_STARTS_WITH:
            return folded.starts_with(target);
        default:
            return folded.ends_with(target);
        }
    }
    if (value->type != REG_DWORD || data.size() != 4)
        return false;
    // The mask applies to the value and not to the target. Bytes 34 12 00 00 give 0x1234, and mask
    // 0xFF leaves 0x34, so REG_CT_EQUAL needs a target of 0x34.
    DWORD number = (data[0] | (data[1] << 8) | (data[2] << 16) | (DWORD { data[3] } << 24))
        & condition->mask;
    DWORD target = condition->target;
    switch (condition->type) {
    case REG_CT_EQUAL:
        return number == target;
    case REG_CT_NOT_EQUAL:
        return number != target;
    case REG_CT_GREATER:
        return number > target;
    case REG_CT_GREATER_OR_EQUAL:
        return number >= target;
    case REG_CT_LESS:
        return number < target;
    case REG_CT_LESS_OR_EQUAL:
        return number <= target;
    default:
        return false;
    }
}

struct Firing {
    std::shared_ptr<Registration> registration;
    std::optional<std::vector<BYTE>> data; // nullopt: the value is gone
};

// With the lock held: the registrations whose value changed since the last look.
std::vector<Firing> CollectChanges(NotifyModule& module)
{
    std::vector<Firing> firings;
    RegistryStore& store = StoreLocked(module);
    // One snapshot for the whole pass, so that a commit in the middle cannot show some values
    // before it and others after it.
    RegistryStore::ReadScope scope(store);
    for (const std::shared_ptr<Registration>& registration : module.watched) {
        std::optional<RegValue> value
            = store.FindValue(registration->base, registration->path, registration->valueName);
        bool present = value.has_value();
        std::int64_t stamp = present ? value->stamp : 0;
        // Each write raises the stamp, so writing the same bytes again counts as a change. Several
        // writes between two polls show up as one change with the latest data.
        if (present == registration->present && stamp == registration->stamp)
            continue;
        // Remembered before the condition is tested: a change that fails the condition is used up
        // and does not fire later by itself.
        registration->present = present;
        registration->stamp = stamp;
        if (Meets(registration->condition, value))
            firings.push_back(
                { registration, present ? std::optional(value->data) : std::nullopt });
    }
    return firings;
}

void Fire(NotifyModule& module, std::unique_lock<std::mutex>& lock, Firing& firing)
{
    const Registration& registration = *firing.registration;
    // An earlier callback of the same batch, or another thread during it, may have closed this
    // one.
    if (registration.closed)
        return;
    module.inCallback = &registration;
    lock.unlock();
    BYTE empty = 0;
    BYTE* data = nullptr;
    // An empty value gets a non-null pointer with size 0, because null tells the callback that the
    // value is gone.
    if (firing.data)
        data = firing.data->empty() ? &empty : firing.data->data();
    UINT size = firing.data ? static_cast<UINT>(firing.data->size()) : 0;
    try {
        registration.callback(registration.handle, registration.userData, data, size);
    } catch (const std::exception& e) {
        TraceRegistryFault("registry notification callback", e);
    }
    lock.lock();
    module.inCallback = nullptr;
    module.changed.notify_all();
}

void WatchLoop()
{
    NotifyModule& module = NotifyState();
    std::unique_lock lock(module.lock);
    // No version has been seen yet, so the first poll goes on to compare the stamps and finds
    // writes made between the registration and the thread's start.
    std::int64_t lastVersion = -1;
    bool failing = false;
    for (;;) {
        // The test and the clearing of running happen under one hold of the lock. Register
        // therefore either sees a watcher that will still notice its new entry, or starts another
        // one.
        if (module.stop || module.watched.empty() || !module.device.Current()) {
            module.running = false;
            module.changed.notify_all();
            return;
        }
        module.changed.wait_for(lock, kPollInterval, [&] { return module.stop; });
        if (module.stop)
            continue;
        std::vector<Firing> firings;
        try {
            // The version is read before the values. A commit landing in between is already in the
            // values; the next poll sees a new version, finds equal stamps and fires nothing.
            std::int64_t version = StoreLocked(module).DataVersion();
            if (version == lastVersion)
                continue;
            firings = CollectChanges(module);
            lastVersion = version;
            failing = false;
        } catch (const std::exception& e) {
            if (!failing) // once per spell of failures, not every few milliseconds
                TraceRegistryFault("registry watcher", e);
            failing = true;
            continue;
        }
        for (Firing& firing : firings)
            Fire(module, lock, firing);
    }
}

LONG ParseCondition(const NOTIFICATIONCONDITION* in, std::optional<Condition>& out)
{
    if (!in)
        return ERROR_SUCCESS;
    if (in->ctComparisonType < REG_CT_ANYCHANGE || in->ctComparisonType > REG_CT_ENDS_WITH)
        return ERROR_INVALID_PARAMETER;
    Condition condition;
    condition.type = in->ctComparisonType;
    condition.mask = in->dwMask;
    if (IsStringComparison(condition.type)) {
        if (!in->TargetValue.psz)
            return ERROR_INVALID_PARAMETER;
        // Folded once here, as Meets folds the stored text, so that the comparison ignores case.
        condition.foldedText = FoldName(in->TargetValue.psz);
    } else {
        condition.target = in->TargetValue.dw;
    }
    out = std::move(condition);
    return ERROR_SUCCESS;
}

HRESULT Register(const std::shared_ptr<Registration>& registration, HREGNOTIFY* phNotify)
{
    NotifyModule& module = NotifyState();
    std::thread finished;
    {
        std::lock_guard lock(module.lock);
        // Handles, watches and the connection belong to the former device root and go together.
        if (module.device.Renew()) {
            module.table.Clear();
            module.watched.clear();
            module.store.reset();
        }
        RegistryStore& store = StoreLocked(module);
        {
            // Records the present state as the baseline, so that a value already there is not
            // reported as a change.
            RegistryStore::ReadScope scope(store);
            std::optional<RegValue> value
                = store.FindValue(registration->base, registration->path, registration->valueName);
            registration->present = value.has_value();
            registration->stamp = value ? value->stamp : 0;
        }
        std::uint32_t word = module.table.Insert(registration);
        if (word == 0)
            return E_OUTOFMEMORY;
        registration->handle = reinterpret_cast<HREGNOTIFY>(static_cast<std::uintptr_t>(word));
        module.watched.push_back(registration);
        if (!module.running) {
            // A std::thread must not be assigned over while joinable, so the ended one is moved
            // out. It is joined after the lock is released, since it may still need the lock to
            // finish.
            finished = std::move(module.watcher); // ended, or about to
            module.running = true;
            module.stop = false;
            module.watcher = std::thread(WatchLoop);
            module.watcherId = module.watcher.get_id();
        }
        *phNotify = registration->handle;
    }
    if (finished.joinable())
        finished.join();
    return S_OK;
}

} // namespace

void ResetRegistryNotificationsForTests()
{
    NotifyModule& module = NotifyState();
    std::thread watcher;
    {
        std::lock_guard lock(module.lock);
        module.stop = true;
        module.table.Clear();
        module.watched.clear();
        watcher = std::move(module.watcher);
        module.changed.notify_all();
    }
    // From a callback the watcher cannot be joined: it ends by itself, finding nothing to watch.
    bool fromCallback = watcher.get_id() == std::this_thread::get_id();
    if (fromCallback)
        watcher.detach();
    else if (watcher.joinable())
        watcher.join();
    std::lock_guard lock(module.lock);
    module.store.reset();
    module.stop = false;
    // A detached watcher is still inside its callback and clears running itself once it returns to
    // its loop. Clearing it here would let Register start a second watcher beside it.
    if (!fromCallback)
        module.running = false;
    module.device.Claim();
}

} // namespace platform::win

using namespace platform::win;

HRESULT RegistryNotifyCallback(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName,
    REGISTRYNOTIFYCALLBACK pfnRegistryNotifyCallback, DWORD dwUserData,
    NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify)
{
    if (!pfnRegistryNotifyCallback || !phNotify)
        return E_INVALIDARG;
    *phNotify = nullptr;
    try {
        auto registration = std::make_shared<Registration>();
        registration->callback = pfnRegistryNotifyCallback;
        registration->userData = dwUserData;
        registration->valueName = pszValueName ? pszValueName : u"";
        if (ParseKeyPath(pszSubKey, registration->path) != ERROR_SUCCESS
            || ParseCondition(pCondition, registration->condition) != ERROR_SUCCESS
            || registration->valueName.size() > kMaxValueNameChars)
            return E_INVALIDARG;
        if (LONG result = RegistryKeyId(hKey, registration->base))
            return HRESULT_FROM_WIN32(static_cast<unsigned long>(result));
        return Register(registration, phNotify);
    } catch (const RegistryStoreError& e) {
        // RegistryStoreError is caught ahead of std::exception, its base, to keep the specific
        // Win32 code.
        TraceRegistryFault("RegistryNotifyCallback", e);
        return HRESULT_FROM_WIN32(e.Win32Error());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        TraceRegistryFault("RegistryNotifyCallback", e);
        return E_FAIL;
    }
}

HRESULT RegistryCloseNotification(HREGNOTIFY hNotify)
{
    NotifyModule& module = NotifyState();
    auto value = reinterpret_cast<std::uintptr_t>(hNotify);
    std::unique_lock lock(module.lock);
    // A wider value is refused before the cast, which would otherwise cut 0x100000005 down to 5
    // and close somebody else's notification.
    std::shared_ptr<Registration> registration
        = value > 0xFFFFFFFFu ? nullptr : module.table.Remove(static_cast<std::uint32_t>(value));
    if (!registration)
        return E_HANDLE;
    // Makes Fire drop a change already collected for this handle. The local pointer keeps the
    // object alive during the wait, so its address cannot be reused by another registration.
    registration->closed = true;
    std::erase(module.watched, registration);
    // A callback running on the watcher may still use it: wait, unless this is that callback.
    if (std::this_thread::get_id() != module.watcherId)
        module.changed.wait(lock, [&] { return module.inCallback != registration.get(); });
    return S_OK;
}
