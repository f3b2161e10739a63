// mivrel-install, run as the device tool it is over a device root with a store: each careless
// input gets exit code 1 and one line on standard error naming the status and what is at fault,
// and leaves no suite file behind; an install says what it installed, an update keeps the
// suite's record stores unless --replace-data is given; bad usage is exit code 2.
#include "qzc/src/tests/QzfsTestHelpers.h"
#include "qzc/src/tests/SuitePki.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace qzfstest;

namespace {

namespace fs = std::filesystem;
using platform::testsupport::CommandResult;
using platform::testsupport::RunCommandWithErrors;

// Jad() repeats this name, vendor, version and MIDlet-1, so the two agree until a test alters one
// side. The text ends in a newline so a test can append another attribute. The first "1.1" in it
// is the MIDlet-Version, because Manifest-Version is 1.0 and CLDC-1.1 comes last; the update
// test's search relies on that order.
const char kManifest[]
    = "Manifest-Version: 1.0\nMIDlet-Name: Hello World\nMIDlet-Vendor: Newcomer\n"
      "MIDlet-Version: 1.1\nMIDlet-1: Hello, , hello.Hello\n"
      "MicroEdition-Profile: MIDP-2.0\nMicroEdition-Configuration: CLDC-1.1\n";

// A class file's head with its major version.
std::string ClassFile(int major)
{
    // The length 7 is passed because the literal holds NUL bytes: without it the string would end
    // after the four magic bytes. Those seven bytes are the magic, the two-byte minor version and
    // the high byte of the major; the cast adds the low byte, so 61 gives 00 3D. The zeros after
    // it are filler, enough for a check of the head but not a class that could run.
    return std::string("\xCA\xFE\xBA\xBE\0\0\0", 7) + static_cast<char>(major)
        + std::string(16, '\0');
}

// A device root with the ROM overlay a fresh handset starts from (the empty suite index and the
// protection domains).
struct Device {
    // The member fs is built before this body runs, so the script already has an overlay directory
    // to fill. The overlay must be filled before kjava_fs_romExtFile_init loads it.
    Device()
    {
        const std::string source = std::getenv("MIVREL_SOURCE_DIR");
        EXPECT_EQ(platform::testsupport::RunCommand(
                      { source + "/scripts/device-overlay", fs.OverlayHostPath() })
                      .exitCode,
            0);
        EXPECT_EQ(kjava_fs_romExtFile_init(kOverlayPath), 0);
    }
    std::string Store() const { return fs.root.FsPath("Storage/X/java"); }
    // The store's files, with no suite's among them.
    bool HoldsNoSuite() const
    {
        // The two names let through belong to the store as a whole. Whatever else lies there
        // counts as a suite's, so a half-finished copy fails the check as surely as a complete
        // install.
        for (const auto& e : fs::directory_iterator(Store())) {
            const std::string name = e.path().filename().string();
            if (name != "suites.idx" && name != "category.dat")
                return false;
        }
        return true;
    }
    // The path of the installed suite's first record store (beside its descriptor file).
    std::string RecordStore() const
    {
        // Takes the first descriptor the directory walk meets, so the answer is definite only
        // while one suite is installed. A file 0.jdx gives 0.rs1 in the same directory; without a
        // descriptor the result is empty, which callers must check before writing to it.
        for (const auto& e : fs::directory_iterator(Store()))
            if (e.path().extension() == ".jdx")
                return (e.path().parent_path() / e.path().stem()).string() + ".rs1";
        return {};
    }
    // Runs the tool as a process of its own, with standard output and standard error kept apart.
    // The device root is not among the arguments; MIVREL_DEVICE can point the tool at another one,
    // as the last test does.
    CommandResult Install(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv { MIVREL_INSTALL_TOOL };
        argv.insert(argv.end(), args.begin(), args.end());
        return RunCommandWithErrors(argv);
    }
    FileSystem fs;
};

// The size is text, not a number, so that a test can state a wrong one. The JAR's URL is a bare
// file name, which the tool looks for beside the descriptor. Lines in extra come last and bring
// their own newlines.
std::string Jad(const std::string& extra, const std::string& jarSize)
{
    return "MIDlet-Name: Hello World\nMIDlet-Vendor: Newcomer\nMIDlet-Version: 1.1\n"
           "MIDlet-1: Hello, , hello.Hello\nMIDlet-Jar-URL: Hello.jar\nMIDlet-Jar-Size: "
        + jarSize + "\n" + extra;
}

TEST(MivrelInstall, EachCarelessInputSaysWhatIsAtFaultAndLeavesTheStoreAlone)
{
    Device device;
    // The inputs lie outside the store directory, so HoldsNoSuite() does not see them.
    const std::string dir = device.fs.root.Path() + "/bad";
    const std::string jar = suitepki::MakeJar(dir + "/src",
        { { "META-INF/MANIFEST.MF", kManifest }, { "hello/Hello.class", ClassFile(50) } });
    WriteHost(dir + "/Hello.jar", jar);
    // The true size goes into the descriptors that are wrong in some other respect; otherwise the
    // size mismatch could be reported in place of the fault under test.
    const std::string size = std::to_string(jar.size());
    WriteHost(dir + "/NoMidlet.jar",
        suitepki::MakeJar(dir + "/src2",
            { { "META-INF/MANIFEST.MF",
                  "MIDlet-Name: Hello World\nMIDlet-Vendor: Newcomer\nMIDlet-Version: 1.1\n"
                  "MicroEdition-Profile: MIDP-2.0\nMicroEdition-Configuration: CLDC-1.1\n" },
                { "hello/Hello.class", ClassFile(50) } }));
    WriteHost(dir + "/NoManifest.jar",
        suitepki::MakeJar(dir + "/src3", { { "hello/Hello.class", ClassFile(50) } }));
    WriteHost(dir + "/text.jar", "just some text\n");
    // Written here and not through the table, where empty content means that no file is to be
    // written.
    WriteHost(dir + "/empty.jar", "");
    fs::create_directories(dir + "/nom1");
    // The error is a part of the message, not the whole, so texts that depend on the path or on
    // the JAR's size are cut short. The edited descriptors look up their offset in a second,
    // identical Jad() text; in version.jad the first "1.1" found is the MIDlet-Version, and its
    // three characters become "abc".
    struct Case {
        const char* file;
        std::string content; // written unless empty
        const char* error;
    } cases[] = {
        { "nothere.jad", "", "cannot read " },
        { "nom1", "", "nom1 is a directory; give a .jad or .jar file" },
        { "text.jar", "", "refused (907 Invalid JAR): text.jar is not a ZIP archive" },
        { "empty.jar", "", "refused (907 Invalid JAR): empty.jar is empty, not a ZIP archive" },
        { "garbage.jad", "%%% not a descriptor\n",
            "refused (906 Invalid descriptor): line 1 is not \"Name: value\"; MIDlet-Name, "
            "MIDlet-Version, MIDlet-Vendor, MIDlet-Jar-URL, MIDlet-Jar-Size are missing" },
        { "Gone.jad", Jad("", size).replace(Jad("", size).find("Hello.jar"), 9, "Gone.jar"),
            "Gone.jad names MIDlet-Jar-URL Gone.jar: " },
        { "NoMidlet.jar", "", "refused (907 Invalid JAR): the manifest has no MIDlet-1 attribute" },
        { "NoManifest.jar", "", "refused (907 Invalid JAR): the JAR has no META-INF/MANIFEST.MF" },
        { "size.jad", Jad("", "12"),
            "refused (904 JAR size mismatch): MIDlet-Jar-Size says 12, Hello.jar has " },
        { "name.jad",
            Jad("", size).replace(0, std::strlen("MIDlet-Name: Hello World"), "MIDlet-Name: Other"),
            "refused (905 Attribute mismatch): MIDlet-Name \"Other\" in the JAD, \"Hello World\" "
            "in the manifest" },
        { "profile.jad",
            Jad("MicroEdition-Profile: MIDP-3.0\nMicroEdition-Configuration: CLDC-1.1\n", size),
            "refused (908 Incompatible configuration or profile): MicroEdition-Profile MIDP-3.0 "
            "is not supported" },
        { "version.jad", Jad("", size).replace(Jad("", size).find("1.1"), 3, "abc"),
            "refused (906 Invalid descriptor): MIDlet-Version \"abc\" is not a version" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Cases without content use what was prepared above, or, like nothere.jad, a file that
        // must stay absent.
        if (!c.content.empty())
            WriteHost(dir + "/" + c.file, c.content);
        const CommandResult result = device.Install({ dir + "/" + c.file });
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.errors.find(c.error), std::string::npos) << result.errors;
        // If the first newline is also the last character, the text is exactly one line. For an
        // empty text both sides would be npos and compare equal, so it is the search for the
        // message above that proves something was printed.
        EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1)
            << "one line: " << result.errors;
        EXPECT_EQ(result.output, "");
        // The cases share one device, so a suite left behind by one input would make the later
        // cases fail here too; the first failing trace names the culprit.
        EXPECT_TRUE(device.HoldsNoSuite());
    }
    // A table row holds one text to look for. These two runs check the rest of the message: the
    // system's reason, and the full path at which the missing JAR was sought. Gone.jad is still on
    // disk from the loop.
    EXPECT_NE(device.Install({ dir + "/nothere.jad" }).errors.find("No such file or directory"),
        std::string::npos);
    EXPECT_NE(device.Install({ dir + "/Gone.jad" })
                  .errors.find(dir + "/Gone.jar: No such file or directory"),
        std::string::npos);
}

TEST(MivrelInstall, AnInstallSaysWhatItInstalledAndWarnsOfClassesTheVmRefuses)
{
    Device device;
    const std::string dir = device.fs.root.Path() + "/suite";
    // Two faults that must not stop an install: MIDlet-2 names a class the JAR lacks, and the one
    // class present has too new a version. The descriptor below repeats MIDlet-2, so that JAD and
    // manifest agree.
    const std::string jar = suitepki::MakeJar(dir + "/src",
        { { "META-INF/MANIFEST.MF",
              std::string(kManifest) + "MIDlet-2: Edges, , hello.DoesNotExist\n" },
            { "hello/Hello.class", ClassFile(61) } });
    WriteHost(dir + "/Hello.jar", jar);
    // The descriptor's extension in capitals is a descriptor still
    WriteHost(dir + "/UPPER.JAD",
        Jad("MIDlet-2: Edges, , hello.DoesNotExist\n", std::to_string(jar.size())));
    const CommandResult result = device.Install({ dir + "/UPPER.JAD" });
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    // The whole output is compared, so the warnings must go to standard error. MIDlets are
    // numbered from 0 here while the attributes count from 1: MIDlet-2 appears as "1 Edges".
    EXPECT_EQ(result.output,
        "installed suite 0: Hello World (Newcomer) 1.1; MIDlets: 0 Hello (hello.Hello), 1 Edges "
        "(hello.DoesNotExist)\n");
    EXPECT_NE(result.errors.find("warning: MIDlet-2 class hello.DoesNotExist is not in the JAR"),
        std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("hello/Hello.class has class-file version 61 (Java 17); this VM "
                                 "reads 45-52: compile with javac -source 8 -target 8"),
        std::string::npos)
        << result.errors;
    // A second process has only the store to read from, so the matching line shows that the
    // install was really recorded there.
    const CommandResult list = device.Install({ "--list" });
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.output,
        "0: Hello World (Newcomer) 1.1; MIDlets: 0 Hello (hello.Hello), 1 Edges "
        "(hello.DoesNotExist)\n");
}

TEST(MivrelInstall, AnUpdateKeepsTheRecordStoresUnlessToldToReplaceThem)
{
    Device device;
    const std::string dir = device.fs.root.Path() + "/suite";
    // Builds a JAR that differs from the others in its MIDlet-Version alone. The source directory
    // is used again for each version, but the JAR gets a name of its own. These JARs are installed
    // directly, without a descriptor.
    auto jarOf = [&](const std::string& version) {
        std::string manifest = kManifest;
        manifest.replace(manifest.find("1.1"), 3, version);
        const std::string path = dir + "/Hello-" + version + ".jar";
        WriteHost(path,
            suitepki::MakeJar(dir + "/src",
                { { "META-INF/MANIFEST.MF", manifest }, { "hello/Hello.class", ClassFile(50) } }));
        return path;
    };
    ASSERT_EQ(device.Install({ jarOf("1.1") }).exitCode, 0);
    const std::string store = device.RecordStore();
    ASSERT_FALSE(store.empty());
    // Arbitrary bytes will do: the test asks only whether the file survives unchanged, not whether
    // it is a valid record store.
    WriteHost(store, "the game's saves");

    // Installing the same version again counts as an update: the suite keeps number 0 and is not
    // added a second time.
    const CommandResult same = device.Install({ jarOf("1.1") });
    EXPECT_EQ(same.exitCode, 0) << same.errors;
    EXPECT_NE(same.output.find("updated suite 0: Hello World (Newcomer) 1.1 (was 1.1); its record "
                               "stores were kept (--replace-data removes them)"),
        std::string::npos)
        << same.output;
    EXPECT_EQ(ReadHost(store), "the game's saves");

    // A downgrade is carried out, with a notice on standard error, and keeps the saves like an
    // ordinary update.
    const CommandResult older = device.Install({ jarOf("0.9") });
    EXPECT_EQ(older.exitCode, 0) << older.errors;
    EXPECT_NE(older.errors.find("notice: older version 0.9 replaces 1.1"), std::string::npos)
        << older.errors;
    EXPECT_EQ(ReadHost(store), "the game's saves");

    const CommandResult replaced = device.Install({ "--replace-data", jarOf("1.2") });
    EXPECT_EQ(replaced.exitCode, 0) << replaced.errors;
    EXPECT_NE(replaced.output.find("its record stores were removed"), std::string::npos)
        << replaced.output;
    EXPECT_FALSE(fs::exists(store));

    const CommandResult removed = device.Install({ "--remove", "0" });
    EXPECT_EQ(removed.exitCode, 0) << removed.errors;
    EXPECT_EQ(removed.output, "removed suite 0: Hello World (Newcomer) 1.2\n");
    EXPECT_TRUE(device.HoldsNoSuite());
    EXPECT_EQ(device.Install({ "--list" }).output, "no suite is installed\n");
    // The arguments are well formed and it is the device that lacks the suite, hence exit code 1
    // and not the 2 of bad usage.
    const CommandResult again = device.Install({ "--remove", "0" });
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.errors.find("no suite 0 is installed"), std::string::npos) << again.errors;
}

TEST(MivrelInstall, UsageVersionAndAnUnpreparedDevice)
{
    Device device;
    // The output is a required beginning. For the usage errors it is empty, which fits whatever is
    // printed, and the usage text is looked for on standard error instead.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* output;
    } cases[] = {
        { {}, 2, "" },
        { { "a", "b" }, 2, "" },
        { { "--bogus" }, 2, "" },
        { { "--remove", "x" }, 2, "" },
        { { "-h" }, 0, "usage: mivrel-install" },
        { { "--help" }, 0, "usage: mivrel-install" },
        { { "--version" }, 0, "mivrel-install (Mivrel) " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        const CommandResult result = device.Install(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        // Searching backwards from position 0 can match nowhere but at the start, so 0 means
        // "begins with".
        EXPECT_EQ(result.output.rfind(c.output, 0), 0u) << result.output;
        if (c.exitCode == 2) {
            EXPECT_NE(result.errors.find("usage: mivrel-install"), std::string::npos);
        }
    }
    // A device root that is not there, or is a file: said so, and nothing is made
    const std::string missing = device.fs.root.Path() + "/no/such/device";
    const std::string file = device.fs.root.Path() + "/afile";
    WriteHost(file, "x");
    for (const auto& [root, error] :
        { std::pair { missing, "is not prepared: run mivrel-device prepare" },
            std::pair { file, "is not a directory" } }) {
        // The setting lasts for one turn of the loop, and the tool inherits it when it is started.
        platform::testsupport::ScopedEnvironment env("MIVREL_DEVICE", root);
        const CommandResult result = device.Install({ "--list" });
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.errors.find(error), std::string::npos) << result.errors;
    }
    // Even the parent directories would have to be made for this path to exist, so a tool that
    // prepared the root by itself would be caught here.
    EXPECT_FALSE(fs::exists(missing));
}

} // namespace
