// The heap and the core's start: capacity against the real chunk hooks, the start sequence,
// allocation failure, calls before and after a run, the flags and options, and the section
// reset that makes the next run start clean.
#include "platform/vm/Heap.h"
#include "platform/vm/VmHooks.h"
#include "platform/vm/testhooks/TestHooks.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/VmBlock.h"

#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <sstream>

namespace platform::vm {
namespace {

using testhooks::CoreRun;

// Starts the heap of `capacity` over an area of exactly `areaBytes` through the chunk hooks.
bool HeapStartsIn(std::int32_t areaBytes, std::int32_t capacity)
{
    ResetVmSections();
    testhooks::Reset();
    void* area = platform::win::ReserveVmBlock(static_cast<std::size_t>(areaBytes));
    testhooks::SetChunkArea(area, areaBytes);
    bool started = HeapStart(capacity);
    HeapStop();
    platform::win::ReleaseVmBlock(area);
    return started;
}

TEST(VmHeap, CapacityIsTheLargestHeapWhoseTwoChunksFit)
{
    for (std::int32_t area : { 40 * 1024, 100003, 1 << 20, 2 * 1024 * 1024 - 204800, 8 << 20 }) {
        SCOPED_TRACE(area);
        std::int32_t capacity = vmComputeHeapCapacity(area);
        ASSERT_GT(capacity, 0);
        EXPECT_TRUE(HeapStartsIn(area, capacity));
        // The heap is taken in steps of the chunk alignment: one step more no longer fits
        EXPECT_FALSE(HeapStartsIn(area, capacity + kChunkAlignment));
        EXPECT_GT(capacity, area - area / 16) << "the collector tables take a small share";
    }
    for (std::int32_t area : { -1, 0, 1000, 30000 })
        EXPECT_EQ(vmComputeHeapCapacity(area), 0) << area;
}

TEST(VmHeap, KvmMainStartsTheHeapThroughTheHooksInOrder)
{
    CoreRun run(1 << 20, false);
    char arg[] = "x";
    char* argv[] = { arg };
    // Object has no main method: the run starts and ends with exit code 1
    ASSERT_EQ(kvm_main("/app.jar", "java.lang.Object", 1, argv), 1);
    const std::vector<std::string> expected
        = { "initCodeCache", "returnOne", "getHeapTuning", "allocChunk", "allocChunk", "startTicks",
              "onVmStarted", "stopTicks", "noop", "freeChunk", "freeChunk", "noop" };
    EXPECT_EQ(testhooks::HookCalls(), expected);
    // Slot 0 is the heap, slot 1 the tables; both were given back
    EXPECT_EQ(testhooks::ChunkSlot(0).start, nullptr);
    EXPECT_GT(testhooks::ChunkSlot(0).maximum, testhooks::ChunkSlot(1).maximum);
    EXPECT_FALSE(CoreRunning());
}

TEST(VmHeap, KvmMainReportsAMissingOrAbsentMainClass)
{
    {
        CoreRun run(1 << 20, false);
        EXPECT_EQ(kvm_main("/app.jar", "com.example.Missing", 0, nullptr), 1);
        EXPECT_NE(testhooks::VmOutput().find(
                      "Uncaught exception: java/lang/NoClassDefFoundError: com/example/Missing"),
            std::string::npos)
            << testhooks::VmOutput();
    }
    {
        CoreRun run(1 << 20, false);
        try {
            kvm_main("/app.jar", nullptr, 0, nullptr);
            FAIL() << "kvm_main returned";
        } catch (const RunExit& exit) {
            EXPECT_EQ(exit.ExitCode(), -1);
        }
        EXPECT_EQ(testhooks::VmOutput(), "Error: class not specified\n");
    }
}

TEST(VmHeap, AllocationFailureGivesNullAndTheHeapRecovers)
{
    CoreRun run(1 << 20);
    ASSERT_TRUE(run.Started());
    // Fill the heap with arrays held by one root array
    JavaRef holder = 0;
    CoreRoot keep(&holder);
    holder = NewArray(ArrayClassOf(ObjectClass()), 4096);
    ASSERT_NE(holder, 0u);
    std::int32_t filled = 0;
    for (; filled < 4096; ++filled) {
        JavaRef block = 0;
        vmNewArray(kVmArrayByte, 1000, &block);
        if (!block)
            break;
        NoteReferenceStore(&ArrayElements<JavaRef>(holder)[filled]);
        ArrayElements<JavaRef>(holder)[filled] = block;
    }
    ASSERT_LT(filled, 4096) << "the heap never filled";
    // Then the last bytes, with a chain of the smallest arrays
    JavaRef chain = 0;
    CoreRoot keepChain(&chain);
    for (;;) {
        JavaRef link = NewArray(ArrayClassOf(ObjectClass()), 1);
        if (!link)
            break;
        NoteReferenceStore(&ArrayElements<JavaRef>(link)[0]);
        ArrayElements<JavaRef>(link)[0] = chain;
        chain = link;
    }
    ASSERT_LT(GetHeapInfo().permanentBottom - GetHeapInfo().top, 16u);
    EXPECT_EQ(vmAllocateObjectMemory(4000), nullptr);
    JavaRef string = 1;
    vmNewStringFromUnicode(u"abc", 3, &string);
    EXPECT_EQ(string, 0u);
    // Sizes no heap can hold are refused before anything is computed from them
    JavaRef huge = 1;
    vmNewArray(kVmArrayLong, INT_MAX, &huge);
    EXPECT_EQ(huge, 0u);
    vmNewArray(kVmArrayInt, -1, &huge);
    EXPECT_EQ(huge, 0u);
    EXPECT_EQ(vmAllocateObjectMemory(-5), nullptr);
    // Dropping the arrays lets the collector give the room back
    holder = 0;
    chain = 0;
    JavaRef again = 0;
    vmNewArray(kVmArrayByte, 1000, &again);
    EXPECT_NE(again, 0u);
}

TEST(VmHeap, CallsBeforeTheHeapExistsAnswerEmpty)
{
    CoreRun run(1 << 20, false);
    EXPECT_EQ(vmIsGcRunning(), 0);
    EXPECT_EQ(vmAllocateObjectMemory(16), nullptr);
    EXPECT_EQ(vmObjectPin(0x1000), 0);
    JavaRef slot = 1;
    vmNewArray(kVmArrayInt, 4, &slot);
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(vmFindClass("java/lang/Object"), 0u);
    vmCollectFull();
    // Flags set now are the ones the start finds
    ASSERT_EQ(vmSetFlag(kVmFlagHeapCapacity, 200000), 0);
    ASSERT_TRUE(CoreStart());
    EXPECT_EQ(GetHeapInfo().end - GetHeapInfo().start, 200000u);
}

TEST(VmHeap, FlagsAndOptionsAcceptTheValuesTheStartPasses)
{
    CoreRun run(1 << 20, false);
    for (int flag :
        { kVmFlagHeapCapacity, kVmFlagHeapMin, kVmFlagSlaveMode, kVmFlagCachedAsyncDataSize })
        EXPECT_EQ(vmSetFlag(flag, 1), 0) << flag;
    EXPECT_EQ(vmSetFlag(5, 1), -1);
    EXPECT_EQ(vmSetFlag(kVmFlagHeapMin, -1), -1);
    EXPECT_EQ(vmSetInterpretationLogSize(16), 0);
    EXPECT_LT(vmSetInterpretationLogSize(18), 0);
    EXPECT_LT(vmSetInterpretationLogSize(-1), 0);
    EXPECT_EQ(vmSetMaxMethodToCompile(6000), 0);
    EXPECT_LT(vmSetMaxMethodToCompile(-1), 0);

    struct Case {
        std::vector<std::string> args;
        int used;
    };
    const Case cases[] = {
        { { "=CompilationAbstinenceTicks0" }, 1 },
        { { "=MaxCompilationTime30", "-Dmicroedition.locale=en-US" }, 2 },
        { { "-cp", "/app.jar", "-Dx=1", "tail" }, 3 },
        { { "-Dnoval" }, 1 },
        { { "bogus" }, -1 },
        { { "=NoSuchTuning4" }, -1 },
        { { "=CompilationAbstinenceTicksX" }, -1 },
        { { "-cp" }, -1 },
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const std::string& arg : c.args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        EXPECT_EQ(vmParseArguments(static_cast<int>(argv.size()), argv.data()), c.used)
            << c.args[0];
    }
    EXPECT_EQ(GetCoreFlags().interpretationLogSize, 16);
    EXPECT_EQ(GetCoreFlags().maxMethodToCompile, 6000);

    testhooks::SetProperty("microedition.platform", "Mivrel");
    EXPECT_STREQ(CoreProperty("microedition.locale"), "en-US");
    EXPECT_STREQ(CoreProperty("noval"), "");
    EXPECT_STREQ(CoreProperty("microedition.platform"), "Mivrel");
    EXPECT_STREQ(CoreProperty("microedition.configuration"), "CLDC-1.1");
    EXPECT_STREQ(CoreProperty("microedition.encoding"), "ISO8859_1");
    EXPECT_STREQ(CoreProperty("microedition.profiles"), "");
    EXPECT_EQ(CoreProperty("no.such.key"), nullptr);
}

TEST(VmSections, ResetBringsBackTheLoadTimeState)
{
    {
        CoreRun run(1 << 20);
        ASSERT_TRUE(run.Started());
        vmSetMaxMethodToCompile(6000);
        const char* option[] = { "-Dleft=over" };
        vmParseArguments(1, const_cast<char**>(option));
        vmDisableThreadSwitch();
    }
    ResetVmSections();
    EXPECT_FALSE(CoreRunning());
    EXPECT_EQ(vmTemporaryRoots, nullptr);
    EXPECT_EQ(GetCoreFlags().maxMethodToCompile, 0);
    EXPECT_EQ(ThreadSwitchDisableCount(), 0);
    EXPECT_EQ(CoreProperty("left"), nullptr);
    EXPECT_EQ(FindLoadedClass("java/lang/Object"), nullptr);
    // A second run in the same process starts as the first did
    CoreRun again(1 << 20);
    EXPECT_TRUE(again.Started());
}

// Every writable global of the core's objects must lie in the two VM sections, or the next run
// would inherit it. Process-wide registries (made on first use, outliving runs) are the only
// exceptions, and they are named here.
TEST(VmSections, EveryWritableGlobalOfTheCoreIsInTheVmSections)
{
    const char* allowed[] = {
        "_GLOBAL__N_18SnapshotEE", // Module<Snapshot>: the load-time image itself
        "2vm12_GLOBAL__N_18RegistryEE", // Module<Registry>: the binding tables of the process
        "g_snapshotAtLoad",
        "mivrelTestReset_", // MIVREL_TEST_RESET registrations
    };
    testsupport::CommandResult dump
        = testsupport::RunCommand({ "objdump", "-t", "libplatform_vm.a" });
    ASSERT_EQ(dump.exitCode, 0) << "run from the build directory of platform/vm";
    std::istringstream lines(dump.output);
    std::string line;
    std::vector<std::string> strays;
    // "0000000000000000 l     O .bss	0000000000000008 _ZZN..."
    const std::regex symbol(R"(^[0-9a-f]+ (.{7}) (\S+)\s+[0-9a-f]+\s+(\S+)$)");
    while (std::getline(lines, line)) {
        std::smatch match;
        if (!std::regex_match(line, match, symbol) || match[1].str().find('O') == std::string::npos)
            continue;
        const std::string section = match[2];
        const std::string name = match[3];
        bool writable = section.rfind(".data", 0) == 0 || section.rfind(".bss", 0) == 0
            || section.rfind(".tbss", 0) == 0 || section.rfind(".tdata", 0) == 0;
        if (section.rfind(".data.rel.ro", 0) == 0)
            writable = false; // read-only once relocated
        if (!writable || name.rfind("__asan", 0) == 0 || name.rfind("__odr_asan", 0) == 0
            || name.rfind("__ubsan", 0) == 0)
            continue;
        bool known = false;
        for (const char* ok : allowed)
            known = known || name.find(ok) != std::string::npos;
        if (!known)
            strays.push_back(section + " " + name);
    }
    EXPECT_TRUE(strays.empty()) << [&] {
        std::string all;
        for (const std::string& stray : strays)
            all += stray + "\n";
        return all;
    }();
}

} // namespace
} // namespace platform::vm
