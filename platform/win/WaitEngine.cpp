// The wait engine behind WaitForSingleObject, WaitForMultipleObjects and Sleep. A wait tests and
// takes its objects under WaitLock() (and, for named objects, their state locks), and sleeps
// on WaitCondition() when all its objects belong to this process. A wait with a named object
// sleeps instead on a futex wake word that other processes bump when they change an object;
// NotifyWaiters() bumps the words of such waits too, and they test again every kSharedPollMs
// for what nobody can announce (a process that died owning a named mutex). A wait that also
// watches descriptors sleeps on its thread's poller, which NotifyWaiters() wakes like a word.
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"
#include "platform/win/PosixPoller.h"
#include "platform/win/PosixSync.h"
#include "platform/win/Sync.h"
#include "platform/win/SyncObjects.h"
#include "platform/win/Threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <optional>
#include <vector>

namespace platform::win {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kSharedPollMs = 10;

// A wait blocked in the engine, so that a pulse can end it.
struct WaitBlock {
    std::span<const std::shared_ptr<Waitable>> objects;
    bool waitAll = false;
    bool done = false; // ended by a pulse, with `result`
    DWORD result = WAIT_FAILED;
};

// Guarded by WaitLock().
struct EngineState {
    std::vector<WaitBlock*> blocks; // oldest first
    std::vector<std::uint32_t*> words; // one entry per wait sleeping on a word
    std::vector<Poller*> pollers; // one entry per wait sleeping on descriptors
    std::uint32_t localWord = 0; // for shared objects without a wake word of their own
    std::atomic<Waitable* (*)()> serviceSource { nullptr }; // SetWaitServiceHook; read unlocked
    std::atomic<void (*)()> serviceServe { nullptr };
};

EngineState& Engine() { return platform::win::Module<EngineState>(); }

DWORD Taken(std::size_t index, bool abandoned)
{
    return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(index);
}

bool TakeIfSignaled(Waitable& object, bool& abandoned)
{
    object.LockState();
    bool signaled = object.IsSignaled();
    abandoned = signaled && object.Acquire();
    object.UnlockState();
    return signaled;
}

std::optional<DWORD> TryTakeAny(std::span<const std::shared_ptr<Waitable>> objects, Waitable* extra)
{
    bool abandoned = false;
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (TakeIfSignaled(*objects[i], abandoned))
            return Taken(i, abandoned);
    if (extra && TakeIfSignaled(*extra, abandoned))
        return Taken(objects.size(), false);
    return std::nullopt;
}

// All or nothing: every state lock is held, in `order`, from the first test to the last take.
std::optional<DWORD> TryTakeAll(std::span<const std::shared_ptr<Waitable>> objects,
    const std::vector<std::size_t>& order, Waitable* extra)
{
    if (!objects.empty()) {
        for (std::size_t i : order)
            objects[i]->LockState();
        bool all = std::all_of(objects.begin(), objects.end(),
            [](const std::shared_ptr<Waitable>& object) { return object->IsSignaled(); });
        std::optional<std::size_t> firstAbandoned;
        if (all)
            for (std::size_t i = 0; i < objects.size(); ++i)
                if (objects[i]->Acquire() && !firstAbandoned)
                    firstAbandoned = i;
        for (auto i = order.rbegin(); i != order.rend(); ++i)
            objects[*i]->UnlockState();
        if (all)
            return firstAbandoned ? Taken(*firstAbandoned, true) : WAIT_OBJECT_0;
    }
    bool abandoned = false;
    if (extra && TakeIfSignaled(*extra, abandoned))
        return Taken(objects.size(), false);
    return std::nullopt;
}

std::shared_ptr<Waitable> WaitableFromHandle(HANDLE handle)
{
    if (reinterpret_cast<std::uintptr_t>(handle) == kCurrentThreadPseudoHandle)
        return CurrentThreadWaitable();
    return std::dynamic_pointer_cast<Waitable>(LookupHandle(handle));
}

} // namespace

void BumpSharedWaitWordsLocked()
{
    for (std::uint32_t* word : Engine().words)
        FutexBump(word, true);
    for (Poller* poller : Engine().pollers)
        poller->Wake();
}

void ReleaseWaitsForPulseLocked(const Waitable& event, bool all)
{
    for (WaitBlock* block : Engine().blocks) {
        if (block->done || block->waitAll)
            continue;
        auto it = std::find_if(
            block->objects.begin(), block->objects.end(), [&](const std::shared_ptr<Waitable>& o) {
                return o->IdentityKey() == event.IdentityKey();
            });
        if (it == block->objects.end())
            continue;
        block->done = true;
        block->result = Taken(static_cast<std::size_t>(it - block->objects.begin()), false);
        if (!all)
            return;
    }
}

DWORD WaitForObjects(std::span<const std::shared_ptr<Waitable>> objects, bool waitAll,
    DWORD timeoutMs, Waitable* extra, const DescriptorWait* descriptors)
{
    std::vector<std::size_t> order(objects.size());
    std::iota(order.begin(), order.end(), 0);
    if (waitAll) {
        auto key = [&](std::size_t i) { return objects[i]->IdentityKey(); };
        std::sort(order.begin(), order.end(), [&](auto a, auto b) { return key(a) < key(b); });
        for (std::size_t i = 1; i < order.size(); ++i)
            if (key(order[i - 1]) == key(order[i]))
                return Fail(ERROR_INVALID_PARAMETER, DWORD(WAIT_FAILED));
    }

    EngineState& engine = Engine();
    std::uint32_t* word = nullptr;
    bool shared = false;
    auto noteShared = [&](Waitable& object) {
        if (!object.IsShared())
            return;
        shared = true;
        if (!word)
            word = object.WakeWord();
    };
    for (const auto& object : objects)
        noteShared(*object);
    if (extra)
        noteShared(*extra);
    if (shared && !word)
        word = &engine.localWord;
    Waitable* (*serviceSource)() = engine.serviceSource.load();
    Waitable* service = extra || !serviceSource ? nullptr : serviceSource();
    Poller* poller = !shared && descriptors ? descriptors->poller : nullptr;
    std::vector<std::uint64_t> readyKeys;

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    WaitBlock block { objects, waitAll };
    bool registered = false;
    std::unique_lock lock(WaitLock());
    auto unregister = [&] {
        if (!registered)
            return;
        std::erase(engine.blocks, &block);
        if (shared)
            engine.words.erase(std::find(engine.words.begin(), engine.words.end(), word));
        if (poller)
            std::erase(engine.pollers, poller);
        registered = false;
    };

    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        if (ParkPendingLocked()) {
            unregister(); // a suspended wait is no wait a pulse may end
            ParkWhileSuspendedLocked(lock);
        }
        if (block.done) {
            result = block.result;
            break;
        }
        std::uint32_t seen = shared ? __atomic_load_n(word, __ATOMIC_SEQ_CST) : 0;
        std::optional<DWORD> taken
            = waitAll ? TryTakeAll(objects, order, extra) : TryTakeAny(objects, extra);
        if (taken) {
            result = *taken;
            break;
        }
        if (service && service->IsSignaled()) {
            lock.unlock();
            engine.serviceServe.load()();
            lock.lock();
            continue;
        }
        std::int64_t remainingMs = -1;
        if (timeoutMs != INFINITE) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            remainingMs = left.count();
            if (remainingMs <= 0)
                break;
        }
        if (!registered) {
            engine.blocks.push_back(&block);
            if (shared)
                engine.words.push_back(word);
            if (poller)
                engine.pollers.push_back(poller);
            registered = true;
        }
        if (poller) {
            poller->Arm(); // a change from now on wakes it
            lock.unlock();
            poller->Wait(remainingMs, readyKeys);
            for (std::uint64_t key : readyKeys)
                descriptors->ready(descriptors->context, key);
            lock.lock();
            continue;
        }
        if (!shared) {
            if (remainingMs < 0)
                WaitCondition().wait(lock);
            else
                WaitCondition().wait_until(lock, deadline);
            continue;
        }
        std::int64_t sliceMs
            = remainingMs < 0 ? kSharedPollMs : std::min(remainingMs, kSharedPollMs);
        lock.unlock();
        FutexWait(word, seen, sliceMs, true);
        lock.lock();
    }
    unregister();
    return result;
}

DWORD WaitForHandles(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs,
    Waitable* extra, const DescriptorWait* descriptors)
{
    if ((count == 0 && !extra) || count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles))
        return Fail(ERROR_INVALID_PARAMETER, DWORD(WAIT_FAILED));
    std::vector<std::shared_ptr<Waitable>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        std::shared_ptr<Waitable> object = WaitableFromHandle(handles[i]);
        if (!object)
            return Fail(ERROR_INVALID_HANDLE, DWORD(WAIT_FAILED));
        objects.push_back(std::move(object));
    }
    return WaitForObjects(objects, waitAll, timeoutMs, extra, descriptors);
}

void SetWaitServiceHook(WaitServiceHook hook)
{
    EngineState& engine = Engine();
    engine.serviceServe.store(hook.serve);
    engine.serviceSource.store(hook.source);
}

std::size_t BlockedWaitCountForTests()
{
    std::lock_guard lock(WaitLock());
    return Engine().blocks.size();
}

void SleepInWaitEngine(DWORD timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(WaitLock());
    for (;;) {
        ParkWhileSuspendedLocked(lock);
        if (timeoutMs == INFINITE)
            WaitCondition().wait(lock);
        else if (Clock::now() >= deadline)
            return;
        else
            WaitCondition().wait_until(lock, deadline);
    }
}

} // namespace platform::win

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs)
{
    return platform::win::WaitForHandles(1, &handle, false, timeoutMs);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs)
{
    return platform::win::WaitForHandles(count, handles, waitAll != FALSE, timeoutMs);
}
