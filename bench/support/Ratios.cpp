/*
 * Runs the registered benchmarks and prints, below the usual table, our time over the reference's
 * for each case. RunWithRatios adds its defaults to the command line and hands the library a
 * reporter. The reporter collects one time per side in a map keyed by case name and prints the
 * ratios only at the end, when both sides have been reported.
 */
#include "bench/support/Ratios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

namespace {

// A time of -1 means not measured; Finalize passes over a case until both are positive, which also
// rules out a division by zero.
struct Timing {
    std::string reference;
    double oursNs = -1;
    double referenceNs = -1;
};

// The console table as usual, and each case's medians kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(RatioTime time)
        : m_time(time)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            std::string name = run.benchmark_name();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name != "median")
                    continue;
                // An aggregate's name carries an underscore and the kind at its end:
                // "x/ours_median" loses 7 characters and becomes "x/ours", the name a plain run
                // has.
                name.resize(name.size() - (run.aggregate_name.size() + 1));
            }
            Keep(name,
                m_time == RatioTime::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime());
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratios (our %s time / the reference's; below 1 is faster):\n",
            m_time == RatioTime::Cpu ? "CPU" : "real");
        for (const auto& [name, t] : m_cases) {
            if (t.oursNs <= 0 || t.referenceNs <= 0)
                continue;
            std::printf("  %-48s %6.2f  (ours %.4g ns, %s %.4g ns)\n", name.c_str(),
                t.oursNs / t.referenceNs, t.oursNs, t.reference.c_str(), t.referenceNs);
        }
        std::fflush(stdout);
    }

private:
    // Repetitions without aggregates report every run: the last one counts then.
    void Keep(const std::string& name, double time)
    {
        // Splitting at the last slash lets a case name hold slashes of its own.
        const auto slash = name.rfind('/');
        if (slash == std::string::npos)
            return;
        const std::string which = name.substr(slash + 1);
        Timing& t = m_cases[name.substr(0, slash)];
        if (which == "ours") {
            t.oursNs = time;
        } else {
            // Whatever is not ours is the reference, so of two references the one reported last
            // stays.
            t.reference = which;
            t.referenceNs = time;
        }
    }

    RatioTime m_time;
    std::map<std::string, Timing> m_cases;
};

} // namespace

int RunWithRatios(int argc, char** argv, RatioTime time)
{
    std::vector<char*> args(argv, argv + argc);
    auto given = [&](const char* flag) {
        for (int i = 1; i < argc; ++i)
            if (std::string(argv[i]).rfind(flag, 0) == 0)
                return true;
        return false;
    };
    // args points into these strings, so they must live until Initialize has parsed them.
    std::string repetitions = "--benchmark_repetitions=3";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    // Ours and the reference take turns in a shuffled order, so that a change of the machine's
    // load during the run falls on both sides instead of on whichever ran second.
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    if (!given("--benchmark_repetitions")) {
        args.push_back(repetitions.data());
        args.push_back(aggregates.data());
    }
    if (!given("--benchmark_enable_random_interleaving"))
        args.push_back(interleaving.data());
    // Counted without the closing null, as argc is. Initialize then removes the flags it knows and
    // lowers the count, which leaves the unrecognised ones.
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;
    RatioReporter reporter(time);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
