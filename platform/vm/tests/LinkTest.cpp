// Linking classes from a JAR made with `jar` at test time: fields at the offsets of the layout
// (javap gives the declaration order), static constants, the method table, natives left
// unbound, the class checks; linking errors as pending exceptions; assignability.
#include "platform/vm/Bindings.h"
#include "platform/vm/Heap.h"
#include "platform/vm/Verifier.h"
#include "platform/vm/testhooks/TestHooks.h"
#include "platform/vm/tests/JavaFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace platform::vm {
namespace {

using testhooks::CoreRun;
using testhooks::MakeString;
using testhooks::StringText;

// Packs the class files (relative paths under their class directories) into a JAR with `jar`.
std::vector<std::uint8_t> MakeJar(
    const test::ScratchDir& dir, const std::vector<std::pair<std::string, std::string>>& classFiles)
{
    namespace fs = std::filesystem;
    // Each pair is a class directory and a path below it. The files are gathered under one staging
    // root so that jar names the entries by the relative path, such as c1/F.class. Staged files
    // stay there, so a second call with the same directory would pack the earlier ones too.
    const std::string staging = dir / "jar";
    for (const auto& [classes, relative] : classFiles) {
        // copy_file does not create directories, so the package's directories have to exist first.
        fs::create_directories(fs::path(staging + "/" + relative).parent_path());
        fs::copy_file(classes + "/" + relative, staging + "/" + relative,
            fs::copy_options::overwrite_existing);
    }
    test::RunTool({ "jar", "cf", dir / "app.jar", "-C", staging, "." });
    return test::ReadFileBytes(dir / "app.jar");
}

// Does nothing; it exists to give the binding below a non-null address. Its class, name and
// descriptor match the native method n of the JAR's Game, so a loader that consulted the table for
// JAR classes would bind it.
void NativeN() { }
constexpr NativeBinding kGameBindings[] = { { "com/example/Game", "n", "()V", NativeN } };

class JarClasses : public ::testing::Test {
protected:
    // Reads the JAR once for the suite; the tests share the bytes and each mounts them for itself.
    static void SetUpTestSuite()
    {
        // java/link, compiled against the ROM, packed and described by javap at build time.
        s_jar = test::ReadFileBytes(MIVREL_LINK_JAR);
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test works with a
        // run that did not start. The JAR is mounted once the run is up and before a class is
        // looked up.
        ASSERT_TRUE(m_run.Started());
        testhooks::MountFile("/app.jar", s_jar);
    }

    static inline std::vector<std::uint8_t> s_jar;
    CoreRun m_run { 2 << 20 };
};

TEST_F(JarClasses, ClassLoadsAndLinksWithItsFieldsWhereTheLayoutPutsThem)
{
    RegisterNativeBindings(kGameBindings); // a binding by that name must not reach a JAR class
    RtClass* game = LoadClass("com/example/Game");
    // Reset straight after loading, before the first assertion that could leave the test, so that
    // the binding cannot reach later tests.
    ResetNativeBindingsForTests();
    ASSERT_NE(game, nullptr) << CurrentThread()->pendingClass << " "
                             << CurrentThread()->pendingMessage;
    // The test never loads Base by name: loading Game has to bring its superclass in.
    RtClass* base = FindLoadedClass("com/example/Base");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(game->state, ClassState::Linked);
    EXPECT_EQ(game->super, base);
    EXPECT_EQ(base->super, ObjectClass());
    ASSERT_EQ(game->interfaceCount, 1);
    EXPECT_STREQ(game->interfaces[0]->name, "java/lang/Runnable");
    EXPECT_STREQ(game->source, "/app.jar");
    EXPECT_EQ(LoadClass("com/example/Game"), game) << "loaded once";

    // The oracle for the order: javap, superclass fields first, one word each, two for J and D
    std::vector<test::JavapClass> javap
        = test::ParseJavapClasses(test::ReadTextFile(MIVREL_LINK_JAVAP));
    ASSERT_EQ(javap.size(), 2u);
    // Counts in words of 4 bytes and starts at 1, so the first field is expected at offset 4. The
    // loop needs javap's output to list Base before Game, as inherited fields come first.
    std::int32_t word = 1;
    for (const test::JavapClass& cls : javap) {
        for (const test::JavapMember& field : cls.fields) {
            // Statics live in the class's static area and take no room in an instance.
            if (field.flags & kAccStatic)
                continue;
            SCOPED_TRACE(field.name);
            JavaRef ref = ClassRef(game);
            EXPECT_EQ(
                vmGetFieldOffset(&ref, field.name.c_str(), field.descriptor.c_str()), word * 4);
            // A J or D at word 3, for example, has offset 12 and moves the next field to word 5,
            // offset 20. No padding is expected for alignment.
            word += field.descriptor == "J" || field.descriptor == "D" ? 2 : 1;
        }
    }
    // The fields fill words 1 to 11, which makes an instance 12 * 4 = 48 bytes. The fixed number
    // also catches a javap text that lists no fields, for which the loop would check nothing.
    EXPECT_EQ(word, 12);
    EXPECT_EQ(game->instanceBytes, word * 4);

    // Static constants, read from the class's static area as natives read them
    JavaRef ref = ClassRef(game);
    // The last argument of vmFindField asks for a static, and 0 means there is none. Offsets count
    // from the class reference; index 1 reads the second word of a J or D.
    auto staticWord = [&](const char* name, const char* descriptor, int index = 0) {
        std::int32_t offset = vmFindField(&ref, name, descriptor, 1);
        EXPECT_NE(offset, 0) << name;
        return LoadWord(ref, offset + 4 * index);
    };
    EXPECT_EQ(staticWord("S", "I"), 7u);
    // The low word comes first: 1234567890123 is 0x11F in the second word and 0x71FB04CB in the
    // first.
    std::uint64_t l = staticWord("L", "J") | (std::uint64_t(staticWord("L", "J", 1)) << 32);
    EXPECT_EQ(l, 1234567890123u);
    std::uint64_t d = staticWord("D", "D") | (std::uint64_t(staticWord("D", "D", 1)) << 32);
    double value;
    // Copies the bits, since a cast would convert the integer's value instead. 2.5 is
    // 0x4004000000000000.
    std::memcpy(&value, &d, sizeof value);
    EXPECT_EQ(value, 2.5);
    JavaRef hi = 0;
    vmNewStringFromUtf("hi", &hi);
    // Compares references, not text: the constant and a string made from the same characters have
    // to be one object.
    EXPECT_EQ(staticWord("T", "Ljava/lang/String;"), hi) << "interned";
    EXPECT_EQ(vmFindField(&ref, "a", "I", 1), 0) << "not static";

    // Methods: toString overrides Object's slot; the native stays unbound
    const RtMethod* toString = FindMethod(game, "toString", "()Ljava/lang/String;");
    const RtMethod* objectToString = FindMethod(ObjectClass(), "toString", "()Ljava/lang/String;");
    ASSERT_TRUE(toString && objectToString);
    EXPECT_EQ(toString->owner, game);
    // An override takes over the inherited slot instead of adding one, so a call through Object's
    // index reaches Game's method.
    EXPECT_EQ(toString->vtableIndex, objectToString->vtableIndex);
    EXPECT_EQ(game->vtable[toString->vtableIndex], toString);
    const RtMethod* native = FindMethod(game, "n", "()V");
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(native->accessFlags & kAccNative);
    // Null although a binding for exactly this class, name and descriptor was registered while the
    // class was loaded.
    EXPECT_EQ(native->native, nullptr);

    // The class checks of the services layer saw every JAR class and what it asked for
    std::vector<std::string> sources = testhooks::CheckedClassSources();
    // Searched for, not compared as a whole list, so the order of the checks and further entries
    // do not matter.
    EXPECT_NE(
        std::find(sources.begin(), sources.end(), "com/example/Game@/app.jar"), sources.end());
    EXPECT_NE(
        std::find(sources.begin(), sources.end(), "com/example/Base@/app.jar"), sources.end());
    std::vector<std::string> accesses = testhooks::CheckedClassAccesses();
    for (const char* asked : { "com/example/Base", "java/lang/Object", "java/lang/Runnable" })
        EXPECT_NE(std::find(accesses.begin(), accesses.end(), asked), accesses.end()) << asked;
}

TEST_F(JarClasses, ReferenceFieldsOfJarClassesAreRewrittenWhenObjectsMove)
{
    RtClass* game = LoadClass("com/example/Game");
    ASSERT_NE(game, nullptr);
    const std::int32_t d = FindField(game, "d", "Ljava/lang/Object;", false)->offset;
    const std::int32_t i = FindField(game, "i", "Ljava/lang/String;", false)->offset;
    const std::int32_t c = FindField(game, "c", "J", false)->offset;
    JavaRef gameRef = ClassRef(game);
    const std::int32_t keep = vmFindField(&gameRef, "keep", "Ljava/lang/Object;", 1);
    // keep is declared in Base. vmFindField counts from the class it was asked about, FindField
    // from the declaring class, so the two sums have to meet at one address.
    ASSERT_EQ(ClassRef(game) + keep,
        ClassRef(FindLoadedClass("com/example/Base"))
            + FindField(game, "keep", "Ljava/lang/Object;", true)->offset)
        << "the inherited static, counted from the subclass";
    JavaRef object = NewInstance(game);
    // Registers the local variable as a root, so that a collection keeps the object alive and
    // rewrites the variable when the object moves. The class reference is not kept that way; the
    // code below asks ClassRef(game) for it again.
    CoreRoot root(&object);
    StoreWord(object, d, MakeString(u"in d"));
    StoreWord(object, i, MakeString(u"in i"));
    StoreWord(object, c, 0xFFFF0000u); // a long's word that looks like nothing in particular
    StoreWord(ClassRef(game), keep, MakeString(u"static"));
    // Remembered to prove that the string really moved. Without a changed reference, the text
    // checks below would pass even if nothing had been rewritten.
    const JavaRef before = LoadWord(object, d);
    SetStressCollection(true);
    Collect(CollectionKind::Full);
    Collect(CollectionKind::Full);
    SetStressCollection(false);
    EXPECT_NE(LoadWord(object, d), before);
    EXPECT_EQ(StringText(LoadWord(object, d)), u"in d");
    EXPECT_EQ(StringText(LoadWord(object, i)), u"in i");
    // The long's word has to come through unchanged, which shows that the collector goes by the
    // field's declared type and does not treat each word as a reference.
    EXPECT_EQ(LoadWord(object, c), 0xFFFF0000u);
    EXPECT_EQ(StringText(LoadWord(ClassRef(game), keep)), u"static") << "statics are roots";
}

// A check that runs out of memory is no refusal: the class waits, unchecked, for its next use.
TEST_F(JarClasses, ACheckWithoutMemoryLeavesTheClassToBeCheckedAtItsNextUse)
{
    VmThread* thread = CurrentThread();
    // Leaves the verifier no memory from here on, until the second call with false lifts the
    // limit.
    LimitVerifierMemoryForTests(true, 0);
    EXPECT_EQ(LoadClass("com/example/Game"), nullptr);
    EXPECT_STREQ(thread->pendingClass, "java/lang/OutOfMemoryError");
    // The exception stays pending until it is cleared, and the next load should start without one.
    ClearPendingException(thread);
    RtClass* base = FindLoadedClass("com/example/Base");
    ASSERT_NE(base, nullptr);
    // Base stays registered but unverified. A class that fails to link is treated differently: the
    // next test expects FindLoadedClass to return null for it.
    EXPECT_EQ(base->state, ClassState::Unverified);
    EXPECT_EQ(LoadClass("com/example/Game"), nullptr) << "still no memory";
    ClearPendingException(thread);

    LimitVerifierMemoryForTests(false, 0);
    RtClass* game = LoadClass("com/example/Game");
    ASSERT_NE(game, nullptr) << thread->pendingClass << " " << thread->pendingMessage;
    // The waiting record is taken up again and not replaced: Game's superclass is the same pointer
    // as before, and Base has now passed on to Linked.
    EXPECT_EQ(game->super, base);
    EXPECT_EQ(base->state, ClassState::Linked);
    EXPECT_EQ(LoadClass("com/example/Base"), base);
}

// Class files that link against other versions of their supers than they were compiled with.
TEST(VmLink, LinkingErrorsLeaveTheClassOutAndAnExceptionPending)
{
    // java/link-first and java/link-second, compiled against the ROM at build time.
    test::ScratchDir dir;
    // Starts with the class file magic number, so the refusal has to come from what follows it.
    // The space after \xBE also ends the hex escape.
    test::WriteTextFile(dir / "bad/c8/Bad.class", "\xCA\xFE\xBA\xBE not a class");
    const std::string one = MIVREL_LINK_FIRST_CLASSES;
    const std::string two = MIVREL_LINK_SECOND_CLASSES;
    const std::string bad = dir / "bad";
    // Mixes the two compilations so that classes meet supers they were not compiled against. Each
    // case has its own top directory, so one JAR serves them all. c5/M is deliberately not packed
    // and c9 has no files, which gives the two cases of a missing class.
    std::vector<std::uint8_t> jar = MakeJar(dir,
        { { one, "c1/F.class" }, { two, "c1/X.class" }, { one, "c2/I.class" },
            { two, "c2/X.class" }, { one, "c3/C.class" }, { two, "c3/X.class" },
            { one, "c4/A.class" }, { two, "c4/B.class" }, { two, "c5/X.class" },
            { one, "c6/P.class" }, { two, "c6/X.class" }, { one, "c7/a/Hidden.class" },
            { two, "c7/b/X.class" }, { bad, "c8/Bad.class" }, { two, "java/lang/Evil.class" } });

    struct Case {
        const char* load;
        const char* exception;
        const char* messageStart;
    };
    // Where the exception is the general java/lang/Error, the message begins with the specific
    // error's name. For a missing class it is the name of the class that could not be found: c5/X
    // fails over c5/M, while c9/Nowhere names itself.
    const Case cases[] = {
        { "c1/X", "java/lang/Error", "VerifyError: cannot inherit from final class: c1/F" },
        { "c2/X", "java/lang/Error", "IncompatibleClassChangeError: superclass is an interface" },
        { "c3/X", "java/lang/Error", "IncompatibleClassChangeError: implements a class: c3/C" },
        { "c4/A", "java/lang/Error", "ClassCircularityError" },
        { "c5/X", "java/lang/NoClassDefFoundError", "c5/M" },
        { "c6/X", "java/lang/Error", "VerifyError: overrides final method: f" },
        { "c7/b/X", "java/lang/Error",
            "IllegalAccessError: cannot access superclass: c7/a/Hidden" },
        { "c8/Bad", "java/lang/Error", "ClassFormatError" },
        { "c9/Nowhere", "java/lang/NoClassDefFoundError", "c9/Nowhere" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.load);
        // A new run for each case, so that loaded classes and the pending exception do not carry
        // over.
        CoreRun run(1 << 20);
        ASSERT_TRUE(run.Started());
        testhooks::MountFile("/app.jar", jar);
        VmThread* thread = CurrentThread();
        EXPECT_EQ(LoadClass(c.load), nullptr);
        EXPECT_TRUE(thread->exceptionPending);
        EXPECT_STREQ(thread->pendingClass, c.exception);
        // rfind with position 0 can match only at the start, so this tests for a prefix and leaves
        // the rest of the message open.
        EXPECT_EQ(std::string(thread->pendingMessage).rfind(c.messageStart, 0), 0u)
            << thread->pendingMessage;
        EXPECT_EQ(FindLoadedClass(c.load), nullptr);
        if (std::string(c.load) == "c4/A") {
            // A and B need each other as supers, so B was being loaded when the circle was found.
            // It has to be gone as well, not left half linked.
            EXPECT_EQ(FindLoadedClass("c4/B"), nullptr);
        }
    }
    // A system package from the JAR ends the run, as the class-source check decides
    CoreRun run(1 << 20);
    testhooks::MountFile("/app.jar", jar);
    try {
        // LoadClass is expected not to return here: the run ends by throwing RunExit, not by
        // leaving an exception pending as in the cases above.
        LoadClass("java/lang/Evil");
        FAIL() << "a system class was loaded from the JAR";
    } catch (const RunExit& exit) {
        EXPECT_EQ(exit.ExitCode(), -1);
    }
    EXPECT_EQ(testhooks::VmOutput(), "Fatal error: Cannot load system package from Jar\n");
}

TEST(VmLink, AssignabilityFollowsTheCheckcastRules)
{
    CoreRun run(1 << 20);
    ASSERT_TRUE(run.Started());
    RtClass* object = ObjectClass();
    RtClass* string = StringClass();
    RtClass* thread = LoadClass("java/lang/Thread");
    RtClass* runnable = LoadClass("java/lang/Runnable");
    RtClass* ints = PrimitiveArrayClass(kVmArrayInt);
    RtClass* bytes = PrimitiveArrayClass(kVmArrayByte);
    RtClass* objects = ArrayClassOf(object);
    RtClass* strings = ArrayClassOf(string);
    RtClass* stringGrid = LoadClass("[[Ljava/lang/String;");
    ASSERT_TRUE(thread && runnable && stringGrid);
    // Both ways to an array class, by descriptor and from the element class, have to give the same
    // record, because classes are compared by pointer.
    EXPECT_EQ(stringGrid, ArrayClassOf(strings)) << "one record per array class";
    EXPECT_EQ(LoadClass("[I"), ints);
    struct Case {
        RtClass* from;
        RtClass* to;
        bool assignable;
    };
    // Arrays of references follow their elements: String[][] goes to Object[] because its element
    // String[] is an Object. Primitive arrays match only their own kind, so int[] is an Object but
    // not an Object[], and byte[] is not an int[]. An interface can be assigned to Object, but not
    // the other way round.
    const Case cases[] = {
        { string, object, true },
        { thread, runnable, true },
        { runnable, object, true },
        { object, runnable, false },
        { string, runnable, false },
        { object, string, false },
        { strings, objects, true },
        { stringGrid, objects, true },
        { objects, strings, false },
        { ints, object, true },
        { ints, objects, false },
        { bytes, ints, false },
        { ints, ints, true },
        { strings, runnable, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAssignable(c.from, c.to), c.assignable) << c.from->name << " -> " << c.to->name;
}

} // namespace
} // namespace platform::vm
