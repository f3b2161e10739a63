/*
 * Hands out ids for function pointers and turns them back, but only for a caller that names the
 * type used at registration. Register and UnregisterCallback change the handle table and the
 * reverse map together under one lock, while Resolve reads the table alone.
 */
#include "platform/win/Callbacks.h"

#include "platform/win/HandleTable.h"
#include "platform/win/ModuleState.h"

#include <map>
#include <mutex>
#include <typeindex>
#include <utility>

namespace platform::win {

namespace {

struct Entry {
    callbacks_detail::AnyFunction function;
    std::type_index type;
};

struct Registry {
    std::mutex lock; // over `ids`; the table has its own
    HandleTable<Entry> table { 0xCB };
    // The type is part of the key, so one address registered under two types gets two ids.
    std::map<std::pair<callbacks_detail::AnyFunction, std::type_index>, CallbackId> ids;
};

Registry& Callbacks() { return platform::win::Module<Registry>(); }

} // namespace

namespace callbacks_detail {

CallbackId Register(AnyFunction function, const std::type_info& type)
{
    if (!function)
        return 0;
    Registry& registry = Callbacks();
    std::lock_guard lock(registry.lock);
    auto key = std::make_pair(function, std::type_index(type));
    // A repeated pair shares its first id and no count is kept, so a single UnregisterCallback
    // ends it for every registrant.
    if (auto it = registry.ids.find(key); it != registry.ids.end())
        return it->second;
    CallbackId id
        = registry.table.Insert(std::make_shared<Entry>(Entry { function, std::type_index(type) }));
    // A 0 from the table is not remembered, so the next call with this pair tries the insert
    // again.
    if (id != 0)
        registry.ids.emplace(key, id);
    return id;
}

AnyFunction Resolve(CallbackId id, const std::type_info& type)
{
    std::shared_ptr<Entry> entry = Callbacks().table.Lookup(id);
    // An id that finds no entry and a type mismatch both give null.
    return entry && entry->type == std::type_index(type) ? entry->function : nullptr;
}

} // namespace callbacks_detail

bool UnregisterCallback(CallbackId id)
{
    Registry& registry = Callbacks();
    std::lock_guard lock(registry.lock);
    std::shared_ptr<Entry> entry = registry.table.Remove(id);
    if (!entry)
        return false;
    // If the pair stayed here, Register would keep returning the removed id.
    registry.ids.erase(std::make_pair(entry->function, entry->type));
    return true;
}

void ResetCallbacksForTests()
{
    Registry& registry = Callbacks();
    std::lock_guard lock(registry.lock);
    registry.table.Clear();
    registry.ids.clear();
}
MIVREL_TEST_RESET(Kernel, ResetCallbacksForTests);

} // namespace platform::win
