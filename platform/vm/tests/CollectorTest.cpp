// The moving collector: in stress mode every unpinned object moves at every allocation and a
// graph with shared parts and cycles comes through intact; pinned objects hold still; roots of
// every kind are rewritten; a wide graph that overflows the mark stack survives; preloaded
// classes with a native finalize see their dead instances once; and a young collection keeps
// what old objects reach, weak references and interned strings keeping their meaning. A full
// collection with several workers does all this as one does.
#include "platform/vm/Bindings.h"
#include "platform/vm/Heap.h"
#include "platform/vm/testhooks/TestHooks.h"
#include "platform/vm/tests/JavaFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace platform::vm {
namespace {

using testhooks::CoreRun;
using testhooks::MakeString;
using testhooks::StringText;

JavaRef& Element(JavaRef array, std::int32_t index) { return ArrayElements<JavaRef>(array)[index]; }
// A store as the core makes it, through the write barrier.
void Store(JavaRef array, std::int32_t index, JavaRef value)
{
    NoteReferenceStore(&Element(array, index));
    Element(array, index) = value;
}

// The graph: a[0] = "hello", a[1] = int[100], a[2] = a, a[3] = b; b[0] = a, b[1] = the char[]
// of "hello" (shared), plus a pinned byte[] that only its pin keeps.
struct Graph {
    JavaRef a = 0;
    JavaRef pinned = 0;
};

Graph BuildGraph()
{
    Graph graph;
    JavaRef a = NewArray(ArrayClassOf(ObjectClass()), 4);
    CoreRoot keep(&a);
    NewArray(PrimitiveArrayClass(kVmArrayByte), 300); // garbage below, so that sliding moves
    JavaRef made = MakeString(u"hello");
    Store(a, 0, made);
    NewArray(PrimitiveArrayClass(kVmArrayInt), 50);
    made = NewArray(PrimitiveArrayClass(kVmArrayInt), 100);
    Store(a, 1, made);
    for (std::int32_t i = 0; i < 100; ++i)
        ArrayElements<std::int32_t>(Element(a, 1))[i] = i * i;
    Store(a, 2, a);
    made = NewArray(ArrayClassOf(ObjectClass()), 2);
    Store(a, 3, made);
    Store(Element(a, 3), 0, a);
    Store(Element(a, 3), 1, LoadWord(Element(a, 0), kStringValueOffset));
    graph.pinned = NewArray(PrimitiveArrayClass(kVmArrayByte), 64);
    for (std::int32_t i = 0; i < 64; ++i)
        ArrayElements<std::uint8_t>(graph.pinned)[i] = static_cast<std::uint8_t>(i + 1);
    vmObjectPin(graph.pinned);
    NewArray(PrimitiveArrayClass(kVmArrayByte), 500);
    graph.a = a;
    return graph;
}

// Addresses of the graph's movable objects, checking its shape on the way.
std::map<std::string, JavaRef> CheckGraph(const Graph& graph)
{
    const JavaRef a = graph.a;
    const JavaRef hello = Element(a, 0);
    const JavaRef squares = Element(a, 1);
    const JavaRef b = Element(a, 3);
    EXPECT_EQ(StringText(hello), u"hello");
    for (std::int32_t i = 0; i < 100; ++i)
        EXPECT_EQ(ArrayElements<std::int32_t>(squares)[i], i * i) << i;
    EXPECT_EQ(Element(a, 2), a) << "self cycle";
    EXPECT_EQ(Element(b, 0), a) << "cycle through b";
    EXPECT_EQ(Element(b, 1), LoadWord(hello, kStringValueOffset)) << "shared char[]";
    EXPECT_EQ(ClassOf(b), ArrayClassOf(ObjectClass()));
    for (std::int32_t i = 0; i < 64; ++i)
        EXPECT_EQ(ArrayElements<std::uint8_t>(graph.pinned)[i], i + 1);
    return { { "a", a }, { "hello", hello }, { "chars", LoadWord(hello, kStringValueOffset) },
        { "squares", squares }, { "b", b } };
}

TEST(VmCollector, StressModeMovesEveryUnpinnedObjectAtEachAllocation)
{
    CoreRun run(4 << 20);
    ASSERT_TRUE(run.Started());
    Graph graph = BuildGraph();
    CoreRoot keep(&graph.a);
    const JavaRef pinnedAt = graph.pinned;
    SetStressCollection(true);
    std::map<std::string, JavaRef> before = CheckGraph(graph);
    std::vector<std::map<std::string, JavaRef>> seen { before };
    for (int allocation = 0; allocation < 8; ++allocation) {
        SCOPED_TRACE(allocation);
        JavaRef garbage = 0;
        vmNewArray(kVmArrayByte, 40 + allocation, &garbage);
        ASSERT_NE(garbage, 0u);
        std::map<std::string, JavaRef> after = CheckGraph(graph);
        for (const auto& [name, address] : after) {
            for (const auto& earlier : seen)
                EXPECT_NE(address, earlier.at(name)) << name << " came back to an old address";
        }
        EXPECT_EQ(graph.pinned, pinnedAt);
        EXPECT_EQ(PinCount(graph.pinned), 1);
        seen.push_back(after);
    }
    SetStressCollection(false);
    // What is unreachable is gone: the graph is all that lives, beside the core's own objects
    const std::int64_t liveWithGraph = GetHeapInfo().liveBytes;
    graph.a = 0;
    vmObjectUnpin(graph.pinned);
    Collect(CollectionKind::Full);
    EXPECT_LT(GetHeapInfo().liveBytes, liveWithGraph - 500);
}

TEST(VmCollector, PinnedArrayKeepsItsAddressUntilUnpinned)
{
    CoreRun run(1 << 20);
    ASSERT_TRUE(run.Started());
    NewArray(PrimitiveArrayClass(kVmArrayByte), 2000); // dead space below it
    JavaRef pinned = 0;
    vmNewArray(kVmArrayInt, 16, &pinned);
    CoreRoot keep(&pinned);
    ArrayElements<std::int32_t>(pinned)[15] = 0x600D;
    ASSERT_EQ(vmObjectPin(pinned), 1);
    const JavaRef at = pinned;
    for (int i = 0; i < 3; ++i) {
        NewArray(PrimitiveArrayClass(kVmArrayByte), 100);
        Collect(CollectionKind::Full);
        EXPECT_EQ(pinned, at);
        EXPECT_EQ(ArrayElements<std::int32_t>(pinned)[15], 0x600D);
    }
    // Objects allocated after it still compact around it
    JavaRef later = MakeString(u"later");
    CoreRoot keepLater(&later);
    Collect(CollectionKind::Full);
    EXPECT_EQ(StringText(later), u"later");
    vmObjectUnpin(pinned);
    Collect(CollectionKind::Full);
    EXPECT_LT(pinned, at) << "unpinned, it slides into the dead space";
    EXPECT_EQ(ArrayElements<std::int32_t>(pinned)[15], 0x600D);
}

TEST(VmCollector, EveryKindOfRootIsRewritten)
{
    CoreRun run(2 << 20);
    ASSERT_TRUE(run.Started());
    VmThread* thread = CurrentThread();
    // A root block in pinned heap memory, as the native memory manager keeps its handle tables
    auto* blockMemory = static_cast<std::uint8_t*>(vmAllocateObjectMemory(64));
    ASSERT_NE(blockMemory, nullptr);
    vmObjectPin(RefOf(blockMemory));
    auto* block = reinterpret_cast<vmRootBlock*>(blockMemory + kRawDataOffset);
    auto* blockSlots = reinterpret_cast<JavaRef*>(blockMemory + kRawDataOffset + 16);
    block->slots = RefOf(blockSlots);
    block->count = 4;
    ASSERT_EQ(vmRegisterRootBlock(block), 0);
    EXPECT_EQ(vmRegisterRootBlock(block), -1) << "already linked";

    JavaRef temporary = MakeString(u"temporary");
    vmNativeAddTemporaryRoot(&temporary);
    vmHandleScope scope;
    JavaRef scopeSlots[2];
    vmNativeBeginHandleScope(2, &scope, scopeSlots);
    scopeSlots[1] = MakeString(u"scope");
    blockSlots[3] = MakeString(u"block");
    PushRef(thread, MakeString(u"stack"));
    PushInt(thread, 12345); // an int on the stack is left alone
    thread->javaThread = MakeString(u"thread");
    auto* reentry = static_cast<std::int32_t*>(vmAllocReentryData(8));
    reentry[0] = 77;

    const JavaRef old[] = { temporary, scopeSlots[1], blockSlots[3], PeekWord(thread, 1),
        thread->javaThread, thread->reentry };
    SetStressCollection(true);
    Collect(CollectionKind::Full);
    SetStressCollection(false);
    const JavaRef now[] = { temporary, scopeSlots[1], blockSlots[3], PeekWord(thread, 1),
        thread->javaThread, thread->reentry };
    for (std::size_t i = 0; i < std::size(old); ++i)
        EXPECT_NE(old[i], now[i]) << i;
    EXPECT_EQ(StringText(temporary), u"temporary");
    EXPECT_EQ(StringText(scopeSlots[1]), u"scope");
    EXPECT_EQ(scopeSlots[0], 0u);
    EXPECT_EQ(StringText(blockSlots[3]), u"block");
    EXPECT_EQ(StringText(PeekWord(thread, 1)), u"stack");
    EXPECT_EQ(PeekWord(thread, 0), 12345u);
    EXPECT_EQ(StringText(thread->javaThread), u"thread");
    EXPECT_EQ(static_cast<std::int32_t*>(vmGetReentryData(nullptr))[0], 77);

    // Once out of every root, they are collected
    vmNativeEndHandleScope(&scope);
    vmTemporaryRoots->count = 0;
    EXPECT_EQ(vmUnregisterRootBlock(block), 0);
    EXPECT_EQ(vmUnregisterRootBlock(block), -1) << "not linked";
    PopWords(thread, 2);
    thread->javaThread = 0;
    thread->reentry = 0;
    const std::int64_t before = GetHeapInfo().liveBytes;
    Collect(CollectionKind::Full);
    EXPECT_LT(GetHeapInfo().liveBytes, before - 5 * 24);
}

// A full collection with several workers marks, rewrites and moves like one. The count is per
// run: each test sets it once its run has started.
class VmCollectorWorkers : public ::testing::TestWithParam<std::int32_t> { };

INSTANTIATE_TEST_SUITE_P(OneAndFour, VmCollectorWorkers, ::testing::Values(1, 4));

TEST_P(VmCollectorWorkers, WideGraphBeyondTheMarkStackSurvives)
{
    // One array points at more objects than the mark stack holds
    CoreRun run(1 << 20);
    ASSERT_TRUE(run.Started());
    SetCollectorWorkers(GetParam());
    constexpr std::int32_t kWide = 20000;
    JavaRef wide = NewArray(ArrayClassOf(ObjectClass()), kWide);
    CoreRoot keep(&wide);
    ASSERT_NE(wide, 0u);
    for (std::int32_t i = 0; i < kWide; ++i) {
        JavaRef leaf = NewArray(PrimitiveArrayClass(kVmArrayInt), 1);
        ASSERT_NE(leaf, 0u) << i;
        ArrayElements<std::int32_t>(leaf)[0] = i;
        Store(wide, i, leaf);
        if (i % 4 == 0)
            NewArray(PrimitiveArrayClass(kVmArrayByte), 4); // garbage between them
    }
    const auto heapBytes = static_cast<std::int32_t>(GetHeapInfo().end - GetHeapInfo().start);
    ASSERT_LT(CollectorTableBytes(heapBytes) / 4, kWide) << "the mark stack must overflow";
    Collect(CollectionKind::Full);
    Collect(CollectionKind::Full);
    for (std::int32_t i = 0; i < kWide; ++i)
        ASSERT_EQ(ArrayElements<std::int32_t>(Element(wide, i))[0], i) << i;
}

// A ring of nodes crossing over the heap, a third of them let go: each node an Object[] of
// the next kept node, another kept node, its id in an int[] and a weak reference (to a let-go
// node, or to its own id), with garbage between them, some ids pinned, some nodes hashed. After
// full collections, plain and then under the stress collector, every kept node holds what it
// did, weak references to the let-go nodes are empty, pinned ids stay put, hashes hold.
TEST_P(VmCollectorWorkers, ABigGraphWithCyclesWeakReferencesAndPinsComesThroughFullCollections)
{
    CoreRun run(8 << 20);
    ASSERT_TRUE(run.Started());
    SetCollectorWorkers(GetParam());
    RtClass* weakClass = LoadClass("java/lang/ref/WeakReference");
    ASSERT_NE(weakClass, nullptr);
    constexpr std::int32_t kReferent = kReferentWord * 4;
    constexpr std::int32_t kNodes = 6000;
    const auto kept = [](std::int32_t i) { return i % 3 != 0; };
    const auto nextKept = [&](std::int32_t i) {
        do
            i = (i + 1) % kNodes;
        while (!kept(i));
        return i;
    };
    const auto crossOf = [&](std::int32_t i) { return nextKept(i * 7919 % kNodes); };
    JavaRef nodes = NewArray(ArrayClassOf(ObjectClass()), kNodes);
    CoreRoot keepNodes(&nodes);
    for (std::int32_t i = 0; i < kNodes; ++i) {
        JavaRef node = NewArray(ArrayClassOf(ObjectClass()), 4);
        ASSERT_NE(node, 0u);
        Store(nodes, i, node);
        NewArray(PrimitiveArrayClass(kVmArrayByte), 16 + i % 200); // garbage
        JavaRef id = NewArray(PrimitiveArrayClass(kVmArrayInt), 1);
        ArrayElements<std::int32_t>(id)[0] = i;
        Store(Element(nodes, i), 2, id);
        JavaRef weak = NewInstance(weakClass);
        Store(Element(nodes, i), 3, weak);
    }
    std::map<std::int32_t, std::uint32_t> hashes;
    std::map<std::int32_t, JavaRef> pinned;
    for (std::int32_t i = 0; i < kNodes; ++i) {
        JavaRef node = Element(nodes, i);
        Store(node, 0, Element(nodes, nextKept(i)));
        Store(node, 1, Element(nodes, crossOf(i)));
        const JavaRef weak = Element(node, 3);
        NoteReferenceStore(RefAddress(weak) + kReferent);
        StoreWord(weak, kReferent, i % 3 == 1 ? Element(nodes, i - 1) : Element(node, 2));
        if (i % 10 == 4) {
            ASSERT_TRUE(HeapIdentityHash(node, &hashes[i]));
        }
        if (i % 50 == 3) { // a let-go node's id too: its pin alone keeps it
            pinned[i] = Element(node, 2);
            vmObjectPin(pinned[i]);
        }
    }
    for (std::int32_t i = 0; i < kNodes; i += 3)
        Store(nodes, i, 0);
    auto check = [&] {
        for (std::int32_t i = 0; i < kNodes; ++i) {
            const JavaRef node = Element(nodes, i);
            ASSERT_EQ(node != 0, kept(i)) << i;
            if (!node)
                continue;
            const JavaRef id = Element(node, 2);
            ASSERT_EQ(ArrayElements<std::int32_t>(id)[0], i);
            ASSERT_EQ(Element(node, 0), Element(nodes, nextKept(i))) << i;
            ASSERT_EQ(Element(node, 1), Element(nodes, crossOf(i))) << i;
            ASSERT_EQ(LoadWord(Element(node, 3), kReferent), i % 3 == 1 ? 0 : id) << i;
            if (auto hash = hashes.find(i); hash != hashes.end()) {
                std::uint32_t now = 0;
                ASSERT_TRUE(HeapIdentityHash(node, &now));
                ASSERT_EQ(now, hash->second) << i;
            }
        }
        for (const auto& [i, at] : pinned) {
            ASSERT_EQ(ArrayElements<std::int32_t>(at)[0], i);
            if (kept(i)) {
                ASSERT_EQ(Element(Element(nodes, i), 2), at) << i;
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Collect(CollectionKind::Full);
        ASSERT_NO_FATAL_FAILURE(check());
        if (round == 0) {
            EXPECT_GT(GetHeapInfo().objectsMoved, kNodes) << "the garbage below makes them slide";
        }
        for (std::int32_t i = 0; i < 2000; ++i) // young garbage for the next
            NewArray(PrimitiveArrayClass(kVmArrayByte), 40);
    }
    SetStressCollection(true);
    for (std::int32_t i = 0; i < 6; ++i)
        NewArray(PrimitiveArrayClass(kVmArrayByte), 24 + i);
    SetStressCollection(false);
    ASSERT_NO_FATAL_FAILURE(check());
    for (const auto& [i, at] : pinned)
        vmObjectUnpin(at);
}

// Marking between allocations: a chain of nodes (Object[3]: next, payload, a weak reference to
// the payload) hangs from a root array, and a "black" array from its last slot, which is traced
// first. Once the black array is traced and the chain's far end is still unmarked, the far end's
// payload and weak reference move into the black array and the chain is cut before them; a young
// object stored into the black array (promoted by a young collection in the cycle, which cleans
// the cards), one into the root array after it, and the rest of the cycle must keep all of it, and
// clear only the referent that nothing else held at the snapshot. Then full collections again. One
// worker and four, plain and under the stress collector (where the next allocation ends the cycle).
class VmCollectorMarkingCycle : public ::testing::TestWithParam<std::tuple<std::int32_t, bool>> { };

INSTANTIATE_TEST_SUITE_P(WorkersAndStress, VmCollectorMarkingCycle,
    ::testing::Combine(::testing::Values(1, 4), ::testing::Bool()));

TEST_P(VmCollectorMarkingCycle, AGraphMutatedWhileMarkingRunsLosesNothing)
{
    const auto [workers, stress] = GetParam();
    CoreRun run(8 << 20);
    ASSERT_TRUE(run.Started());
    SetCollectorWorkers(workers);
    SetIncrementalMarking(1 << 30); // cycles on any heap, slices only when asked
    RtClass* weakClass = LoadClass("java/lang/ref/WeakReference");
    ASSERT_NE(weakClass, nullptr);
    constexpr std::int32_t kReferent = kReferentWord * 4;
    constexpr std::int32_t kChain = 300;
    constexpr std::int32_t kFar = kChain - 1;
    const auto marked = [](JavaRef ref) { return (LoadWord(ref, 0) & kHeaderMark) != 0; };
    const auto newInts = [](std::int32_t seed) {
        JavaRef ints = NewArray(PrimitiveArrayClass(kVmArrayInt), 50);
        for (std::int32_t i = 0; i < 50; ++i)
            ArrayElements<std::int32_t>(ints)[i] = seed * 1000 + i;
        return ints;
    };
    const auto holds = [](JavaRef ints, std::int32_t seed) {
        for (std::int32_t i = 0; i < 50; ++i) {
            if (ArrayElements<std::int32_t>(ints)[i] != seed * 1000 + i)
                return false;
        }
        return true;
    };
    const auto newWeak = [&](JavaRef referent) {
        CoreRoot keep(&referent);
        JavaRef weak = NewInstance(weakClass);
        NoteReferenceStore(RefAddress(weak) + kReferent);
        StoreWord(weak, kReferent, referent);
        return weak;
    };
    JavaRef roots = NewArray(ArrayClassOf(ObjectClass()), kChain + 2);
    CoreRoot keepRoots(&roots);
    for (std::int32_t i = 0; i < kChain; ++i) {
        JavaRef node = NewArray(ArrayClassOf(ObjectClass()), 3);
        Store(roots, i, node); // kept by the test only, to find the nodes
        if (i > 0)
            Store(Element(roots, i - 1), 0, node);
        JavaRef made = newInts(i);
        Store(Element(roots, i), 1, made);
        made = newWeak(Element(Element(roots, i), 1));
        Store(Element(roots, i), 2, made);
        NewArray(PrimitiveArrayClass(kVmArrayByte), 40 + i % 100); // garbage, so that sliding moves
    }
    // The test's view of the nodes is pinned, no root: a cycle reaches the chain from slot 0 alone
    const JavaRef nodes = NewArray(ArrayClassOf(ObjectClass()), kChain);
    vmObjectPin(nodes);
    for (std::int32_t i = 0; i < kChain; ++i)
        Store(nodes, i, Element(roots, i));
    for (std::int32_t i = 1; i < kChain; ++i)
        Store(roots, i, 0);
    JavaRef made = newWeak(newInts(-2)); // its referent nothing else holds
    Store(roots, kChain, made);
    made = NewArray(ArrayClassOf(ObjectClass()), 4);
    Store(roots, kChain + 1, made);
    made = newInts(-1); // the black array's first element tells that it was traced
    Store(Element(roots, kChain + 1), 0, made);
    Collect(CollectionKind::Full);
    SetStressCollection(stress);
    const JavaRef black = Element(roots, kChain + 1);
    ASSERT_TRUE(StartMarking());
    while (!marked(Element(black, 0)))
        ASSERT_FALSE(MarkStep(1));
    ASSERT_FALSE(marked(Element(nodes, kFar))) << "the far end must still be unmarked";

    const JavaRef far = Element(nodes, kFar);
    Store(black, 1, Element(far, 1));
    Store(black, 2, Element(far, 2));
    Store(far, 1, 0);
    Store(far, 2, 0);
    Store(Element(nodes, kFar - 1), 0, 0);
    // Young objects stored into the black array: one promoted within the cycle, one still young
    made = newInts(7); // the stress collector moves the black array here
    Store(Element(roots, kChain + 1), 3, made);
    Collect(CollectionKind::Young);
    made = newInts(8); // into the root array, so that the black array's card stays clean
    Store(roots, 1, made);
    while (!MarkStep(256)) { }
    auto check = [&] {
        const JavaRef done = Element(roots, kChain + 1);
        ASSERT_TRUE(holds(Element(done, 0), -1));
        ASSERT_TRUE(holds(Element(done, 1), kFar)) << "moved from the unmarked far end";
        ASSERT_EQ(LoadWord(Element(done, 2), kReferent), Element(done, 1));
        ASSERT_TRUE(holds(Element(done, 3), 7)) << "promoted within the cycle";
        ASSERT_TRUE(holds(Element(roots, 1), 8)) << "young at the cycle's end";
        ASSERT_EQ(LoadWord(Element(roots, kChain), kReferent), 0u) << "held by nothing else";
        JavaRef node = Element(roots, 0);
        for (std::int32_t i = 0; i < kFar; ++i, node = Element(node, 0)) {
            ASSERT_EQ(node, Element(nodes, i)) << i;
            ASSERT_TRUE(holds(Element(node, 1), i)) << i;
            ASSERT_EQ(LoadWord(Element(node, 2), kReferent), Element(node, 1)) << i;
        }
        ASSERT_EQ(node, 0u) << "the chain was cut before its far end";
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Collect(CollectionKind::Full);
        ASSERT_NO_FATAL_FAILURE(check());
        NewArray(PrimitiveArrayClass(kVmArrayByte), 100);
    }
    SetStressCollection(false);
    vmObjectUnpin(nodes);
}

// Finalization: preloaded classes whose native finalize is bound see their dead instances.
std::vector<std::int32_t> g_finalized;
std::int32_t g_idOffset;
bool g_gcRunningInside;
void PortFinalize()
{
    JavaRef self = 0;
    vmNativeGetThis(&self);
    g_finalized.push_back(static_cast<std::int32_t>(LoadWord(self, g_idOffset)));
    g_gcRunningInside = vmIsGcRunning() == 1 && vmAllocateObjectMemory(8) == nullptr;
}

constexpr NativeBinding kPortBindings[] = {
    { "test/Port", "finalize", "()V", PortFinalize },
    { "test/JarPort", "finalize", "()V", PortFinalize },
};

TEST(VmCollector, NativeFinalizeOfAPreloadedClassSeesEachDeadInstanceOnce)
{
    // java/collector, compiled against the ROM at build time.
    RegisterNativeBindings(kPortBindings);
    CoreRun run(1 << 20);
    ASSERT_TRUE(run.Started());
    auto define = [&](const char* name, const char* source) {
        std::vector<std::uint8_t> bytes
            = test::ReadFileBytes(MIVREL_COLLECTOR_CLASSES "/test/" + std::string(name) + ".class");
        return DefineClass(bytes.data(), bytes.size(), source);
    };
    RtClass* port = define("Port", nullptr);
    RtClass* subPort = define("SubPort", nullptr);
    RtClass* jarPort = define("JarPort", "/app.jar");
    ResetNativeBindingsForTests();
    ASSERT_TRUE(port && subPort && jarPort);
    EXPECT_EQ(port->finalizer, PortFinalize);
    EXPECT_EQ(subPort->finalizer, PortFinalize);
    EXPECT_EQ(jarPort->finalizer, nullptr) << "natives of JAR classes stay unbound";
    g_idOffset = FindField(port, "id", "I", false)->offset;

    JavaRef kept = 0;
    CoreRoot keep(&kept);
    for (std::int32_t id = 1; id <= 4; ++id) {
        JavaRef object = NewInstance(id == 3 ? subPort : port);
        StoreWord(object, g_idOffset, static_cast<std::uint32_t>(id));
        if (id == 2)
            kept = object;
        JavaRef jar = NewInstance(jarPort);
        StoreWord(jar, FindField(jarPort, "id", "I", false)->offset, 100u + id);
    }
    g_finalized.clear();
    Collect(CollectionKind::Full);
    EXPECT_EQ(g_finalized, (std::vector<std::int32_t> { 4, 3, 1 }));
    EXPECT_TRUE(g_gcRunningInside) << "natives see the collection running and get no memory";
    Collect(CollectionKind::Full);
    EXPECT_EQ(g_finalized.size(), 3u) << "once each";
    // A native that has stored its result and then collects keeps its result
    kept = 0;
    ASSERT_EQ(InvokeNative(
                  CurrentThread(),
                  [] {
                      vmNativeReturnInt(42);
                      vmCollectFull();
                  },
                  0, false, 'I'),
        NativeOutcome::Returned);
    EXPECT_EQ(PeekWord(CurrentThread(), 0), 42u);
    EXPECT_EQ(g_finalized, (std::vector<std::int32_t> { 4, 3, 1, 2 }));

    // A young collection finalizes the young instances that died and leaves the old dead ones
    // to the full collection; the list stays whole across both
    JavaRef later = 0;
    CoreRoot keepLater(&later);
    auto make = [&](std::int32_t id) {
        JavaRef object = NewInstance(port);
        StoreWord(object, g_idOffset, static_cast<std::uint32_t>(id));
        return object;
    };
    kept = make(5);
    Collect(CollectionKind::Young);
    make(6);
    later = make(7);
    kept = 0;
    Collect(CollectionKind::Young);
    EXPECT_EQ(g_finalized, (std::vector<std::int32_t> { 4, 3, 1, 2, 6 }));
    later = 0;
    Collect(CollectionKind::Full);
    EXPECT_EQ(g_finalized, (std::vector<std::int32_t> { 4, 3, 1, 2, 6, 7, 5 }));
}

// A young collection collects only what was allocated since the last collection. Old objects
// stay where they are; young ones that only an old object reaches (stored through the write
// barrier) survive, move down over the young garbage and become old. A young weak referent is
// cleared only once nothing else holds it, whether the reference is young or old; an old
// referent is left to the full collection, and so is an old interned string nothing holds.
TEST(VmCollector, AYoungCollectionKeepsWhatOldObjectsReachAndLeavesTheOldInPlace)
{
    CoreRun run(4 << 20);
    ASSERT_TRUE(run.Started());
    RtClass* weakClass = LoadClass("java/lang/ref/WeakReference");
    ASSERT_NE(weakClass, nullptr);
    constexpr std::int32_t kReferent = kReferentWord * 4;
    auto newWeak = [&](JavaRef referent) {
        CoreRoot keep(&referent);
        JavaRef weak = NewInstance(weakClass);
        StoreWord(weak, kReferent, referent);
        return weak;
    };
    auto newInts = [](std::int32_t value) {
        JavaRef ints = NewArray(PrimitiveArrayClass(kVmArrayInt), 1);
        ArrayElements<std::int32_t>(ints)[0] = value;
        return ints;
    };
    // The old part: a holder, two weak references, and an object and an interned string that
    // nothing will hold once they are old
    JavaRef holder = NewArray(ArrayClassOf(ObjectClass()), 8);
    CoreRoot keep(&holder);
    for (std::int32_t i : { 0, 1 }) {
        JavaRef weak = newWeak(0);
        Store(holder, i, weak);
    }
    JavaRef oldReferent = newInts(11);
    Store(holder, 2, oldReferent);
    JavaRef oldString = InternUtf8("old and unheld", 14);
    Store(holder, 7, oldString);
    Collect(CollectionKind::Full);
    oldReferent = Element(holder, 2);
    Store(holder, 2, 0);
    Store(holder, 7, 0);
    const HeapInfo before = GetHeapInfo();
    ASSERT_EQ(before.oldTop, before.top);
    const JavaRef holderAt = holder;
    const std::int32_t interned = g_heap.internCount;

    // The young part: garbage below, then what the old objects come to reach
    NewArray(PrimitiveArrayClass(kVmArrayByte), 3000);
    JavaRef made = MakeString(u"young");
    Store(holder, 3, made);
    made = newInts(22); // held by holder[4] and by old weak reference 0
    Store(holder, 4, made);
    NoteReferenceStore(RefAddress(Element(holder, 0)) + kReferent);
    StoreWord(Element(holder, 0), kReferent, made);
    made = newInts(33); // by old weak reference 1 alone
    NoteReferenceStore(RefAddress(Element(holder, 1)) + kReferent);
    StoreWord(Element(holder, 1), kReferent, made);
    made = newWeak(newInts(44)); // a young weak reference to a young object nothing holds
    Store(holder, 5, made);
    made = newWeak(oldReferent); // and one to an old object nothing holds
    Store(holder, 6, made);
    ASSERT_NE(InternUtf8("young and unheld", 16), 0u);
    ASSERT_EQ(g_heap.internCount, interned + 1);
    const JavaRef youngString = Element(holder, 3);

    Collect(CollectionKind::Young);
    const HeapInfo after = GetHeapInfo();
    EXPECT_EQ(after.collections, before.collections + 1);
    EXPECT_EQ(after.youngCollections, before.youngCollections + 1);
    EXPECT_EQ(holder, holderAt) << "old objects stay";
    EXPECT_LT(Element(holder, 3), youngString) << "young ones slide over the garbage";
    EXPECT_EQ(StringText(Element(holder, 3)), u"young");
    EXPECT_EQ(ArrayElements<std::int32_t>(Element(holder, 4))[0], 22);
    EXPECT_EQ(LoadWord(Element(holder, 0), kReferent), Element(holder, 4));
    EXPECT_EQ(LoadWord(Element(holder, 1), kReferent), 0u) << "an old reference's dead referent";
    EXPECT_EQ(LoadWord(Element(holder, 5), kReferent), 0u) << "a young reference's dead referent";
    EXPECT_EQ(LoadWord(Element(holder, 6), kReferent), oldReferent) << "old: not this time";
    EXPECT_EQ(g_heap.internCount, interned);
    EXPECT_LT(after.top, before.top + 3000) << "the young garbage is gone";
    EXPECT_EQ(after.oldTop, after.top) << "the survivors are old";

    // Nothing written since: the next young collection finds no young part and moves nothing
    Collect(CollectionKind::Young);
    EXPECT_EQ(GetHeapInfo().objectsMoved, 0);
    EXPECT_EQ(GetHeapInfo().top, after.top);
    Collect(CollectionKind::Full);
    EXPECT_EQ(LoadWord(Element(holder, 6), kReferent), 0u);
    EXPECT_EQ(g_heap.internCount, interned - 1);
    EXPECT_EQ(StringText(Element(holder, 3)), u"young");
}

} // namespace
} // namespace platform::vm
