// The sweep that ends a marking cycle and the free runs it leaves: nothing moves, the dead
// become free runs (their finalizers run, weak references to them are cleared), young
// collections promote their survivors into the runs (hashes, weak referents and pins kept, black
// while a cycle runs), and a heap whose runs are too small for what must go is compacted once
// its top is full. After each step every unit, free run and card's first unit adds up.
#include "platform/vm/Bindings.h"
#include "platform/vm/Heap.h"
#include "platform/vm/testhooks/TestHooks.h"
#include "platform/vm/tests/JavaFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace platform::vm {
namespace {

using testhooks::CoreRun;

constexpr std::int32_t kReferent = kReferentWord * 4;

JavaRef& Element(JavaRef array, std::int32_t index) { return ArrayElements<JavaRef>(array)[index]; }
void Store(JavaRef array, std::int32_t index, JavaRef value)
{
    NoteReferenceStore(&Element(array, index));
    Element(array, index) = value;
}

// Every unit of [start, top) is a filler or an object of a class in permanent memory; each
// card of the old part names the unit that covers its first byte; each chained free run is a
// filler of the old part in its class, and together they are freeBytes.
void ExpectHeapAddsUp()
{
    std::vector<std::uintptr_t> units;
    std::uintptr_t unit = g_heap.start;
    while (unit < g_heap.top) {
        units.push_back(unit);
        if (!UnitIsFiller(unit)) {
            const std::uintptr_t cls = LoadWord(UnitObject(unit), 0) & ~kHeaderBits;
            ASSERT_TRUE(cls >= g_heap.permanentBottom && cls < g_heap.end) << unit - g_heap.start;
            if (!g_heap.marking) {
                ASSERT_EQ(LoadWord(UnitObject(unit), 0) & kHeaderMark, 0u) << "a mark left";
            }
        }
        const std::uintptr_t bytes = UnitBytes(unit);
        ASSERT_GE(bytes, 4u);
        unit += bytes;
    }
    ASSERT_EQ(unit, g_heap.top);
    ASSERT_EQ(g_heap.oldTop, g_heap.top);
    const std::uintptr_t cards = (g_heap.oldBytes + kCardBytes - 1) >> kCardShift;
    for (std::uintptr_t card = 0; card < cards; ++card) {
        const std::uintptr_t first = g_heap.start + (card << kCardShift);
        const auto covering = std::upper_bound(units.begin(), units.end(), first) - 1;
        ASSERT_EQ(g_heap.start + g_heap.cardUnits[card], *covering) << "card " << card;
    }
    std::uintptr_t bytes = 0;
    for (std::int32_t klass = 0; klass < kFreeClasses; ++klass) {
        const bool used = (g_heap.freeClassesUsed[klass / 64] >> (klass % 64)) & 1u;
        ASSERT_EQ(used, g_heap.freeHeads[klass] != 0) << klass;
        for (std::uintptr_t run = g_heap.freeHeads[klass]; run; run = UnitWord(run)[1]) {
            ASSERT_TRUE(std::binary_search(units.begin(), units.end(), run));
            ASSERT_TRUE(UnitIsFiller(run));
            ASSERT_EQ(FreeClass(UnitBytes(run)), klass);
            bytes += UnitBytes(run);
        }
    }
    ASSERT_EQ(bytes, g_heap.freeBytes);
}

std::vector<std::int32_t> g_finalized;
std::int32_t g_idOffset;
void PortFinalize()
{
    JavaRef self = 0;
    vmNativeGetThis(&self);
    g_finalized.push_back(static_cast<std::int32_t>(LoadWord(self, g_idOffset)));
}
constexpr NativeBinding kPortBindings[] = { { "test/Port", "finalize", "()V", PortFinalize } };

// A record: Object[4] of an int[] payload (its id, 20 times), a weak reference (to its own
// payload, or to another's), a Port whose id is the record's, and a byte[] of a size that
// varies. Cycles start at every young collection (a test setting), and end when asked.
class VmCollectorSweep : public ::testing::TestWithParam<std::int32_t> {
protected:
    void SetUp() override
    {
        RegisterNativeBindings(kPortBindings);
        m_run.emplace(8 << 20);
        ASSERT_TRUE(m_run->Started());
        std::vector<std::uint8_t> bytes
            = test::ReadFileBytes(MIVREL_COLLECTOR_CLASSES "/test/Port.class");
        m_port = DefineClass(bytes.data(), bytes.size(), nullptr);
        ResetNativeBindingsForTests();
        ASSERT_NE(m_port, nullptr);
        g_idOffset = FindField(m_port, "id", "I", false)->offset;
        m_weak = LoadClass("java/lang/ref/WeakReference");
        ASSERT_NE(m_weak, nullptr);
        SetCollectorWorkers(GetParam());
        SetIncrementalMarking(1 << 30); // cycles on this heap; slices only when asked
        g_finalized.clear();
    }
    void TearDown() override { m_run.reset(); }

    JavaRef NewRecord(std::int32_t id, JavaRef weakReferent)
    {
        JavaRef record = NewArray(ArrayClassOf(ObjectClass()), 4);
        CoreRoot keep(&record);
        CoreRoot keepReferent(&weakReferent);
        JavaRef made = NewArray(PrimitiveArrayClass(kVmArrayInt), 20);
        for (std::int32_t i = 0; i < 20; ++i)
            ArrayElements<std::int32_t>(made)[i] = id;
        Store(record, 0, made);
        made = NewInstance(m_weak);
        NoteReferenceStore(RefAddress(made) + kReferent);
        StoreWord(made, kReferent, weakReferent ? weakReferent : Element(record, 0));
        Store(record, 1, made);
        made = NewInstance(m_port);
        StoreWord(made, g_idOffset, static_cast<std::uint32_t>(id));
        Store(record, 2, made);
        made = NewArray(PrimitiveArrayClass(kVmArrayByte), 8 + id % 150);
        Store(record, 3, made);
        return record;
    }
    static bool Holds(JavaRef record, std::int32_t id)
    {
        const JavaRef payload = Element(record, 0);
        for (std::int32_t i = 0; i < 20; ++i) {
            if (ArrayElements<std::int32_t>(payload)[i] != id)
                return false;
        }
        return LoadWord(Element(record, 2), g_idOffset) == static_cast<std::uint32_t>(id)
            && ArrayLength(Element(record, 3)) == 8 + id % 150;
    }

    std::optional<CoreRun> m_run;
    RtClass* m_port = nullptr;
    RtClass* m_weak = nullptr;
};

INSTANTIATE_TEST_SUITE_P(OneAndFour, VmCollectorSweep, ::testing::Values(1, 4));

TEST_P(VmCollectorSweep, AnOldPartSweptAtACycleEndIsRefilledByPromotions)
{
    constexpr std::int32_t kRecords = 3000;
    const auto letGo = [](std::int32_t i) { return i % 3 == 0; };
    JavaRef records = NewArray(ArrayClassOf(ObjectClass()), kRecords);
    CoreRoot keepRecords(&records);
    for (std::int32_t i = 0; i < kRecords; ++i) {
        // Record i after a let-go one holds its payload weakly
        JavaRef record = NewRecord(i, i % 3 == 1 ? Element(Element(records, i - 1), 0) : 0);
        Store(records, i, record);
        NewArray(PrimitiveArrayClass(kVmArrayByte), 30 + i % 40); // garbage, compacted away
    }
    std::map<std::int32_t, std::uint32_t> hashes;
    std::map<std::int32_t, JavaRef> pinned;
    for (std::int32_t i = 0; i < kRecords; ++i) {
        if (i % 10 == 4) {
            ASSERT_TRUE(HeapIdentityHash(Element(records, i), &hashes[i]));
        }
        if (i % 100 == 7) {
            pinned[i] = Element(Element(records, i), 0);
            vmObjectPin(pinned[i]);
        }
    }
    Collect(CollectionKind::Full);
    g_finalized.clear();
    std::set<std::int32_t> dead;
    for (std::int32_t i = 0; i < kRecords; i += 3) {
        Store(records, i, 0);
        dead.insert(i);
    }
    ASSERT_TRUE(StartMarking());
    while (!MarkStep(4096)) { }
    std::map<std::int32_t, JavaRef> at;
    for (std::int32_t i = 0; i < kRecords; ++i) {
        if (Element(records, i))
            at[i] = Element(records, i);
    }
    // Young at the cycle's end, promoted as by a young collection: records kept over many
    // cards, garbage between them
    JavaRef young = NewRecord(-5, 0);
    Store(records, 0, young);
    constexpr std::int32_t kYoungAtEnd = 120;
    for (std::int32_t i = 3; i <= kYoungAtEnd; i += 3) {
        NewArray(PrimitiveArrayClass(kVmArrayByte), 300);
        young = NewRecord(i + kRecords, 0);
        Store(records, i, young);
    }
    NewArray(PrimitiveArrayClass(kVmArrayByte), 5000);
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (std::int32_t i = 1; i < kRecords; ++i) {
            const JavaRef record = Element(records, i);
            if (!record)
                continue;
            const std::int32_t id = letGo(i) ? i + kRecords : i;
            ASSERT_TRUE(Holds(record, id)) << i;
            // A weak reference to a let-go record's payload is cleared, unless a pin holds it
            JavaRef referent = Element(record, 0);
            if (i % 3 == 1)
                referent = pinned.count(i - 1) ? pinned[i - 1] : 0;
            ASSERT_EQ(LoadWord(Element(record, 1), kReferent), referent) << i;
            if (auto hash = hashes.find(i); hash != hashes.end() && !letGo(i)) {
                std::uint32_t now = 0;
                ASSERT_TRUE(HeapIdentityHash(record, &now));
                ASSERT_EQ(now, hash->second) << i;
            }
        }
        ASSERT_TRUE(Holds(Element(records, 0), -5));
        for (const auto& [i, payload] : pinned)
            ASSERT_EQ(ArrayElements<std::int32_t>(payload)[0], i);
        ASSERT_NO_FATAL_FAILURE(ExpectHeapAddsUp());
    };

    const std::int64_t sweeps = g_heap.sweeps;
    ASSERT_TRUE(FinishMarking());
    EXPECT_EQ(g_heap.sweeps, sweeps + 1);
    EXPECT_GT(GetHeapInfo().objectsMoved, 0) << "the young part is promoted";
    for (const auto& [i, address] : at)
        ASSERT_EQ(Element(records, i), address) << "no old object moves: " << i;
    ASSERT_NO_FATAL_FAILURE(check("swept"));
    // Each let-go record's objects are free now (its pinned payload excepted), and its Port was
    // finalized once
    EXPECT_GT(g_heap.freeBytes, std::uintptr_t(kRecords / 3) * 200);
    EXPECT_EQ(std::set<std::int32_t>(g_finalized.begin(), g_finalized.end()), dead);
    EXPECT_EQ(g_finalized.size(), dead.size());

    // New records into the let-go slots, some hashed while young and one pinned: the young
    // collection puts most of their objects into the free runs, below the old part's top
    const std::uintptr_t oldTop = g_heap.oldTop;
    JavaRef youngPinned = 0;
    std::map<std::int32_t, std::uint32_t> youngHashes;
    for (std::int32_t i = kYoungAtEnd + 3; i < kRecords; i += 3) {
        JavaRef record = NewRecord(i + kRecords, 0);
        Store(records, i, record);
        if (i % 30 == 3) {
            ASSERT_TRUE(HeapIdentityHash(record, &youngHashes[i]));
        }
        if (i == 300) {
            youngPinned = Element(record, 3);
            vmObjectPin(youngPinned);
        }
        NewArray(PrimitiveArrayClass(kVmArrayByte), 20 + i % 30); // garbage
    }
    const JavaRef pinnedAt = youngPinned;
    const std::uintptr_t freeBefore = g_heap.freeBytes;
    Collect(CollectionKind::Young);
    EXPECT_EQ(Element(Element(records, 300), 3), pinnedAt) << "a pinned young object stays";
    std::int32_t inRuns = 0;
    for (std::int32_t i = kYoungAtEnd + 3; i < kRecords; i += 3)
        inRuns += Element(records, i) < oldTop && Element(Element(records, i), 0) < oldTop;
    EXPECT_GT(inRuns, kRecords / 3 / 2);
    EXPECT_LT(g_heap.freeBytes, freeBefore - std::uintptr_t(inRuns) * 100);
    for (const auto& [i, hash] : youngHashes) {
        std::uint32_t now = 0;
        ASSERT_TRUE(HeapIdentityHash(Element(records, i), &now));
        EXPECT_EQ(now, hash) << i;
    }
    ASSERT_NO_FATAL_FAILURE(check("refilled"));

    // The young collection began a cycle. A young collection within it promotes into the runs:
    // the records it stores into the traced (black) table are reached through nothing the
    // cycle's end traces again, so only their being black keeps them. What they replace was in
    // the snapshot and lives through this cycle.
    ASSERT_TRUE(g_heap.marking);
    ASSERT_TRUE(MarkStep(1 << 30));
    std::size_t replaced = 0;
    for (std::int32_t i = 6; i < kRecords; i += 6, ++replaced) {
        JavaRef record = NewRecord(i + kRecords, 0);
        Store(records, i, record);
    }
    const std::uintptr_t runsTop = g_heap.oldTop;
    Collect(CollectionKind::Young);
    EXPECT_LT(Element(records, 6), runsTop) << "promoted into a run";
    g_finalized.clear();
    ASSERT_TRUE(FinishMarking());
    EXPECT_EQ(g_heap.sweeps, sweeps + 2);
    ASSERT_NO_FATAL_FAILURE(check("a second cycle"));
    EXPECT_TRUE(g_finalized.empty());

    // Compaction takes the runs away and keeps the rest
    Collect(CollectionKind::Full);
    EXPECT_EQ(g_finalized.size(), replaced) << "the replaced records' Ports";
    EXPECT_EQ(g_heap.freeBytes, 0u);
    EXPECT_GT(GetHeapInfo().objectsMoved, 0);
    ASSERT_NO_FATAL_FAILURE(check("compacted"));
    for (const auto& [i, payload] : pinned)
        vmObjectUnpin(payload);
    vmObjectUnpin(youngPinned);
}

// Free runs too small for what must go: the survivors slide to the old part's top, and once
// the top is full the heap is compacted and the allocations go on.
TEST_P(VmCollectorSweep, RunsTooSmallForTheSurvivorsEndInACompaction)
{
    constexpr std::int32_t kSmall = 40000;
    JavaRef smalls = NewArray(ArrayClassOf(ObjectClass()), kSmall);
    CoreRoot keepSmalls(&smalls);
    for (std::int32_t i = 0; i < kSmall; ++i) {
        JavaRef made = NewArray(PrimitiveArrayClass(kVmArrayInt), 1);
        ArrayElements<std::int32_t>(made)[0] = i;
        Store(smalls, i, made);
    }
    Collect(CollectionKind::Full);
    for (std::int32_t i = 0; i < kSmall; i += 2)
        Store(smalls, i, 0); // every other: free runs of one small array each
    ASSERT_TRUE(StartMarking());
    while (!MarkStep(4096)) { }
    ASSERT_TRUE(FinishMarking());
    ASSERT_NO_FATAL_FAILURE(ExpectHeapAddsUp());
    const std::uintptr_t runs = g_heap.freeBytes;
    ASSERT_GT(runs, std::uintptr_t(kSmall / 2) * 12);
    const std::uintptr_t room = g_heap.permanentBottom - g_heap.top;

    // Survivors of 1 KiB each: none fits a run, so the young collections slide them
    constexpr std::int32_t kBig = 1000;
    const auto bigBytes = ArrayUnitBytes(1, kBig);
    const auto bigs = static_cast<std::int32_t>((room + runs / 2) / bigBytes);
    JavaRef big = NewArray(ArrayClassOf(ObjectClass()), bigs);
    CoreRoot keepBig(&big);
    const std::int64_t full = GetHeapInfo().collections - GetHeapInfo().youngCollections;
    for (std::int32_t i = 0; i < bigs; ++i) {
        JavaRef made = NewArray(PrimitiveArrayClass(kVmArrayByte), kBig);
        ASSERT_NE(made, 0u) << i << " of " << bigs;
        ArrayElements<std::uint8_t>(made)[i % kBig] = static_cast<std::uint8_t>(i);
        Store(big, i, made);
        if (i == 0) {
            const std::uintptr_t oldTop = g_heap.oldTop;
            Collect(CollectionKind::Young);
            EXPECT_GE(Element(big, 0), oldTop) << "slid to the old part's top";
            EXPECT_EQ(g_heap.freeBytes, runs);
        }
    }
    EXPECT_GT(GetHeapInfo().collections - GetHeapInfo().youngCollections, full) << "compacted";
    EXPECT_EQ(g_heap.freeBytes, 0u);
    for (std::int32_t i = 0; i < bigs; ++i)
        ASSERT_EQ(ArrayElements<std::uint8_t>(Element(big, i))[i % kBig], std::uint8_t(i)) << i;
    for (std::int32_t i = 1; i < kSmall; i += 2)
        ASSERT_EQ(ArrayElements<std::int32_t>(Element(smalls, i))[0], i) << i;
    Collect(CollectionKind::Young);
    ASSERT_NO_FATAL_FAILURE(ExpectHeapAddsUp());
}

// A program on a heap where cycles run (20 MB, the collector's own choice of workers): records
// replaced at random, each holding a weak reference to its data, its identity hash, its name
// (interned for some) and a link to another record that is replaced too, so that swept runs are
// refilled by promotions many times and cycles end while promotions go into runs. Each record
// is checked as it is replaced and all at the end; the output is the JDK's.
TEST(VmCollectorSweepProgram, RecordsReplacedAtRandomRunAsOnTheJdk)
{
    test::ScratchDir dir;
    test::CompileJava(dir, { { "Churn.java", R"(import java.lang.ref.WeakReference;

public class Churn {
    static final class Rec {
        int id;
        byte[] data;
        String name;
        Rec link;
        WeakReference self;
        int hash;
    }

    static int seed = 7;

    static int next()
    {
        seed = seed * 1103515245 + 12345;
        return (seed >>> 8) & 0xFFFFFF;
    }

    static Rec make(int id, Rec link)
    {
        Rec r = new Rec();
        r.id = id;
        r.data = new byte[64 + id % 200];
        r.data[0] = (byte) id;
        r.name = "r" + id;
        if (id % 8 == 0)
            r.name = r.name.intern();
        r.link = link;
        r.self = new WeakReference(r.data);
        r.hash = r.hashCode();
        return r;
    }

    static boolean holds(Rec r)
    {
        return r.data[0] == (byte) r.id && r.data.length == 64 + r.id % 200 && r.self.get() == r.data
            && r.hash == r.hashCode() && r.name.equals("r" + r.id)
            && (r.id % 8 != 0 || r.name == ("r" + r.id).intern());
    }

    public static void main(String[] args)
    {
        final int count = Integer.parseInt(args[0]);
        final int steps = Integer.parseInt(args[1]);
        Rec[] table = new Rec[count];
        for (int i = 0; i < count; ++i)
            table[i] = make(i, i > 0 ? table[i - 1] : null);
        long sum = 0;
        int bad = 0;
        for (int step = 0; step < steps; ++step) {
            int r = next();
            Object[] pair = new Object[] { new byte[16 + (r & 63)], new int[3] };
            sum += ((byte[]) pair[0]).length;
            if ((step & 1) == 0) {
                int at = r % count;
                Rec old = table[at];
                if (!holds(old) || (old.link != null && !holds(old.link)))
                    ++bad;
                Rec fresh = make(count + step, table[(at + count - 1) % count]);
                table[at] = fresh;
                table[(at + 1) % count].link = fresh;
            }
        }
        for (int i = 0; i < count; ++i) {
            if (!holds(table[i]) || (table[i].link != null && !holds(table[i].link)))
                ++bad;
            sum += table[i].id + table[i].data.length;
        }
        System.out.println(sum);
        System.out.println("bad " + bad);
    }
}
)" } });
    const std::string classes = dir / "classes";
    const auto run = [&](const std::string& command) {
        const int status
            = std::system((command + " >" + (dir / "out.txt") + " 2>" + (dir / "err.txt")).c_str());
        EXPECT_EQ(status, 0) << test::ReadTextFile(dir / "err.txt");
        return std::make_pair(
            test::ReadTextFile(dir / "out.txt"), test::ReadTextFile(dir / "err.txt"));
    };
    const auto [jdk, jdkErr] = run("java -Xint -cp " + classes + " Churn 30000 200000");
    ASSERT_NE(jdk.find("bad 0\n"), std::string::npos) << jdk;
    const auto [core, stats] = run(
        "MIVREL_VM_HEAP=20000000 MIVREL_VM_GC_STATS=1 MIVREL_VM_STRESS=0 " MIVREL_JAVA_TOOL " -cp "
        + classes + " Churn 30000 200000");
    EXPECT_EQ(core, jdk) << stats;
    long long collections = 0;
    long long young = 0;
    double longest = 0;
    double longestYoung = 0;
    long long sweeps = 0;
    ASSERT_EQ(std::sscanf(stats.c_str(),
                  "collections %lld young %lld longest pause %lf ms young %lf ms sweeps %lld",
                  &collections, &young, &longest, &longestYoung, &sweeps),
        5)
        << stats;
    EXPECT_GE(collections - young, 2) << "cycles ended: " << stats;
    EXPECT_GE(sweeps, 1) << stats;
}

} // namespace
} // namespace platform::vm
