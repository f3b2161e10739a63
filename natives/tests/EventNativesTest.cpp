// The event and canvas natives called as the interpreter calls them, over the event system of a
// run: the process-event thread's queue, its wait (at once, or blocked until a post from another
// thread and then false) and its take; the UI's own posts; the game actions and key names; the
// int ring buffer's wrap and its refusals.
#include "natives/mvNatives.h"

#include "platform/vm/Bindings.h"
#include "platform/vm/Runtime.h"
#include "platform/win/Word32.h"
#include "vmservices/AmUiNotify.h"
#include "vmservices/mvEvent.h"
#include "vmservices/mvNativeMethod.h"
#include "vmservices/tests/EventFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::vm;
using services_core::EventFixture;
using testhooks::StringText;

vmNativeFunction Native(const char* className, const char* method, const char* descriptor)
{
    vmNativeFunction native = FindNativeBinding(className, method, descriptor);
    EXPECT_NE(native, nullptr) << className << "." << method << descriptor;
    return native;
}

class EventNatives : public EventFixture {
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        mvNatives_registerBindings();
    }
    void TearDown() override
    {
        ClearPendingException(m_thread);
        EventFixture::TearDown();
    }
    // Calls a static native over int arguments; its int result, or `none` when it has none.
    std::int32_t CallStatic(vmNativeFunction native, std::vector<std::int32_t> arguments,
        char result = 'I', NativeOutcome expected = NativeOutcome::Returned)
    {
        for (std::int32_t argument : arguments)
            PushInt(m_thread, argument);
        const NativeOutcome outcome = InvokeNative(
            m_thread, native, static_cast<std::int32_t>(arguments.size()), false, result);
        EXPECT_EQ(outcome, expected);
        if (outcome != NativeOutcome::Returned || result == 'V')
            return -999;
        const auto value = static_cast<std::int32_t>(PeekWord(m_thread, 0));
        PopWords(m_thread, 1);
        return value;
    }
    // An instance native of an event thread (`this` unused) over int arguments and an array.
    NativeOutcome CallOnThread(vmNativeFunction native, std::vector<std::int32_t> arguments,
        JavaRef array = 0, bool withArray = false)
    {
        PushRef(m_thread, 0);
        for (std::int32_t argument : arguments)
            PushInt(m_thread, argument);
        if (withArray)
            PushRef(m_thread, array);
        return InvokeNative(m_thread, native,
            static_cast<std::int32_t>(arguments.size()) + (withArray ? 1 : 0), true, 'I');
    }
    std::int32_t Result()
    {
        const auto value = static_cast<std::int32_t>(PeekWord(m_thread, 0));
        PopWords(m_thread, 1);
        return value;
    }
};

constexpr const char* kThread = "com/mivrel/micro/event/AbstractEventThread";

TEST_F(EventNatives, TheProcessThreadWaitsAtOnceOrUntilAPostAndThenTakesTheEvent)
{
    ASSERT_EQ(
        CallOnThread(
            Native("com/mivrel/micro/event/ProcessEventThread", "initEventQueue", "(I)I"), { 2 }),
        NativeOutcome::Returned);
    const std::int32_t thread = Result();
    EXPECT_EQ(thread & 0xFFFF0F00, kMvWakeFirst | kMvEventThreadTag);
    vmNativeFunction wait = Native(kThread, "waitNextEvent", "(I)Z");
    vmNativeFunction take = Native(kThread, "getNextEvent", "(I[I)I");
    JavaRef buffer = mvNativeMethod_newIntArray(nullptr, 2);
    CoreRoot keep(&buffer);

    // An event already there: true at once
    mvProcessEvent_postPause(7);
    ASSERT_EQ(CallOnThread(wait, { thread }), NativeOutcome::Returned);
    EXPECT_EQ(Result(), 1);
    ASSERT_EQ(CallOnThread(take, { thread }, buffer, true), NativeOutcome::Returned);
    EXPECT_EQ(Result(), 2);
    EXPECT_EQ(mvNativeMethod_getIntArrayElement(buffer, 0), kMvProcessEventPause);
    EXPECT_EQ(mvNativeMethod_getIntArrayElement(buffer, 1), 7);

    // None: the thread blocks; a post from another thread wakes it; the call again is false
    ASSERT_EQ(CallOnThread(wait, { thread }), NativeOutcome::Blocked);
    PopWords(m_thread, 2); // the arguments the core keeps for the call again
    std::int32_t size = 0;
    auto* record = static_cast<std::int32_t*>(vmGetReentryData(&size));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record[2], 1) << "the waiting marker";
    std::thread([] { mvProcessEvent_postCommand(100); }).join();
    const vmWaitRecord entry[1] = { { ThreadRefOf(m_thread), platform::win::PointerToWord32(record),
        size, kVmWaitNativeBlock } };
    kjava_core_lock();
    EXPECT_EQ(mvK6Event_wakeWaitingThreads1(entry, 1), 1);
    kjava_core_unlock();
    ASSERT_EQ(CallOnThread(wait, { thread }), NativeOutcome::Returned);
    EXPECT_EQ(Result(), 0) << "false after the wake-up";
    EXPECT_EQ(record[2], 0);
    ASSERT_EQ(CallOnThread(take, { thread }, buffer, true), NativeOutcome::Returned);
    EXPECT_EQ(Result(), 2);
    EXPECT_EQ(mvNativeMethod_getIntArrayElement(buffer, 0), kMvProcessEventCommand);
    EXPECT_EQ(mvNativeMethod_getIntArrayElement(buffer, 1), 100);
    ASSERT_EQ(CallOnThread(take, { thread }, buffer, true), NativeOutcome::Returned);
    EXPECT_EQ(Result(), 0) << "nothing left";

    // An array shorter than the event gets what fits, and the count says how many there were
    JavaRef one = mvNativeMethod_newIntArray(nullptr, 1);
    CoreRoot keepOne(&one);
    mvProcessEvent_postDestroy(3);
    ASSERT_EQ(CallOnThread(take, { thread }, one, true), NativeOutcome::Returned);
    EXPECT_EQ(Result(), 2);
    EXPECT_EQ(mvNativeMethod_getIntArrayElement(one, 0), kMvProcessEventDestroy);
}

TEST_F(EventNatives, TheUiPostsKeepOnlyTheLatestSixAndARefusedMidpPostEndsTheRun)
{
    ASSERT_EQ(
        CallOnThread(
            Native("javax/microedition/lcdui/UiEventThread", "initEventQueue", "(I)I"), { 10 }),
        NativeOutcome::Returned);
    Result();
    constexpr const char* kHandler = "javax/microedition/lcdui/UiEventHandler";
    vmNativeFunction six = Native(kHandler, "nativePostUiEvent6", "(II)V");
    CallStatic(six, { 1, 2 }, 'V');
    CallStatic(six, { 3, 4 }, 'V');
    const std::int32_t queue = mvUiEvent_queueIds().event6;
    std::int32_t words[kMvEventMaxWords] = {};
    std::int32_t count = 0;
    mvK6Event_peek(queue, words, &count);
    EXPECT_EQ(
        std::vector<std::int32_t>(words, words + count), (std::vector<std::int32_t> { 6, 3, 4 }));
    mvK6Event_clearQueue(queue);
    mvK6Event_peek(queue, words, &count);
    EXPECT_EQ(count, 0) << "only one was kept";

    // The MIDP queue full of one type-4 event: the same event again is dropped quietly, any
    // other is fatal
    vmNativeFunction midp = Native(kHandler, "nativePostMidpEvent", "(IIIII)V");
    while (AmPostMidpEvent(4, 1, 2, 3, 4))
        ;
    CallStatic(midp, { 4, 1, 2, 3, 4 }, 'V');
    try {
        CallStatic(midp, { 4, 1, 2, 3, 5 }, 'V');
        ADD_FAILURE() << "the refused post returned";
    } catch (const RunExit&) {
        EXPECT_NE(testhooks::VmOutput().find("Could not post MIDP event."), std::string::npos);
        EXPECT_NE(console_recorder::Take().find(
                      "## fail post MIDP event type:4 param1:1 param2:2 param3:3 param4:5"),
            std::string::npos);
    }
}

TEST_F(EventNatives, GameActionsKeyCodesAndNamesFollowTheKeyTable)
{
    constexpr const char* kCanvas = "javax/microedition/lcdui/Canvas";
    CallStatic(Native(kCanvas, "nativeLoadGameActions", "()V"), {}, 'V');
    vmNativeFunction code = Native(kCanvas, "nativeGetKeyCode", "(I)I");
    vmNativeFunction action = Native(kCanvas, "nativeGetGameAction", "(I)I");
    // UP is the action of key 2 (index 2) and of the up key (index 17): the search from the top
    // finds the up key
    EXPECT_EQ(CallStatic(code, { 1 }), -1);
    EXPECT_EQ(CallStatic(code, { 8 }), -20) << "FIRE: the select key";
    EXPECT_EQ(CallStatic(code, { 77 }), 0) << "no such action";
    const struct {
        std::int32_t keyCode, action;
    } actions[] = { { -1, 1 }, { '2', 1 }, { '5', 8 }, { '0', 0 }, { -21, 0 }, { 999, -1 } };
    for (const auto& c : actions)
        EXPECT_EQ(CallStatic(action, { c.keyCode }), c.action) << c.keyCode;
    vmNativeFunction name = Native(kCanvas, "nativeGetKeyName", "(I)Ljava/lang/String;");
    EXPECT_EQ(StringText(static_cast<JavaRef>(CallStatic(name, { -1 }))), u"UP");
    EXPECT_EQ(StringText(static_cast<JavaRef>(CallStatic(name, { '*' }))), u"STAR");
    EXPECT_EQ(CallStatic(name, { 0 }), 0) << "empty rows have no name";
}

// An IntRingBuffer made without its constructor, its fields set as a test needs them.
class Ring {
public:
    explicit Ring(std::int32_t size, std::int32_t arrayLength)
    {
        RtClass* cls = LoadClass("com/mivrel/util/IntRingBuffer");
        EXPECT_NE(cls, nullptr);
        m_ring = NewInstance(cls);
        JavaRef buffer = mvNativeMethod_newIntArray(nullptr, arrayLength);
        m_class = mvNativeMethod_findClass("com/mivrel/util/IntRingBuffer");
        mvNativeMethod_setObjectField(Id("buffer", "[I"), m_ring, buffer);
        Set("currentFill", size);
    }
    std::int32_t Id(const char* name, const char* signature)
    {
        return mvNativeMethod_getFieldID(name, signature, m_class);
    }
    void Set(const char* name, std::int32_t value)
    {
        mvNativeMethod_setIntField(Id(name, "I"), m_ring, value);
    }
    std::int32_t Get(const char* name) { return mvNativeMethod_getIntField(Id(name, "I"), m_ring); }
    std::int32_t At(std::int32_t index)
    {
        return mvNativeMethod_getIntArrayElement(
            static_cast<JavaRef>(mvNativeMethod_getIntField(Id("buffer", "[I"), m_ring)), index);
    }
    JavaRef m_ring = 0;
    JavaRef m_class = 0;
};

TEST_F(EventNatives, TheRingWrapsAndRefusesIndexesOutsideItsArray)
{
    constexpr const char* kRing = "com/mivrel/util/IntRingBuffer";
    CallStatic(Native(kRing, "nativeInitialize", "()V"), {}, 'V');
    vmNativeFunction write
        = Native(kRing, "nativeWriteEvent", "(Lcom/mivrel/util/IntRingBuffer;IIIII)V");
    vmNativeFunction read = Native(kRing, "read", "()I");
    auto writeFive = [&](Ring& ring, NativeOutcome expected) {
        PushRef(m_thread, ring.m_ring);
        for (std::int32_t v = 1; v <= 5; ++v)
            PushInt(m_thread, v * 11);
        EXPECT_EQ(InvokeNative(m_thread, write, 6, false, 'V'), expected);
    };
    auto readOne = [&](Ring& ring, NativeOutcome expected) {
        PushRef(m_thread, ring.m_ring);
        const NativeOutcome outcome = InvokeNative(m_thread, read, 0, true, 'I');
        EXPECT_EQ(outcome, expected);
        return outcome == NativeOutcome::Returned ? Result() : -1;
    };

    Ring ring(8, 8);
    CoreRoot keep(&ring.m_ring);
    ring.Set("writeIndex", 6);
    writeFive(ring, NativeOutcome::Returned);
    EXPECT_EQ(ring.At(6), 11);
    EXPECT_EQ(ring.At(7), 22);
    EXPECT_EQ(ring.At(0), 33) << "the third value wraps";
    EXPECT_EQ(ring.Get("writeIndex"), 3);
    EXPECT_EQ(ring.Get("dataCount"), 5);
    ring.Set("readIndex", 6);
    std::vector<std::int32_t> values;
    for (int i = 0; i < 5; ++i)
        values.push_back(readOne(ring, NativeOutcome::Returned));
    EXPECT_EQ(values, (std::vector<std::int32_t> { 11, 22, 33, 44, 55 }));
    EXPECT_EQ(ring.Get("readIndex"), 3);
    readOne(ring, NativeOutcome::Threw);
    EXPECT_STREQ(m_thread->pendingClass, "java/io/IOException") << "empty";
    ClearPendingException(m_thread);

    // A read index outside the array is refused, not read
    ring.Set("dataCount", 1);
    ring.Set("readIndex", 9);
    readOne(ring, NativeOutcome::Threw);
    EXPECT_STREQ(m_thread->pendingClass, "java/lang/ArrayIndexOutOfBoundsException");
    ClearPendingException(m_thread);
    ring.Set("readIndex", -1);
    readOne(ring, NativeOutcome::Threw);
    EXPECT_STREQ(m_thread->pendingClass, "java/lang/ArrayIndexOutOfBoundsException");
    ClearPendingException(m_thread);

    // A ring larger than its array stops at the array's end and keeps the index it reached
    Ring shortArray(8, 4);
    CoreRoot keepShort(&shortArray.m_ring);
    shortArray.Set("writeIndex", 2);
    writeFive(shortArray, NativeOutcome::Threw);
    EXPECT_STREQ(m_thread->pendingClass, "java/lang/ArrayIndexOutOfBoundsException");
    ClearPendingException(m_thread);
    EXPECT_EQ(shortArray.Get("writeIndex"), 4);
    EXPECT_EQ(shortArray.At(3), 22);
    EXPECT_EQ(shortArray.Get("dataCount"), 0);
}

} // namespace
