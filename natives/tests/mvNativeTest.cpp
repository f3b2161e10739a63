// The native-call conventions on frames built as the interpreter builds them, under the stress
// collector: argument order with a long among them, results of each kind, a throw that stores
// nothing, references kept across moving collections, the temporary-root table's bound, the
// string copy of a substring, the array range check and a blocking native entered twice.
#include "natives/mvNative.h"

#include "platform/vm/Runtime.h"
#include "platform/win/Word32.h"
#include "vmservices/mvEvent.h"
#include "vmservices/tests/NativeTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>

namespace {

using namespace platform::vm;
using services_core::NativeTest;
using testhooks::MakeString;
using testhooks::StringText;
using Conventions = NativeTest;

std::string PendingClass(const VmThread* thread) { return thread->pendingClass; }

// static long f(int a, long b, int c): pops c, b, a; reads the same words by index.
struct Popped {
    std::int32_t a, c;
    std::int64_t b;
    std::int32_t indexA, indexC;
};
Popped g_popped;
void PopsIntLongInt()
{
    g_popped.indexA = vmNativeGetParameterInt(1);
    g_popped.indexC = vmNativeGetParameterInt(4);
    g_popped.c = vmNativePopInt();
    g_popped.b = vmNativePopLong();
    g_popped.a = vmNativePopInt();
    vmNativeReturnLong(g_popped.b + 1);
}

TEST_F(Conventions, ALongArgumentTakesTwoWordsLowFirstBetweenItsNeighbours)
{
    PushInt(m_thread, 7);
    PushLong(m_thread, 0x1122334455667788LL);
    PushInt(m_thread, -9);
    ASSERT_EQ(InvokeNative(m_thread, PopsIntLongInt, 4, false, 'J'), NativeOutcome::Returned);
    EXPECT_EQ(g_popped.a, 7);
    EXPECT_EQ(g_popped.b, 0x1122334455667788LL);
    EXPECT_EQ(g_popped.c, -9);
    EXPECT_EQ(g_popped.indexA, 7) << "the first declared argument is parameter 1";
    EXPECT_EQ(g_popped.indexC, -9) << "after the long's two words";
    EXPECT_EQ(PeekWord(m_thread, 0), 0x55667789u) << "low word on top";
    EXPECT_EQ(PeekWord(m_thread, 1), 0x11223344u);
    PopWords(m_thread, 2);
}

// (String) -> String: pops the argument, allocates twice (each moving it), returns it.
void ReturnsItsArgumentAfterAllocating()
{
    TemporaryRootsMark mark;
    JavaRef text = vmNativePopObject();
    vmNativeAddTemporaryRoot(&text);
    JavaRef other = mvNativeMethod_newString(u"other", 5);
    vmNativeAddTemporaryRoot(&other);
    mvNativeMethod_newByteArray(nullptr, 32);
    vmNativeReturnInt(static_cast<std::int32_t>(text));
}

TEST_F(Conventions, AnObjectResultIsTheMovedArgument)
{
    JavaRef text = MakeString(u"survivor");
    const JavaRef before = text;
    const std::int32_t roots = vmTemporaryRoots->count;
    JavaRef result = Call(ReturnsItsArgumentAfterAllocating, text, NativeOutcome::Returned);
    EXPECT_EQ(StringText(result), u"survivor");
    EXPECT_NE(result, before) << "the stress collector moved it";
    EXPECT_EQ(vmTemporaryRoots->count, roots);
}

void StoresThenThrows()
{
    vmNativePopObject();
    vmNativeReturnInt(1234);
    mvNative_throwIllegalArgument("bad value");
}

TEST_F(Conventions, AThrowingNativeLeavesTheExceptionAndNoResult)
{
    PushInt(m_thread, 55); // a word of the caller below the argument
    EXPECT_EQ(Call(StoresThenThrows, 0, NativeOutcome::Threw), 0u);
    EXPECT_EQ(PendingClass(m_thread), "java/lang/IllegalArgumentException");
    EXPECT_STREQ(PendingMessage(m_thread), "bad value");
    EXPECT_EQ(PeekWord(m_thread, 0), 55u) << "the stored result was dropped";
    PopWords(m_thread, 1);
    ClearPendingException(m_thread);
}

std::int32_t g_rootsToAdd;
void AddsTemporaryRoots()
{
    vmNativePopObject();
    TemporaryRootsMark mark;
    JavaRef locals[64] = {};
    for (std::int32_t i = 0; i < g_rootsToAdd; ++i)
        vmNativeAddTemporaryRoot(&locals[i]);
}

TEST_F(Conventions, TheTemporaryRootTableHoldsFiftyAndEndsTheRunOnOneMore)
{
    g_rootsToAdd = vmTemporaryRoots->capacity - vmTemporaryRoots->count;
    EXPECT_EQ(vmTemporaryRoots->capacity, 50);
    Call(AddsTemporaryRoots, 0, NativeOutcome::Returned);
    ++g_rootsToAdd;
    EXPECT_NE(FatalText(AddsTemporaryRoots).find("Fatal error"), std::string::npos);
}

// (String) -> String: a new String of the copy's characters, made after the copy.
void CopiesItsArgument()
{
    JavaRef text = vmNativePopObject();
    NativeStringCopy copy(text);
    if (!copy.CheckOrThrow())
        return;
    if (copy.Chars()[copy.Length()] != u'\0') {
        mvNative_throwIllegalState("not terminated");
        return;
    }
    vmNativeReturnInt(
        static_cast<std::int32_t>(mvNativeMethod_newString(copy.Chars(), copy.Length())));
}

TEST_F(Conventions, AStringCopyOfASubstringHoldsExactlyItsCharacters)
{
    JavaRef text = MakeString(u"hello world!");
    CoreRoot keep(&text);
    // "world": offset 6, count 5 into the same characters
    JavaRef stringClass = vmFindClass("java/lang/String");
    mvNativeMethod_setIntField(mvNativeMethod_getFieldID("offset", "I", stringClass), text, 6);
    mvNativeMethod_setIntField(mvNativeMethod_getFieldID("count", "I", stringClass), text, 5);
    EXPECT_EQ(StringText(Call(CopiesItsArgument, text, NativeOutcome::Returned)), u"world");
    EXPECT_EQ(StringText(Call(CopiesItsArgument, MakeString(u""), NativeOutcome::Returned)), u"");
    Call(CopiesItsArgument, 0, NativeOutcome::Threw);
    EXPECT_EQ(PendingClass(m_thread), "java/lang/NullPointerException");
    ClearPendingException(m_thread);
}

TEST_F(Conventions, AnArrayRangeMustLieInsideTheArray)
{
    JavaRef bytes = mvNativeMethod_newByteArray("\x01\x02\x03\x04", 4);
    CoreRoot keep(&bytes);
    using Status = PinnedRange<std::int8_t>::Status;
    const struct {
        std::int32_t offset, length;
        Status status;
    } cases[] = {
        { 0, 4, Status::Ok },
        { 4, 0, Status::Ok },
        { 1, 2, Status::Ok },
        { -1, 1, Status::OutOfRange },
        { 1, 4, Status::OutOfRange },
        { 5, 0, Status::OutOfRange },
        { 0, -1, Status::OutOfRange },
        { 2, INT_MAX, Status::OutOfRange },
        { INT_MAX, 2, Status::OutOfRange },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
        PinnedRange<std::int8_t> range(bytes, c.offset, c.length);
        EXPECT_EQ(range.State(), c.status);
        if (c.status == Status::Ok) {
            ASSERT_EQ(range.Elements().size(), static_cast<std::size_t>(c.length));
            if (c.length) {
                EXPECT_EQ(range.Elements()[0], c.offset + 1);
            }
            // pinned: an allocation leaves it where it is
            const JavaRef at = bytes;
            mvNativeMethod_newByteArray(nullptr, 8);
            EXPECT_EQ(bytes, at);
        }
    }
    EXPECT_EQ(PinnedRange<std::int8_t>(0, 0, 0).State(), Status::Null);
}

TEST_F(Conventions, FieldIndexesAreCachedByNameAndAMissingClassIsFatalOnlyWhenRequired)
{
    std::int32_t value = -1, offset = -1, count = -1;
    const mvNativeField fields[]
        = { { "value", "[C", &value }, { "offset", "I", &offset }, { "count", "I", &count } };
    EXPECT_EQ(mvNative_cacheFields("java/lang/String", fields), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(count, 2);
    std::int32_t untouched = 77;
    const mvNativeField absent[] = { { "x", "I", &untouched } };
    EXPECT_EQ(mvNative_cacheFields("com/example/Absent", absent, false), 0);
    EXPECT_EQ(untouched, 77);
    try {
        mvNative_cacheFields("com/example/Absent", absent);
        ADD_FAILURE() << "a required class was missing";
    } catch (const RunExit&) {
        EXPECT_NE(testhooks::VmOutput().find("Could not get class com/example/Absent."),
            std::string::npos);
    }
}

// A native that waits for a flag another thread raises: it blocks on an event source, which
// unblocks it once the flag is up; the call after the wake-up answers 42.
std::atomic<bool> g_posted;
std::int32_t g_source = -1;
std::int32_t g_entries;
std::int32_t* g_record;
void UnblocksWhenPosted(const vmWaitRecord* entry)
{
    if (g_posted.load())
        vmUnblockThread(entry->thread);
}
void WaitsForThePost()
{
    ++g_entries;
    if (mvNative_isWakeUpCall(1)) {
        vmNativeReturnInt(42);
        return;
    }
    if (g_posted.load()) {
        vmNativeReturnInt(1);
        return;
    }
    g_record = mvNative_blockOn(g_source, 2, 1, 1, "cannot allocate reentry data.");
}

TEST_F(Conventions, ABlockedNativeIsEnteredAgainAfterThePostAndOnlyThenAnswers)
{
    mvEventSource_reset();
    g_source = mvEventSource_register(UnblocksWhenPosted);
    ASSERT_GE(g_source, 0);
    g_posted = false;
    g_entries = 0;
    PushInt(m_thread, 99); // a word of the caller
    ASSERT_EQ(InvokeNative(m_thread, WaitsForThePost, 0, false, 'I'), NativeOutcome::Blocked);
    EXPECT_EQ(PeekWord(m_thread, 0), 99u) << "no result stored";
    ASSERT_NE(g_record, nullptr);
    EXPECT_EQ(g_record[0], g_source);
    EXPECT_EQ(g_record[1], 1);
    // The idle wait polls the source: nothing yet, then the post from another thread
    const vmWaitRecord entry { ThreadRefOf(m_thread), platform::win::PointerToWord32(g_record), 8,
        kVmWaitNativeBlock };
    mvEventSource_poll(&entry);
    EXPECT_TRUE(m_thread->blocked);
    std::thread([] { g_posted = true; }).join();
    mvEventSource_poll(&entry);
    EXPECT_FALSE(m_thread->blocked);
    ASSERT_EQ(InvokeNative(m_thread, WaitsForThePost, 0, false, 'I'), NativeOutcome::Returned);
    EXPECT_EQ(PeekWord(m_thread, 0), 42u);
    EXPECT_EQ(g_entries, 2);
    PopWords(m_thread, 2);
    // The marker was cleared: a further call finds the flag up and answers at once
    ASSERT_EQ(InvokeNative(m_thread, WaitsForThePost, 0, false, 'I'), NativeOutcome::Returned);
    EXPECT_EQ(PeekWord(m_thread, 0), 1u);
    PopWords(m_thread, 1);
    mvEventSource_reset();
}

TEST_F(Conventions, SharedBodiesAnswerZeroAndTakeTheirArgument)
{
    PushInt(m_thread, 5);
    ASSERT_EQ(InvokeNative(m_thread, mvNative_returnZero, 0, false, 'Z'), NativeOutcome::Returned);
    EXPECT_EQ(PeekWord(m_thread, 0), 0u);
    PopWords(m_thread, 1);
    ASSERT_EQ(InvokeNative(m_thread, mvNative_discardInt, 1, false, 'V'), NativeOutcome::Returned);
    PushRef(m_thread, 0);
    ASSERT_EQ(InvokeNative(m_thread, mvNative_empty, 0, true, 'V'), NativeOutcome::Returned);
}

} // namespace
