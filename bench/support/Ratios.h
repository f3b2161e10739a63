// The common main of the benchmarks: runs what the program registered, three repetitions each
// unless the command line says otherwise, the repetitions of all cases interleaved in a shuffled
// order, and prints after the table, for every case measured
// both ways, our median time over the reference's. Cases are named "<case>/ours" and
// "<case>/<reference>", e.g. "inflate jrt-fs.jar/ours" beside "inflate jrt-fs.jar/zlib".
#pragma once

namespace bench {

int RunWithRatios(int argc, char** argv);

} // namespace bench
