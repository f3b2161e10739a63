// Callback ids: a function that travels in a 32-bit word (an event record, a Java int field)
// travels as an id registered here, never as its address. An id is never 0 or -1 and names one
// function of one type; resolving checks both, so an unknown, stale or forged id, or one asked
// for as another function type, finds nothing. Thread-safe.
#pragma once

#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace platform::win {

using CallbackId = std::uint32_t;

namespace callbacks_detail {
using AnyFunction = void (*)();
CallbackId Register(AnyFunction function, const std::type_info& type);
AnyFunction Resolve(CallbackId id, const std::type_info& type);
} // namespace callbacks_detail

// The id of `function`; registering it again gives the same id. 0 when the table is full.
template <typename Signature> CallbackId RegisterCallback(Signature* function)
{
    static_assert(std::is_function_v<Signature>, "callbacks are functions");
    return callbacks_detail::Register(
        reinterpret_cast<callbacks_detail::AnyFunction>(function), typeid(Signature));
}

// The function of `id` when it was registered with exactly this type; nullptr otherwise.
template <typename Signature> Signature* ResolveCallback(CallbackId id)
{
    static_assert(std::is_function_v<Signature>, "callbacks are functions");
    return reinterpret_cast<Signature*>(callbacks_detail::Resolve(id, typeid(Signature)));
}

// Forgets the id; later uses of it are refused. False for an unknown id.
bool UnregisterCallback(CallbackId id);
void ResetCallbacksForTests();

} // namespace platform::win
