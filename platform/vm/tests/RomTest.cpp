// The ROM image: built from every source under platform/vm/rom, self-contained, and bound: the
// native methods javap finds in its class files and the binding table name the same methods.
#include "platform/vm/Bindings.h"
#include "platform/vm/ClassFile.h"
#include "platform/vm/RomImage.h"
#include "platform/vm/tests/JavaFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <tuple>

namespace platform::vm {
namespace {

using test::JavapClass;
using test::TestArena;

struct MethodKey {
    std::string className; // slash form
    std::string name;
    std::string descriptor;
    auto operator<=>(const MethodKey&) const = default;
    std::string Text() const { return className + "." + name + descriptor; }
};

struct BindingProblems {
    std::vector<std::string> unbound; // native methods without a binding
    std::vector<std::string> unmatched; // bindings that name no native method
};

// The build's binding check, over javap's view of the class files.
BindingProblems CheckBindings(
    const std::vector<JavapClass>& classes, const std::vector<MethodKey>& bindings)
{
    std::set<MethodKey> natives;
    for (const JavapClass& cls : classes) {
        for (const test::JavapMember& method : cls.methods) {
            if (method.flags & kAccNative)
                natives.insert({ cls.thisClass, method.name, method.descriptor });
        }
    }
    std::set<MethodKey> bound(bindings.begin(), bindings.end());
    BindingProblems problems;
    for (const MethodKey& native : natives) {
        if (!bound.count(native))
            problems.unbound.push_back(native.Text());
    }
    for (const MethodKey& binding : bound) {
        if (!natives.count(binding))
            problems.unmatched.push_back(binding.Text());
    }
    return problems;
}

std::vector<MethodKey> BindingsInForce()
{
    std::vector<MethodKey> keys;
    ForEachNativeBinding(
        [](const NativeBinding& binding, void* context) {
            static_cast<std::vector<MethodKey>*>(context)->push_back(
                { binding.className, binding.methodName, binding.descriptor });
        },
        &keys);
    return keys;
}

std::string RomSourceDir()
{
    if (const char* root = std::getenv("MIVREL_SOURCE_DIR"))
        return std::string(root) + "/platform/vm/rom";
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "rom").string();
}

TEST(Rom, HoldsEverySourceAsAParsableSelfContainedClass)
{
    std::set<std::string> expected;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(RomSourceDir())) {
        if (entry.path().extension() == ".java")
            expected.insert(std::filesystem::relative(entry.path(), RomSourceDir())
                                .replace_extension()
                                .string());
    }
    ASSERT_GT(expected.size(), 50u);
    std::set<std::string> present;
    for (const RomClass& rom : RomClasses())
        present.insert(rom.name);
    for (const std::string& name : expected)
        EXPECT_TRUE(present.count(name)) << name << ".java is not in the ROM";

    for (const RomClass& rom : RomClasses()) {
        SCOPED_TRACE(rom.name);
        ASSERT_EQ(FindRomClass(rom.name), &rom);
        TestArena arena;
        const ClassFile* parsed = nullptr;
        ASSERT_EQ(ParseClassFile(rom.bytes, rom.length, arena.Allocator(), &parsed, { true }),
            ClassFileStatus::Ok);
        EXPECT_STREQ(parsed->name, rom.name);
        EXPECT_EQ(parsed->majorVersion, 52);
        for (std::uint16_t i = 1; i < parsed->constantCount; ++i) {
            const ConstantEntry& entry = parsed->constants[i];
            // No lambdas and no invokedynamic: the core resolves none of these.
            EXPECT_LT(entry.tag, kConstantMethodHandle) << "constant #" << i;
            if (entry.tag != kConstantClass)
                continue;
            std::string referenced = parsed->constants[entry.first].utf8;
            std::size_t element = referenced.find_first_not_of('[');
            if (element > 0) { // an array class: its element class must be there
                if (referenced[element] != 'L')
                    continue;
                referenced = referenced.substr(element + 1, referenced.size() - element - 2);
            }
            EXPECT_NE(FindRomClass(referenced.c_str()), nullptr) << "refers to " << referenced;
        }
    }
    EXPECT_EQ(FindRomClass("java/lang/Missing"), nullptr);
    EXPECT_EQ(FindRomClass(""), nullptr);
    EXPECT_EQ(FindRomClass("zzz"), nullptr);
}

// The natives and the runtime's object layout rely on these fields coming first, in order.
TEST(Rom, StringDeclaresValueOffsetAndCount)
{
    const RomClass* string = FindRomClass("java/lang/String");
    ASSERT_NE(string, nullptr);
    TestArena arena;
    const ClassFile* parsed = nullptr;
    ASSERT_EQ(ParseClassFile(string->bytes, string->length, arena.Allocator(), &parsed),
        ClassFileStatus::Ok);
    std::vector<std::string> instanceFields;
    for (std::uint16_t i = 0; i < parsed->fieldCount; ++i) {
        if (!(parsed->fields[i].accessFlags & kAccStatic))
            instanceFields.push_back(
                std::string(parsed->fields[i].name) + ":" + parsed->fields[i].descriptor);
    }
    EXPECT_EQ(instanceFields, (std::vector<std::string> { "value:[C", "offset:I", "count:I" }));
    EXPECT_STREQ(parsed->superName, "java/lang/Object");
}

// The core binds the natives of the CLDC classes; the system's natives (their own check) bind
// the rest of the ROM.
bool CoreOwns(const std::string& className)
{
    return className.starts_with("java/lang/") || className.starts_with("java/io/")
        || className == "com/ostrel/cldc/io/ConsoleOutputStream"
        || className == "com/ostrel/cldc/io/ConsoleErrorStream"
        || className.starts_with("com/ostrel/cldc/i18n/");
}

TEST(Rom, JavapNativesOfTheCoresClassesAndTheCoresBindingTableAgree)
{
    // Only the core's own table: tables other tests registered in this process name
    // natives of their own fixtures.
    ResetNativeBindingsForTests();
    // javap's reading of the ROM's class files, made with the ROM at build time.
    std::vector<JavapClass> classes = test::ParseJavapClasses(test::ReadTextFile(MIVREL_ROM_JAVAP));
    ASSERT_EQ(classes.size(), RomClasses().size());
    std::erase_if(classes, [](const JavapClass& cls) { return !CoreOwns(cls.thisClass); });
    ASSERT_FALSE(classes.empty());
    BindingProblems problems = CheckBindings(classes, BindingsInForce());
    std::string unbound;
    for (const std::string& text : problems.unbound)
        unbound += "\n  " + text;
    std::string unmatched;
    for (const std::string& text : problems.unmatched)
        unmatched += "\n  " + text;
    EXPECT_TRUE(problems.unbound.empty()) << "native methods without a binding:" << unbound;
    EXPECT_TRUE(problems.unmatched.empty()) << "bindings that name no native method:" << unmatched;
}

TEST(Rom, BindingCheckReportsAPlantedMismatch)
{
    // java/lamp, compiled and described by javap at build time.
    std::vector<JavapClass> classes
        = test::ParseJavapClasses(test::ReadTextFile(MIVREL_LAMP_JAVAP));
    const std::vector<MethodKey> bindings = {
        { "com/example/Lamp", "on", "()V" }, // right
        { "com/example/Lamp", "level", "(I)I" }, // wrong descriptor
        { "com/example/Lamp", "off", "()V" }, // not native
        { "com/example/Gone", "on", "()V" }, // no such class
    };
    BindingProblems problems = CheckBindings(classes, bindings);
    EXPECT_EQ(problems.unbound, (std::vector<std::string> { "com/example/Lamp.level(IJ)I" }));
    EXPECT_EQ(problems.unmatched,
        (std::vector<std::string> {
            "com/example/Gone.on()V", "com/example/Lamp.level(I)I", "com/example/Lamp.off()V" }));

    const std::vector<MethodKey> exact
        = { { "com/example/Lamp", "on", "()V" }, { "com/example/Lamp", "level", "(IJ)I" } };
    problems = CheckBindings(classes, exact);
    EXPECT_TRUE(problems.unbound.empty());
    EXPECT_TRUE(problems.unmatched.empty());
}

} // namespace
} // namespace platform::vm
