// A VM core started over a fresh area laid out as a run lays it out: the native area at the
// front for the memory manager, the Java heap after it. For the tests of the memory manager and
// of the natives' support API.
#pragma once

#include "platform/vm/testhooks/TestHooks.h"

#include <cstdint>

namespace services_core {

class ServicesCore {
public:
    explicit ServicesCore(std::int32_t nativeBytes = 0x8000, std::int32_t areaBytes = 4 << 20);
    ~ServicesCore() = default;
    ServicesCore(const ServicesCore&) = delete;
    ServicesCore& operator=(const ServicesCore&) = delete;

    bool Started() const { return m_started; }
    std::uint8_t* NativeArea() const { return m_native; }
    std::uint8_t* HeapArea() const { return m_heap; }
    std::uint8_t* AreaEnd() const { return m_end; }

private:
    platform::vm::testhooks::CoreRun m_run;
    std::uint8_t* m_native = nullptr;
    std::uint8_t* m_heap = nullptr;
    std::uint8_t* m_end = nullptr;
    bool m_started = false;
};

} // namespace services_core
