// The free-list heap of the shared buffer heap; see MmapiFreeListMemoryAllocator.h.
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiFreeListMemoryAllocator.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/win/Bytes.h"

#include <cstring>

using platform::win::ByteOrder;

namespace {

constexpr std::uint32_t kPrev = 0, kNext = 4, kFlags = 8, kSize = 12;

} // namespace

MmapiFreeListMemoryAllocator::MmapiFreeListMemoryAllocator(
    std::uint8_t* base, std::uint32_t sizeBytes, bool fresh)
    : m_base(base)
    , m_size(sizeBytes)
{
    if (fresh)
        Format();
}

std::uint32_t MmapiFreeListMemoryAllocator::Word(std::uint32_t at) const
{
    return platform::win::Load<std::uint32_t>(m_base + at, ByteOrder::Little);
}

void MmapiFreeListMemoryAllocator::SetWord(std::uint32_t at, std::uint32_t value)
{
    platform::win::Store<std::uint32_t>(value, m_base + at, ByteOrder::Little);
}

void MmapiFreeListMemoryAllocator::Format()
{
    std::memset(m_base, 0, m_size);
    SetWord(kNext, m_size);
}

// A header is trusted only when its link forward stays inside the heap past its own header, its
// link back names the block before it, its flags are known and its size fits its span.
bool MmapiFreeListMemoryAllocator::ReadBlock(
    std::uint32_t at, std::uint32_t previous, Block& block) const
{
    if (at % 8 != 0 || m_size < kHeaderBytes || at > m_size - kHeaderBytes)
        return false;
    block = { at, Word(at + kNext), Word(at + kFlags), Word(at + kSize) };
    if (block.next <= at || block.next - at < kHeaderBytes || block.next > m_size)
        return false;
    if (at != 0 && Word(at + kPrev) != previous)
        return false;
    if ((block.flags & ~(kInUse | kTagged)) != 0 || (!(block.flags & kInUse) && block.flags))
        return false;
    return block.size <= block.next - at - kHeaderBytes;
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
    bool found = false;
    Block chosen {};
    bool whole = need <= m_size && ForEachBlock([&](const Block& block) {
        if (!found && !(block.flags & kInUse) && block.next - block.offset >= need) {
            chosen = block;
            found = true;
        }
    });
    if (!whole || !found) {
        MmapiLogRecord(kMmapiLogError, "MmapiFreeListMemoryAllocator::Allocate", __LINE__, __FILE__)
            << (whole || need > m_size ? "no free block found for " : "broken heap, ") << "reqSize"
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
    std::uint8_t* data = m_base + at + kHeaderBytes;
    std::memset(data, 0, static_cast<std::size_t>(size));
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

void MmapiFreeListMemoryAllocator::Free(void* data)
{
    std::uint32_t current = static_cast<std::uint32_t>(GetUsedBlock(data) - m_base);
    SetWord(current + kFlags, 0);
    SetWord(current + kSize, 0);
    const std::uint32_t next = Word(current + kNext);
    if (current != 0) {
        const std::uint32_t previous = Word(current + kPrev);
        if (Word(previous + kFlags) == 0) {
            SetWord(previous + kNext, next);
            std::memset(m_base + previous + kHeaderBytes, 0, next - previous - kHeaderBytes);
            if (next != m_size)
                SetWord(next + kPrev, previous);
            current = previous;
        }
    }
    if (next != m_size && Word(next + kFlags) == 0) {
        const std::uint32_t after = Word(next + kNext);
        if (after <= next || after > m_size)
            return; // a broken link forward: left for the walk to refuse
        SetWord(current + kNext, after);
        std::memset(m_base + current + kHeaderBytes, 0, after - current - kHeaderBytes);
        if (after != m_size)
            SetWord(after + kPrev, current);
    }
}
