// Natives called directly on a built frame, as the interpreter will call them: argument order,
// results, exceptions, references that survive a moving collection inside the native, handle
// scopes and temporary roots on every way out, blocking and re-entry, and the string, array,
// class, field, pin and caller operations natives use.
#include "platform/vm/Heap.h"
#include "platform/vm/VmHooks.h"
#include "platform/vm/testhooks/TestHooks.h"

#include <gtest/gtest.h>

namespace platform::vm {
namespace {

using testhooks::CoreRun;
using testhooks::MakeString;
using testhooks::StringText;

// The returned reference points into the heap, so it holds only until the next collection moves
// the array. Call this again after anything that allocates instead of keeping the result.
JavaRef& Element(JavaRef array, std::int32_t index) { return ArrayElements<JavaRef>(array)[index]; }

// What a native keeps of vmTemporaryRoots: the count on entry, restored on every way out.
class TemporaryRootsGuard {
public:
    // Declare the guard before the native adds its first root. The count read here is the one put
    // back, so a root added earlier would stay registered after the native's frame is gone.
    TemporaryRootsGuard()
        : m_count(vmTemporaryRoots->count)
    {
    }
    // Writing the count back drops in one step whatever was added since, and it also runs when
    // RunExit unwinds through the native.
    ~TemporaryRootsGuard() { vmTemporaryRoots->count = m_count; }

private:
    std::int32_t m_count;
};

// Ties a handle scope to a C++ block, so an early return cannot skip vmNativeEndHandleScope. The
// core is given the addresses of m_scope and m_slots, so the guard must stay where it was
// constructed.
class ScopeGuard {
public:
    // The capacity must not exceed 8, the length of m_slots, since the core is told this number
    // and not the real size of the array.
    explicit ScopeGuard(std::int32_t capacity)
    {
        vmNativeBeginHandleScope(capacity, &m_scope, m_slots);
    }
    ~ScopeGuard() { vmNativeEndHandleScope(&m_scope); }
    // Read the object through the returned pointer each time. A collection updates the slot, while
    // a JavaRef copied out of it keeps the old address.
    JavaRef* Declare() { return vmNativeDeclareHandle(&m_scope); }

private:
    vmHandleScope m_scope;
    JavaRef m_slots[8];
};

class NativeCall : public ::testing::Test {
protected:
    // A failed ASSERT here keeps GoogleTest from running the test body, so tests can use m_thread
    // without checking it for null.
    void SetUp() override
    {
        ASSERT_TRUE(m_run.Started());
        m_thread = CurrentThread();
    }

    CoreRun m_run { 4 << 20 };
    VmThread* m_thread = nullptr;
};

// (int a, long b, int c) -> long: a * 1000 + c in the high word... recorded as popped.
struct Popped {
    // a, b and c are filled by popping, pa to pc by reading the same argument words by index. The
    // long takes two words, hence pb1 and pb2.
    std::int32_t a, c;
    std::int64_t b;
    std::int32_t pa, pb1, pb2, pc;
    JavaRef self, thisParameter;
} g_popped;

// The last declared argument lies on top, so the pops run c, b, a. The indexed reads come after
// them and still expect every argument, so they must not depend on how far the native has popped.
void PopThreeArguments()
{
    g_popped.c = vmNativePopInt();
    g_popped.b = vmNativePopLong();
    g_popped.a = vmNativePopInt();
    g_popped.pa = vmNativeGetParameterInt(1);
    g_popped.pb1 = vmNativeGetParameterInt(2);
    g_popped.pb2 = vmNativeGetParameterInt(3);
    g_popped.pc = vmNativeGetParameterInt(4);
    vmNativeReturnLong(g_popped.b + 1);
}

void PopThreeArgumentsAndThis()
{
    PopThreeArguments();
    // The receiver was pushed before the arguments, so it can be popped only once all four
    // argument words are gone. vmNativeGetThis must still find it after that pop.
    g_popped.self = vmNativePopObject();
    vmNativeGetThis(&g_popped.thisParameter);
}

TEST_F(NativeCall, LongArgumentPopsLowWordFirstBetweenItsNeighbours)
{
    // The two halves differ, so swapped words would show: the high word is 0x11223344 and the low
    // word 0x55667788.
    const std::int64_t b = 0x1122334455667788;
    for (bool instance : { false, true }) {
        SCOPED_TRACE(instance ? "instance" : "static");
        g_popped = {};
        // This plain copy is compared with what the native saw, which works only while no
        // collection moves the String in between.
        JavaRef self = MakeString(u"this");
        if (instance)
            PushRef(m_thread, self);
        PushInt(m_thread, 7);
        PushLong(m_thread, b);
        PushInt(m_thread, -9);
        // The stack grows towards lower addresses, so popping raises sp. From here a static call
        // drops four words and pushes two, ending at before + 2. The instance call also drops the
        // receiver and ends at before + 3.
        vmWord* before = m_thread->sp;
        NativeOutcome outcome = InvokeNative(
            m_thread, instance ? PopThreeArgumentsAndThis : PopThreeArguments, 4, instance, 'J');
        ASSERT_EQ(outcome, NativeOutcome::Returned);
        EXPECT_EQ(g_popped.a, 7);
        EXPECT_EQ(g_popped.b, b);
        EXPECT_EQ(g_popped.c, -9);
        // Index style: the first declared argument is parameter 1 either way; the long's two
        // words follow it, high word first in address order
        EXPECT_EQ(g_popped.pa, 7);
        EXPECT_EQ(static_cast<std::uint32_t>(g_popped.pb1), 0x11223344u);
        EXPECT_EQ(static_cast<std::uint32_t>(g_popped.pb2), 0x55667788u);
        EXPECT_EQ(g_popped.pc, -9);
        if (instance) {
            EXPECT_EQ(g_popped.self, self);
            EXPECT_EQ(g_popped.thisParameter, self);
        }
        // Arguments gone, the two-word result pushed in their place
        EXPECT_EQ(m_thread->sp, before + 4 + (instance ? 1 : 0) - 2);
        // The native answers b + 1, that is 0x1122334455667789, with the low word on top and the
        // high word beneath it.
        EXPECT_EQ(PeekWord(m_thread, 0), 0x55667789u);
        EXPECT_EQ(PeekWord(m_thread, 1), 0x11223344u);
        PopWords(m_thread, 2);
    }
}

void ReturnNewString()
{
    JavaRef string = 0;
    vmNewStringFromUtf("result", &string);
    // The string local is not registered as a root. That holds here because nothing allocates
    // between its creation and this return.
    vmNativeReturnInt(static_cast<std::int32_t>(string));
}

TEST_F(NativeCall, ObjectResultComesBackThroughReturnIntAsAReference)
{
    ASSERT_EQ(InvokeNative(m_thread, ReturnNewString, 0, false, 'L'), NativeOutcome::Returned);
    // Kept as a number to compare after the move. Once the collection below has run it no longer
    // names the String, and the stack slot must be read instead.
    JavaRef result = PeekWord(m_thread, 0);
    // The tags run parallel to the stack words, so a word's tag index is its distance from
    // stackLow. The 'L' return kind is what tells the core that this int is a reference.
    EXPECT_EQ(m_thread->tags[m_thread->sp - m_thread->stackLow], 1) << "a root for the collector";
    EXPECT_EQ(StringText(result), u"result");
    // Rooted by the stack slot, it survives a moving collection
    SetStressCollection(true);
    Collect(CollectionKind::Full);
    SetStressCollection(false);
    EXPECT_NE(PeekWord(m_thread, 0), result);
    EXPECT_EQ(StringText(PeekWord(m_thread, 0)), u"result");
}

void StoreThenThrow()
{
    vmNativePopInt();
    vmNativeReturnInt(5);
    vmThrowNew("java/lang/IllegalArgumentException", "bad value");
}

// Unlike StoreThenThrow this native never pops its argument. The test expects the same stack from
// both, so clearing the arguments is the core's work and not the native's.
void ThrowThenStore()
{
    vmThrowNew("java/io/IOException", nullptr);
    vmNativeReturnInt(6);
}

TEST_F(NativeCall, ThrowingNativeLeavesTheExceptionAndNoResult)
{
    struct Case {
        vmNativeFunction native;
        const char* exception;
        const char* message;
    };
    // Nothing in the loop clears the pending exception, so the second case also checks that
    // neither the class nor the message of the first one shows through.
    for (const Case& c :
        { Case { StoreThenThrow, "java/lang/IllegalArgumentException", "bad value" },
            Case { ThrowThenStore, "java/io/IOException", nullptr } }) {
        SCOPED_TRACE(c.exception);
        PushInt(m_thread, 42); // a word of the caller's that must stay
        PushInt(m_thread, 1);
        vmWord* before = m_thread->sp;
        ASSERT_EQ(InvokeNative(m_thread, c.native, 1, false, 'I'), NativeOutcome::Threw);
        EXPECT_EQ(m_thread->sp, before + 1) << "arguments popped, nothing pushed";
        EXPECT_EQ(PeekWord(m_thread, 0), 42u);
        EXPECT_TRUE(m_thread->exceptionPending);
        EXPECT_STREQ(m_thread->pendingClass, c.exception);
        EXPECT_EQ(m_thread->hasMessage, c.message != nullptr);
        if (c.message) {
            EXPECT_STREQ(m_thread->pendingMessage, c.message);
        }
        PopWords(m_thread, 1);
    }
}

// Pops a String, makes a new String (which collects and moves everything in stress mode), then
// answers the popped String's text followed by the new one, read through the registered local.
JavaRef g_rawCopy;
// Both globals are compared only as numbers. Neither is a root, so g_rawCopy goes stale on purpose
// when the String moves.
JavaRef g_afterAllocation;
void ConcatenateAfterAllocating()
{
    TemporaryRootsGuard roots;
    JavaRef text = vmNativePopObject();
    // Registration has to come before the first allocation. From then on a collection rewrites
    // text itself, so the local can be read after each call that allocates.
    vmNativeAddTemporaryRoot(&text);
    g_rawCopy = text;
    JavaRef suffix = 0;
    vmNativeAddTemporaryRoot(&suffix);
    vmNewStringFromUnicode(u"-tail", 5, &suffix);
    g_afterAllocation = text;
    // The joined text lives in C++ memory, so the next allocation can move both Strings without
    // disturbing the characters it copies from.
    std::u16string joined = StringText(text) + StringText(suffix);
    JavaRef result = 0;
    vmNewStringFromUnicode(joined.data(), static_cast<std::int32_t>(joined.size()), &result);
    vmNativeReturnInt(static_cast<std::int32_t>(result));
}

TEST_F(NativeCall, PoppedReferenceSurvivesAMovingCollectionInsideTheNative)
{
    // The String is made before stress mode goes on, and once pushed the stack slot keeps it alive
    // until the native pops it.
    PushRef(m_thread, MakeString(u"head"));
    SetStressCollection(true);
    ASSERT_EQ(
        InvokeNative(m_thread, ConcatenateAfterAllocating, 1, false, 'L'), NativeOutcome::Returned);
    SetStressCollection(false);
    EXPECT_EQ(StringText(PeekWord(m_thread, 0)), u"head-tail");
    EXPECT_NE(g_rawCopy, g_afterAllocation) << "the String moved while the native held it";
    EXPECT_EQ(vmTemporaryRoots->count, 0);
}

// The fault stress mode is for: a native copies a reference, allocates, then hands the stale
// copy back to the core. The next collection finds no object there and ends the run.
void KeepsAStaleCopy()
{
    TemporaryRootsGuard roots;
    JavaRef text = vmNativePopObject();
    JavaRef stale = text; // copied before an allocation, never registered
    vmNativeAddTemporaryRoot(&text);
    JavaRef scratch = 0;
    // In stress mode this allocation moves the String. The collector updates text, while stale
    // keeps the address the String has just left.
    vmNewArray(kVmArrayByte, 8, &scratch);
    vmNativeAddTemporaryRoot(&stale);
    // This allocation collects again, now with stale among the roots, and that is where the run
    // ends.
    vmNewArray(kVmArrayByte, 8, &scratch);
}

TEST_F(NativeCall, StaleReferenceShowsUpUnderStressCollection)
{
    PushRef(m_thread, MakeString(u"moved away"));
    SetStressCollection(true);
    // A fatal error reaches the test as a thrown RunExit. ADD_FAILURE does not leave the test, so
    // the check of the message below runs either way.
    try {
        InvokeNative(m_thread, KeepsAStaleCopy, 1, false, 'V');
        ADD_FAILURE() << "the stale reference went unnoticed";
    } catch (const RunExit& exit) {
        EXPECT_EQ(exit.ExitCode(), -1);
    }
    EXPECT_NE(
        testhooks::VmOutput().find("Fatal error: the collector found a reference to no object"),
        std::string::npos);
}

// One native, four ways out, each leaving through the scope guard.
enum class Exit { Normal, Throw, NullArgument, Block };
// A native takes no C++ parameters, so the test picks the way out through this global before each
// call.
Exit g_exit;
void ScopedNative()
{
    ScopeGuard scope(3);
    JavaRef* text = scope.Declare();
    vmNativeGetParameterObject(1, text);
    // The handle itself is valid and the reference in it is null. Nothing is stored as a result on
    // this path, and the test expects the int result to read 0.
    if (g_exit == Exit::NullArgument && !*text)
        return;
    JavaRef* copy = scope.Declare();
    // This allocation moves the argument in stress mode. Both lengths are later read through
    // handles, which follow the move: 3 for "abc" plus 4 for "copy" gives 7.
    vmNewStringFromUnicode(u"copy", 4, copy);
    if (g_exit == Exit::Throw) {
        vmThrowNew("java/lang/IllegalStateException", nullptr);
        return;
    }
    if (g_exit == Exit::Block) {
        vmBlockCurrentThread();
        return;
    }
    vmNativeReturnInt(vmGetStringLength(text) + vmGetStringLength(copy));
}

void LeakyScope()
{
    // Static storage lets the scope and its slot outlive the call, so what the core still holds
    // after the return is not a pointer into a dead frame.
    static vmHandleScope scope;
    static JavaRef slots[1];
    vmNativeBeginHandleScope(1, &scope, slots);
}

void LeakyRoots()
{
    static JavaRef local;
    vmNativeAddTemporaryRoot(&local);
}

TEST_F(NativeCall, HandleScopeIsReleasedOnEveryWayOut)
{
    struct Case {
        Exit exit;
        bool nullArgument;
        NativeOutcome outcome;
    };
    const Case cases[] = {
        { Exit::Normal, false, NativeOutcome::Returned },
        { Exit::Throw, false, NativeOutcome::Threw },
        { Exit::NullArgument, true, NativeOutcome::Returned },
        { Exit::Block, false, NativeOutcome::Blocked },
    };
    SetStressCollection(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.exit));
        g_exit = c.exit;
        PushRef(m_thread, c.nullArgument ? 0 : MakeString(u"abc"));
        // The core itself refuses a native that returns inside its scope (see below)
        EXPECT_EQ(InvokeNative(m_thread, ScopedNative, 1, false, 'I'), c.outcome);
        // Each outcome leaves a different stack. A blocked call keeps its argument word, a
        // returned one leaves its result, and a throwing one leaves nothing to pop. No event
        // source exists here, so the blocked flag is cleared by hand.
        if (c.outcome == NativeOutcome::Blocked) {
            m_thread->blocked = false;
            PopWords(m_thread, 1);
        } else if (c.outcome == NativeOutcome::Returned) {
            EXPECT_EQ(PeekWord(m_thread, 0), c.nullArgument ? 0u : 7u);
            PopWords(m_thread, 1);
        }
    }
    SetStressCollection(false);
    // A native that keeps its scope or its roots after returning ends the run: the collector
    // would write through them into a dead frame
    for (vmNativeFunction leaky : { LeakyScope, LeakyRoots }) {
        try {
            InvokeNative(m_thread, leaky, 0, false, 'V');
            ADD_FAILURE() << "the native returned normally";
        } catch (const RunExit& exit) {
            EXPECT_EQ(exit.ExitCode(), -1);
        }
    }
    EXPECT_NE(testhooks::VmOutput().find("Fatal error: native returned inside a handle scope"),
        std::string::npos);
    EXPECT_NE(testhooks::VmOutput().find("Fatal error: native returned without restoring"),
        std::string::npos);
}

void HoldTooManyRoots()
{
    // As RunExit unwinds the native, this guard puts the count back to its value on entry, which
    // is why the test reads 0 afterwards.
    TemporaryRootsGuard roots;
    JavaRef locals[51] = {};
    for (JavaRef& local : locals)
        vmNativeAddTemporaryRoot(&local);
}

TEST_F(NativeCall, TemporaryRootOverflowEndsTheRunFatally)
{
    // HoldTooManyRoots registers 51 locals, one more than this capacity. If the capacity grows,
    // that array must grow with it or the overflow is never reached.
    ASSERT_EQ(vmTemporaryRoots->capacity, 50);
    try {
        InvokeNative(m_thread, HoldTooManyRoots, 0, false, 'V');
        FAIL() << "the 51st root was taken";
    } catch (const RunExit& exit) {
        EXPECT_EQ(exit.ExitCode(), -1);
    }
    EXPECT_NE(
        testhooks::VmOutput().find("Fatal error: Temporary roots overflow"), std::string::npos);
    // Nothing was written past the 50 slots
    EXPECT_EQ(vmTemporaryRoots->count, 0);
}

// A blocking native: the first call blocks with a re-entry record naming its event source, the
// call after the wake-up answers.
constexpr std::int32_t kEventSource = 3;
constexpr std::int32_t kWokenMarker = 0x5741;
int g_entries;
// There is one slot for each expected entry, and g_entries picks the slot. A test using this
// native must reset g_entries first and enter it no more than twice.
std::int32_t g_argumentsSeen[2];
void WaitForEvent()
{
    ++g_entries;
    g_argumentsSeen[g_entries - 1] = vmNativeGetParameterInt(1);
    std::int32_t size = 0;
    auto* record = static_cast<std::int32_t*>(vmGetReentryData(&size));
    // On the first entry there is no record yet, so the null check comes first. The marker
    // separates a real wake-up from a record that was merely allocated.
    if (record && record[1] == kWokenMarker) {
        // Clearing the marker uses up the wake-up, so the same answer cannot be taken twice.
        record[1] = 0;
        vmNativeReturnInt(record[2]);
        return;
    }
    // Twelve bytes hold three 32-bit words: the event source, the marker that says the wait is
    // over, and the answer. The native fills the first two, and whoever wakes it writes the marker
    // and the answer.
    record = static_cast<std::int32_t*>(vmAllocReentryData(12));
    ASSERT_NE(record, nullptr);
    record[0] = kEventSource;
    record[1] = 0;
    vmBlockCurrentThread();
    vmNativeReturnInt(-1); // dropped: the call is not over
}

TEST_F(NativeCall, BlockedNativeIsEnteredAgainAndOnlyTheSecondCallAnswers)
{
    g_entries = 0;
    PushInt(m_thread, 99);
    vmWord* frame = m_thread->sp;
    ASSERT_EQ(InvokeNative(m_thread, WaitForEvent, 1, false, 'I'), NativeOutcome::Blocked);
    EXPECT_EQ(m_thread->sp, frame) << "arguments kept for the call again";
    EXPECT_TRUE(m_thread->blocked);

    // The event source sees the record (it moves with the heap, which collects meanwhile)
    SetStressCollection(true);
    Collect(CollectionKind::Full);
    SetStressCollection(false);
    std::int32_t size = 0;
    // vmGetReentryData takes no thread and works on the current one, so outside a native the test
    // has to name the thread first.
    SetCurrentThread(m_thread);
    // The record is looked up afresh because the collection above may have moved it. This pointer
    // too is good only until the next collection.
    auto* record = static_cast<std::int32_t*>(vmGetReentryData(&size));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(size, 12);
    EXPECT_EQ(record[0], kEventSource);
    // Marker and answer are both in place before the thread is unblocked, so the native finds a
    // complete record when it is entered again.
    record[1] = kWokenMarker;
    record[2] = 1234;
    vmUnblockThread(vmGetCurrentThread());
    EXPECT_FALSE(m_thread->blocked);

    // No argument is pushed this time: the 99 from the first call is still on the stack, and both
    // entries must see it.
    ASSERT_EQ(InvokeNative(m_thread, WaitForEvent, 1, false, 'I'), NativeOutcome::Returned);
    EXPECT_EQ(g_entries, 2);
    EXPECT_EQ(g_argumentsSeen[0], 99);
    EXPECT_EQ(g_argumentsSeen[1], 99);
    EXPECT_EQ(PeekWord(m_thread, 0), 1234u);
}

TEST_F(NativeCall, StringsCountTheirOwnRangeAndUtfTextIsInterned)
{
    // A substring: offset 2 into a longer character array
    JavaRef whole = MakeString(u"xxhelloyy");
    // NewInstance may collect, so whole needs a root for its value field to be read correctly
    // afterwards.
    CoreRoot keepWhole(&whole);
    JavaRef part = NewInstance(StringClass());
    StoreWord(part, kStringValueOffset, LoadWord(whole, kStringValueOffset));
    StoreWord(part, kStringOffsetOffset, 2);
    StoreWord(part, kStringCountOffset, 5);
    EXPECT_EQ(vmGetStringLength(&part), 5);
    char16_t chars[8] = {};
    vmGetStringRegion(&part, 0, 5, chars);
    EXPECT_EQ(std::u16string(chars, 5), u"hello");
    // Positions count from the start of the String, not of its array. Start 1 plus the String's
    // offset 2 is array index 3, so two characters from there are "el".
    vmGetStringRegion(&part, 1, 2, chars);
    EXPECT_EQ(std::u16string(chars, 2), u"el");
    char16_t untouched[2] = { u'?', u'?' };
    // Start 4 plus length 2 is 6, beyond the count of 5. The character at 4 does exist, so an
    // unchanged first element shows that the request is refused whole and not shortened.
    vmGetStringRegion(&part, 4, 2, untouched); // past the end: nothing copied
    EXPECT_EQ(untouched[0], u'?');
    JavaRef none = 0;
    EXPECT_EQ(vmGetStringLength(&none), -1);

    struct Utf {
        const char* text;
        std::u16string expected;
    };
    // A sequence that breaks off costs one U+FFFD per byte, so E2 82 gives two, while a complete
    // four-byte form with a bad value gives one. C1 81 decodes as 1 * 64 + 1 = 65, the letter A.
    // The literals are split before "b" and "A" because C++ would otherwise read those letters as
    // part of the hex escape.
    const Utf texts[] = {
        { "", u"" }, { "plain", u"plain" }, { "caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC" },
        { "\xF0\x9F\x98\x80", u"\U0001F600" }, // a surrogate pair
        { "a\xC0\x80"
          "b",
            std::u16string(u"a\0b", 3) }, // modified UTF-8 zero
        { "\xFF!", u"\uFFFD!" }, { "\xE2\x82", u"\uFFFD\uFFFD" }, // cut short
        { "\xE2\x82"
          "A",
            u"\uFFFD\uFFFDA" }, // a byte that does not continue it
        { "\xC1\x81", u"A" }, // a longer two-byte form is taken as it stands
        { "\xF0\x8F\xBF\xBF!", u"\uFFFD!" }, // a four-byte form below U+10000: one
        { "\xF4\x90\x80\x80!", u"\uFFFD!" }, // past U+10FFFF: one
    };
    for (const Utf& utf : texts) {
        SCOPED_TRACE(utf.text);
        JavaRef first = 0;
        JavaRef second = 0;
        vmNewStringFromUtf(utf.text, &first);
        CoreRoot keep(&first);
        vmNewStringFromUtf(utf.text, &second);
        EXPECT_EQ(StringText(first), utf.expected);
        EXPECT_EQ(first, second) << "interned";
        // The argument is a separate String with the same characters, so interning has to go by
        // text and not by identity.
        EXPECT_EQ(InternString(MakeString(utf.expected)), first);
    }
    // Interned strings are roots: many of them, collected and moved, are all found again
    SetStressCollection(true);
    // The local is not a root, so only the intern table keeps these Strings alive while later
    // passes collect and move them.
    for (int i = 0; i < 300; ++i) {
        JavaRef string = 0;
        vmNewStringFromUtf(("key" + std::to_string(i)).c_str(), &string);
    }
    SetStressCollection(false);
    JavaRef again = 0;
    vmNewStringFromUtf("key17", &again);
    EXPECT_EQ(StringText(again), u"key17");
    EXPECT_EQ(InternString(MakeString(u"key17")), again);
}

TEST_F(NativeCall, ArraysClassesAndFieldsAnswerAsNativesExpect)
{
    // The arrays and Strings below are made one after another, and any of those allocations may
    // move the earlier ones. Handles keep them all usable to the end of the test.
    ScopeGuard scope(8);
    JavaRef* bytes = scope.Declare();
    JavaRef* ints = scope.Declare();
    JavaRef* objects = scope.Declare();
    JavaRef* strings = scope.Declare();
    JavaRef* cls = scope.Declare();
    JavaRef* text = scope.Declare();
    vmNewArray(kVmArrayByte, 3, bytes);
    vmNewArray(kVmArrayInt, 2, ints);
    vmNewArray(kVmArrayObject, 2, objects);
    *strings = NewArray(ArrayClassOf(StringClass()), 1);
    vmNewStringFromUtf("s", text);
    EXPECT_STREQ(ClassOf(*bytes)->name, "[B");
    EXPECT_STREQ(ClassOf(*ints)->name, "[I");
    EXPECT_STREQ(ClassOf(*objects)->name, "[Ljava/lang/Object;");
    EXPECT_EQ(vmGetArrayLength(bytes), 3);
    EXPECT_EQ(
        static_cast<std::uint8_t*>(vmArrayData(bytes)) - RefAddress(*bytes), kArrayDataOffset);
    JavaRef null = 0;
    EXPECT_EQ(vmGetArrayLength(&null), -1);
    EXPECT_EQ(vmArrayData(&null), nullptr);
    // Starting from 1 makes the 0 expected below proof that the call cleared the slot instead of
    // leaving it alone.
    JavaRef slot = 1;
    vmNewArray(3, 1, &slot); // no such kind
    EXPECT_EQ(slot, 0u);

    vmSetObjectArrayElement(objects, 1, text);
    vmGetObjectArrayElement(objects, 1, &slot);
    EXPECT_EQ(slot, *text);
    vmGetObjectArrayElement(objects, 2, &slot);
    EXPECT_EQ(slot, 0u) << "outside the array";
    vmGetObjectArrayElement(ints, 0, &slot);
    EXPECT_EQ(slot, 0u) << "not an object array";
    // A store of the wrong type is dropped without a pending exception being looked for here; the
    // element simply stays null.
    vmSetObjectArrayElement(strings, 0, ints); // an int[] is no String
    EXPECT_EQ(ArrayElements<JavaRef>(*strings)[0], 0u);
    vmSetObjectArrayElement(strings, 0, text);
    EXPECT_EQ(ArrayElements<JavaRef>(*strings)[0], *text);

    vmFindClassHandle("java/lang/String", cls);
    ASSERT_EQ(*cls, ClassRef(StringClass()));
    EXPECT_EQ(vmGetFieldOffset(cls, "count", "I"), kStringCountOffset);
    EXPECT_EQ(vmGetFieldOffset(cls, "value", "[C"), kStringValueOffset);
    // Name and descriptor must both match. A field that exists with another type gets the same
    // answer, 0, as one that does not exist.
    EXPECT_EQ(vmGetFieldOffset(cls, "count", "J"), 0);
    EXPECT_EQ(vmGetFieldOffset(cls, "nothing", "I"), 0);
    vmGetObjectClass(text, &slot);
    EXPECT_EQ(slot, *cls);
    EXPECT_EQ(vmIsInstanceOf(text, cls), 1);
    EXPECT_EQ(vmIsInstanceOf(&null, cls), 1) << "null counts as an instance";
    EXPECT_EQ(vmIsInstanceOf(ints, cls), 0);
    JavaRef object = ClassRef(ObjectClass());
    EXPECT_EQ(vmIsInstanceOf(ints, &object), 1);
    EXPECT_EQ(vmIsInstanceOf(cls, &object), 1) << "a class is an object too";

    vmFindClassHandle("com/example/Absent", &slot);
    EXPECT_EQ(slot, 0u);
    EXPECT_FALSE(m_thread->exceptionPending) << "absence is an answer, not an exception";

    JavaRef holder = NewInstance(StringClass());
    // The field is declared as a char array and yet takes this byte array. The setter goes by
    // offset alone, so passing an object of the right type is up to the native.
    vmSetObjectField(&holder, kStringValueOffset, bytes);
    EXPECT_EQ(LoadWord(holder, kStringValueOffset), *bytes);
    vmSetObjectField(&holder, 64, bytes); // beyond the object: ignored
}

TEST_F(NativeCall, PinsCountAndCoverAStringsCharacters)
{
    JavaRef text = MakeString(u"pinned");
    CoreRoot keep(&text);
    JavaRef value = LoadWord(text, kStringValueOffset);
    EXPECT_EQ(vmObjectPin(text), 1);
    EXPECT_EQ(vmObjectPin(text), 2);
    // Pinning the String also pins the character array it refers to, and the count is read from
    // that array here.
    EXPECT_EQ(PinCount(value), 2);
    EXPECT_EQ(vmObjectUnpin(text), 1);
    EXPECT_EQ(vmObjectUnpin(text), 0);
    EXPECT_EQ(vmObjectUnpin(text), 0) << "never below 0";
    EXPECT_EQ(PinCount(value), 0);
    EXPECT_EQ(vmObjectPin(0), 0);
    EXPECT_EQ(vmObjectPin(ClassRef(StringClass())), 0) << "class records are not pinnable";
}

TEST_F(NativeCall, CallerQueriesWalkTheJavaFrames)
{
    const RtMethod* run = FindMethod(LoadClass("java/lang/Thread"), "run", "()V");
    const RtMethod* hash = FindMethod(ObjectClass(), "hashCode", "()I");
    ASSERT_TRUE(run && hash);
    // The chain is built by hand and reads from the inside out: run called hashCode, and hashCode
    // is the caller of the native.
    VmFrame outer { nullptr, run };
    VmFrame inner { &outer, hash };
    m_thread->topFrame = &inner;
    // The lambda must convert to a plain function pointer, so it cannot capture anything. Statics
    // are how its answers get out.
    static const char* callerClass;
    static const char* callerCallerClass;
    static int runFound, hashFound;
    InvokeNative(
        m_thread,
        [] {
            callerClass = vmGetCallerClassName();
            callerCallerClass = vmGetCallerCallerClassName();
            runFound = vmFindCallerFrame("run");
            hashFound = vmFindCallerFrame("hashCode");
        },
        0, false, 'V');
    // The frames are locals of this test, so the thread must let go of them before they disappear.
    m_thread->topFrame = nullptr;
    EXPECT_STREQ(callerClass, "java/lang/Object");
    EXPECT_STREQ(callerCallerClass, "java/lang/Thread");
    EXPECT_EQ(runFound, 1);
    EXPECT_EQ(hashFound, 0) << "the walk starts at the caller's caller";
}

TEST_F(NativeCall, SwitchCounterAndYieldRequest)
{
    // Disabling nests. The count is 0 after this call, and two disables followed by one enable
    // leave 2 - 1 = 1.
    vmEnableThreadSwitch();
    EXPECT_EQ(ThreadSwitchDisableCount(), 0);
    vmDisableThreadSwitch();
    vmDisableThreadSwitch();
    vmEnableThreadSwitch();
    EXPECT_EQ(ThreadSwitchDisableCount(), 1);
    EXPECT_FALSE(YieldRequested());
    mvHook_startTicks();
    // The disable count is still 1 here, so a tick records the request even while switching is
    // off. The request then stays until it is cleared.
    mvHook_onTick();
    EXPECT_TRUE(YieldRequested());
    ClearYieldRequest();
    EXPECT_FALSE(YieldRequested());
}

// The core's own natives, reached as the interpreter will reach them: through the method
// record of the ROM class.
NativeOutcome CallRom(
    VmThread* thread, const char* className, const char* name, const char* descriptor)
{
    // The caller must already have pushed the receiver, if there is one, and the arguments in
    // declared order. Word count, static flag and return kind come from the method record, so a
    // test cannot pass ones that disagree with it.
    const RtMethod* method = FindMethod(LoadClass(className), name, descriptor);
    EXPECT_TRUE(method && method->native) << className << "." << name;
    // EXPECT_TRUE records the failure but carries on, so this check is what keeps a null method
    // from being used.
    if (!method || !method->native)
        return NativeOutcome::Threw;
    return InvokeNative(thread, method->native, method->argumentWords,
        !(method->accessFlags & kAccStatic), method->returnKind);
}

TEST_F(NativeCall, ArraycopyChecksTypesAndBoundsAsJavaDoes)
{
    JavaRef ints = NewArray(PrimitiveArrayClass(kVmArrayInt), 6);
    JavaRef objects = NewArray(ArrayClassOf(ObjectClass()), 2);
    JavaRef strings = NewArray(ArrayClassOf(StringClass()), 2);
    JavaRef bytes = NewArray(PrimitiveArrayClass(kVmArrayByte), 6);
    CoreRoot r1(&ints), r2(&objects), r3(&strings), r4(&bytes);
    JavaRef s = MakeString(u"s");
    CoreRoot r5(&s);
    struct Case {
        const char* what;
        // The table holds addresses of the rooted locals, not references, so each case reads the
        // current address even if an array moved.
        JavaRef* src;
        std::int32_t srcPosition;
        JavaRef* dst;
        std::int32_t dstPosition;
        std::int32_t length;
        const char* exception; // null when it copies
    };
    JavaRef null = 0;
    // Both ranges are checked against the array length: position 4 plus length 3 is 7, beyond 6. A
    // null source throws even when the length is 0.
    const Case cases[] = {
        { "overlapping, forward", &ints, 0, &ints, 2, 3, nullptr },
        { "strings into objects", &strings, 0, &objects, 0, 2, nullptr },
        { "objects into strings", &objects, 0, &strings, 0, 2, "java/lang/ArrayStoreException" },
        { "int[] into byte[]", &ints, 0, &bytes, 0, 1, "java/lang/ArrayStoreException" },
        { "past the end", &ints, 4, &ints, 0, 3, "java/lang/ArrayIndexOutOfBoundsException" },
        { "negative length", &ints, 0, &ints, 0, -1, "java/lang/ArrayIndexOutOfBoundsException" },
        { "null source", &null, 0, &ints, 0, 0, "java/lang/NullPointerException" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Successful cases change the arrays, so every pass refills them. The second element of
        // objects is an int[], which is what stops the copy into the String array halfway.
        for (std::int32_t i = 0; i < 6; ++i)
            ArrayElements<std::int32_t>(ints)[i] = i + 1;
        Element(strings, 0) = Element(strings, 1) = 0;
        Element(objects, 0) = s;
        Element(objects, 1) = ints;
        PushRef(m_thread, *c.src);
        PushInt(m_thread, c.srcPosition);
        PushRef(m_thread, *c.dst);
        PushInt(m_thread, c.dstPosition);
        PushInt(m_thread, c.length);
        NativeOutcome outcome = CallRom(m_thread, "java/lang/System", "arraycopy",
            "(Ljava/lang/Object;ILjava/lang/Object;II)V");
        if (!c.exception) {
            EXPECT_EQ(outcome, NativeOutcome::Returned);
            continue;
        }
        EXPECT_EQ(outcome, NativeOutcome::Threw);
        EXPECT_STREQ(m_thread->pendingClass, c.exception);
        if (c.src == &objects) {
            // The element before the misfit was stored
            EXPECT_EQ(Element(strings, 0), s);
            EXPECT_EQ(Element(strings, 1), 0u);
        }
    }
    // An overlapping copy reads the old values
    for (std::int32_t i = 0; i < 6; ++i)
        ArrayElements<std::int32_t>(ints)[i] = i + 1;
    PushRef(m_thread, ints);
    PushInt(m_thread, 0);
    PushRef(m_thread, ints);
    PushInt(m_thread, 2);
    PushInt(m_thread, 3);
    CallRom(
        m_thread, "java/lang/System", "arraycopy", "(Ljava/lang/Object;ILjava/lang/Object;II)V");
    // Copying elements 0 to 2 onto 2 to 4 must give 1, 2, 3 there. A plain ascending loop would
    // read element 2 after overwriting it and end with 1, 2, 1, 2, 1, 6.
    const std::int32_t expected[] = { 1, 2, 1, 2, 3, 6 };
    for (std::int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(ArrayElements<std::int32_t>(ints)[i], expected[i]);
}

TEST_F(NativeCall, CoreNativesOfClassSystemAndTheConsole)
{
    JavaRef hello = 0;
    vmNewArray(kVmArrayByte, 5, &hello);
    std::memcpy(vmArrayData(&hello), "hello", 5);
    PushRef(m_thread, hello);
    // Offset 1 and length 3 select "ell" from "hello". The second call asks for 4 + 2 = 6 of 5
    // bytes and must throw.
    PushInt(m_thread, 1);
    PushInt(m_thread, 3);
    PushInt(m_thread, 0); // System.out
    EXPECT_EQ(CallRom(m_thread, "com/ostrel/cldc/io/ConsoleOutputStream", "write0", "([BIIZ)V"),
        NativeOutcome::Returned);
    EXPECT_EQ(testhooks::StdoutText(), "ell");
    PushRef(m_thread, hello);
    PushInt(m_thread, 4);
    PushInt(m_thread, 2);
    PushInt(m_thread, 1);
    EXPECT_EQ(CallRom(m_thread, "com/ostrel/cldc/io/ConsoleOutputStream", "write0", "([BIIZ)V"),
        NativeOutcome::Threw);
    EXPECT_STREQ(m_thread->pendingClass, "java/lang/IndexOutOfBoundsException");

    struct Name {
        const char* cls;
        std::u16string expected;
    };
    // Slashes become dots, also inside an object array's name, while the brackets, the L and the
    // semicolon stay. A primitive array's name has nothing to change.
    for (const Name& name : { Name { "java/lang/String", u"java.lang.String" },
             Name { "[Ljava/lang/String;", u"[Ljava.lang.String;" }, Name { "[I", u"[I" } }) {
        PushRef(m_thread, ClassRef(LoadClass(name.cls)));
        ASSERT_EQ(CallRom(m_thread, "java/lang/Class", "getName", "()Ljava/lang/String;"),
            NativeOutcome::Returned);
        EXPECT_EQ(StringText(PeekWord(m_thread, 0)), name.expected);
        PopWords(m_thread, 1);
    }

    PushRef(m_thread, MakeString(u"microedition.encoding"));
    ASSERT_EQ(CallRom(m_thread, "java/lang/System", "getProperty0",
                  "(Ljava/lang/String;)Ljava/lang/String;"),
        NativeOutcome::Returned);
    EXPECT_EQ(StringText(PeekWord(m_thread, 0)), u"ISO8859_1");
    PopWords(m_thread, 1);

    // A float argument travels as its raw bits in one int word, so the payload reaches the native
    // without passing through a C++ float.
    PushInt(m_thread, static_cast<std::int32_t>(0x7FC12345u)); // a NaN with a payload
    ASSERT_EQ(
        CallRom(m_thread, "java/lang/Float", "floatToIntBits", "(F)I"), NativeOutcome::Returned);
    EXPECT_EQ(PeekWord(m_thread, 0), 0x7FC00000u) << "NaN folded to the canonical one";
    PopWords(m_thread, 1);
}

} // namespace
} // namespace platform::vm
