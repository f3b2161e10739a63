// libFuzzer target: the block heap against the plain walk of its size-sorted free list. The input
// picks the range (its size and how far its start is from 8-byte alignment) and then a run of
// allocations, frees, and frees of what is no block of ours (a second free, a pointer inside a
// block); every allocation must give the block the walk gives, every refused free must leave the
// heap as it was, and the free bytes must agree after every step.
#include "vmservices/oams/mvHeap.h"
#include "vmservices/oams/tests/ListHeap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

struct Live {
    uint32_t offset; // of the data
    uint32_t request;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint32_t misalign = data[0] & 7;
    const uint32_t rangeBytes = 40 + ((uint32_t(data[1]) << 8 | data[2]) * 3 % (192u << 10));
    data += 3;
    size -= 3;
    // Exactly as large as asked, so that the sanitizer sees any step past the range
    std::vector<uint8_t> buffer(misalign + rangeBytes);
    MvHeap* heap = mvHeap_initialize(buffer.data() + misalign, int32_t(rangeBytes));
    Check(heap != nullptr);
    auto* base = reinterpret_cast<uint8_t*>(heap);
    ListHeap model;
    if (const int32_t initial = mvHeap_largestFree(heap)) {
        auto* first = static_cast<uint8_t*>(mvHeap_alloc(heap, 1));
        Check(first != nullptr);
        mvHeap_free(heap, first);
        model = ListHeap(uint32_t(first - base) - 8, uint32_t(initial) + 8);
    }
    Check(mvHeap_freeBytes(heap) == model.FreeBytes());
    std::vector<Live> live;
    std::vector<uint32_t> freed;
    for (; size >= 3; data += 3, size -= 3) {
        const uint32_t pick = uint32_t(data[1]) | uint32_t(data[2]) << 8;
        switch (data[0] % 5) {
        case 0:
        case 1: {
            // Mostly small requests, as the natives make; now and then any size at all
            int32_t request = data[0] & 0x80 ? int32_t(pick) : int32_t(1 + pick % 300);
            if ((data[0] & 0xF8) == 0xF8)
                request = int32_t(0x7FFFFFF8u + (pick & 7)) * (pick & 0x100 ? -1 : 1);
            auto* got = static_cast<uint8_t*>(mvHeap_alloc(heap, request));
            const uint32_t expected = request >= 1 ? model.Alloc(uint32_t(request)) : 0;
            Check((got ? uint32_t(got - base) : 0) == expected);
            if (got) {
                // The owner may write anything: the heap finds these bytes in its free blocks
                std::memset(got, data[1], size_t(request));
                live.push_back({ expected, uint32_t(request) });
            }
            break;
        }
        case 2:
        case 3:
            if (!live.empty()) {
                const size_t which = pick % live.size();
                mvHeap_free(heap, base + live[which].offset);
                model.Free(live[which].offset);
                freed.push_back(live[which].offset);
                live[which] = live.back();
                live.pop_back();
            }
            break;
        default: {
            // A pointer that is not a live block's start: refused, nothing changes. Inside a
            // live block, a copy of a real header may sit before it, as the block's owner may
            // write anything there.
            uint32_t at;
            if (!freed.empty() && pick & 1) {
                at = freed[(pick >> 1) % freed.size()];
                if (std::any_of(
                        live.begin(), live.end(), [&](const Live& l) { return l.offset == at; }))
                    break; // a second free of a block made again since
            } else if (!live.empty()) {
                const Live& in = live[(pick >> 1) % live.size()];
                const uint32_t inside = 4 * (1 + (pick >> 9) % 32);
                if (inside > in.request)
                    break;
                at = in.offset + inside;
                if (!(inside & 7) && pick & 0x8000) {
                    const Live& copied = live[(pick >> 4) % live.size()];
                    std::memcpy(base + at - 8, base + copied.offset - 8, 8);
                }
            } else {
                break;
            }
            const int32_t freeBytes = mvHeap_freeBytes(heap);
            const int32_t largest = mvHeap_largestFree(heap);
            mvHeap_free(heap, base + at);
            Check(mvHeap_freeBytes(heap) == freeBytes && mvHeap_largestFree(heap) == largest);
            break;
        }
        }
        Check(mvHeap_freeBytes(heap) == model.FreeBytes());
    }
    return 0;
}
