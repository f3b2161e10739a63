// The verifier as the linker runs it: every ROM class passes; class files made to break one
// rule each (tests/MakeBadClasses.py, run here) are refused with the Error that names the
// rule, class, method and offset, none of their code runs and the program goes on; XML parsers
// from Debian's JARs (kXML 2, XPP3) run on the core as on the JDK.
#include "platform/vm/Verifier.h"
#include "platform/vm/RomImage.h"
#include "platform/vm/Runtime.h"
#include "platform/vm/testhooks/TestHooks.h"
#include "platform/vm/tests/JavaFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>

namespace platform::vm::test {
namespace {

namespace fs = std::filesystem;

std::string ToolPath()
{
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools/mivrel-java")
        .string();
}

std::string SourceDir()
{
    const char* root = std::getenv("MIVREL_SOURCE_DIR");
    return root ? root : ".";
}

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

Outcome RunCommand(const ScratchDir& dir, const std::string& command)
{
    const std::string line = command + " >" + (dir / "out.txt") + " 2>" + (dir / "err.txt");
    const int status = std::system(line.c_str());
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadTextFile(dir / "out.txt"),
        ReadTextFile(dir / "err.txt") };
}

// The linker trusts the ROM's classes: this is where they are checked.
TEST(Verifier, EveryRomClassPasses)
{
    testhooks::CoreRun run(16 << 20);
    ASSERT_TRUE(run.Started());
    for (const RomClass& rom : RomClasses()) {
        RtClass* cls = LoadClass(rom.name);
        VmThread* thread = CurrentThread();
        EXPECT_TRUE(cls && VerifyClass(cls))
            << rom.name << ": " << thread->pendingClass << " " << thread->pendingMessage;
        ClearPendingException(thread);
    }
}

TEST(Verifier, BadClassesAreRefusedWithTheirRuleAndTheProgramGoesOn)
{
    ScratchDir dir;
    RunTool({ "python3", SourceDir() + "/platform/vm/tests/MakeBadClasses.py", dir.Path() });
    std::vector<std::pair<std::string, std::string>> cases;
    std::istringstream listing(ReadTextFile(dir / "expected.txt"));
    for (std::string line; std::getline(listing, line);) {
        const auto tab = line.find('\t');
        cases.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    ASSERT_GT(cases.size(), 30u);

    // One program makes an instance of each class in turn, catching what loading it throws. It
    // compiles against stand-ins of the same names, which the generated files then replace.
    std::map<std::string, std::string> sources;
    std::string tries;
    for (const auto& [name, message] : cases) {
        const auto slash = name.rfind('/');
        const std::string simple = slash == std::string::npos ? name : name.substr(slash + 1);
        const std::string package
            = slash == std::string::npos ? "" : "package " + name.substr(0, slash) + "; ";
        sources[name + ".java"]
            = package + "public class " + simple + " implements Runnable { public void run() { } }";
        std::string dotted = name;
        std::replace(dotted.begin(), dotted.end(), '/', '.');
        tries += " try { Runnable r = new " + dotted
            + "(); r.run(); }"
              " catch (Error e) { System.out.println(e.getMessage()); }";
    }
    sources["TryAll.java"] = "public class TryAll { public static void main(String[] a) {" + tries
        + " try { new StackUnderflow(); } catch (Error e) {"
          " System.out.println(e.getClass().getName()); }"
          " System.out.println(\"done\"); } }";
    CompileJava(dir, sources, SourceDir() + "/platform/vm/rom");
    for (const auto& [name, message] : cases)
        fs::copy_file(dir / (name + ".class"), dir / ("classes/" + name + ".class"),
            fs::copy_options::overwrite_existing);

    // The JDK's verifier, the oracle, refuses the same classes (it reads no preverifier maps)
    // java/jdk-verify, compiled at build time.
    std::string jdkCommand
        = "java -Xverify:all -cp " MIVREL_JDK_VERIFY_CLASSES ":" + dir.Path() + " JdkVerify";
    for (const auto& [name, message] : cases)
        jdkCommand += " " + name;
    const Outcome jdk = RunCommand(dir, jdkCommand);
    ASSERT_EQ(jdk.exitCode, 0) << jdk.err;
    std::istringstream verdicts(jdk.out);
    for (const auto& [name, message] : cases) {
        std::string verdict;
        std::getline(verdicts, verdict);
        if (name.rfind("Preverified", 0) != 0) {
            EXPECT_EQ(verdict, message == "ok" ? "ok" : "refused") << name << " on the JDK";
        }
    }

    const Outcome core = RunCommand(dir, ToolPath() + " -cp " + (dir / "classes") + " TryAll");
    EXPECT_EQ(core.exitCode, 0) << core.err;
    std::istringstream printed(core.out);
    for (const auto& [name, message] : cases) {
        std::string line;
        std::getline(printed, line);
        EXPECT_EQ(line, message == "ok" ? name + " ok" : message) << name;
    }
    std::string line;
    std::getline(printed, line);
    EXPECT_EQ(line, "java.lang.NoClassDefFoundError") << "a refused class stays refused";
    std::getline(printed, line);
    EXPECT_EQ(line, "done");
    EXPECT_EQ(core.out.find("ran "), std::string::npos) << "a refused class's initialiser ran";
}

// A class whose check would need far more working memory than the heap has (2,000 branches in
// a method of 65,535 locals and stack slots, checked by type inference: a gigabyte of frames)
// fails with OutOfMemoryError at each use instead of taking it (the check's memory is bounded
// by the heap's size), and the program goes on.
TEST(Verifier, ACheckThatWouldNeedAGigabyteFailsForWantOfMemory)
{
    ScratchDir dir;
    const std::string script
        = "import sys; sys.path.insert(0, sys.argv[1] + '/platform/vm/tests')\n"
          "from MakeBadClasses import ClassFile\n"
          "cls = ClassFile('Greedy', 49)\n"
          "cls.constructor()\n"
          "code = b'\\x03\\x99\\x00\\x03' * 2000 + b'\\xb1'\n"
          "cls.method('run', '()V', code, 65535, 65535, 0x0009)\n"
          "open(sys.argv[2] + '/Greedy.class', 'wb').write(cls.bytes())\n";
    fs::create_directories(dir / "made");
    RunTool({ "python3", "-c", script, SourceDir(), dir / "made" });
    CompileJava(dir,
        { { "Main.java",
              "public class Main { public static void main(String[] a) {"
              " for (int i = 0; i < 2; i++) { try { new Greedy(); System.out.println(\"loaded\"); }"
              " catch (OutOfMemoryError e) { System.out.println(\"no memory\"); } }"
              " System.out.println(\"done\"); } }" },
            { "Greedy.java", "public class Greedy { }" } });
    fs::copy_file(dir / "made/Greedy.class", dir / "classes/Greedy.class",
        fs::copy_options::overwrite_existing);
    const Outcome core = RunCommand(
        dir, "MIVREL_VM_HEAP=2097152 " + ToolPath() + " -cp " + (dir / "classes") + " Main");
    EXPECT_EQ(core.exitCode, 0) << core.err;
    EXPECT_EQ(core.out, "no memory\nno memory\ndone\n") << core.err;
}

// The same classes in the older format (version 49, maps removed by tests/OldClassFiles.py)
// pass type inference: the ROM's, and those of kXML 2 through the class path. Each loaded
// class is checked again with its old-format file in place of its own.
TEST(Verifier, JavacClassesPassTypeInferenceWithoutTheirMaps)
{
    ScratchDir dir;
    const fs::path romClasses = fs::read_symlink("/proc/self/exe").parent_path() / "rom/classes";
    const std::string kxml = "/usr/share/java/kxml2.jar";
    fs::create_directories(dir / "lib");
    if (fs::exists(kxml))
        RunTool({ "unzip", "-q", "-o", kxml, "org/*", "-d", dir / "lib" });
    for (const auto& [from, to] : { std::pair { romClasses.string(), dir / "old/rom" },
             std::pair { dir / "lib", dir / "old/lib" } })
        RunTool({ "python3", SourceDir() + "/platform/vm/tests/OldClassFiles.py", from, to });

    testhooks::CoreRun run(32 << 20);
    ASSERT_TRUE(run.Started());
    std::vector<std::pair<std::string, std::string>> classes; // name, old-format file
    for (const RomClass& rom : RomClasses())
        classes.emplace_back(rom.name, dir / ("old/rom/" + std::string(rom.name) + ".class"));
    if (fs::exists(kxml)) {
        testhooks::MountFile("/app.jar", ReadFileBytes(kxml));
        for (const std::string& name : ClassNamesUnder(dir / "lib")) {
            if (name.rfind("org/kxml2/", 0) == 0) // the JAR's other classes are no CLDC's
                classes.emplace_back(name, dir / ("old/lib/" + name + ".class"));
        }
    }
    ASSERT_GT(classes.size(), 80u);
    for (const auto& [name, path] : classes) {
        SCOPED_TRACE(name);
        VmThread* thread = CurrentThread();
        RtClass* cls = LoadClass(name.c_str());
        ASSERT_NE(cls, nullptr) << thread->pendingMessage;
        const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
        TestArena arena;
        const ClassFile* old = nullptr;
        ASSERT_EQ(ParseClassFile(bytes.data(), bytes.size(), arena.Allocator(), &old),
            ClassFileStatus::Ok);
        ASSERT_EQ(old->majorVersion, 49);
        const ClassFile* own = cls->file;
        cls->file = old;
        const bool passed = VerifyClass(cls);
        cls->file = own;
        EXPECT_TRUE(passed) << thread->pendingMessage;
        ClearPendingException(thread);
    }
}

// A short run of what the fuzz target does by hand (fuzz/VerifierFuzz.cpp): class files javac
// made, with bytes changed at random, go through the loader and the verifier; whatever they
// hold, the process lives (under ASan) and a refusal is an exception.
TEST(Verifier, MutatedClassFilesAreRefusedOrLinkedWithoutHarm)
{
    // java/mutants, compiled against the ROM at build time.
    const std::vector<std::uint8_t> seed = ReadFileBytes(MIVREL_MUTANTS_CLASSES "/app/Mixed.class");
    std::mt19937 random(17);
    int refused = 0, verifierRefused = 0;
    constexpr int kMutants = 3000, kPerRun = 100;
    for (int first = 0; first < kMutants; first += kPerRun) {
        testhooks::CoreRun run(8 << 20);
        ASSERT_TRUE(run.Started());
        for (int n = first; n < first + kPerRun; ++n) {
            std::vector<std::uint8_t> bytes = seed;
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < changes; ++k)
                bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
            // Each mutant gets its own name, so that none is refused as a duplicate
            const std::string from = "app/Mixed",
                              to = "app/M" + std::to_string(10000 + n).substr(1);
            for (auto at = bytes.begin();
                 (at = std::search(at, bytes.end(), from.begin(), from.end())) != bytes.end();)
                at = std::copy(to.begin(), to.end(), at);
            if (!DefineClass(bytes.data(), bytes.size(), "/app.jar")) {
                ++refused;
                verifierRefused
                    += std::string(CurrentThread()->pendingMessage).rfind("VerifyError", 0) == 0;
                ClearPendingException(CurrentThread());
            }
        }
    }
    EXPECT_GT(verifierRefused, kMutants / 10) << refused << " refused in all";
}

// The JDK prints what the parsers make of one document (java/xml); the core must print the same.
TEST(Verifier, DebianXmlParsersRunAsOnTheJdk)
{
    struct Library {
        const char* jar;
        const char* mainClass;
        const char* classes; // java/xml's dump and main, compiled against the JAR at build time
    };
    for (const Library& library : {
#ifdef MIVREL_XML_KXML_CLASSES
             Library { "/usr/share/java/kxml2.jar", "Kxml", MIVREL_XML_KXML_CLASSES },
#else
             Library { "/usr/share/java/kxml2.jar", "Kxml", nullptr },
#endif
#ifdef MIVREL_XML_XPP3_CLASSES
             Library { "/usr/share/java/xpp3-min.jar", "Xpp3", MIVREL_XML_XPP3_CLASSES },
#else
             Library { "/usr/share/java/xpp3-min.jar", "Xpp3", nullptr },
#endif
         }) {
        SCOPED_TRACE(library.jar);
        if (!library.classes || !fs::exists(library.jar))
            GTEST_SKIP() << library.jar << " is not installed (scripts/deps installs it)";
        ScratchDir dir;
        fs::create_directories(dir / "classes");
        RunTool({ "unzip", "-q", "-o", library.jar, "-x", "META-INF/*", "-d", dir / "classes" });
        fs::copy(library.classes, dir / "classes",
            fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const Outcome jdk
            = RunCommand(dir, "java -Xint -cp " + (dir / "classes") + " " + library.mainClass);
        ASSERT_EQ(jdk.exitCode, 0) << jdk.err;
        const Outcome core
            = RunCommand(dir, ToolPath() + " -cp " + (dir / "classes") + " " + library.mainClass);
        EXPECT_EQ(core.exitCode, 0) << core.err;
        EXPECT_EQ(core.out, jdk.out) << core.err;
    }
}

} // namespace
} // namespace platform::vm::test
