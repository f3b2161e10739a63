// The free-list heap of the shared buffer heap; see MmapiFreeListMemoryAllocator.h.
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiFreeListMemoryAllocator.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include <cstring>

MmapiFreeListMemoryAllocator::MmapiFreeListMemoryAllocator(
    std::uint8_t* base, std::uint32_t sizeBytes, bool fresh)
    : m_base(base)
    , m_size(sizeBytes)
{
    if (fresh)
        Format();
}

void MmapiFreeListMemoryAllocator::Format()
{
    std::memset(m_base, 0, m_size);
    SetWord(kNext, m_size);
}

bool MmapiFreeListMemoryAllocator::Check() const
{
    return ForEachBlock([](const Block&) {});
}

void* MmapiFreeListMemoryAllocator::Allocate(std::int64_t size, const char* tag)
{
    if (size < 0) {
        MmapiLogRecord(kMmapiLogError, "MmapiFreeListMemoryAllocator::Allocate", __LINE__, __FILE__)
            << "Cannot allocate negative-size block";
        return nullptr;
    }
    const std::int64_t tagBytes = tag ? static_cast<std::int64_t>(std::strlen(tag)) + 1 : 0;
    // in 64 bits: a size near 2^31 must not wrap into a small block
    const std::int64_t need = (size + tagBytes + 7) / 8 * 8 + kHeaderBytes;
    // First fit. Skipping a block needs only its forward link, checked to lie further on inside
    // the heap (so the walk ends and stays in bounds); the chosen block is checked whole.
    bool found = false, broken = false;
    Block chosen {};
    if (need <= m_size) {
        std::uint32_t previous = 0;
        for (std::uint32_t at = 0; at < m_size;) {
            if (at > m_size - kHeaderBytes) {
                broken = true;
                break;
            }
            const std::uint32_t next = Word(at + kNext);
            if (next <= at || next > m_size || next - at < kHeaderBytes) {
                broken = true;
                break;
            }
            if (next - at >= need && !(Word(at + kFlags) & kInUse)) {
                found = ReadBlock(at, previous, chosen);
                broken = !found;
                break;
            }
            previous = at;
            at = next;
        }
    }
    if (!found) {
        MmapiLogRecord(kMmapiLogError, "MmapiFreeListMemoryAllocator::Allocate", __LINE__, __FILE__)
            << (broken ? "broken heap, " : "no free block found for ") << "reqSize"
            << "=" << size;
        return nullptr;
    }
    const std::uint32_t at = chosen.offset;
    const auto needBytes = static_cast<std::uint32_t>(need);
    if (chosen.next - at - needBytes >= kHeaderBytes) {
        const std::uint32_t split = at + needBytes;
        SetWord(split + kPrev, at);
        SetWord(split + kNext, chosen.next);
        SetWord(split + kFlags, 0);
        SetWord(split + kSize, 0);
        if (chosen.next != m_size)
            SetWord(chosen.next + kPrev, split);
        SetWord(at + kNext, split);
    }
    SetWord(at + kFlags, tag ? kInUse | kTagged : kInUse);
    SetWord(at + kSize, static_cast<std::uint32_t>(size));
    // the data is zero already: a free block's data stays zeroed (see Free)
    std::uint8_t* data = m_base + at + kHeaderBytes;
    if (tag)
        std::memcpy(data + size, tag, static_cast<std::size_t>(tagBytes));
    return data;
}

void MmapiFreeListMemoryAllocator::ThrowBadBlock(const void* data, const char* why) const
{
    MmapiLogRecord record(
        kMmapiLogError, "MmapiFreeListMemoryAllocator::GetUsedBlock", __LINE__, __FILE__);
    record << why << "vp"
           << "=" << data;
    throw MmapiCppException(record.GetMessage());
}

std::uint8_t* MmapiFreeListMemoryAllocator::GetUsedBlock(void* data)
{
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    const auto base = reinterpret_cast<std::uintptr_t>(m_base);
    if (address < base + kHeaderBytes || address >= base + m_size)
        ThrowBadBlock(data, "address outside the heap, ");
    const auto at = static_cast<std::uint32_t>(address - base - kHeaderBytes);
    Block block;
    const std::uint32_t previous = at != 0 ? Word(at + kPrev) : 0;
    if (!ReadBlock(at, previous, block)
        || (at != 0 && (previous >= at || Word(previous + kNext) != at)))
        ThrowBadBlock(data, "not a block, ");
    if (!(block.flags & kInUse))
        ThrowBadBlock(data, "cannot free already free block ");
    return m_base + at;
}

std::uint32_t MmapiFreeListMemoryAllocator::UsedSize(void* data)
{
    return Word(static_cast<std::uint32_t>(GetUsedBlock(data) - m_base) + kSize);
}

// Free memory stays zeroed without zeroing merged spans again: a free block's data is zero
// already, so a free clears the freed block's own span (never more than 15 bytes past what it was
// asked for, as allocation splits off any larger rest) and the header each merge swallows.
void MmapiFreeListMemoryAllocator::Free(void* data)
{
    std::uint32_t current = static_cast<std::uint32_t>(GetUsedBlock(data) - m_base);
    const std::uint32_t next = Word(current + kNext);
    std::memset(m_base + current + kHeaderBytes, 0, next - current - kHeaderBytes);
    SetWord(current + kFlags, 0);
    SetWord(current + kSize, 0);
    if (current != 0) {
        const std::uint32_t previous = Word(current + kPrev);
        if (Word(previous + kFlags) == 0) {
            SetWord(previous + kNext, next);
            if (next != m_size)
                SetWord(next + kPrev, previous);
            std::memset(m_base + current, 0, kHeaderBytes);
            current = previous;
        }
    }
    if (next != m_size && Word(next + kFlags) == 0) {
        const std::uint32_t after = Word(next + kNext);
        if (after <= next || after > m_size)
            return; // a broken link forward: left for the walk to refuse
        SetWord(current + kNext, after);
        if (after != m_size)
            SetWord(after + kPrev, current);
        std::memset(m_base + next, 0, kHeaderBytes);
    }
}
