// The common main of the benchmarks: runs what the program registered, three repetitions each
// unless the command line says otherwise, the repetitions of all cases interleaved in a shuffled
// order, and prints after the table, for every case measured
// both ways, our median time over the reference's. Cases are named "<case>/ours" and
// "<case>/<reference>", e.g. "inflate jrt-fs.jar/ours" beside "inflate jrt-fs.jar/zlib".
#pragma once

namespace bench {

// Which time the ratios compare: the real time, or, for work done on the benchmark's own thread
// alone, the CPU time of that thread, which leaves out the time other programs of a loaded
// machine held the processor.
enum class RatioTime { Real, Cpu };

int RunWithRatios(int argc, char** argv, RatioTime time = RatioTime::Real);

} // namespace bench
