// Every native method of the ROM's class files, as javap reads them, has a binding in the
// core's or the natives' tables, and no binding names a method that is not native there.
#include "natives/mvNatives.h"

#include "platform/testsupport/Java.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/vm/Bindings.h"
#include "platform/vm/ClassFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using platform::vm::NativeBinding;

// A file that cannot be opened gives an empty string, not an error; the caller has to notice that.
std::string ReadText(const char* path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds two sets of names in one spelling, class.method followed by the descriptor, and compares
// them both ways. The descriptor keeps overloaded natives apart.
TEST(Bindings, EveryNativeOfTheRomIsBoundAndNoBindingIsLeftOver)
{
    // Makes the registration below put the tables in anew, whatever an earlier test in the process
    // left.
    platform::vm::ResetNativeBindingsForTests();
    mvNatives_registerBindings();
    std::set<std::string> natives;
    for (const auto& cls : platform::testsupport::ParseJavapClasses(ReadText(MIVREL_ROM_JAVAP))) {
        for (const auto& method : cls.methods) {
            if (method.flags & platform::vm::kAccNative)
                natives.insert(cls.thisClass + "." + method.name + method.descriptor);
        }
    }
    // An unreadable listing yields no natives; stopping here avoids reporting every binding as
    // left over.
    ASSERT_FALSE(natives.empty());
    std::set<std::string> bound;
    platform::vm::ForEachNativeBinding(
        [](const NativeBinding& binding, void* context) {
            // The callback captures nothing, so the set reaches it through the context pointer.
            static_cast<std::set<std::string>*>(context)->insert(
                std::string(binding.className) + "." + binding.methodName + binding.descriptor);
        },
        &bound);
    // Differences are gathered into strings, so one failure lists every offending name at once.
    std::string unbound, leftOver;
    for (const std::string& name : natives) {
        if (!bound.count(name))
            unbound += "\n  " + name;
    }
    for (const std::string& name : bound) {
        if (!natives.count(name))
            leftOver += "\n  " + name;
    }
    EXPECT_EQ(unbound, "") << "native methods without a binding";
    EXPECT_EQ(leftOver, "") << "bindings that name no native method";
    platform::vm::ResetNativeBindingsForTests();
}

} // namespace
