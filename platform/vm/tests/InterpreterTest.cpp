// The interpreter, threads and the run: Java programs compiled here run on mivrel-java and
// print what the JDK's java prints for the same classes (also with the collector moving every
// object at each allocation); exits, uncaught exceptions, the abort of a busy loop, a native
// woken from another OS thread, and JAR classes through the hooks run in this process.
#include "platform/vm/Bindings.h"
#include "platform/vm/Interpreter.h"
#include "platform/vm/VmHooks.h"
#include "platform/vm/testhooks/TestHooks.h"
#include "platform/vm/tests/JavaFixture.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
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

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Outcome Run(const ScratchDir& dir, const std::string& command)
{
    const std::string line = command + " >" + (dir / "out.txt") + " 2>" + (dir / "err.txt");
    const int status = std::system(line.c_str());
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(dir / "out.txt"),
        ReadText(dir / "err.txt") };
}

Outcome RunOnCore(const ScratchDir& dir, const std::string& mainClass, bool stress = false)
{
    return Run(dir,
        std::string(stress ? "MIVREL_VM_STRESS=1 " : "") + ToolPath() + " -cp " + (dir / "classes")
            + " " + mainClass + " one two");
}

Outcome RunOnJdk(const ScratchDir& dir, const std::string& mainClass)
{
    return Run(dir, "java -Xint -cp " + (dir / "classes") + " " + mainClass + " one two");
}

const char* kArithmetic = R"(
public class Arithmetic {
    static int div(int a, int b) { return a / b; }
    public static void main(String[] args) {
        int[] ints = { 0, 1, -1, 7, -7, Integer.MAX_VALUE, Integer.MIN_VALUE };
        for (int i = 0; i < ints.length; i++)
            for (int j = 0; j < ints.length; j++) {
                int a = ints[i], b = ints[j];
                String r = (a + b) + " " + (a - b) + " " + (a * b) + " " + (a << b) + " " + (a >> b)
                    + " " + (a >>> b) + " " + (a & b) + " " + (a | b) + " " + (a ^ b);
                if (b != 0) r += " " + div(a, b) + " " + (a % b);
                System.out.println(r);
            }
        long[] longs = { 0L, 1L, -1L, 1L << 40, Long.MAX_VALUE, Long.MIN_VALUE, -123456789012L };
        for (int i = 0; i < longs.length; i++)
            for (int j = 0; j < longs.length; j++) {
                long a = longs[i], b = longs[j];
                String r = (a + b) + " " + (a - b) + " " + (a * b) + " " + (a << b) + " " + (a >> b)
                    + " " + (a >>> b) + " " + (a < b) + " " + (int) a + " " + (a ^ b);
                if (b != 0) r += " " + (a / b) + " " + (a % b);
                System.out.println(r);
            }
        double[] reals = { 0.0, -0.0, 1.5, -2.75, 1e10, 3.0e-5, 0.1 + 0.2, Double.NaN,
            Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY, 1e300 * 10, 123456.789 };
        for (int i = 0; i < reals.length; i++) {
            double d = reals[i];
            float f = (float) d;
            System.out.println(d + " " + f + " " + (int) d + " " + (long) d + " " + (int) f + " "
                + (long) f + " " + (d < 1.0) + " " + (d > 1.0) + " " + (d == d) + " " + (f * 2)
                + " " + (d / 0) + " " + (d % 2.5) + " " + (f % 1.5f) + " " + (double) (long) d);
        }
        System.out.println((byte) 200 + " " + (short) 70000 + " " + (char) 66 + " " + (int) 'z');
        try { div(1, 0); } catch (ArithmeticException e) { System.out.println("div " + e.getMessage()); }
        try { long z = 0; System.out.println(5L % z); } catch (ArithmeticException e) { System.out.println("lrem"); }
        System.out.println(Math.sqrt(2.0) + " " + Math.floor(-1.5) + " " + Math.abs(-3) + " " + Math.max(2L, 9L));
        System.out.println(Float.floatToIntBits(1.0f) + " " + Double.doubleToLongBits(-2.0)
            + " " + Double.parseDouble("2.5e3") + " " + Float.parseFloat(" 1.25 "));
    }
})";

const char* kObjects = R"(
import java.util.Hashtable;
import java.util.Vector;
interface Shape { double area(); String NAME = "shape"; }
abstract class Base implements Shape {
    static { System.out.println("Base <clinit>"); }
    static int created = Shape.NAME.length();
    Base() { created++; }
    public String toString() { return name() + ":" + area(); }
    abstract String name();
}
class Square extends Base {
    static { System.out.println("Square <clinit> " + created); }
    private final double side;
    Square(double side) { this.side = side; }
    public double area() { return side * side; }
    String name() { return "square"; }
}
class Circle extends Base {
    static { System.out.println("Circle <clinit>"); }
    public double area() { return 3; }
    String name() { return "circle"; }
    public String toString() { return "round " + super.toString(); }
}
class Lazy { static { System.out.println("Lazy <clinit>"); } static final int K = 5; static int v = 6; }
class Oops extends RuntimeException { Oops(String m) { super(m); } }
public class Objects {
    static int depth(int n) { if (n == 0) throw new Oops("bottom"); return depth(n - 1) + 1; }
    static int finallyValue() { try { return 1; } finally { System.out.println("finally"); } }
    public static void main(String[] args) {
        System.out.println("main " + args.length + " " + args[1]);
        System.out.println(Lazy.K);
        System.out.println(Lazy.v);
        Shape[] shapes = { new Square(2), new Circle(), new Square(0.5) };
        for (int i = 0; i < shapes.length; i++) System.out.println(shapes[i] + " " + (shapes[i] instanceof Square));
        System.out.println(Base.created);
        try { depth(20); } catch (Oops e) { System.out.println("caught " + e.getMessage()); }
        System.out.println(finallyValue());
        try { Object o = "x"; Integer i = (Integer) o; } catch (ClassCastException e) { System.out.println("cast"); }
        try { int[] a = new int[2]; a[2] = 1; } catch (ArrayIndexOutOfBoundsException e) { System.out.println("bounds"); }
        try { Object[] a = new String[1]; a[0] = new Object(); } catch (ArrayStoreException e) { System.out.println("store"); }
        try { int[] a = new int[-1]; } catch (NegativeArraySizeException e) { System.out.println("negative"); }
        try { String n = null; n.length(); } catch (NullPointerException e) { System.out.println("null"); }
        try { throw new Error("plain"); } catch (Throwable t) { System.out.println(t.getMessage()); }
        int[][][] cube = new int[2][3][4];
        cube[1][2][3] = 7;
        System.out.println(cube[1][2][3] + cube[0].length + cube[1][1].length);
        char[] chars = "hello".toCharArray();
        System.arraycopy(chars, 0, chars, 1, 4);
        System.out.println(new String(chars) + " " + "a,b".indexOf(',') + " " + "Mixed".toUpperCase());
        StringBuffer text = new StringBuffer();
        for (int i = 0; i < 20; i++) text.append(i).append(i % 2 == 0 ? '+' : '-');
        System.out.println(text.toString() + " " + text.length());
        String key = args[0];
        switch (key.length()) { case 1: System.out.println("one"); break; case 3: System.out.println("three"); break; default: System.out.println("other"); }
        switch (key.charAt(0)) { case 'a': System.out.println("a"); break; case 'o': System.out.println("o"); break; case 'z': break; }
        Vector v = new Vector();
        Hashtable h = new Hashtable();
        for (int i = 0; i < 50; i++) { v.addElement(new Integer(i)); h.put("k" + i, new Integer(i * i)); }
        System.out.println(v.size() + " " + v.elementAt(33) + " " + h.get("k7") + " " + h.size());
        System.out.println("interned " + ("ab" + key.length()).intern().equals("ab3"));
        Class c = shapes[0].getClass();
        System.out.println(c.getName() + " " + c.isInstance(shapes[2]));
    }
})";

const char* kThreads = R"(
public class Threads {
    static final Object lock = new Object();
    static int turn;
    static int counter;
    static synchronized void bump() { counter++; }
    public static void main(String[] args) throws Exception {
        Thread[] players = new Thread[2];
        for (int k = 0; k < 2; k++) {
            final int me = k;
            players[k] = new Thread(new Runnable() {
                public void run() {
                    for (int i = 0; i < 5; i++) {
                        synchronized (lock) {
                            while (turn != me) {
                                try { lock.wait(); } catch (InterruptedException e) { }
                            }
                            System.out.println((me == 0 ? "ping " : "pong ") + i);
                            turn = 1 - me;
                            lock.notifyAll();
                        }
                    }
                    for (int i = 0; i < 2000; i++) bump();
                }
            });
            players[k].start();
        }
        players[0].join();
        players[1].join();
        System.out.println("counter " + counter);
        long start = System.currentTimeMillis();
        Thread.sleep(30);
        System.out.println(System.currentTimeMillis() - start >= 25 ? "slept" : "woke early");
        synchronized (lock) { lock.wait(20); }
        System.out.println("timed wait over");
        Thread sleeper = new Thread() {
            public void run() {
                try { Thread.sleep(100000); } catch (InterruptedException e) { System.out.println("interrupted"); }
            }
        };
        sleeper.start();
        Thread.sleep(5);
        sleeper.interrupt();
        sleeper.join();
        System.out.println("alive " + sleeper.isAlive());
        try { lock.notify(); } catch (IllegalMonitorStateException e) { System.out.println("not owner"); }
    }
})";

class InterpreterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new ScratchDir;
        CompileJava(*s_dir,
            { { "Arithmetic.java", kArithmetic }, { "Objects.java", kObjects },
                { "Threads.java", kThreads } });
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static ScratchDir* s_dir;
};

ScratchDir* InterpreterTest::s_dir = nullptr;

TEST_F(InterpreterTest, ProgramsPrintWhatTheJdkPrints)
{
    for (const char* program : { "Arithmetic", "Objects", "Threads" }) {
        Outcome jdk = RunOnJdk(*s_dir, program);
        ASSERT_EQ(jdk.exitCode, 0) << program << jdk.err;
        Outcome core = RunOnCore(*s_dir, program);
        EXPECT_EQ(core.exitCode, 0) << program << core.err;
        EXPECT_EQ(core.out, jdk.out) << program << core.err;
    }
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
    // Runs kvm_main in this process over the classes packed by `jar` as "/app.jar".
    int RunMain(const ScratchDir& dir, const char* mainClass)
    {
        RunTool({ "jar", "cf", dir / "app.jar", "-C", dir / "classes", "." });
        hooks::CoreRun run(16 << 20, false);
        hooks::MountFile("/app.jar", ReadFileBytes(dir / "app.jar"));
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
    ScratchDir dir;
    CompileJava(dir,
        { { "Exits.java",
              "public class Exits { public static void main(String[] a) {"
              " System.out.println(\"before\"); System.exit(2); System.out.println(\"after\"); } }" },
            { "Throws.java",
                "public class Throws { static void f() { throw new RuntimeException(\"bad\"); }"
                " public static void main(String[] a) { f(); } }" } });
    EXPECT_EQ(RunMain(dir, "Exits"), 2);
    EXPECT_EQ(hooks::StdoutText(), "before\n");
    EXPECT_EQ(RunMain(dir, "Throws"), 1);
    EXPECT_NE(hooks::VmOutput().find("Uncaught exception: java/lang/RuntimeException: bad\n"),
        std::string::npos)
        << hooks::VmOutput();
    EXPECT_NE(hooks::StdoutText().find("\tat Throws.f(Throws.java:1)"), std::string::npos);
    EXPECT_EQ(RunMain(dir, "NoSuchClass"), 1);
}

TEST_F(RunTest, JarClassesLoadThroughTheHooksAndSystemPackagesAreRefused)
{
    ScratchDir dir;
    CompileJava(dir,
        { { "app/Main.java",
              "package app; public class Main { public static void main(String[] a) {"
              " System.out.println(new Helper().hi()); } }" },
            { "app/Helper.java", "package app; class Helper { String hi() { return \"hi\"; } }" },
            { "Evil.java",
                "public class Evil { public static void main(String[] a) { java.lang.Fake.f(); } }" },
            { "java/lang/Fake.java", "package java.lang; public class Fake { public static void f() { } }" } });
    EXPECT_EQ(RunMain(dir, "app.Main"), 0);
    EXPECT_EQ(hooks::StdoutText(), "hi\n");
    const auto sources = hooks::CheckedClassSources();
    EXPECT_NE(std::find(sources.begin(), sources.end(), "app/Helper@/app.jar"), sources.end());
    const auto accesses = hooks::CheckedClassAccesses();
    EXPECT_NE(std::find(accesses.begin(), accesses.end(), "app/Helper"), accesses.end());
    EXPECT_GT(hooks::FileReadCount(), 0);

    EXPECT_EQ(RunMain(dir, "Evil"), -1);
    EXPECT_NE(hooks::VmOutput().find("Fatal error: Cannot load system package from Jar"),
        std::string::npos);
}

TEST_F(RunTest, AnAbortEndsABusyLoopAtAPoll)
{
    ScratchDir dir;
    CompileJava(dir,
        { { "Busy.java",
            "public class Busy { public static void main(String[] a) { long n = 0;"
            " while (n >= 0) n++; } }" } });
    // The kill comes from another thread once the VM has started; the loop never idles
    hooks::Reset();
    std::thread killer([] {
        testsupport::WaitUntil([] {
            const auto calls = hooks::HookCalls();
            return std::find(calls.begin(), calls.end(), "onVmStarted") != calls.end();
        });
        hooks::RequestAbort();
    });
    const int exitCode = RunMain(dir, "Busy");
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

TEST_F(RunTest, ABlockedNativeIsEnteredAgainAfterTheUnblock)
{
    static constexpr NativeBinding kBinding[] = {
        { "java/lang/Runtime", "gc", "()V", BlockingNative },
    };
    ResetNativeBindingsForTests();
    RegisterNativeBindings(kBinding);
    ScratchDir dir;
    CompileJava(dir,
        { { "Blocks.java",
            "public class Blocks { public static void main(String[] a) {"
            " System.out.println(\"in\"); Runtime.getRuntime().gc(); System.out.println(\"out\"); } }" } });
    g_entries = 0;
    EXPECT_EQ(RunMain(dir, "Blocks"), 0);
    EXPECT_EQ(g_entries, 2);
    EXPECT_EQ(hooks::StdoutText(), "in\nout\n");
    ResetNativeBindingsForTests();
}

} // namespace
} // namespace platform::vm::test
