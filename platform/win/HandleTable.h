// A typed handle table: objects that must be named by a 32-bit word (a Java int field, an event
// word, a queue record, a window handle that crosses processes) go in here, and the word is a
// handle made of slot and generation. A handle is never 0 or -1 and is checked on every use: a
// stale, forged or wrong-type handle finds nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::win {

// Layout of a handle: bits 0-1 are zero (so that bit 0 can carry a flag where the system sets
// one), bits 2-17 the slot (1-based), bits 18-30 the generation (1..8191); bit 31 stays clear so
// that a handle is a positive Java int and never -1.
class HandleCodec {
public:
    static constexpr std::uint32_t kMaxSlots = 0xFFFF;
    static constexpr std::uint32_t kGenerationMask = 0x1FFF;

    static std::uint32_t Make(std::uint32_t slot, std::uint32_t generation)
    {
        return (slot << 2) | (generation << 18);
    }
    static std::uint32_t Slot(std::uint32_t handle) { return (handle >> 2) & 0xFFFF; }
    static std::uint32_t Generation(std::uint32_t handle)
    {
        return (handle >> 18) & kGenerationMask;
    }
    static bool WellFormed(std::uint32_t handle)
    {
        return (handle & 0x80000003u) == 0 && Slot(handle) != 0 && Generation(handle) != 0;
    }
};

// Objects of type T, shared: a lookup holds the object alive while the caller uses it, even if
// another thread removes the handle meanwhile. `tag` tells tables apart: a handle made by one
// table is refused by another whose tag differs (tags are mixed into the generation).
template <typename T> class HandleTable {
public:
    explicit HandleTable(std::uint32_t tag = 0)
        : m_tag(tag & HandleCodec::kGenerationMask)
    {
    }

    // 0 when the table is full.
    std::uint32_t Insert(std::shared_ptr<T> object)
    {
        std::lock_guard lock(m_lock);
        std::uint32_t index;
        if (!m_free.empty()) {
            index = m_free.back();
            m_free.pop_back();
        } else {
            if (m_slots.size() >= HandleCodec::kMaxSlots)
                return 0;
            index = static_cast<std::uint32_t>(m_slots.size());
            m_slots.push_back(Slot {});
        }
        Slot& slot = m_slots[index];
        slot.object = std::move(object);
        return HandleCodec::Make(index + 1, Stamp(slot.generation));
    }

    std::shared_ptr<T> Lookup(std::uint32_t handle) const
    {
        std::lock_guard lock(m_lock);
        const Slot* slot = Find(handle);
        return slot ? slot->object : nullptr;
    }

    // Returns the object that was removed (nullptr for a bad handle), so the caller can finish
    // it outside the table's lock.
    std::shared_ptr<T> Remove(std::uint32_t handle)
    {
        std::lock_guard lock(m_lock);
        Slot* slot = const_cast<Slot*>(Find(handle));
        if (!slot)
            return nullptr;
        std::shared_ptr<T> object = std::move(slot->object);
        slot->object.reset();
        slot->generation = (slot->generation + 1) & HandleCodec::kGenerationMask;
        m_free.push_back(HandleCodec::Slot(handle) - 1);
        return object;
    }

    // Every live object, for a reset or a shutdown.
    std::vector<std::shared_ptr<T>> Clear()
    {
        std::lock_guard lock(m_lock);
        std::vector<std::shared_ptr<T>> objects;
        for (std::uint32_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].object) {
                objects.push_back(std::move(m_slots[i].object));
                m_slots[i].object.reset();
                m_slots[i].generation = (m_slots[i].generation + 1) & HandleCodec::kGenerationMask;
                m_free.push_back(i);
            }
        }
        return objects;
    }

    std::size_t Count() const
    {
        std::lock_guard lock(m_lock);
        return m_slots.size() - m_free.size();
    }

private:
    struct Slot {
        std::shared_ptr<T> object;
        std::uint32_t generation = 0;
    };

    // The generation written into handles: never 0, different per table tag.
    std::uint32_t Stamp(std::uint32_t generation) const
    {
        std::uint32_t g = (generation + m_tag) % HandleCodec::kGenerationMask;
        return g + 1;
    }

    const Slot* Find(std::uint32_t handle) const
    {
        if (!HandleCodec::WellFormed(handle))
            return nullptr;
        std::uint32_t index = HandleCodec::Slot(handle) - 1;
        if (index >= m_slots.size())
            return nullptr;
        const Slot& slot = m_slots[index];
        if (!slot.object || Stamp(slot.generation) != HandleCodec::Generation(handle))
            return nullptr;
        return &slot;
    }

    mutable std::mutex m_lock;
    std::vector<Slot> m_slots;
    std::vector<std::uint32_t> m_free;
    std::uint32_t m_tag;
};

} // namespace platform::win
