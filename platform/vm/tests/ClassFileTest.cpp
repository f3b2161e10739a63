// The class-file parser against javap's reading of javac's output, and against hand-made bytes
// that break one rule each.
#include "platform/vm/ClassFile.h"
#include "platform/vm/Jar.h"
#include "platform/vm/tests/JavaFixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <map>

namespace platform::vm {
namespace {

using test::JavapClass;
using test::JavapMember;
using test::TestArena;

// javap writes the names of interfaces and thrown classes with dots and the parser keeps them with
// slashes, so java.lang.Runnable has to become java/lang/Runnable before the two are compared.
std::string SlashForm(std::string name)
{
    for (char& c : name) {
        if (c == '.')
            c = '/';
    }
    return name;
}

// The words are javap's own. A tag outside the list gives "?", which matches none of them, so the
// comparison fails with the constant's number in the trace.
const char* TagName(std::uint8_t tag)
{
    switch (tag) {
    case kConstantUtf8:
        return "Utf8";
    case kConstantInteger:
        return "Integer";
    case kConstantFloat:
        return "Float";
    case kConstantLong:
        return "Long";
    case kConstantDouble:
        return "Double";
    case kConstantClass:
        return "Class";
    case kConstantString:
        return "String";
    case kConstantFieldref:
        return "Fieldref";
    case kConstantMethodref:
        return "Methodref";
    case kConstantInterfaceMethodref:
        return "InterfaceMethodref";
    case kConstantNameAndType:
        return "NameAndType";
    case kConstantMethodHandle:
        return "MethodHandle";
    case kConstantMethodType:
        return "MethodType";
    case kConstantInvokeDynamic:
        return "InvokeDynamic";
    }
    return "?";
}

// A constant as javap prints it; floats compare by value, so they come back as the value
// javap's text parses to.
void ExpectConstantMatches(const ConstantEntry& entry, const std::string& printed)
{
    // Most constants are references, which javap prints as # and a pool index. Both texts are made
    // up front, though a given tag may use only one of them or none.
    std::string ref1 = "#" + std::to_string(entry.first);
    std::string ref2 = "#" + std::to_string(entry.second);
    switch (entry.tag) {
    case kConstantUtf8:
        EXPECT_EQ(entry.utf8, printed);
        // Holds for texts with a U+0000 as well, since modified UTF-8 writes that character in two
        // bytes, neither of them zero.
        EXPECT_EQ(entry.length, std::strlen(entry.utf8));
        break;
    case kConstantInteger:
        EXPECT_EQ(std::to_string(static_cast<std::int32_t>(entry.bits)), printed);
        break;
    case kConstantLong:
        // javap ends a long with the letter l, so 7 is printed as 7l.
        EXPECT_EQ(std::to_string(static_cast<std::int64_t>(entry.bits)) + "l", printed);
        break;
    case kConstantFloat:
        // Only the low 32 bits hold a float. strtof stops at the letter that javap puts after the
        // number, so the suffix need not be cut off.
        EXPECT_EQ(std::bit_cast<float>(static_cast<std::uint32_t>(entry.bits)),
            std::strtof(printed.c_str(), nullptr));
        break;
    case kConstantDouble:
        EXPECT_EQ(std::bit_cast<double>(entry.bits), std::strtod(printed.c_str(), nullptr));
        break;
    case kConstantClass:
    case kConstantString:
    case kConstantMethodType:
        EXPECT_EQ(ref1, printed);
        break;
    case kConstantNameAndType:
        EXPECT_EQ(ref1 + ":" + ref2, printed);
        break;
    case kConstantInvokeDynamic: // the bootstrap method is an index, not a constant
        EXPECT_EQ(ref1 + ":" + ref2, printed);
        break;
    case kConstantMethodHandle: // the reference kind, then the reference
        EXPECT_EQ(std::to_string(entry.first) + ":" + ref2, printed);
        break;
    default:
        // The field, method and interface method references: the class and the name-and-type,
        // joined by a dot, as in #4.#15.
        EXPECT_EQ(ref1 + "." + ref2, printed);
    }
}

// Counts parameters and not words, so a long is one here, unlike in MethodArgumentWords. In
// (I[[JLjava/lang/String;)V the int is the first, the two brackets are skipped and the array
// counts once, and the class name is jumped over to its semicolon, which makes three. The
// descriptor must be well formed, as nothing checks for its end.
int ParameterCount(const char* descriptor)
{
    int count = 0;
    for (const char* p = descriptor + 1; *p != ')'; ++p) {
        while (*p == '[')
            ++p;
        if (*p == 'L')
            p = std::strchr(p, ';');
        ++count;
    }
    return count;
}

// Compares everything that both sides describe. The sizes are checked with ASSERT because the
// loops after them index both lists by the same number; a failed one leaves this function but not
// the calling test.
void ExpectSameClass(const ClassFile& parsed, const JavapClass& javap)
{
    SCOPED_TRACE(javap.thisClass);
    EXPECT_EQ(parsed.minorVersion, javap.minorVersion);
    EXPECT_EQ(parsed.majorVersion, javap.majorVersion);
    EXPECT_EQ(parsed.accessFlags, javap.flags);
    EXPECT_STREQ(parsed.name, javap.thisClass.c_str());
    // A class without a superclass has a null name in the parser's result and an empty one in
    // javap's.
    EXPECT_EQ(parsed.superName ? parsed.superName : "", javap.superClass);
    ASSERT_EQ(parsed.interfaceCount, javap.interfaces.size());
    for (std::size_t i = 0; i < javap.interfaces.size(); ++i)
        EXPECT_EQ(parsed.interfaceNames[i], SlashForm(javap.interfaces[i]));
    EXPECT_EQ(parsed.sourceFile ? parsed.sourceFile : "", javap.sourceFile);

    // Index 0 is no constant, and constantCount is one more than the highest index, as in the
    // class file itself.
    for (std::uint16_t i = 1; i < parsed.constantCount; ++i) {
        SCOPED_TRACE("constant #" + std::to_string(i));
        const ConstantEntry& entry = parsed.constants[i];
        auto printed = javap.constants.find(i);
        if (entry.tag == kConstantUnused) { // the second slot of a long or double
            EXPECT_EQ(printed, javap.constants.end());
            continue;
        }
        ASSERT_NE(printed, javap.constants.end());
        EXPECT_EQ(TagName(entry.tag), printed->second.tag);
        ExpectConstantMatches(entry, printed->second.value);
    }
    // The loop above walks the parser's indices and would not notice a constant that only javap
    // lists; the totals do. With a count of 10 and one long, nine entries from 1 to 9 include one
    // unused slot, so javap must list eight constants.
    EXPECT_EQ(javap.constants.size() + 1,
        std::size_t(parsed.constantCount)
            - std::count_if(parsed.constants + 1, parsed.constants + parsed.constantCount,
                [](const ConstantEntry& e) { return e.tag == kConstantUnused; }));

    ASSERT_EQ(parsed.fieldCount, javap.fields.size());
    for (std::size_t i = 0; i < javap.fields.size(); ++i) {
        const FieldInfo& field = parsed.fields[i];
        const JavapMember& expected = javap.fields[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(field.name, expected.name);
        EXPECT_EQ(field.descriptor, expected.descriptor);
        EXPECT_EQ(field.accessFlags, expected.flags);
        // Index 0 stands for a field without a ConstantValue, which works because no constant has
        // that index.
        EXPECT_EQ(field.constantValueIndex != 0, !expected.constantValue.empty());
        if (field.constantValueIndex) {
            // javap prints "int 42", "String hello", ...: the value after the type word.
            const std::string& text = expected.constantValue;
            const ConstantEntry& value = parsed.constants[field.constantValueIndex];
            // Cuts at the first space only, so a string constant that contains spaces itself keeps
            // them.
            std::string printed = text.substr(text.find(' ') + 1);
            // A String constant only refers to its text, so its own match would compare an index;
            // the text is one step further, at value.first.
            if (value.tag == kConstantString)
                EXPECT_EQ(parsed.constants[value.first].utf8, printed);
            else
                ExpectConstantMatches(value, printed);
        }
    }

    ASSERT_EQ(parsed.methodCount, javap.methods.size());
    for (std::size_t i = 0; i < javap.methods.size(); ++i) {
        const MethodInfo& method = parsed.methods[i];
        const JavapMember& expected = javap.methods[i];
        SCOPED_TRACE(expected.name + expected.descriptor);
        EXPECT_EQ(method.name, expected.name);
        EXPECT_EQ(method.descriptor, expected.descriptor);
        EXPECT_EQ(method.accessFlags, expected.flags);
        // Abstract and native methods have no code, which the fixture shows as a negative stack
        // size.
        EXPECT_EQ(method.code != nullptr, expected.stack >= 0);
        if (method.code) {
            EXPECT_EQ(method.maxStack, expected.stack);
            EXPECT_EQ(method.maxLocals, expected.locals);
            // javap's args_size counts parameters (and `this`), not words.
            EXPECT_EQ(
                ParameterCount(method.descriptor) + ((method.accessFlags & kAccStatic) ? 0 : 1),
                expected.argsSize);
        }
        ASSERT_EQ(method.handlerCount, expected.handlers.size());
        for (std::size_t k = 0; k < expected.handlers.size(); ++k) {
            const ExceptionHandler& handler = method.handlers[k];
            EXPECT_EQ(handler.startPc, expected.handlers[k].from);
            EXPECT_EQ(handler.endPc, expected.handlers[k].to);
            EXPECT_EQ(handler.handlerPc, expected.handlers[k].target);
            const char* type
                = handler.catchType ? ConstantClassName(parsed, handler.catchType) : "any";
            // A catch type of 0 catches everything, as javac writes for a finally block, and is
            // javap's "any". It must not be looked up as a constant.
            EXPECT_STREQ(type, expected.handlers[k].type.c_str());
        }
        ASSERT_EQ(method.lineNumberCount, expected.lines.size());
        for (std::size_t k = 0; k < expected.lines.size(); ++k) {
            // The expected pairs hold the line first and the bytecode offset second, as javap
            // prints them.
            EXPECT_EQ(method.lineNumbers[k].line, expected.lines[k].first);
            EXPECT_EQ(method.lineNumbers[k].startPc, expected.lines[k].second);
        }
        ASSERT_EQ(method.thrownCount, expected.thrown.size());
        for (std::size_t k = 0; k < expected.thrown.size(); ++k)
            EXPECT_EQ(ConstantClassName(parsed, method.thrown[k]), SlashForm(expected.thrown[k]));
    }
}

// java/samples, compiled, packed and described by javap at build time: the sample has
// a member of every kind, the shape is an interface with a default method, and the modern
// class has what javac makes of newer language features: lambdas and a method reference
// (method handles, method types, invokedynamic), an enum, an inner class, generics, a
// string switch, try-with-resources (stack maps).
std::vector<std::uint8_t> SampleClassBytes()
{
    return test::ReadFileBytes(MIVREL_SAMPLES_CLASSES "/com/example/Sample.class");
}

TEST(ClassFile, ReadsFromAJarWhatJavapPrints)
{
    const std::vector<std::string> names = test::ClassNamesUnder(MIVREL_SAMPLES_CLASSES);
    // The list is pinned so that a sample added or dropped, or a compiler that makes other
    // classes, fails here and does not silently change what the test covers.
    ASSERT_EQ(names,
        (std::vector<std::string> { "com/example/Modern", "com/example/Modern$Color",
            "com/example/Modern$Inner", "com/example/Sample", "com/example/Shape" }));
    std::vector<std::uint8_t> jarBytes = test::ReadFileBytes(MIVREL_SAMPLES_JAR);
    JarArchive archive;
    ASSERT_EQ(OpenJar(MemoryJarSource(jarBytes.data(), static_cast<std::uint32_t>(jarBytes.size())),
                  &archive),
        JarStatus::Ok);

    std::map<std::string, JavapClass> javap;
    const std::string described = test::ReadTextFile(MIVREL_SAMPLES_JAVAP);
    for (JavapClass& cls : test::ParseJavapClasses(described))
        javap[cls.thisClass] = std::move(cls);
    // Checks that javap described as many classes as were compiled; the look-up by name further
    // down relies on it.
    ASSERT_EQ(javap.size(), names.size());

    auto work = std::make_unique<JarWorkArea>();
    for (const std::string& name : names) {
        std::string entryName = name + ".class";
        JarEntry entry;
        ASSERT_EQ(FindJarEntry(archive, entryName.c_str(), &entry), JarStatus::Ok);
        std::vector<std::uint8_t> bytes(entry.size);
        ASSERT_EQ(
            ReadJarEntry(archive, entryName.c_str(), entry, bytes.data(), *work), JarStatus::Ok);
        // Compared with the file on disk before parsing, so that a fault in unpacking the archive
        // is not mistaken for one in the parser.
        EXPECT_EQ(bytes, test::ReadFileBytes(MIVREL_SAMPLES_CLASSES "/" + entryName));

        // Holds the memory of the parsed class, so it has to outlive `parsed`; each class gets a
        // new one.
        TestArena arena;
        const ClassFile* parsed = nullptr;
        ASSERT_EQ(ParseClassFile(bytes.data(), bytes.size(), arena.Allocator(), &parsed),
            ClassFileStatus::Ok);
        ASSERT_EQ(javap.count(name), 1u) << name;
        ExpectSameClass(*parsed, javap[name]);
    }
}

TEST(ClassFile, ResultOwnsItsBytesUnlessCodeIsBorrowed)
{
    std::vector<std::uint8_t> bytes = SampleClassBytes();
    for (bool borrow : { false, true }) {
        SCOPED_TRACE(borrow ? "borrowed" : "copied");
        TestArena arena;
        const ClassFile* parsed = nullptr;
        ASSERT_EQ(
            ParseClassFile(bytes.data(), bytes.size(), arena.Allocator(), &parsed, { borrow }),
            ClassFileStatus::Ok);
        const MethodInfo* guarded = FindMethod(*parsed, "guarded", "(Ljava/lang/String;)I");
        ASSERT_NE(guarded, nullptr);
        // The code pointer tells whether the bytecode was copied: it lies within the input exactly
        // when borrowing was asked for.
        bool inInput = guarded->code >= bytes.data() && guarded->code < bytes.data() + bytes.size();
        EXPECT_EQ(inInput, borrow);
        // The name must lie outside the input in both modes, because borrowing covers the code
        // only.
        EXPECT_FALSE(parsed->name >= reinterpret_cast<const char*>(bytes.data())
            && parsed->name < reinterpret_cast<const char*>(bytes.data() + bytes.size()));
        EXPECT_EQ(guarded->returnKind, 'I');
        // A double takes two words and a float one, which makes three.
        EXPECT_EQ(FindMethod(*parsed, "mix", "(DF)D")->argumentWords, 3);
        EXPECT_EQ(FindField(*parsed, "grid", "[[I")->accessFlags, kAccTransient);
        // The same name with another descriptor is another field, so the look-up must not settle
        // for the name alone.
        EXPECT_EQ(FindField(*parsed, "grid", "[I"), nullptr);
    }
}

// Every prefix of a real class file is refused, and none is read past its end (the copy
// is exactly as long as the prefix, so ASan sees any over-read).
TEST(ClassFile, EveryTruncationIsRefused)
{
    std::vector<std::uint8_t> bytes = SampleClassBytes();
    // Stops one short of the full length, which is the only length that must parse.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + length);
        TestArena arena;
        static const ClassFile sentinel {};
        // Starts out non-null so that the check below proves the parser clears the result on
        // failure; had it started as null, a parser that never touched it would pass.
        const ClassFile* parsed = &sentinel;
        ClassFileStatus status
            = ParseClassFile(prefix.data(), prefix.size(), arena.Allocator(), &parsed);
        ASSERT_NE(status, ClassFileStatus::Ok) << "length " << length;
        EXPECT_EQ(parsed, nullptr);
    }
}

TEST(ClassFile, AFailingAllocatorGivesOutOfMemory)
{
    std::vector<std::uint8_t> bytes = SampleClassBytes();
    // This run counts the blocks that a full parse takes. Allowing 0, 1 and so on up to one fewer
    // than that makes a different allocation fail each time, so each place where the parser asks
    // for memory is tried.
    TestArena unlimited;
    const ClassFile* parsed = nullptr;
    ASSERT_EQ(ParseClassFile(bytes.data(), bytes.size(), unlimited.Allocator(), &parsed),
        ClassFileStatus::Ok);
    for (int allowed = 0; allowed < unlimited.Blocks(); ++allowed) {
        TestArena arena(allowed);
        EXPECT_EQ(ParseClassFile(bytes.data(), bytes.size(), arena.Allocator(), &parsed),
            ClassFileStatus::OutOfMemory)
            << allowed << " blocks";
    }
}

// A small class made by hand, so that each case can break exactly one byte or field:
//   public class Foo { public static final long x = <ConstantValue #7>; }
struct HandMadeClass {
    // The members below are offsets into these bytes. They stay right as long as a case overwrites
    // bytes in place or cuts or adds at the end.
    std::vector<std::uint8_t> bytes;
    std::size_t major; // u2
    std::size_t poolCount; // u2
    std::size_t fooText; // the 'F' of "Foo"
    std::size_t xTag; // tag of the Utf8 "x"
    std::size_t xText; // its one byte
    std::size_t jText; // the descriptor's one byte
    std::size_t accessFlags; // u2 of the class
    std::size_t superClass; // u2
    std::size_t fieldCount; // u2
    // With more than one copy of the field, this is the offset in the last copy.
    std::size_t attributeLength; // u4 of the ConstantValue attribute
};

// `fieldCopies` repeats the same field, name and descriptor included, and sets the field count to
// match, so with 2 the class is well formed except for the duplicate.
HandMadeClass MakeClass(int fieldCopies = 1)
{
    HandMadeClass c;
    auto& b = c.bytes;
    auto u1 = [&](unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); };
    // Class files are big-endian, so the high byte goes first: 52 becomes 00 34.
    auto u2 = [&](unsigned v) {
        u1(v >> 8);
        u1(v & 0xFF);
    };
    auto utf8 = [&](const char* text) {
        u1(kConstantUtf8);
        u2(static_cast<unsigned>(std::strlen(text)));
        for (const char* p = text; *p; ++p)
            u1(static_cast<unsigned char>(*p));
    };
    u2(0xCAFE), u2(0xBABE); // magic
    u2(0); // minor
    c.major = b.size();
    u2(52);
    c.poolCount = b.size();
    // One more than the last index: the entries run from #1 to #9, with the long taking both #7
    // and #8.
    u2(10);
    // Skips the tag byte and the two bytes of length to reach the first character.
    c.fooText = b.size() + 3;
    utf8("Foo"); // #1
    u1(kConstantClass), u2(1); // #2
    utf8("java/lang/Object"); // #3
    u1(kConstantClass), u2(3); // #4
    c.xTag = b.size();
    c.xText = b.size() + 3;
    utf8("x"); // #5
    c.jText = b.size() + 3;
    utf8("J"); // #6
    // Four halves of 16 bits, the highest first, which makes the value 7. That it equals its own
    // index is a coincidence of this class.
    u1(kConstantLong), u2(0), u2(0), u2(0), u2(7); // #7 and #8
    utf8("ConstantValue"); // #9
    c.accessFlags = b.size();
    u2(kAccPublic | kAccSuper);
    u2(2); // this
    c.superClass = b.size();
    u2(4); // super
    u2(0); // interfaces
    c.fieldCount = b.size();
    u2(static_cast<unsigned>(fieldCopies));
    for (int i = 0; i < fieldCopies; ++i) {
        // Flags, then the name #5, the descriptor #6 and a count of one attribute.
        u2(kAccPublic | kAccStatic | kAccFinal), u2(5), u2(6), u2(1);
        u2(9); // ConstantValue
        c.attributeLength = b.size();
        // The attribute's length as four bytes, 2, and then its content: the index of constant #7.
        u2(0), u2(2), u2(7);
    }
    u2(0); // methods
    u2(0); // attributes
    return c;
}

// Overwrites two bytes without changing the size, so the recorded offsets stay right. Both bytes
// must already exist.
void PutU2(std::vector<std::uint8_t>& bytes, std::size_t at, unsigned value)
{
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// For tests that need only the status: the arena ends with this call, and the parsed class with
// it.
ClassFileStatus Parse(const std::vector<std::uint8_t>& bytes)
{
    TestArena arena;
    const ClassFile* parsed = nullptr;
    return ParseClassFile(bytes.data(), bytes.size(), arena.Allocator(), &parsed);
}

TEST(ClassFile, AcceptsVersions45To52)
{
    // The two ends of the accepted range and one version between them.
    for (unsigned major : { 45u, 48u, 52u }) {
        SCOPED_TRACE(major);
        HandMadeClass c = MakeClass();
        PutU2(c.bytes, c.major, major);
        TestArena arena;
        const ClassFile* parsed = nullptr;
        ASSERT_EQ(ParseClassFile(c.bytes.data(), c.bytes.size(), arena.Allocator(), &parsed),
            ClassFileStatus::Ok);
        EXPECT_EQ(parsed->majorVersion, major);
        EXPECT_STREQ(parsed->name, "Foo");
        EXPECT_STREQ(parsed->superName, "java/lang/Object");
        ASSERT_EQ(parsed->fieldCount, 1);
        EXPECT_EQ(parsed->fields[0].constantValueIndex, 7);
        EXPECT_EQ(parsed->constants[7].bits, 7u);
        // The slot after a long exists but holds nothing, and must not be mistaken for a constant.
        EXPECT_EQ(parsed->constants[8].tag, kConstantUnused);
    }
    HandMadeClass oldest = MakeClass();
    // The minor version is the two bytes just before the major one. A minor version other than
    // zero is accepted here, while the next test has 52.1 refused.
    PutU2(oldest.bytes, oldest.major - 2, 3); // 45.3, as JDK 1.0.2 wrote
    PutU2(oldest.bytes, oldest.major, 45);
    EXPECT_EQ(Parse(oldest.bytes), ClassFileStatus::Ok);
}

TEST(ClassFile, RefusesBrokenClassFilesCleanly)
{
    struct Case {
        const char* what;
        // Gets a class made afresh for its case, and may change bytes, cut or extend it, or
        // replace it whole, as the duplicate field does.
        std::function<void(HandMadeClass&)> breakIt;
        // The exact status, so that a class refused for some other reason than the one meant fails
        // the case.
        ClassFileStatus expected;
    };
    // Some of the numbers: a pool count of 8 makes #7 the last index, so the long there has no
    // room for its second slot. A superclass index of 10 is the first one past the pool. Cutting
    // one byte after the start of "Foo" leaves only the F of three promised bytes. With a field
    // count of 2, the four zero bytes of the method and attribute counts are read as the start of
    // a second field, and then the input ends.
    const Case cases[] = {
        { "bad magic", [](HandMadeClass& c) { c.bytes[3] = 0xBF; }, ClassFileStatus::BadMagic },
        { "version 44", [](HandMadeClass& c) { PutU2(c.bytes, c.major, 44); },
            ClassFileStatus::UnsupportedVersion },
        { "version 53", [](HandMadeClass& c) { PutU2(c.bytes, c.major, 53); },
            ClassFileStatus::UnsupportedVersion },
        { "version 52.1", [](HandMadeClass& c) { PutU2(c.bytes, c.major - 2, 1); },
            ClassFileStatus::UnsupportedVersion },
        { "pool cut inside a text", [](HandMadeClass& c) { c.bytes.resize(c.fooText + 1); },
            ClassFileStatus::Truncated },
        { "unknown tag 2", [](HandMadeClass& c) { c.bytes[c.xTag] = 2; },
            ClassFileStatus::UnknownConstantTag },
        { "method handle before version 51",
            [](HandMadeClass& c) {
                // Method handles came with version 51, so under version 50 their tag has to be
                // refused like an unknown one.
                PutU2(c.bytes, c.major, 50);
                c.bytes[c.xTag] = kConstantMethodHandle; // kind 0, reference 1
            },
            ClassFileStatus::UnknownConstantTag },
        { "long in the last slot", [](HandMadeClass& c) { PutU2(c.bytes, c.poolCount, 8); },
            ClassFileStatus::BadConstantIndex },
        { "super past the pool", [](HandMadeClass& c) { PutU2(c.bytes, c.superClass, 10); },
            ClassFileStatus::BadConstantIndex },
        { "super names a text", [](HandMadeClass& c) { PutU2(c.bytes, c.superClass, 3); },
            ClassFileStatus::BadConstantIndex },
        { "no super for a class other than Object",
            [](HandMadeClass& c) { PutU2(c.bytes, c.superClass, 0); },
            ClassFileStatus::BadConstantIndex },
        { "byte 0xFF in a text", [](HandMadeClass& c) { c.bytes[c.xText] = 0xFF; },
            ClassFileStatus::BadUtf8 },
        { "zero byte in a text", [](HandMadeClass& c) { c.bytes[c.xText] = 0; },
            ClassFileStatus::BadUtf8 },
        { "lone continuation byte", [](HandMadeClass& c) { c.bytes[c.xText] = 0x80; },
            ClassFileStatus::BadUtf8 },
        { "field named '.'", [](HandMadeClass& c) { c.bytes[c.xText] = '.'; },
            ClassFileStatus::BadName },
        { "class named 'F;o'", [](HandMadeClass& c) { c.bytes[c.fooText + 1] = ';'; },
            ClassFileStatus::BadName },
        { "descriptor Q", [](HandMadeClass& c) { c.bytes[c.jText] = 'Q'; },
            ClassFileStatus::BadDescriptor },
        { "long constant for an int field", [](HandMadeClass& c) { c.bytes[c.jText] = 'I'; },
            ClassFileStatus::BadConstantIndex },
        { "interface without abstract",
            [](HandMadeClass& c) { PutU2(c.bytes, c.accessFlags, kAccInterface); },
            ClassFileStatus::BadAccessFlags },
        { "final and abstract",
            [](HandMadeClass& c) { PutU2(c.bytes, c.accessFlags, kAccFinal | kAccAbstract); },
            ClassFileStatus::BadAccessFlags },
        { "attribute longer than its content",
            [](HandMadeClass& c) { PutU2(c.bytes, c.attributeLength + 2, 3); },
            ClassFileStatus::BadAttribute },
        { "the same field twice", [](HandMadeClass& c) { c = MakeClass(2); },
            ClassFileStatus::DuplicateMember },
        { "more fields than there are", [](HandMadeClass& c) { PutU2(c.bytes, c.fieldCount, 2); },
            ClassFileStatus::Truncated },
        { "a byte after the end", [](HandMadeClass& c) { c.bytes.push_back(0); },
            ClassFileStatus::TrailingBytes },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        HandMadeClass c = MakeClass();
        testCase.breakIt(c);
        EXPECT_EQ(Parse(c.bytes), testCase.expected);
    }
}

TEST(ClassFile, DescriptorsAreCheckedAndCounted)
{
    struct Case {
        const char* descriptor;
        int words; // -1: not a method descriptor
    };
    const Case cases[] = {
        { "()V", 0 },
        { "(IJD)I", 5 },
        { "([J[[Ljava/lang/String;Z)[B", 3 },
        { "(Ljava/lang/Object;)Ljava/lang/Object;", 1 },
        { "(I)", -1 },
        { "(V)V", -1 },
        { "(L;)V", -1 },
        { "(Ljava//Object;)V", -1 },
        { "(Ljava/lang/Object)V", -1 },
        { "()VV", -1 },
        { "I", -1 },
    };
    for (const Case& testCase : cases)
        EXPECT_EQ(MethodArgumentWords(testCase.descriptor), testCase.words) << testCase.descriptor;
    EXPECT_TRUE(IsFieldDescriptor("[[Ljava/lang/String;"));
    // V is allowed only as the return type of a method, so it is neither a field's type nor, as in
    // (V)V above, a parameter's.
    EXPECT_FALSE(IsFieldDescriptor("V"));
    EXPECT_FALSE(IsFieldDescriptor("II"));
    // An array type has at most 255 dimensions. With 256 brackets it is refused, and with one
    // bracket taken off it is accepted, so the limit is tested from both sides.
    std::string deep(256, '[');
    EXPECT_FALSE(IsFieldDescriptor((deep + "I").c_str()));
    EXPECT_TRUE(IsFieldDescriptor((deep.substr(1) + "I").c_str()));
}

} // namespace
} // namespace platform::vm
