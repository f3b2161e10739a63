/*
 * Drives the JDK's command-line tools for tests and turns javap's printed text into structures.
 * Sources are written under src, compiled into classes and, for a JAR, packed together with extra
 * files from that same tree. On the reading side a javap run is cut into one text per class, and a
 * line-by-line state machine fills a JavapClass from each.
 */
#include "platform/testsupport/Java.h"

#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

namespace platform::testsupport {

namespace fs = std::filesystem;

std::string RunTool(const std::vector<std::string>& argv, const std::string& input)
{
    CommandResult result = RunCommand(argv, input);
    std::string line;
    for (const std::string& arg : argv)
        line += arg + " ";
    // EXPECT_EQ does not end the test, so the output comes back after a failed run too, and the
    // caller's next steps still run.
    EXPECT_EQ(result.exitCode, 0) << line << "\n" << result.output;
    return result.output;
}

void CompileJava(const std::string& directory, const std::map<std::string, std::string>& sources,
    const std::string& bootClassPath)
{
    const std::string classes = directory + "/classes";
    std::vector<std::string> argv = { "javac", "-source", "8", "-target", "8", "-Xlint:-options",
        "-encoding", "UTF-8", "-d", classes };
    if (!bootClassPath.empty()) {
        // A tree of sources (the ROM's) or of class files: javac finds java.lang there and
        // compiles only the sources given here.
        for (const char* option : { "-bootclasspath", "-sourcepath" }) {
            argv.push_back(option);
            argv.push_back(bootClassPath);
        }
        // Without this javac would also write class files for the sources it finds through
        // -sourcepath, and they would end up in the classes tree and in the JAR.
        argv.push_back("-implicit:none");
    }
    for (const auto& [path, text] : sources) {
        const std::string file = directory + "/src/" + path;
        WriteTextFile(file, text);
        argv.push_back(file);
    }
    fs::create_directories(classes);
    RunTool(argv);
}

std::string BuildJar(const std::string& directory,
    const std::map<std::string, std::string>& sources,
    const std::map<std::string, std::vector<std::uint8_t>>& files, const std::string& bootClassPath)
{
    CompileJava(directory, sources, bootClassPath);
    const std::string classes = directory + "/classes";
    for (const auto& [path, bytes] : files)
        WriteFileBytes(classes + "/" + path, bytes);
    const std::string jar = directory + "/app.jar";
    // -C with "." makes the entry names relative to the classes directory, as in
    // com/example/Game.class.
    RunTool({ "jar", "cf", jar, "-C", classes, "." });
    return jar;
}

std::vector<std::string> ClassNamesUnder(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (entry.path().extension() != ".class")
            continue;
        std::string name = fs::relative(entry.path(), directory).replace_extension().string();
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

std::string Trim(const std::string& text)
{
    std::size_t begin = text.find_first_not_of(' ');
    std::size_t end = text.find_last_not_of(' ');
    return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

unsigned ParseFlags(const std::string& line)
{
    std::size_t open = line.find("(0x");
    // "flags: (0x0021) ACC_PUBLIC, ACC_SUPER" is read from past the "(0x"; stoul stops at the ")"
    // and gives 0x21, or 33.
    return open == std::string::npos ? 0 : std::stoul(line.substr(open + 3), nullptr, 16);
}

// "  public static native int f(long);" -> "f"; a constructor -> "<init>"; "static {};"
// -> "<clinit>"; a field "  int[] x;" -> "x".
std::string MemberName(const std::string& declaration, bool isMethod)
{
    std::string text = Trim(declaration);
    if (text == "static {};")
        return "<clinit>";
    std::size_t end = isMethod ? text.find('(') : text.find_first_of(";=");
    std::string head = Trim(text.substr(0, end));
    // With no blank in the head find_last_of gives npos, and npos + 1 wraps to 0, so the whole
    // head is the name.
    std::string name = head.substr(head.find_last_of(' ') + 1);
    // javap prints a constructor under its class's dotted name, while a method name cannot hold a
    // dot.
    if (isMethod && name.find('.') != std::string::npos)
        return "<init>";
    return name;
}

} // namespace

// Works in two phases switched by the "{" and "}" lines: outside them the class header and
// constant pool are read, between them the members. Within a member, at most one of inHandlers,
// inLines and inThrows is set and tells which table the indented lines belong to.
JavapClass ParseJavap(const std::string& output)
{
    static const std::regex constantLine(R"(^\s+#(\d+) = (\w+)\s+(.*)$)");
    static const std::regex handlerLine(R"(^\s+(\d+)\s+(\d+)\s+(\d+)\s+(?:Class )?(\S+)\s*$)");
    static const std::regex lineNumberLine(R"(^\s+line (\d+): (\d+)$)");
    static const std::regex codeSizes(R"(stack=(\d+), locals=(\d+), args_size=(\d+))");

    JavapClass result;
    std::istringstream in(output);
    std::string line;
    bool inMembers = false;
    bool inHandlers = false;
    bool inLines = false;
    bool inThrows = false;
    JavapMember* member = nullptr;
    std::string declaration;
    while (std::getline(in, line)) {
        std::smatch match;
        if (!inMembers) {
            if (line.rfind("  minor version: ", 0) == 0)
                result.minorVersion = std::stoi(line.substr(17));
            else if (line.rfind("  major version: ", 0) == 0)
                result.majorVersion = std::stoi(line.substr(17));
            else if (line.rfind("  flags: ", 0) == 0)
                result.flags = ParseFlags(line);
            else if (line.rfind("  this_class: ", 0) == 0)
                result.thisClass = Trim(line.substr(line.find("//") + 2));
            else if (line.rfind("  super_class: ", 0) == 0)
                result.superClass = Trim(line.substr(line.find("//") + 2));
            else if (line == "{")
                inMembers = true;
            else if (std::regex_match(line, match, constantLine)) {
                std::string value = match[3];
                // A Utf8 entry is kept whole because its text may itself contain "//"; for the
                // other tags what follows "//" is javap's explanation and is cut off, leaving
                // "#2.#3" of a Methodref.
                if (match[2] != "Utf8") {
                    std::size_t comment = value.find("//");
                    value = Trim(value.substr(0, comment));
                }
                result.constants[std::stoi(match[1])] = { match[2], value };
            } else if (!line.empty() && line[0] != ' ' && line.rfind("Classfile ", 0) != 0
                && line != "Constant pool:" && result.majorVersion < 0) {
                // The header: "public class a.B extends a.C implements a.D, a.E" or
                // "public interface a.B extends a.D".
                bool isInterface = line.find("interface ") != std::string::npos;
                // An interface lists its parents after "extends", where a class has its super
                // class, so the keyword depends on the kind.
                std::size_t list = line.find(isInterface ? " extends " : " implements ");
                if (list != std::string::npos) {
                    // The search from list + 1 skips the blank before the keyword and finds the
                    // one after it; the names start right behind that.
                    std::stringstream names(line.substr(line.find(' ', list + 1) + 1));
                    std::string name;
                    while (std::getline(names, name, ','))
                        result.interfaces.push_back(Trim(name));
                }
            }
            continue;
        }
        if (line == "}") {
            // What follows, such as the SourceFile line, goes to the first phase again;
            // majorVersion is set by then, so it is not taken for a header.
            inMembers = false;
            member = nullptr;
            continue;
        }
        if (line.empty()) {
            member = nullptr;
            inHandlers = inLines = inThrows = false;
            continue;
        }
        // Declarations are indented by two blanks, details by four or more. The line is kept until
        // its descriptor line shows whether it is a method or a field.
        if (line.rfind("    ", 0) != 0) { // a declaration
            declaration = line;
            member = nullptr;
            continue;
        }
        if (line.rfind("    descriptor: ", 0) == 0) {
            std::string descriptor = line.substr(16);
            bool isMethod = descriptor[0] == '(';
            auto& list = isMethod ? result.methods : result.fields;
            list.push_back({});
            // push_back may move the list's elements, so the pointer is taken anew after each one
            // and not used across it.
            member = &list.back();
            member->descriptor = descriptor;
            member->name = MemberName(declaration, isMethod);
            continue;
        }
        if (!member)
            continue;
        if (line.rfind("    flags: ", 0) == 0) {
            member->flags = ParseFlags(line);
        } else if (line.rfind("    ConstantValue: ", 0) == 0) {
            member->constantValue = line.substr(19);
        } else if (std::regex_search(line, match, codeSizes)) {
            member->stack = std::stoi(match[1]);
            member->locals = std::stoi(match[2]);
            member->argsSize = std::stoi(match[3]);
        } else if (line.find("Exception table:") != std::string::npos) {
            inHandlers = true;
            inLines = inThrows = false;
        } else if (line.find("LineNumberTable:") != std::string::npos) {
            inLines = true;
            inHandlers = inThrows = false;
        } else if (line.rfind("    Exceptions:", 0) == 0) {
            inThrows = true;
            inHandlers = inLines = false;
        } else if (inHandlers && std::regex_match(line, match, handlerLine)) {
            // The pattern drops the word "Class" before a type, leaving the slash name, or "any"
            // for a catch-all handler.
            member->handlers.push_back(
                { std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]), match[4] });
        } else if (inLines && std::regex_match(line, match, lineNumberLine)) {
            member->lines.push_back({ std::stoi(match[1]), std::stoi(match[2]) });
        } else if (inThrows && line.find("throws ") != std::string::npos) {
            std::stringstream names(line.substr(line.find("throws ") + 7));
            std::string name;
            while (std::getline(names, name, ','))
                member->thrown.push_back(Trim(name));
        } else if (line.rfind("      ", 0) != 0) {
            // Indentation of less than six blanks ends the current table. Deeper lines that match
            // no pattern, such as the handlers' column headings, leave it open.
            inHandlers = inLines = inThrows = false;
        }
    }
    std::string sourceTag = "SourceFile: \"";
    // The last match is taken because the same characters may appear earlier, in a constant's
    // text.
    std::size_t source = output.rfind(sourceTag);
    if (source != std::string::npos) {
        std::size_t begin = source + sourceTag.size();
        result.sourceFile = output.substr(begin, output.find('"', begin) - begin);
    }
    // Object's super_class line has no "//", so find gives npos, npos + 2 wraps to 1 and
    // superClass was left with a piece of the line itself.
    if (result.thisClass == "java/lang/Object")
        result.superClass.clear();
    return result;
}

std::vector<JavapClass> ParseJavapClasses(const std::string& output)
{
    std::vector<JavapClass> classes;
    std::size_t start = output.find("Classfile ");
    while (start != std::string::npos) {
        // The newline in the pattern ties a match to the start of a line. next + 1 steps over it,
        // so the next piece begins with "Classfile "; the last piece runs to the end of the
        // output.
        std::size_t next = output.find("\nClassfile ", start);
        classes.push_back(
            ParseJavap(output.substr(start, next == std::string::npos ? next : next + 1 - start)));
        start = next == std::string::npos ? next : next + 1;
    }
    return classes;
}

std::vector<JavapClass> Javap(const std::vector<std::string>& classFiles)
{
    std::vector<std::string> argv = { "javap", "-v", "-p" };
    argv.insert(argv.end(), classFiles.begin(), classFiles.end());
    return ParseJavapClasses(RunTool(argv));
}

} // namespace platform::testsupport
