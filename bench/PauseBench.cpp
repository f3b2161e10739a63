// The collector's longest pause against the JDK's default collector: bench/PauseProbe.java
// (about 30 MB live, short-lived garbage, old records replaced by new ones) is compiled once,
// then run four times by mivrel-java in a 64 MiB heap and four times each by `java -Xint` with
// its default heap and with the same 64 MiB, turn by turn. Each run prints the longest gap its
// own loop saw between two clock readings; ours also prints the collector's own figures
// (MIVREL_VM_GC_STATS): its longest pause, and its longest young one. All must print the same
// checksum. Then ours alone on the handset's 2 MiB heap with 3,000 records, where the JDK has
// no like setting.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    std::string out;
    std::string err;
    bool ok;
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Outcome Run(const std::vector<std::string>& argv, const fs::path& work)
{
    std::fflush(stdout);
    const fs::path outPath = work / "out.txt";
    const fs::path errPath = work / "err.txt";
    const pid_t child = fork();
    if (child == 0) {
        if (!std::freopen(outPath.c_str(), "w", stdout)
            || !std::freopen(errPath.c_str(), "w", stderr))
            _exit(126);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return { ReadText(outPath), ReadText(errPath), WIFEXITED(status) && WEXITSTATUS(status) == 0 };
}

// The probe prints its checksum, its longest gap in milliseconds and its loop's time.
struct Probe {
    std::string checksum;
    double longestMs = -1;
    double loopMs = -1;
};

Probe ParseProbe(const std::string& out)
{
    std::istringstream in(out);
    Probe probe;
    in >> probe.checksum >> probe.longestMs >> probe.loopMs;
    return probe;
}

} // namespace

int main()
{
    const char* tool = std::getenv("MIVREL_JAVA_TOOL");
    const std::string core = tool ? tool : MIVREL_JAVA_TOOL;
    const fs::path work
        = fs::temp_directory_path() / ("mivrel-pause-bench-" + std::to_string(getpid()));
    fs::create_directories(work / "classes");
    if (!Run({ "javac", "-source", "8", "-target", "8", "-Xlint:-options", "-nowarn", "-d",
                 (work / "classes").string(), MIVREL_BENCH_PAUSE_PROBE },
            work)
             .ok) {
        std::fprintf(stderr, "javac failed\n");
        return 1;
    }
    const std::string classes = (work / "classes").string();
    setenv("MIVREL_VM_GC_STATS", "1", 1);
    unsetenv("MIVREL_VM_HEAP"); // the tool's default, 64 MiB
    std::printf("%-5s %12s %12s %14s %14s %14s   (longest pause, ms)\n", "run", "mivrel-java",
        "java -Xint", "java -Xmx64m", "our collector", "of it young");
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> bounded;
    bool same = true;
    for (int round = 1; round <= 4; ++round) {
        const Outcome a = Run({ core, "-cp", classes, "PauseProbe" }, work);
        const Outcome b = Run({ "java", "-Xint", "-cp", classes, "PauseProbe" }, work);
        const Outcome c = Run({ "java", "-Xint", "-Xmx64m", "-cp", classes, "PauseProbe" }, work);
        const Probe pa = ParseProbe(a.out);
        const Probe pb = ParseProbe(b.out);
        const Probe pc = ParseProbe(c.out);
        double collector = -1;
        double young = -1;
        long long collections = 0;
        long long youngCount = 0;
        std::sscanf(a.err.c_str(), "collections %lld young %lld longest pause %lf ms young %lf",
            &collections, &youngCount, &collector, &young);
        same = same && a.ok && b.ok && c.ok && pa.checksum == pb.checksum
            && pa.checksum == pc.checksum && !pa.checksum.empty();
        ours.push_back(pa.longestMs);
        theirs.push_back(pb.longestMs);
        bounded.push_back(pc.longestMs);
        std::printf("%-5d %12.0f %12.0f %14.0f %14.1f %14.1f   (%lld collections, %lld young)\n",
            round, pa.longestMs, pb.longestMs, pc.longestMs, collector, young, collections,
            youngCount);
    }
    std::printf("%-5s %12.0f %12.0f %14.0f%s\n", "max", *std::max_element(ours.begin(), ours.end()),
        *std::max_element(theirs.begin(), theirs.end()),
        *std::max_element(bounded.begin(), bounded.end()), same ? "" : "   OUTPUT DIFFERS");
    std::printf("\nthe handset's heap: 2 MiB, 3,000 records (longest pause, ms)\n");
    setenv("MIVREL_VM_HEAP", "2097152", 1);
    for (int round = 1; round <= 4; ++round) {
        const Outcome a = Run({ core, "-cp", classes, "PauseProbe", "3000" }, work);
        const Probe probe = ParseProbe(a.out);
        same = same && a.ok && !probe.checksum.empty();
        std::printf("%-5d %12.0f   loop %.0f ms, %s", round, probe.longestMs, probe.loopMs,
            a.err.empty() ? "\n" : a.err.c_str());
    }
    fs::remove_all(work);
    return same ? 0 : 1;
}
