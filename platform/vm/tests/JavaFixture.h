// Test fixtures made by the real Java tools: a scratch directory, Java sources compiled by
// javac, JARs made by jar, class files described by javap -v (the oracle for the parser).
#pragma once

#include "platform/vm/ClassFile.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::vm::test {

// Parser memory from malloc, freed with the arena; after `allowedBlocks` blocks (when not -1)
// it answers null, as a full chunk would.
class TestArena {
public:
    explicit TestArena(int allowedBlocks = -1)
        : m_allowed(allowedBlocks)
    {
    }
    ClassFileAllocator Allocator() { return { &TestArena::Allocate, this }; }
    int Blocks() const { return static_cast<int>(m_blocks.size()); }

private:
    static void* Allocate(void* context, std::size_t sizeBytes)
    {
        auto* arena = static_cast<TestArena*>(context);
        if (arena->m_allowed >= 0 && arena->Blocks() >= arena->m_allowed)
            return nullptr;
        void* block = std::malloc(sizeBytes ? sizeBytes : 1);
        arena->m_blocks.emplace_back(static_cast<std::uint8_t*>(block));
        return block;
    }
    struct Free {
        void operator()(std::uint8_t* block) const { std::free(block); }
    };
    std::vector<std::unique_ptr<std::uint8_t, Free>> m_blocks;
    int m_allowed;
};

// A fresh directory under the system's temporary directory, removed with its contents.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

private:
    std::string m_path;
};

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteTextFile(const std::string& path, const std::string& text); // makes parent dirs

// Runs a tool (found on PATH); fails the test when it exits with another code than 0.
std::string RunTool(const std::vector<std::string>& argv);

// Writes the sources (relative path -> text) under dir/src and compiles them for Java 8 into
// dir/classes. With `bootClassPath` (a directory of Java sources or class files, such as
// platform/vm/rom) they compile against it instead of the JDK, and only they are compiled.
void CompileJava(const ScratchDir& dir, const std::map<std::string, std::string>& sources,
    const std::string& bootClassPath = "");

// Every .class file under a directory, as slash names ("com/example/Game").
std::vector<std::string> ClassNamesUnder(const std::string& directory);

// What `javap -v -p` prints about a class file, parsed.
struct JavapConstant {
    std::string tag; // "Utf8", "Methodref", ...
    // As printed: "#2.#3", "#5:#6", "#4", "42", "12l", "1.5f", a text. javap trims the blanks
    // around a text and escapes control characters, so fixtures keep to plain texts.
    std::string value;
};

struct JavapHandler {
    int from;
    int to;
    int target;
    std::string type; // "any" or a slash class name
};

struct JavapMember {
    std::string name; // "<init>", "<clinit>" or the member's name
    std::string descriptor;
    unsigned flags = 0;
    std::string constantValue; // "int 42", "String hello", ... for fields
    int stack = -1; // -1 without a Code attribute
    int locals = -1;
    int argsSize = -1;
    std::vector<JavapHandler> handlers;
    std::vector<std::pair<int, int>> lines; // line, pc
    std::vector<std::string> thrown; // dot form
};

struct JavapClass {
    int minorVersion = -1;
    int majorVersion = -1;
    unsigned flags = 0;
    std::string thisClass; // slash form
    std::string superClass; // slash form, empty for java/lang/Object
    std::vector<std::string> interfaces; // dot form, in order
    std::map<int, JavapConstant> constants;
    std::vector<JavapMember> fields;
    std::vector<JavapMember> methods;
    std::string sourceFile;
};

JavapClass ParseJavap(const std::string& output);
// Runs javap -v -p over the class files (one run) and parses each class.
std::vector<JavapClass> Javap(const std::vector<std::string>& classFiles);

} // namespace platform::vm::test
