// The media layer's buffer heaps against glibc's malloc on the sizes the cross-thread media calls
// carry (argument and result records of 16 to 1024 bytes, a few alive at once): the free-list
// allocator of the shared heap over its 1 MB, and the in-process heap's store and take-back of a
// call buffer against malloc with the same copies.
#include "bench/support/Ratios.h"
#include "wbx/src/MMAPIv2/MmapiBufIdMalloc.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kLive = 8;
constexpr int kSteps = 4096;

// Both lists hold kSteps entries. The first kLive sizes are used twice: for the opening fill and
// again by the first steps.
struct Pattern {
    std::vector<int> sizes;
    std::vector<int> order; // which live slot each step frees and makes again
};

// Built once, on the first call. The fixed seed gives each benchmark here the same sizes and
// slots, so the results differ by allocator and not by workload.
const Pattern& ThePattern()
{
    static const Pattern pattern = [] {
        std::mt19937 random(67);
        Pattern p;
        // The remainder is 0 to 1008, so sizes run from 16 to 1024 with both ends included.
        for (int i = 0; i < kSteps; ++i)
            p.sizes.push_back(16 + static_cast<int>(random() % 1009));
        for (int i = 0; i < kSteps; ++i)
            p.order.push_back(static_cast<int>(random() % kLive));
        return p;
    }();
    return pattern;
}

// Each pass fills the eight slots, replaces one block per step and then empties the slots, so the
// next pass starts with nothing held. The allocator's two calls come in as template arguments,
// which lets the compiler inline the lambdas.
template <class Alloc, class Free> void Run(benchmark::State& state, Alloc alloc, Free release)
{
    const Pattern& p = ThePattern();
    void* live[kLive];
    for (auto _ : state) {
        for (int i = 0; i < kLive; ++i)
            live[i] = alloc(p.sizes[i]);
        for (int step = 0; step < kSteps; ++step) {
            const int slot = p.order[step];
            // Freeing first keeps the number of live blocks at eight or fewer: seven between the
            // two calls, eight after them.
            release(live[slot]);
            live[slot] = alloc(p.sizes[step]);
            benchmark::DoNotOptimize(live[slot]);
        }
        for (void* block : live)
            release(block);
    }
    // One item is an allocation with its release: 4096 steps and 8 opening blocks make 4104 per
    // pass.
    state.SetItemsProcessed(state.iterations() * (kSteps + kLive));
}

void AllocatorOurs(benchmark::State& state)
{
    // Words of 64 bits rather than bytes, so that the heap starts on an 8-byte boundary; hence the
    // division by 8. The vector is declared before the heap, so it outlives it.
    std::vector<std::uint64_t> memory(MivrelVuskSharedMalloc::kHeapSize / 8);
    MmapiFreeListMemoryAllocator heap(
        reinterpret_cast<std::uint8_t*>(memory.data()), MivrelVuskSharedMalloc::kHeapSize, true);
    Run(
        state, [&](int n) { return heap.Allocate(n); }, [&](void* p) { heap.Free(p); });
}

void AllocatorMalloc(benchmark::State& state)
{
    Run(
        state, [](int n) { return std::malloc(static_cast<std::size_t>(n)); },
        [](void* p) { std::free(p); });
}

// One call's buffer: stored from the caller's bytes, then read back into the reader's array.
void CallBufferOurs(benchmark::State& state)
{
    const Pattern& p = ThePattern();
    MmapiBufIdMalloc heap;
    // As long as the largest size in the pattern, so that no store reads past its end.
    std::vector<std::uint8_t> source(1024, 0x5A);
    MmapiByteArray target;
    std::uint32_t live[kLive];
    for (auto _ : state) {
        for (int i = 0; i < kLive; ++i)
            live[i] = heap.AllocateInitBuf(source.data(), p.sizes[i]);
        for (int step = 0; step < kSteps; ++step) {
            const int slot = p.order[step];
            // The slot's old id is given up here and replaced on the next line, so each id is
            // taken back once.
            heap.ReadAndFreeBuf(live[slot], target);
            live[slot] = heap.AllocateInitBuf(source.data(), p.sizes[step]);
            benchmark::DoNotOptimize(target.GetData());
        }
        for (std::uint32_t id : live)
            heap.ReadAndFreeBuf(id, target);
    }
    state.SetItemsProcessed(state.iterations() * (kSteps + kLive));
}

// The same work as the benchmark above with plain malloc: one copy into the block when it is
// stored and one copy out to a reused array when it is taken.
void CallBufferMalloc(benchmark::State& state)
{
    const Pattern& p = ThePattern();
    std::vector<std::uint8_t> source(1024, 0x5A);
    std::vector<std::uint8_t> target;
    // A malloc block does not tell its length, so the size has to travel with the pointer.
    struct Held {
        void* data;
        int size;
    } live[kLive];
    auto store = [&](int n) {
        void* data = std::malloc(static_cast<std::size_t>(n));
        std::memcpy(data, source.data(), static_cast<std::size_t>(n));
        return Held { data, n };
    };
    auto take = [&](Held held) {
        // A vector keeps its capacity when it shrinks, so once the largest size has been seen this
        // no longer allocates.
        target.resize(static_cast<std::size_t>(held.size));
        std::memcpy(target.data(), held.data, static_cast<std::size_t>(held.size));
        std::free(held.data);
    };
    for (auto _ : state) {
        for (int i = 0; i < kLive; ++i)
            live[i] = store(p.sizes[i]);
        for (int step = 0; step < kSteps; ++step) {
            const int slot = p.order[step];
            take(live[slot]);
            live[slot] = store(p.sizes[step]);
            benchmark::DoNotOptimize(target.data());
        }
        for (Held held : live)
            take(held);
    }
    state.SetItemsProcessed(state.iterations() * (kSteps + kLive));
}

} // namespace

int main(int argc, char** argv)
{
    // Both members of a pair carry the same text before the slash; only the last part, ours or
    // malloc, differs.
    benchmark::RegisterBenchmark(
        "free-list alloc and free, 16-1024 bytes, 8 live/ours", AllocatorOurs);
    benchmark::RegisterBenchmark(
        "free-list alloc and free, 16-1024 bytes, 8 live/malloc", AllocatorMalloc);
    benchmark::RegisterBenchmark("call buffer store and take, 16-1024 bytes/ours", CallBufferOurs);
    benchmark::RegisterBenchmark(
        "call buffer store and take, 16-1024 bytes/malloc", CallBufferMalloc);
    return bench::RunWithRatios(argc, argv);
}
