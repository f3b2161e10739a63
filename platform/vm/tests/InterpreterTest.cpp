// The interpreter, threads and the run: Java programs (java/, compiled at build time) run on
// mivrel-java and print what the JDK's java prints for the same classes (also with the
// collector moving every object at each allocation); exits, uncaught exceptions, the abort of a
// busy loop, a native woken from another OS thread, and JAR classes through the hooks run in
// this process.
#include "platform/vm/Interpreter.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/vm/Bindings.h"
#include "platform/vm/VmHooks.h"
#include "platform/vm/testhooks/TestHooks.h"
#include "platform/vm/tests/JavaFixture.h"
#include "platform/win/Word32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform::vm::test {
namespace {

namespace fs = std::filesystem;
namespace hooks = platform::vm::testhooks;

std::string ToolPath()
{
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools/mivrel-java")
        .string();
}

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

Outcome Run(const ScratchDir& dir, const std::string& command)
{
    const std::string line = command + " >" + (dir / "out.txt") + " 2>" + (dir / "err.txt");
    const int status = std::system(line.c_str());
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadTextFile(dir / "out.txt"),
        ReadTextFile(dir / "err.txt") };
}

Outcome RunOnCore(const ScratchDir& dir, const std::string& mainClass, bool stress = false,
    const std::string& environment = "")
{
    return Run(dir,
        environment + std::string(stress ? " MIVREL_VM_STRESS=1 " : " ") + ToolPath() + " -cp "
            + MIVREL_PROGRAMS_CLASSES + " " + mainClass + " one two");
}

// The JDK's default heap, thread stacks and time zone are not the handset's: a program that
// fills the heap or recurses deeply runs with a bounded heap and large stacks there, and the
// default zone is GMT as on a core without the option.
Outcome RunOnJdk(const ScratchDir& dir, const std::string& mainClass)
{
    return Run(dir,
        "java -Xint -Xmx64m -Xss4m -Duser.timezone=GMT -cp " MIVREL_PROGRAMS_CLASSES " " + mainClass
            + " one two");
}

class InterpreterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_dir = new ScratchDir; }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static ScratchDir* s_dir;
};

ScratchDir* InterpreterTest::s_dir = nullptr;

// System.out and System.err as the JDK prints them, on stdout and stderr.
TEST_F(InterpreterTest, ProgramsPrintWhatTheJdkPrints)
{
    for (const char* program : { "Arithmetic", "Objects", "Threads", "ForName", "Dates", "Utf8" }) {
        Outcome jdk = RunOnJdk(*s_dir, program);
        ASSERT_EQ(jdk.exitCode, 0) << program << jdk.err;
        Outcome core = RunOnCore(*s_dir, program);
        EXPECT_EQ(core.exitCode, 0) << program << core.err;
        EXPECT_EQ(core.out, jdk.out) << program << core.err;
        EXPECT_EQ(core.err, jdk.err) << program;
    }
}

// Programs that work on the JDK and must not end, leak or crash the core: a full heap, many
// hashed objects, computed text, deep stacks, many monitors and threads, a thread started
// again, array clones, weak references, small fields, the smaller points of the language, and
// array loops over the interpreter's fused forms (bounds, null, jumps between their parts).
TEST_F(InterpreterTest, ProgramsThatStrainTheCoreRunAsOnTheJdk)
{
    for (const char* program : { "FullHeap", "Hashes", "ComputedText", "DeepStacks", "Monitors",
             "ManyThreads", "ArraysAndFields", "ArrayLoops" }) {
        for (const bool stress : { false, true }) {
            SCOPED_TRACE(std::string(program) + (stress ? " under the stress collector" : ""));
            Outcome jdk = RunOnJdk(*s_dir, program);
            ASSERT_EQ(jdk.exitCode, 0) << jdk.err;
            // A full heap of 1 MiB, where each collection of the stress mode moves every object
            const std::string heap
                = std::strcmp(program, "FullHeap") == 0 ? "MIVREL_VM_HEAP=1048576" : "";
            Outcome core = RunOnCore(*s_dir, program, stress, heap);
            EXPECT_EQ(core.exitCode, 0) << core.err;
            EXPECT_EQ(core.out, jdk.out) << core.err;
        }
    }
}

// The tool's default time zone is the one MIVREL_VM_TIMEZONE names; dates print in it, with its
// ID as the zone's name.
TEST_F(InterpreterTest, TheDefaultTimeZoneIsTheOneTheEnvironmentNames)
{
    Outcome core = RunOnCore(*s_dir, "Dates", false, "MIVREL_VM_TIMEZONE=America/New_York");
    EXPECT_EQ(core.exitCode, 0) << core.err;
    EXPECT_NE(core.out.find("\nWed Dec 31 19:00:00 America/New_York 1969\n"
                            "Sun Nov 03 01:30:00 America/New_York 2024\nAmerica/New_York\n"),
        std::string::npos)
        << core.out;
}

// Programs on small heaps, with the plain collector (the stress collector makes room before
// every allocation and hides what they test): classes first used with little room left at the
// heap's top, or with the heap full of live objects, load and run, and a failed first use loses
// no class for the run; interned strings that nothing holds are collected.
TEST_F(InterpreterTest, ProgramsOnSmallHeapsRunAsOnTheJdk)
{
    struct Case {
        const char* program;
        const char* heap;
    };
    for (const Case& c : { Case { "FirstUse", "1048576" }, Case { "FirstUse", "1600000" },
             Case { "FirstUse", "2097152" }, Case { "Interning", "1048576" } }) {
        SCOPED_TRACE(std::string(c.program) + " in " + c.heap);
        Outcome jdk = RunOnJdk(*s_dir, c.program);
        ASSERT_EQ(jdk.exitCode, 0) << jdk.err;
        Outcome core = RunOnCore(*s_dir, c.program, false, std::string("MIVREL_VM_HEAP=") + c.heap);
        EXPECT_EQ(core.exitCode, 0) << core.err;
        EXPECT_EQ(core.out, jdk.out) << core.err;
    }
}

// Old objects that come to point at new ones keep them through the young collections (a field,
// an array element, an array copy, a two-level array, weak references and interned strings), on
// the handset's smallest heap and under the stress collector, which runs a young collection
// before every full one; the collector's own figures show that the young collections ran.
TEST_F(InterpreterTest, YoungCollectionsKeepWhatOldObjectsReach)
{
    Outcome jdk = RunOnJdk(*s_dir, "Generations");
    ASSERT_EQ(jdk.exitCode, 0) << jdk.err;
    for (const bool stress : { false, true }) {
        SCOPED_TRACE(stress ? "under the stress collector" : "plain");
        // Plain even when the tests run under the stress collector
        Outcome core = RunOnCore(*s_dir, "Generations", stress,
            "MIVREL_VM_HEAP=1048576 MIVREL_VM_GC_STATS=1 MIVREL_VM_STRESS=0");
        EXPECT_EQ(core.exitCode, 0) << core.err;
        EXPECT_EQ(core.out, jdk.out) << core.err;
        long long collections = 0;
        long long young = 0;
        ASSERT_EQ(
            std::sscanf(core.err.c_str(), "collections %lld young %lld", &collections, &young), 2)
            << core.err;
        EXPECT_GT(young, 10);
        // Plain, the old part fills slowly: few collections are full ones
        if (!stress) {
            EXPECT_LT(collections - young, young / 4) << core.err;
        }
    }
}

// The source of a class as large as a game's main class: 1,500 methods, 600 fields and a
// 2,500-case switch, about 240 KB of class file.
std::string LargeClassSource()
{
    constexpr int kMethods = 1500;
    constexpr int kFields = 600;
    constexpr int kCases = 2500;
    std::ostringstream out;
    out << "public class Large {\n";
    for (int f = 0; f < kFields; ++f)
        out << "    int f" << f << ";\n";
    for (int m = 0; m < kMethods; ++m) {
        out << "    int m" << m << "(int x) { int y = x * " << m + 1 << " + f" << m % kFields
            << "; if (y > " << 1000 + m << ") y -= " << m % 97 + 1
            << "; for (int i = 0; i < 3; i++) y += i ^ x; f" << m * 7 % kFields
            << " = y; return y; }\n";
    }
    out << "    int dispatch(int k, int x) {\n        switch (k) {\n";
    for (int c = 0; c < kCases; ++c)
        out << "        case " << c << ": return m" << c % kMethods << "(x) + " << c << ";\n";
    out << "        default: return -1;\n        }\n    }\n";
    out << "    public static void main(String[] args) {\n        Large large = new Large();\n"
        << "        long sum = 0;\n        for (int k = 0; k < " << kCases
        << "; k++) sum += large.dispatch(k, k);\n        System.out.println(\"sum \" + sum);\n"
        << "    }\n}\n";
    return out.str();
}

// A class of that size loads, is checked and runs in a heap of 1 MiB: the check's working
// memory and the class's bytes lie outside the Java heap.
TEST_F(InterpreterTest, AGameSizedClassLoadsInAHeapOf1MiB)
{
    ScratchDir dir;
    CompileJava(dir, { { "Large.java", LargeClassSource() } });
    const std::string classes = dir / "classes";
    ASSERT_GT(fs::file_size(classes + "/Large.class"), 188u * 1024);
    Outcome jdk = test::Run(dir, "java -cp " + classes + " Large");
    ASSERT_EQ(jdk.exitCode, 0) << jdk.err;
    Outcome core
        = test::Run(dir, "MIVREL_VM_HEAP=1048576 " + ToolPath() + " -cp " + classes + " Large");
    EXPECT_EQ(core.exitCode, 0) << core.err;
    EXPECT_EQ(core.out, jdk.out) << core.err;
}

// The connection framework of the ROM on a core with no protocol: a name of a scheme nothing
// serves fails with ConnectionNotFoundException, a malformed name or mode with
// IllegalArgumentException, and a program's own classes implement its interfaces.
TEST_F(InterpreterTest, ConnectorFindsNoProtocolAndSaysSo)
{
    // java/gcf, compiled against the ROM and packed at build time.
    Outcome core = test::Run(*s_dir, ToolPath() + " -cp " MIVREL_GCF_JAR " Connections");
    EXPECT_EQ(core.exitCode, 0) << core.err;
    EXPECT_EQ(core.out,
        "nosuch://x -> ConnectionNotFoundException true\n"
        "socket://127.0.0.1:80 -> ConnectionNotFoundException true\n"
        "http://localhost/ -> ConnectionNotFoundException true\n"
        "HTTP://x -> ConnectionNotFoundException true\n"
        "a.b:x -> ConnectionNotFoundException true\n"
        "x+y:z -> ConnectionNotFoundException true\n"
        "no-colon -> IllegalArgumentException\n"
        ":x -> IllegalArgumentException\n"
        "1abc:x -> IllegalArgumentException\n"
        "../x:y -> IllegalArgumentException\n"
        "null -> IllegalArgumentException\n"
        "mode 7 -> IllegalArgumentException\n"
        "read -> ConnectionNotFoundException true\n"
        "openInputStream -> ConnectionNotFoundException\n"
        "openDataOutputStream -> ConnectionNotFoundException\n"
        "application/octet-stream 3 1 true\n"
        "1 2 3 true true\n")
        << core.err;
}

// Objects move at every allocation: a reference kept anywhere but in an exact root shows up
TEST_F(InterpreterTest, ProgramsRunWithTheCollectorMovingAtEveryAllocation)
{
    for (const char* program : { "Objects", "Threads" }) {
        Outcome jdk = RunOnJdk(*s_dir, program);
        Outcome core = RunOnCore(*s_dir, program, true);
        EXPECT_EQ(core.exitCode, 0) << program << core.err;
        EXPECT_EQ(core.out, jdk.out) << program << core.err;
    }
}

class RunTest : public ::testing::Test {
protected:
    // Runs kvm_main in this process over a JAR as "/app.jar".
    int RunMain(const std::string& jar, const char* mainClass)
    {
        hooks::CoreRun run(16 << 20, false);
        hooks::MountFile("/app.jar", ReadFileBytes(jar));
        char* argv[] = { nullptr };
        try {
            return kvm_main("/app.jar", mainClass, 0, argv);
        } catch (const RunExit& exit) {
            return exit.ExitCode();
        }
    }
};

TEST_F(RunTest, ExitCodesAndTheUncaughtExceptionLine)
{
    // java/run-exits, compiled and packed at build time.
    const std::string jar = MIVREL_RUN_EXITS_JAR;
    EXPECT_EQ(RunMain(jar, "Exits"), 2);
    EXPECT_EQ(hooks::StdoutText(), "before\n");
    EXPECT_EQ(RunMain(jar, "Throws"), 1);
    EXPECT_NE(hooks::VmOutput().find("Uncaught exception: java/lang/RuntimeException: bad\n"),
        std::string::npos)
        << hooks::VmOutput();
    EXPECT_NE(hooks::StdoutText().find("\tat Throws.f(Throws.java:2)"), std::string::npos);
    EXPECT_EQ(RunMain(jar, "NoSuchClass"), 1);
}

TEST_F(RunTest, JarClassesLoadThroughTheHooksAndSystemPackagesAreRefused)
{
    // java/run-main, compiled and packed at build time.
    const std::string jar = MIVREL_RUN_MAIN_JAR;
    EXPECT_EQ(RunMain(jar, "app.Main"), 0);
    EXPECT_EQ(hooks::StdoutText(), "hi\n");
    const auto sources = hooks::CheckedClassSources();
    EXPECT_NE(std::find(sources.begin(), sources.end(), "app/Helper@/app.jar"), sources.end());
    const auto accesses = hooks::CheckedClassAccesses();
    EXPECT_NE(std::find(accesses.begin(), accesses.end(), "app/Helper"), accesses.end());
    EXPECT_GT(hooks::FileReadCount(), 0);

    EXPECT_EQ(RunMain(jar, "Evil"), -1);
    EXPECT_NE(hooks::VmOutput().find("Fatal error: Cannot load system package from Jar"),
        std::string::npos);
}

TEST_F(RunTest, AnAbortEndsABusyLoopAtAPoll)
{
    // java/run-busy, compiled and packed at build time.
    const std::string jar = MIVREL_RUN_BUSY_JAR;
    // The kill comes from another thread once the VM has started; the loop never idles
    hooks::Reset();
    std::thread killer([] {
        testsupport::WaitUntil([] {
            const auto calls = hooks::HookCalls();
            return std::find(calls.begin(), calls.end(), "onVmStarted") != calls.end();
        });
        hooks::RequestAbort();
    });
    const int exitCode = RunMain(jar, "Busy");
    killer.join();
    EXPECT_EQ(exitCode, hooks::kAbortExitCode);
}

// A native (bound here in place of Runtime.gc) blocks; another OS thread unblocks it; it is
// entered once more and then returns.
std::atomic<int> g_entries;
std::atomic<vmThread> g_blocked;

void BlockingNative()
{
    vmNativePopObject();
    if (g_entries++ == 0) {
        g_blocked = vmGetCurrentThread();
        vmBlockCurrentThread();
        std::thread([] {
            vmUnblockThread(g_blocked);
            hooks::PostWake();
        }).detach();
    }
}

// Waiting threads cost neither memory nor a core: the hooks keep no record that grows with the
// yields of a loop, and a thread that meets a class (or a superclass of its class) another
// thread initialises is blocked until the initialiser ends, not polled (a spin would poll at
// every slice of the two waits of 300 ms).
TEST_F(RunTest, YieldLoopsAndInitialisationWaitsNeitherGrowNorSpin)
{
    // java/run-waits, compiled and packed at build time.
    const std::string jar = MIVREL_RUN_WAITS_JAR;
    EXPECT_EQ(RunMain(jar, "YieldLoop"), 0);
    EXPECT_EQ(hooks::StdoutText(), "ready\n");
    EXPECT_LT(hooks::HookCalls().size(), 40u);
    EXPECT_GE(hooks::IdleWaitCount(), 100000);

    EXPECT_EQ(RunMain(jar, "InitWait"), 0);
    EXPECT_EQ(hooks::StdoutText(), "main 7 other 7\nmain 6 other 5\n");
    EXPECT_LT(hooks::IdleWaitCount(), 200);
    EXPECT_LT(SchedulerSlices(), 2000) << "a waiting thread ran again and again";
}

TEST_F(RunTest, ABlockedNativeIsEnteredAgainAfterTheUnblock)
{
    static constexpr NativeBinding kBinding[] = {
        { "java/lang/Runtime", "gc", "()V", BlockingNative },
    };
    ResetNativeBindingsForTests();
    RegisterNativeBindings(kBinding);
    // java/run-blocks, compiled and packed at build time.
    const std::string jar = MIVREL_RUN_BLOCKS_JAR;
    g_entries = 0;
    EXPECT_EQ(RunMain(jar, "Blocks"), 0);
    EXPECT_EQ(g_entries, 2);
    EXPECT_EQ(hooks::StdoutText(), "in\nout\n");
    ResetNativeBindingsForTests();
}

// A native (bound in place of Runtime.gc) stores small fields as the native conventions do, a
// byte or a half-word at the field's offset, then throws with a message of 1,000 characters.
void SmallFieldsNative()
{
    vmNativePopObject();
    JavaRef holder = vmFindClass("Holder");
    auto writeAt = [](JavaRef base, std::int32_t offset, const void* bytes, std::size_t count) {
        std::memcpy(platform::win::Word32ToPointerAs<std::uint8_t>(base) + offset, bytes, count);
    };
    const std::int8_t minusFive = -5;
    const std::int16_t minusTwo = -2;
    const std::uint16_t top = 0xFFFF;
    const std::uint8_t yes = 1;
    writeAt(holder, vmFindField(&holder, "b", "B", 1), &minusFive, 1);
    writeAt(holder, vmFindField(&holder, "s", "S", 1), &minusTwo, 2);
    JavaRef it = 0;
    std::memcpy(&it,
        platform::win::Word32ToPointerAs<std::uint8_t>(holder)
            + vmFindField(&holder, "it", "LHolder;", 1),
        4);
    writeAt(it, vmGetFieldOffset(&holder, "c", "C"), &top, 2);
    writeAt(it, vmGetFieldOffset(&holder, "z", "Z"), &yes, 1);
    writeAt(it, vmGetFieldOffset(&holder, "ib", "B"), &minusFive, 1);
    const std::string message = std::string(999, 'x') + "!";
    vmThrowNew("java/lang/RuntimeException", message.c_str());
}

TEST_F(RunTest, NativesSmallFieldWritesReadBackSignedAndLongMessagesArriveWhole)
{
    static constexpr NativeBinding kBinding[] = {
        { "java/lang/Runtime", "gc", "()V", SmallFieldsNative },
    };
    ResetNativeBindingsForTests();
    RegisterNativeBindings(kBinding);
    // java/run-holder, compiled and packed at build time.
    const std::string jar = MIVREL_RUN_HOLDER_JAR;
    EXPECT_EQ(RunMain(jar, "Holder"), 0);
    EXPECT_EQ(hooks::StdoutText(), "1000 !\n-5 -2 65535 true -5\n");
    ResetNativeBindingsForTests();
}

} // namespace
} // namespace platform::vm::test
