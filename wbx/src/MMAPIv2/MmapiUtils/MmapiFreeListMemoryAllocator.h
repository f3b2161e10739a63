// A first-fit free-list heap inside a caller's memory (the shared buffer heap's mapping). Every
// block starts with a 16-byte header of little-endian words, in address order from the heap
// start to its end:
//
//   0 previous block's header, as an offset from the heap start (unused for the first block)
//   4 next block's header, or the heap size for the last block
//   8 flags: 1 in use, 0x10 a tag text follows the data (0x11)
//  12 the data's requested size in bytes (0 for a free block)
//
// Offsets, not addresses: every process sees the heap at an address of its own. Any process
// can write into the heap, so every header is checked before it is trusted. Free memory stays
// zeroed. No lock of its own: the shared heap calls it under its named mutex.
#pragma once

#include "platform/win/Bytes.h"

#include <cstddef>
#include <cstdint>

class MmapiFreeListMemoryAllocator {
public:
    static constexpr std::uint32_t kHeaderBytes = 16;
    static constexpr std::uint32_t kInUse = 0x1;
    static constexpr std::uint32_t kTagged = 0x10;

    // Over [base, base + sizeBytes); `fresh` writes one free block spanning all of it.
    MmapiFreeListMemoryAllocator(std::uint8_t* base, std::uint32_t sizeBytes, bool fresh);

    // The zeroed data of a new block, or null: a negative size, one that cannot fit the heap, no
    // free block large enough (each logged), or a broken heap.
    void* Allocate(std::int64_t size, const char* tag = nullptr);
    // Throws MmapiCppException for an address that is not the data of a block in use.
    void Free(void* data);
    // The header of the in-use block whose data is at `data`; throws as Free does.
    std::uint8_t* GetUsedBlock(void* data);
    // The requested size of an in-use block's data (through GetUsedBlock).
    std::uint32_t UsedSize(void* data);

    // Whether the block list walks from the start to the end with consistent links and sizes.
    bool Check() const;
    // One zeroed free block spanning the heap again (what was in it is gone).
    void Format();

    std::uint8_t* Base() const { return m_base; }
    std::uint32_t SizeBytes() const { return m_size; }

    // A block as the walk sees it, for checks and tests.
    struct Block {
        std::uint32_t offset, next, flags, size;
    };
    // Calls `visit` for each block in order; false when the list is broken on the way.
    template <typename Visit> bool ForEachBlock(Visit&& visit) const
    {
        std::uint32_t previous = 0;
        for (std::uint32_t at = 0; at < m_size;) {
            Block block;
            if (!ReadBlock(at, previous, block))
                return false;
            visit(block);
            previous = at;
            at = block.next;
        }
        return true;
    }

private:
    static constexpr std::uint32_t kPrev = 0, kNext = 4, kFlags = 8, kSize = 12;

    // Defined here so that they inline into the walks (a position-independent build does not
    // inline an out-of-line member).
    std::uint32_t Word(std::uint32_t at) const
    {
        return platform::win::Load<std::uint32_t>(m_base + at, platform::win::ByteOrder::Little);
    }
    void SetWord(std::uint32_t at, std::uint32_t value)
    {
        platform::win::Store<std::uint32_t>(value, m_base + at, platform::win::ByteOrder::Little);
    }
    // A header is trusted only when its link forward stays inside the heap past its own header,
    // its link back names the block before it, its flags are known and its size fits its span.
    bool ReadBlock(std::uint32_t at, std::uint32_t previous, Block& block) const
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
    [[noreturn]] void ThrowBadBlock(const void* data, const char* why) const;

    std::uint8_t* m_base;
    std::uint32_t m_size;
};
