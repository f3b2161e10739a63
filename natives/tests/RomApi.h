// The ROM's classes as javap reads them, for the tests that hold the API a MIDlet compiles
// against to a table written from its documentation.
#pragma once

#include "platform/testsupport/Java.h"
#include "platform/vm/ClassFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace rom_api {

using platform::testsupport::JavapClass;
using platform::testsupport::JavapMember;

inline std::string ReadFile(const char* path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The ROM's classes by their slash names.
inline std::map<std::string, JavapClass> RomClasses()
{
    std::map<std::string, JavapClass> rom;
    for (auto& cls : platform::testsupport::ParseJavapClasses(ReadFile(MIVREL_ROM_JAVAP)))
        rom[cls.thisClass] = cls;
    return rom;
}

// Each method (name + descriptor) is the class's own, public and, as asked, static or not.
inline void ExpectMethods(
    const JavapClass& cls, const std::vector<const char*>& methods, bool isStatic)
{
    using namespace platform::vm;
    std::map<std::string, unsigned> flags;
    for (const JavapMember& method : cls.methods)
        flags[method.name + method.descriptor] = method.flags;
    for (const char* method : methods) {
        const auto at = flags.find(method);
        EXPECT_TRUE(at != flags.end() && (at->second & kAccPublic)
            && ((at->second & kAccStatic) != 0) == isStatic)
            << "no public " << (isStatic ? "static " : "") << method;
    }
}

// Each constant (name, javap's value) is the class's own public static final field.
inline void ExpectConstants(
    const JavapClass& cls, const std::vector<std::pair<const char*, const char*>>& constants)
{
    using namespace platform::vm;
    std::map<std::string, const JavapMember*> fields;
    for (const JavapMember& field : cls.fields)
        fields[field.name] = &field;
    for (const auto& [name, value] : constants) {
        const auto at = fields.find(name);
        ASSERT_NE(at, fields.end()) << name;
        EXPECT_EQ(at->second->constantValue, value) << name;
        constexpr unsigned kConstant = kAccPublic | kAccStatic | kAccFinal;
        EXPECT_EQ(at->second->flags & kConstant, kConstant) << name;
    }
}

} // namespace rom_api
