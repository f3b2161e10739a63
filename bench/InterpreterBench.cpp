// The interpreter against the JDK's own interpreter: each program of bench/interpreter is
// compiled once, then run three times by mivrel-java and three times by `java -Xint`, turn by
// turn, and the medians of the wall times are compared. Both must print the same.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What one child process left behind: ok is true only for a normal exit with status 0, so a run
// ended by a signal counts as failed, though out still holds what it had written.
struct Timed {
    double seconds;
    std::string out;
    bool ok;
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Forks, points the child's stdout at outPath and waits for it to end. The time therefore covers
// process start-up as well as the program itself; stderr is not redirected.
Timed RunTimed(const std::vector<std::string>& argv, const fs::path& outPath)
{
    // Text still buffered here would be copied into the child by fork and could then be printed
    // twice.
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::FILE* out = std::freopen(outPath.c_str(), "w", stdout);
        (void)out;
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit skips the parent's exit handlers and buffers, and
        // 127 makes ok false.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The clock is read before the output file is, so that reading it back is not counted.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return { elapsed.count(), ReadText(outPath), WIFEXITED(status) && WEXITSTATUS(status) == 0 };
}

// Takes a copy, so the caller's order stays. Three values give index 3 / 2 = 1, the middle one; an
// empty list has no median and must not be passed.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    const fs::path sources = MIVREL_BENCH_JAVA_DIR;
    // MIVREL_JAVA_TOOL in the environment measures another build of mivrel-java instead
    const char* tool = std::getenv("MIVREL_JAVA_TOOL");
    const std::string core = tool ? tool : MIVREL_JAVA_TOOL;
    const fs::path work
        = fs::temp_directory_path() / ("mivrel-interpreter-bench-" + std::to_string(getpid()));
    fs::create_directories(work / "classes");
    std::vector<std::string> names;
    std::vector<std::string> javac = { "javac", "-source", "8", "-target", "8", "-Xlint:-options",
        "-nowarn", "-d", (work / "classes").string() };
    for (const auto& entry : fs::directory_iterator(sources)) {
        if (entry.path().extension() != ".java")
            continue;
        // The stem doubles as the class name to run: Foo.java is started as Foo.
        names.push_back(entry.path().stem().string());
        javac.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting keeps the table's rows in the same order from run to
    // run.
    std::sort(names.begin(), names.end());
    if (!RunTimed(javac, work / "javac.txt").ok) {
        std::fprintf(stderr, "javac failed\n");
        return 1;
    }
    const std::string classes = (work / "classes").string();
    std::printf("%-10s %12s %12s %8s   (median of 3, seconds)\n", "program", "mivrel-java",
        "java -Xint", "ratio");
    int failures = 0;
    for (const std::string& name : names) {
        std::vector<double> ours;
        std::vector<double> theirs;
        bool same = true;
        for (int round = 0; round < 3; ++round) {
            Timed a = RunTimed({ core, "-cp", classes, name }, work / "core.txt");
            Timed b = RunTimed({ "java", "-Xint", "-cp", classes, name }, work / "jdk.txt");
            // One failed run or one differing output in the three rounds marks the program for
            // good.
            same = same && a.ok && b.ok && a.out == b.out;
            ours.push_back(a.seconds);
            theirs.push_back(b.seconds);
        }
        const double a = Median(ours);
        const double b = Median(theirs);
        std::printf("%-10s %12.3f %12.3f %8.2f%s\n", name.c_str(), a, b, a / b,
            same ? "" : "   OUTPUT DIFFERS");
        failures += same ? 0 : 1;
    }
    fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}
