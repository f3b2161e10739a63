// The block heap's allocation rules walked step by step, for the tests and the fuzz target to
// hold the heap to: blocks by address, the free list by size with the block freed last first
// among equals, best fit, a split only above 20 spare bytes, merging.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

class ListHeap {
public:
    ListHeap() = default; // a heap without a free block

    ListHeap(uint32_t first, uint32_t size)
    {
        m_blocks[first] = { size, false };
        m_free.push_back(first);
    }

    // The offset of the block's data, or 0 when no free block holds the request.
    uint32_t Alloc(uint32_t request)
    {
        uint32_t need = std::max<uint32_t>(24, ((request + 7) & ~7u) + 8);
        for (auto at = m_free.begin(); at != m_free.end(); ++at) {
            Block& block = m_blocks[*at];
            if (block.size < need)
                continue;
            const uint32_t offset = *at;
            m_free.erase(at);
            if (block.size - need > 20) {
                m_blocks[offset + need] = { block.size - need, false };
                Insert(offset + need);
                block.size = need;
            }
            block.used = true;
            return offset + 8;
        }
        return 0;
    }

    void Free(uint32_t data)
    {
        auto at = m_blocks.find(data - 8);
        at->second.used = false;
        auto next = std::next(at);
        if (next != m_blocks.end() && !next->second.used) {
            Remove(next->first);
            at->second.size += next->second.size;
            m_blocks.erase(next);
        }
        if (at != m_blocks.begin() && !std::prev(at)->second.used) {
            auto prev = std::prev(at);
            Remove(prev->first);
            prev->second.size += at->second.size;
            m_blocks.erase(at);
            Insert(prev->first);
        } else {
            Insert(at->first);
        }
    }

    int32_t FreeBytes() const
    {
        int32_t total = 0;
        for (uint32_t offset : m_free)
            total += int32_t(m_blocks.at(offset).size) - 8;
        return total;
    }

private:
    struct Block {
        uint32_t size;
        bool used;
    };

    void Insert(uint32_t offset)
    {
        const uint32_t size = m_blocks[offset].size;
        auto at = m_free.begin();
        while (at != m_free.end() && m_blocks[*at].size < size)
            ++at;
        m_free.insert(at, offset);
    }

    void Remove(uint32_t offset) { m_free.erase(std::find(m_free.begin(), m_free.end(), offset)); }

    std::map<uint32_t, Block> m_blocks;
    std::vector<uint32_t> m_free;
};
