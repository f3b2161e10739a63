// Java programs on our VM over the ROM's classes and these natives, against the JDK running the
// same class files: the time zones' offsets through the years, and the ROM's natives all bound.
#include "natives/mvNatives.h"
#include "natives/tests/JavaRun.h"

#include "platform/testsupport/Java.h"
#include "platform/vm/Bindings.h"
#include "platform/vm/ClassFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <tuple>

namespace {

using natives_test::RunJavaMain;

TEST(SystemServicesRun, ZoneOffsetsThroughTheYearsAgreeWithTheJdks)
{
    // java/zones, compiled against the ROM at build time.
    const std::string jdk
        = platform::testsupport::RunTool({ "java", "-cp", MIVREL_ZONES_CLASSES, "Zones" });
    const auto ours = RunJavaMain(MIVREL_ZONES_JAR, "Zones");
    ASSERT_EQ(ours.exitCode, 0) << ours.vmOutput << ours.out;
    EXPECT_EQ(ours.out, jdk);
    // Jerusalem's rules change by year: 2010 from March 26th to September 12th.
    EXPECT_NE(ours.out.find("Asia/Jerusalem 2010 starts at 7200000\n  3/26 2:45 10800000\n"
                            "  9/12 1:45 7200000\n"),
        std::string::npos)
        << ours.out;
    EXPECT_NE(ours.out.find("unknown GMT\n"), std::string::npos);
}

TEST(SystemServicesRun, EveryNativeOfTheRomIsBoundByExactlyOneTable)
{
    platform::vm::ResetNativeBindingsForTests();
    mvNatives_registerBindings();
    using Key = std::tuple<std::string, std::string, std::string>;
    std::set<Key> bound;
    platform::vm::ForEachNativeBinding(
        [](const platform::vm::NativeBinding& binding, void* context) {
            static_cast<std::set<Key>*>(context)->insert(
                { binding.className, binding.methodName, binding.descriptor });
        },
        &bound);
    std::ifstream in(MIVREL_ROM_JAVAP);
    const std::string javap((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<Key> natives;
    for (const auto& cls : platform::testsupport::ParseJavapClasses(javap)) {
        for (const auto& method : cls.methods) {
            if (method.flags & platform::vm::kAccNative)
                natives.insert({ cls.thisClass, method.name, method.descriptor });
        }
    }
    ASSERT_FALSE(natives.empty());
    for (const Key& native : natives)
        EXPECT_TRUE(bound.count(native)) << "unbound: " << std::get<0>(native) << "."
                                         << std::get<1>(native) << std::get<2>(native);
    for (const Key& binding : bound)
        EXPECT_TRUE(natives.count(binding)) << "no such native: " << std::get<0>(binding) << "."
                                            << std::get<1>(binding) << std::get<2>(binding);
    // Each table's entries are its own: a later table replaces none of an earlier one's.
    std::size_t entries = platform::vm::CoreNativeBindings().size();
    for (auto table : mvNatives_tables())
        entries += table.size();
    EXPECT_EQ(entries, bound.size());
}

} // namespace
