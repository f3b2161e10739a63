// The interpreter, threads and the run: Java programs compiled here run on mivrel-java and
// print what the JDK's java prints for the same classes (also with the collector moving every
// object at each allocation); exits, uncaught exceptions, the abort of a busy loop, a native
// woken from another OS thread, and JAR classes through the hooks run in this process.
#include "platform/vm/Bindings.h"
#include "platform/vm/Interpreter.h"
#include "platform/vm/VmHooks.h"
#include "platform/vm/testhooks/TestHooks.h"
#include "platform/win/Word32.h"
#include "platform/vm/tests/JavaFixture.h"
#include "platform/testsupport/TestSupport.h"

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

Outcome RunOnCore(const ScratchDir& dir, const std::string& mainClass, bool stress = false,
    const std::string& environment = "")
{
    return Run(dir,
        environment + std::string(stress ? " MIVREL_VM_STRESS=1 " : " ") + ToolPath() + " -cp "
            + (dir / "classes") + " " + mainClass + " one two");
}

// The JDK's default heap and thread stacks are not the handset's: a program that fills the heap
// or recurses deeply runs with a bounded heap and large stacks there.
Outcome RunOnJdk(const ScratchDir& dir, const std::string& mainClass)
{
    return Run(dir,
        "java -Xint -Xmx64m -Xss4m -cp " + (dir / "classes") + " " + mainClass + " one two");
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

// Programs that work on the JDK and must not end, leak or crash the core: a full heap, many
// hashed objects, computed text, deep stacks, many monitors and threads, a thread started
// again, array clones, weak references, small fields and the smaller points of the language.
const char* kFullHeap = R"(
public class FullHeap {
    static int fill() {
        Object[] chunks = null;
        try {
            while (true) { Object[] c = new Object[2]; c[0] = chunks; c[1] = new int[1024]; chunks = c; }
        } catch (OutOfMemoryError e) { }
        // The space left between the chunks fills with the smallest objects
        Object[] small = null;
        int count = 0;
        try {
            while (true) { Object[] s = new Object[1]; s[0] = small; small = s; count++; }
        } catch (OutOfMemoryError e) {
            small = null;
            chunks = null;
        }
        return count;
    }
    public static void main(String[] args) {
        fill();
        System.out.println("caught");
        fill();
        System.out.println("caught again");
        try { long[] huge = new long[Integer.MAX_VALUE / 2]; System.out.println(huge.length); }
        catch (OutOfMemoryError e) { System.out.println("too big"); }
        StringBuffer text = new StringBuffer();
        for (int i = 0; i < 100; i++) text.append(i);
        System.out.println("goes on " + text.length());
    }
})";

const char* kHashes = R"(
import java.util.Hashtable;
import java.lang.ref.WeakReference;
public class Hashes {
    public static void main(String[] args) {
        Object[] keys = new Object[4200];
        int[] before = new int[keys.length];
        for (int i = 0; i < keys.length; i++) {
            keys[i] = new Object();
            before[i] = keys[i].hashCode();
        }
        Hashtable table = new Hashtable();
        for (int i = 0; i < 300; i++) table.put(keys[i * 14], new Integer(i));
        System.gc();
        int same = 0, found = 0;
        for (int i = 0; i < keys.length; i++) {
            if (keys[i].hashCode() == before[i] && System.identityHashCode(keys[i]) == before[i]) same++;
            if (i % 14 == 0 && ((Integer) table.get(keys[i])).intValue() == i / 14) found++;
        }
        System.out.println(same + " " + found + " " + table.size());
        Object o = keys[7];
        System.out.println(o.toString().equals("java.lang.Object@" + Integer.toHexString(o.hashCode())));
        // A hashed object dies like any other
        Object dying = new Object();
        dying.hashCode();
        WeakReference weak = new WeakReference(dying);
        dying = null;
        System.gc();
        System.out.println("hashed object collected " + (weak.get() == null));
        for (int i = 0; i < 1000; i++) new Object().hashCode();
        System.out.println("done");
    }
})";

const char* kComputedText = R"(
public class ComputedText {
    public static void main(String[] args) {
        System.out.println(Double.toString(1.5) == Double.toString(1.5));
        System.out.println(String.valueOf(0.25f) == String.valueOf(0.25f));
        System.out.println(Double.toString(0.5).intern() == "0.5");
        System.out.println("x".getClass().getName().intern() == "java.lang.String");
        try { Class.forName("no.such.Clazz"); } catch (ClassNotFoundException e) { System.out.println(e.getMessage()); }
        double sum = 0;
        for (int i = 0; i < 3000; i++) sum += Double.toString(i * 0.5).length() + Float.toString(i).length();
        System.out.println(sum);
        System.out.println(Double.MIN_VALUE + " " + Float.MIN_VALUE + " " + Double.MIN_VALUE * 3 + " "
            + Float.MIN_VALUE * 7 + " " + Double.MIN_VALUE * 1000 + " " + 2.2250738585072014E-308);
        System.out.println(Float.parseFloat("1.00000017881393432617187499") + " " + Float.parseFloat("3.4028235e38")
            + " " + Float.parseFloat("1.4e-45") + " " + Float.parseFloat("7.0e-46"));
    }
})";

const char* kDeepStacks = R"(
public class DeepStacks {
    static int depth(int n) { return n == 0 ? 0 : 1 + depth(n - 1); }
    static int unbounded(int n) { return unbounded(n + 1) + 1; }
    static synchronized int lockedForever(int n) { return lockedForever(n + 1); }
    public static void main(String[] args) throws Exception {
        System.out.println(depth(10000));
        Thread other = new Thread() {
            public void run() {
                System.out.println("other " + depth(10000));
                try { unbounded(0); } catch (Error e) { System.out.println("other overflow"); }
            }
        };
        other.start();
        other.join();
        try { unbounded(0); } catch (Error e) { System.out.println("overflow"); }
        try { lockedForever(0); } catch (Error e) { System.out.println("overflow with monitors"); }
        System.out.println(depth(100));
    }
})";

const char* kMonitors = R"(
public class Monitors {
    static Object[] locks = new Object[300];
    static int nest(int i) {
        if (i == locks.length) return i;
        synchronized (locks[i]) { return nest(i + 1); }
    }
    static int ready;
    public static void main(String[] args) throws Exception {
        for (int i = 0; i < locks.length; i++) locks[i] = new Object();
        System.out.println("nested " + nest(0));
        final Object[] waited = new Object[300];
        final boolean[] go = new boolean[waited.length];
        Thread[] threads = new Thread[waited.length];
        for (int i = 0; i < waited.length; i++) {
            waited[i] = new Object();
            final int me = i;
            threads[i] = new Thread() {
                public void run() {
                    synchronized (waited[me]) {
                        synchronized (Monitors.class) { ready++; }
                        while (!go[me]) {
                            try { waited[me].wait(); } catch (InterruptedException e) { }
                        }
                    }
                }
            };
            threads[i].start();
        }
        while (true) {
            synchronized (Monitors.class) { if (ready == waited.length) break; }
            Thread.sleep(1);
        }
        for (int i = waited.length - 1; i >= 0; i--) {
            synchronized (waited[i]) { go[i] = true; waited[i].notify(); }
        }
        for (int i = 0; i < threads.length; i++) threads[i].join();
        System.out.println("woken " + ready);
    }
})";

const char* kManyThreads = R"(
public class ManyThreads {
    static final Object latch = new Object();
    static boolean open;
    static int started, finished;
    public static void main(String[] args) throws Exception {
        Thread[] threads = new Thread[500];
        for (int i = 0; i < threads.length; i++) {
            threads[i] = new Thread() {
                public void run() {
                    synchronized (latch) {
                        started++;
                        latch.notifyAll();
                        while (!open) {
                            try { latch.wait(); } catch (InterruptedException e) { }
                        }
                        finished++;
                    }
                }
            };
            threads[i].start();
        }
        synchronized (latch) {
            while (started < threads.length) latch.wait();
            System.out.println("all alive " + started);
            open = true;
            latch.notifyAll();
        }
        for (int i = 0; i < threads.length; i++) threads[i].join();
        System.out.println("finished " + finished);
        Thread once = new Thread() { public void run() { System.out.println("ran"); } };
        once.start();
        once.join();
        try { once.start(); System.out.println("ran twice"); }
        catch (IllegalThreadStateException e) { System.out.println("no second start"); }
        Thread sleeper = new Thread() {
            public void run() { try { Thread.sleep(20); } catch (InterruptedException e) { } }
        };
        sleeper.start();
        try { sleeper.start(); } catch (IllegalThreadStateException e) { System.out.println("no start while alive"); }
        sleeper.join();
    }
})";

const char* kArraysAndFields = R"(
import java.lang.ref.WeakReference;
class Small {
    byte b; short s; char c; boolean z; int i;
    static byte sb; static short ss; static char sc; static boolean sz;
}
class Bad {
    static int value = 1 / Integer.parseInt("0");
}
public class ArraysAndFields {
    public static void main(String[] args) {
        int[] ints = { 1, 2, 3 };
        int[] copy = (int[]) ints.clone();
        copy[0] = 9;
        System.out.println(ints[0] + " " + copy[0] + " " + copy.length + " " + (copy != ints));
        String[] names = { "a", "b" };
        String[] names2 = (String[]) names.clone();
        System.out.println((names2[1] == names[1]) + " " + names2.getClass().getName());
        int[][] grid = new int[2][3];
        int[][] grid2 = (int[][]) grid.clone();
        grid2[1][2] = 5;
        System.out.println(grid[1][2] + " " + (grid2[0] == grid[0]));
        long[] longs = { 1L << 40, -1L };
        long[] longs2 = (long[]) longs.clone();
        double[] reals = { 0.5, -2.25 };
        char[] chars = "hey".toCharArray();
        System.out.println(longs2[0] + " " + longs2[1] + " " + ((double[]) reals.clone())[1] + " "
            + new String((char[]) chars.clone()) + " " + ((boolean[]) new boolean[] { true }.clone())[0]);

        Object kept = new Object();
        WeakReference strong = new WeakReference(kept);
        WeakReference weak = new WeakReference(new int[100]);
        System.gc();
        System.out.println("weak " + (weak.get() == null) + " " + (strong.get() == kept));

        Small f = new Small();
        f.b = (byte) 200; f.s = (short) 70000; f.c = (char) -1; f.z = true; f.i = -7;
        Small.sb = (byte) -5; Small.ss = (short) -32768; Small.sc = 'q'; Small.sz = true;
        f.b++; f.s--; f.c++;
        System.out.println(f.b + " " + f.s + " " + (int) f.c + " " + f.z + " " + f.i + " "
            + Small.sb + " " + Small.ss + " " + Small.sc + " " + Small.sz);

        int[] two = new int[2];
        try { two[5] = 1; } catch (ArrayIndexOutOfBoundsException e) { System.out.println(e.getMessage()); }
        try { System.out.println(two[-1]); } catch (ArrayIndexOutOfBoundsException e) { System.out.println(e.getMessage()); }
        try { Object[] n = new Object[-3]; } catch (NegativeArraySizeException e) { System.out.println(e.getMessage()); }
        try { Object[] s = new String[1]; s[0] = new Integer(1); } catch (ArrayStoreException e) { System.out.println(e.getMessage()); }

        try { System.out.println(Bad.value); }
        catch (ArithmeticException e) { System.out.println("arithmetic at the use"); }
        catch (Error e) { System.out.println("initializer error"); }
        try { System.out.println(Bad.value); }
        catch (ArithmeticException e) { System.out.println("arithmetic at the use"); }
        catch (Error e) { System.out.println("erroneous class"); }

        try { throw new RuntimeException("traced"); }
        catch (RuntimeException e) { e.printStackTrace(); System.out.println("after the trace"); }
    }
})";

class InterpreterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new ScratchDir;
        CompileJava(*s_dir,
            { { "Arithmetic.java", kArithmetic }, { "Objects.java", kObjects },
                { "Threads.java", kThreads }, { "FullHeap.java", kFullHeap },
                { "Hashes.java", kHashes }, { "ComputedText.java", kComputedText },
                { "DeepStacks.java", kDeepStacks }, { "Monitors.java", kMonitors },
                { "ManyThreads.java", kManyThreads },
                { "ArraysAndFields.java", kArraysAndFields } });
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

TEST_F(InterpreterTest, ProgramsThatStrainTheCoreRunAsOnTheJdk)
{
    for (const char* program : { "FullHeap", "Hashes", "ComputedText", "DeepStacks", "Monitors",
             "ManyThreads", "ArraysAndFields" }) {
        for (const bool stress : { false, true }) {
            SCOPED_TRACE(std::string(program) + (stress ? " under the stress collector" : ""));
            Outcome jdk = RunOnJdk(*s_dir, program);
            ASSERT_EQ(jdk.exitCode, 0) << jdk.err;
            // A full heap of 1 MiB, where each collection of the stress mode moves every object
            const std::string heap = std::strcmp(program, "FullHeap") == 0 ? "MIVREL_VM_HEAP=1048576" : "";
            Outcome core = RunOnCore(*s_dir, program, stress, heap);
            EXPECT_EQ(core.exitCode, 0) << core.err;
            EXPECT_EQ(core.out, jdk.out) << core.err;
        }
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
    std::memcpy(&it, platform::win::Word32ToPointerAs<std::uint8_t>(holder) + vmFindField(&holder, "it", "LHolder;", 1), 4);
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
    ScratchDir dir;
    CompileJava(dir,
        { { "Holder.java",
            "public class Holder { static byte b; static short s; static Holder it = new Holder();"
            " char c; boolean z; byte ib = 100;"
            " public static void main(String[] a) {"
            "  try { Runtime.getRuntime().gc(); } catch (RuntimeException e) {"
            "   String m = e.getMessage(); System.out.println(m.length() + \" \" + m.charAt(999)); }"
            "  System.out.println(b + \" \" + s + \" \" + (int) it.c + \" \" + it.z + \" \" + it.ib); } }" } });
    EXPECT_EQ(RunMain(dir, "Holder"), 0);
    EXPECT_EQ(hooks::StdoutText(), "1000 !\n-5 -2 65535 true -5\n");
    ResetNativeBindingsForTests();
}

} // namespace
} // namespace platform::vm::test
