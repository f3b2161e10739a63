// The block heap against glibc's malloc on the same pattern: blocks of 8 to 256 bytes made and
// freed in a shuffled order over a working set that stays within the heap, as natives, the toolkit
// and the descriptor library use it.
#include "bench/support/Ratios.h"
#include "vmservices/oams/mvHeap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kLive = 2000;
constexpr std::int32_t kRangeBytes = 4 << 20;

struct Pattern {
    std::vector<std::int32_t> sizes;
    std::vector<int> order; // which live slot each step frees and makes again
};

const Pattern& ThePattern()
{
    static const Pattern pattern = [] {
        std::mt19937 random(7);
        Pattern p;
        for (int i = 0; i < kLive; ++i)
            p.sizes.push_back(8 + static_cast<std::int32_t>(random() % 249));
        for (int i = 0; i < 20 * kLive; ++i)
            p.order.push_back(static_cast<int>(random() % kLive));
        return p;
    }();
    return pattern;
}

template <class Alloc, class Free> void Run(benchmark::State& state, Alloc alloc, Free release)
{
    const Pattern& p = ThePattern();
    std::vector<void*> live(kLive);
    for (auto _ : state) {
        for (int i = 0; i < kLive; ++i)
            live[i] = alloc(p.sizes[i]);
        for (std::size_t step = 0; step < p.order.size(); ++step) {
            const int slot = p.order[step];
            release(live[slot]);
            live[slot] = alloc(p.sizes[(slot + step) % kLive]);
            benchmark::DoNotOptimize(live[slot]);
        }
        for (void* block : live)
            release(block);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.order.size() + kLive));
}

void Ours(benchmark::State& state)
{
    std::vector<std::uint64_t> range(kRangeBytes / 8);
    MvHeap* heap = mvHeap_initialize(range.data(), kRangeBytes);
    Run(
        state, [heap](std::int32_t n) { return mvHeap_alloc(heap, n); },
        [heap](void* p) { mvHeap_free(heap, p); });
}

void Glibc(benchmark::State& state)
{
    Run(
        state, [](std::int32_t n) { return std::malloc(static_cast<std::size_t>(n)); },
        [](void* p) { std::free(p); });
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("alloc and free, 8-256 bytes, 2000 live/ours", Ours);
    benchmark::RegisterBenchmark("alloc and free, 8-256 bytes, 2000 live/malloc", Glibc);
    return bench::RunWithRatios(argc, argv, bench::RatioTime::Cpu);
}
