// The JDK's tools for tests that make Java inputs while they run (sources they generate, class
// files they take apart): javac, jar and javap -v as the oracle for the class-file parser. Fixed
// sources are compiled at build time instead (mivrel_java_fixture in cmake/Mivrel.cmake).
#pragma once

#include "platform/testsupport/Files.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform::testsupport {

// Runs a tool (found on PATH) and returns its standard output; fails the test when it exits
// with another code than 0.
std::string RunTool(const std::vector<std::string>& argv, const std::string& input = "");

// Writes the sources (relative path -> text) under directory/src and compiles them for Java 8
// into directory/classes. With `bootClassPath` (a directory of Java sources or class files, such
// as the ROM's) they compile against it instead of the JDK, and only they are compiled.
void CompileJava(const std::string& directory, const std::map<std::string, std::string>& sources,
    const std::string& bootClassPath = "");
inline void CompileJava(const ScratchDir& dir, const std::map<std::string, std::string>& sources,
    const std::string& bootClassPath = "")
{
    CompileJava(dir.Path(), sources, bootClassPath);
}

// CompileJava, then the other files (relative path -> bytes) beside the classes, all packed by
// `jar` into directory/app.jar; returns the JAR's path.
std::string BuildJar(const std::string& directory,
    const std::map<std::string, std::string>& sources,
    const std::map<std::string, std::vector<std::uint8_t>>& files = {},
    const std::string& bootClassPath = "");

// Every .class file under a directory, as slash names ("com/example/Game"), sorted.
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
// The classes of one javap run over several class files (each text starts with "Classfile "),
// such as a fixture's MIVREL_<NAME>_JAVAP file holds.
std::vector<JavapClass> ParseJavapClasses(const std::string& output);
// Runs javap -v -p over the class files (one run) and parses each class.
std::vector<JavapClass> Javap(const std::vector<std::string>& classFiles);

} // namespace platform::testsupport
