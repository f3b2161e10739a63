// What verification adds to loading classes: the ROM, and a JAR of 500 classes that javac makes
// here (inheritance, interfaces, loops, handlers, arrays, calls across classes). Each *Load
// case parses, links and verifies every class in a fresh core, as a MIDlet's start does; each
// *Verify case runs the verifier again over the same linked classes, so Verify / Load is the
// share of the start that verification takes. The JDK loads the same JAR beside them, with its
// verifier and without, for the share it pays.
#include "platform/vm/RomImage.h"
#include "platform/vm/Runtime.h"
#include "platform/vm/Verifier.h"
#include "platform/vm/testhooks/TestHooks.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace platform::vm;

constexpr int kJarClasses = 500;
constexpr std::int32_t kArea = 48 << 20;

std::string ClassSource(int i)
{
    const std::string name = "C" + std::to_string(i);
    const std::string super = i % 10 == 0 ? "Base" : "C" + std::to_string(i - 1);
    const std::string other = "C" + std::to_string((i * 7 + 3) % kJarClasses);
    return "package bench; public class " + name + " extends " + super
        + " implements Shape {\n"
          "  int[] cells = new int[8]; String label = \""
        + name
        + "\"; long total;\n"
          "  public int area(int k) { int sum = 0; for (int j = 0; j < cells.length; j++) {\n"
          "    if ((j & 1) == 0) sum += cells[j] * k; else sum -= j; } return sum + depth(); }\n"
          "  public String describe(Object o) { StringBuffer b = new StringBuffer(label);\n"
          "    try { Shape s = (Shape) o; b.append(s.area(2)); }\n"
          "    catch (ClassCastException e) { b.append('?'); }\n"
          "    catch (RuntimeException e) { b.append('!'); } finally { total++; }\n"
          "    return b.toString(); }\n"
          "  Base pick(boolean a) { Base x = a ? (Base) this : (Base) new Base(); return x; }\n"
          "  static Object make(int n) { switch (n) { case 0: return new "
        + other
        + "();\n"
          "    case 1: return new int[n]; case 5: return \"s\"; default: return null; } }\n"
          "  double mix(double d, long l, float f) { return d * l + f / (l == 0 ? 1 : l); }\n"
          "}\n";
}

// The 500 classes as one JAR, and the JDK's loader of them, made once per process (javac and
// jar on PATH); the folder goes at exit.
struct JarFixture {
    fs::path dir;
    std::vector<std::uint8_t> bytes;
    JarFixture()
        : dir(fs::temp_directory_path() / ("mivrel-verify-bench-" + std::to_string(getpid())))
    {
        fs::create_directories(dir / "src/bench");
        std::ofstream(dir / "src/bench/Shape.java")
            << "package bench; public interface Shape { int area(int k); }\n";
        std::ofstream(dir / "src/bench/Base.java")
            << "package bench; public class Base { int depth() { return 1; } }\n";
        for (int i = 0; i < kJarClasses; ++i)
            std::ofstream(dir / ("src/bench/C" + std::to_string(i) + ".java")) << ClassSource(i);
        // Loads and links every class through a fresh loader per round; prints each round's ns
        std::ofstream(dir / "JdkLoad.java")
            << "import java.net.*;\n"
               "public class JdkLoad { public static void main(String[] a) throws Exception {\n"
               "  URL[] jar = { new java.io.File(a[0]).toURI().toURL() };\n"
               "  for (int round = 0; round < Integer.parseInt(a[1]); round++) {\n"
               "    URLClassLoader loader = new URLClassLoader(jar, null); long start = "
               "System.nanoTime();\n"
               "    for (int i = 0; i < "
            << kJarClasses
            << "; i++) Class.forName(\"bench.C\" + i, true, loader);\n"
               "    System.out.println(System.nanoTime() - start); loader.close(); } } }\n";
        const std::string build = "cd " + dir.string()
            + " && javac -source 8 -target 8 -Xlint:-options -nowarn -d classes src/bench/*.java"
              " && jar cf app.jar -C classes . && javac -nowarn -d . JdkLoad.java";
        if (std::system(build.c_str()) != 0) {
            std::fprintf(stderr, "javac or jar failed\n");
            std::exit(1);
        }
        std::ifstream in(dir / "app.jar", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~JarFixture() { fs::remove_all(dir); }
};

JarFixture& Jar()
{
    static JarFixture fixture;
    return fixture;
}

const std::vector<std::uint8_t>& JarBytes() { return Jar().bytes; }

// Rounds of the JDK loading the same JAR (after 20 rounds of warm-up), in seconds.
std::vector<double> JdkRounds(bool verify)
{
    const std::string out = (Jar().dir / "jdk.txt").string();
    const std::string command = std::string("java -Xshare:auto ")
        + (verify ? "" : "-XX:+UnlockDiagnosticVMOptions -XX:-BytecodeVerificationRemote ") + "-cp "
        + Jar().dir.string() + " JdkLoad " + (Jar().dir / "app.jar").string() + " 60 >" + out;
    std::vector<double> rounds;
    if (std::system(command.c_str()) != 0)
        return rounds;
    std::ifstream in(out);
    for (double ns; in >> ns;)
        rounds.push_back(ns / 1e9);
    if (rounds.size() > 20)
        rounds.erase(rounds.begin(), rounds.begin() + 20);
    return rounds;
}

std::vector<std::string> JarClassNames()
{
    std::vector<std::string> names { "bench/Shape", "bench/Base" };
    for (int i = 0; i < kJarClasses; ++i)
        names.push_back("bench/C" + std::to_string(i));
    return names;
}

std::vector<std::string> RomClassNames()
{
    std::vector<std::string> names;
    for (const RomClass& rom : RomClasses())
        names.push_back(rom.name);
    return names;
}

std::vector<RtClass*> LoadAll(const std::vector<std::string>& names)
{
    std::vector<RtClass*> classes;
    for (const std::string& name : names) {
        RtClass* cls = LoadClass(name.c_str());
        if (!cls) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), CurrentThread()->pendingMessage);
            std::exit(1);
        }
        classes.push_back(cls);
    }
    return classes;
}

void LoadCase(benchmark::State& state, const std::vector<std::string>& names, bool jar)
{
    for (auto _ : state) {
        state.PauseTiming();
        {
            testhooks::CoreRun run(kArea);
            if (jar)
                testhooks::MountFile("/app.jar", JarBytes());
            state.ResumeTiming();
            benchmark::DoNotOptimize(LoadAll(names));
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["classes"] = static_cast<double>(names.size());
}

void VerifyCase(benchmark::State& state, const std::vector<std::string>& names, bool jar)
{
    testhooks::CoreRun run(kArea);
    if (jar)
        testhooks::MountFile("/app.jar", JarBytes());
    const std::vector<RtClass*> classes = LoadAll(names);
    for (auto _ : state) {
        for (RtClass* cls : classes) {
            if (!VerifyClass(cls)) {
                state.SkipWithError(cls->name);
                return;
            }
        }
        // The verifier's blocks become garbage; collect between rounds, as a start would
        state.PauseTiming();
        Collect(CollectionKind::Full);
        state.ResumeTiming();
    }
    state.counters["classes"] = static_cast<double>(names.size());
}

// The JDK's own loading of the 500 classes, with and without its verifier
void JdkCase(benchmark::State& state, bool verify)
{
    const std::vector<double> rounds = JdkRounds(verify);
    if (rounds.empty()) {
        state.SkipWithError("java failed");
        return;
    }
    std::size_t next = 0;
    for (auto _ : state)
        state.SetIterationTime(rounds[next++ % rounds.size()]);
    state.counters["classes"] = kJarClasses;
}

void BM_Jar500LoadOnTheJdk(benchmark::State& state) { JdkCase(state, true); }
void BM_Jar500LoadOnTheJdkUnverified(benchmark::State& state) { JdkCase(state, false); }

void BM_RomLoad(benchmark::State& state) { LoadCase(state, RomClassNames(), false); }
void BM_RomVerify(benchmark::State& state) { VerifyCase(state, RomClassNames(), false); }
void BM_Jar500Load(benchmark::State& state) { LoadCase(state, JarClassNames(), true); }
void BM_Jar500Verify(benchmark::State& state) { VerifyCase(state, JarClassNames(), true); }

BENCHMARK(BM_RomLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RomVerify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jar500Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jar500Verify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jar500LoadOnTheJdk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_Jar500LoadOnTheJdkUnverified)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40);

} // namespace

BENCHMARK_MAIN();
