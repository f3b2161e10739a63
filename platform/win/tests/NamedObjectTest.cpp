/*
 * Tests named mutexes, events and semaphores, many of them across real processes: how a name is
 * shared, what a holder's death does to it, and where its record lives under the device root. The
 * test children run in processes of their own, take string arguments and answer with their exit
 * code. Where the parent must not act too early, the child sets a named ready event once it has
 * reached the needed state. The parent makes that event before it starts the child and keeps its
 * handle open, since a name lasts only as long as a handle to it.
 */
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "platform/win/Utf.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <thread>
#include <unistd.h>

using platform::testsupport::ChildProcess;
using platform::testsupport::RunChild;
using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;

namespace {

// Bounds the waits for a signal, so one that never comes ends in exit code 3 or a failed check and
// not in a hang.
constexpr DWORD kChildWaitMs = 20000;

using Handle = platform::testsupport::ScopedHandle;

std::u16string Wide(const std::string& text) { return FromUtf8(text); }

// Child exit codes: 0 as asked, 2 the open saw no ERROR_ALREADY_EXISTS, 3 a wait failed.
int SignalReady(const std::string& readyName)
{
    // Opens the event the parent has already made. The handle is left open, and the end of the
    // process closes it.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, Wide(readyName).c_str());
    return ready && SetEvent(ready) ? 0 : 3;
}

bool WaitReady(HANDLE ready) { return WaitForSingleObject(ready, kChildWaitMs) == WAIT_OBJECT_0; }

} // namespace

MIVREL_TEST_CHILD(named_open_mutex)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, Wide(args.at(0)).c_str());
    // A valid handle alone does not tell whether the name was there before; only the error left by
    // the create does, so it is read before another call can change it.
    return mutex && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 2;
}

// args: mutex, ready event, go event, "kill" (stay until killed) or "exit" (_exit while owning
// once told to go)
MIVREL_TEST_CHILD(named_own_mutex)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, Wide(args.at(0)).c_str());
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, Wide(args.at(2)).c_str());
    // GetLastError answers here for the go event, the later of the two creates, so the parent must
    // have made that event before it starts this child.
    if (!mutex || GetLastError() != ERROR_ALREADY_EXISTS)
        return 2;
    // Ready is set only once the mutex is owned, so a parent that has seen it can count on its own
    // wait blocking.
    if (WaitForSingleObject(mutex, kChildWaitMs) != WAIT_OBJECT_0 || SignalReady(args.at(1)) != 0)
        return 3;
    // _exit ends the process at once, with the mutex still owned. If go does not come in time, the
    // child falls through to the endless sleep.
    if (args.at(3) == "exit" && WaitForSingleObject(go, kChildWaitMs) == WAIT_OBJECT_0)
        _exit(0);
    Sleep(INFINITE);
    return 0;
}

// args: event, ready event; opens the event, tells it is ready, waits for it
MIVREL_TEST_CHILD(named_wait_event)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, Wide(args.at(0)).c_str());
    if (!event || GetLastError() != ERROR_ALREADY_EXISTS)
        return 2;
    // Ready is set before the wait begins, so the parent may set the event first. Nothing is lost
    // then: an auto-reset event stays signalled until a wait takes it.
    if (SignalReady(args.at(1)) != 0)
        return 3;
    return WaitForSingleObject(event, kChildWaitMs) == WAIT_OBJECT_0 ? 0 : 3;
}

MIVREL_TEST_CHILD(named_set_event)
{
    HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, Wide(args.at(0)).c_str());
    return event && SetEvent(event) ? 0 : 3;
}

// args: event, ready event, "kill" or "exit": holds the event (made here) until killed, or ends
// without closing it
MIVREL_TEST_CHILD(named_hold_event)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, Wide(args.at(0)).c_str());
    // Here an existing name is the failure: the child must be the event's only holder, so that its
    // end takes the name away.
    if (!event || GetLastError() == ERROR_ALREADY_EXISTS)
        return 2;
    if (SignalReady(args.at(1)) != 0)
        return 3;
    if (args.at(2) == "kill")
        Sleep(INFINITE);
    return 0;
}

// args: mutex, counter file, rounds: read, add one and write back, under the mutex
MIVREL_TEST_CHILD(named_count)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, Wide(args.at(0)).c_str());
    int fd = ::open(args.at(1).c_str(), O_RDWR);
    if (!mutex || fd < 0)
        return 3;
    for (int i = 0, rounds = std::stoi(args.at(2)); i < rounds; ++i) {
        if (WaitForSingleObject(mutex, kChildWaitMs) != WAIT_OBJECT_0)
            return 3;
        std::int32_t value = 0;
        // Reading and writing are separate steps, so without the mutex both processes could read 7
        // and both write 8, losing one count. Offset 0 makes each round use the same four bytes.
        if (::pread(fd, &value, sizeof value, 0) != sizeof value)
            return 3;
        ++value;
        if (::pwrite(fd, &value, sizeof value, 0) != sizeof value)
            return 3;
        ReleaseMutex(mutex);
    }
    ::close(fd);
    return 0;
}

TEST(NamedMutex, SecondOpenerInAnotherProcessGets183)
{
    TestDeviceRoot root;
    // An old ERROR_ALREADY_EXISTS is planted so that the check below proves a create of a new name
    // sets the error back to success.
    SetLastError(ERROR_ALREADY_EXISTS);
    Handle mutex(CreateMutexW(nullptr, FALSE, u"Mivrel_VM"));
    ASSERT_NE(HANDLE(mutex), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(RunChild("named_open_mutex", { "Mivrel_VM" }), 0);
}

TEST(NamedMutex, OwnerProcessDyingMakesTheNextWaitAbandoned)
{
    TestDeviceRoot root;
    for (const char* how : { "kill", "exit" }) {
        SCOPED_TRACE(how);
        std::string name = std::string("Mivrel_owner_") + how;
        Handle mutex(CreateMutexW(nullptr, FALSE, Wide(name).c_str()));
        Handle ready(CreateEventW(nullptr, TRUE, FALSE, Wide(name + "_ready").c_str()));
        Handle go(CreateEventW(nullptr, TRUE, FALSE, Wide(name + "_go").c_str()));
        ChildProcess owner("named_own_mutex", { name, name + "_ready", name + "_go", how });
        ASSERT_TRUE(WaitReady(ready));

        // a wait blocked before the death ends with it
        DWORD waited = 0;
        // Taken before the thread starts. One more blocked wait than this means the survivor is
        // really blocked, so the owner dies during its wait and not ahead of it.
        std::size_t before = platform::win::BlockedWaitCountForTests();
        std::thread survivor([&] {
            waited = WaitForSingleObject(mutex, kChildWaitMs);
            // An abandoned wait still hands over ownership. Without this release the mutex would
            // stay with the ended thread, and the wait further down could not get a plain
            // WAIT_OBJECT_0.
            ReleaseMutex(mutex);
        });
        EXPECT_TRUE(
            WaitUntil([&] { return platform::win::BlockedWaitCountForTests() == before + 1; }));
        if (std::string(how) == "kill")
            owner.Kill(9);
        else
            SetEvent(go);
        // An end by signal 9 is reported as 128 + 9 = 137, while the other child leaves through
        // _exit(0).
        EXPECT_EQ(owner.Wait(), std::string(how) == "kill" ? 128 + 9 : 0);
        survivor.join();
        EXPECT_EQ(waited, WAIT_ABANDONED);
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "abandonment is told once";
        EXPECT_TRUE(ReleaseMutex(mutex));
    }
}

TEST(NamedMutex, TwoProcessesCountingUnderItReach2000)
{
    TestDeviceRoot root;
    std::string counter = root.Path() + "/counter";
    {
        int fd = ::open(counter.c_str(), O_RDWR | O_CREAT, 0600);
        std::int32_t zero = 0;
        // The file must hold a full four-byte value before the children start, since a short read
        // ends them with code 3.
        ASSERT_EQ(::write(fd, &zero, sizeof zero), 4);
        ::close(fd);
    }
    // The parent does not make the mutex; whichever child comes first does. Two children of 1000
    // rounds reach exactly 2000 only if no round is lost.
    ChildProcess first("named_count", { "Mivrel_counter", counter, "1000" });
    ChildProcess second("named_count", { "Mivrel_counter", counter, "1000" });
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);
    std::int32_t value = 0;
    int fd = ::open(counter.c_str(), O_RDONLY);
    ASSERT_EQ(::read(fd, &value, sizeof value), 4);
    ::close(fd);
    EXPECT_EQ(value, 2000);
}

TEST(NamedEvent, SetInOneProcessEndsAWaitInAnother)
{
    TestDeviceRoot root;
    Handle event(CreateEventW(nullptr, FALSE, FALSE, u"Mivrel_event"));
    Handle ready(CreateEventW(nullptr, TRUE, FALSE, u"Mivrel_event_ready"));

    ChildProcess waiter("named_wait_event", { "Mivrel_event", "Mivrel_event_ready" });
    ASSERT_TRUE(WaitReady(ready));
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(waiter.Wait(), 0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "auto reset: the child took it";

    // The child only opens the event, so it relies on the parent's handle to keep the name alive.
    ChildProcess setter("named_set_event", { "Mivrel_event" });
    EXPECT_EQ(WaitForSingleObject(event, kChildWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(setter.Wait(), 0);
}

TEST(NamedEvent, CeasesToExistWhenItsLastHandleCloses)
{
    TestDeviceRoot root;
    Handle first(CreateEventW(nullptr, TRUE, TRUE, u"Mivrel_short"));
    // The arguments for reset kind and first state do not count for a name that exists. This
    // create asks for an unsignalled auto-reset event, yet both waits on it succeed, because the
    // object is the first creator's: signalled and manual reset.
    Handle second(CreateEventW(nullptr, FALSE, FALSE, u"Mivrel_short"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0) << "the first creator's state";
    first.Close();
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0) << "alive while one handle is";
    second.Close();
    // With both handles closed the name is free, so this create makes a new object and its own
    // arguments count: unsignalled, hence the timeout.
    Handle fresh(CreateEventW(nullptr, FALSE, FALSE, u"Mivrel_short"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
}

TEST(NamedEvent, CeasesToExistWhenTheLastHolderProcessEnds)
{
    TestDeviceRoot root;
    for (const char* how : { "kill", "exit" }) {
        SCOPED_TRACE(how);
        std::string name = std::string("Mivrel_held_") + how;
        Handle ready(CreateEventW(nullptr, TRUE, FALSE, Wide(name + "_ready").c_str()));
        ChildProcess holder("named_hold_event", { name, name + "_ready", how });
        ASSERT_TRUE(WaitReady(ready));
        // Only the child that waits to be killed is sure to be alive here; the other may have
        // ended already and taken the name with it.
        if (std::string(how) == "kill") {
            Handle peek(OpenEventW(EVENT_ALL_ACCESS, FALSE, Wide(name).c_str()));
            EXPECT_NE(HANDLE(peek), nullptr) << "the child holds it";
            // Closed before the kill, as an open handle in this process would keep the name alive
            // after the child is gone.
            peek.Close();
            holder.Kill(9);
        }
        holder.Wait();
        EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, Wide(name).c_str()), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        Handle fresh(CreateEventW(nullptr, TRUE, FALSE, Wide(name).c_str()));
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    }
}

TEST(NamedObject, HandlesOfOneNameShareOneStateAndOneKind)
{
    TestDeviceRoot root;
    Handle semaphore(CreateSemaphoreW(nullptr, 0, 1, u"Mivrel_shared"));
    Handle again(CreateSemaphoreW(nullptr, 1, 5, u"Mivrel_shared"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT) << "the count is the first creator's";
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, nullptr));
    // The maximum is the first creator's too: the release above brought the count to 1 of 1, so
    // one more is too many, although this handle asked for 5.
    EXPECT_FALSE(ReleaseSemaphore(again, 1, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    HANDLE both[] = { semaphore, again };
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_FAILED) << "one object twice";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The refused wait on both handles took nothing, so the count of 1 is still there.
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);

    // A name belongs to one kind of object. Creating or opening it as another kind gives a null
    // handle.
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"Mivrel_shared"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"Mivrel_shared"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Mivrel_shared"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    Handle otherCase(CreateEventW(nullptr, TRUE, FALSE, u"MIVREL_SHARED"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "names differ by case";
}

TEST(NamedObject, AnyNameMapsToAFileInsideRun)
{
    TestDeviceRoot root;
    // MAX_PATH characters are the most a name may have; one more is refused after the loop.
    std::u16string longest(MAX_PATH, u'x');
    for (std::u16string name : { std::u16string(u"..\\..\\fs/evil"), std::u16string(u"a/b\\c"),
             std::u16string(u"\u00e9\U0001F600"), longest }) {
        SCOPED_TRACE(ToUtf8(name));
        Handle event(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
        ASSERT_NE(HANDLE(event), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        Handle again(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    }
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, (longest + u"x").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);

    // The handles of the loop closed at the end of each round, so during the walk below this is
    // the only named object still open.
    Handle kept(CreateEventW(nullptr, TRUE, FALSE, u"a/b\\c"));
    // The pattern leaves no place for the object's own text, so separators and dots in a name
    // cannot steer where its file goes.
    std::regex expected("guard|wake|[0-9a-f]{16}-[0-9]+\\.obj");
    std::size_t records = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path())) {
        std::string relative = std::filesystem::relative(entry.path(), root.Path()).string();
        if (entry.is_directory())
            continue;
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // prefix test.
        ASSERT_EQ(relative.rfind("run/kobj/", 0), 0u) << relative;
        EXPECT_TRUE(std::regex_match(entry.path().filename().string(), expected)) << relative;
        records += relative.ends_with(".obj");
    }
    EXPECT_EQ(records, 1u) << "the records of closed names are gone";
}

TEST(NamedObject, HandlesOpenedUnderAnOlderRootStayUsable)
{
    TestDeviceRoot older;
    // This handle stays with the object of the older root. The newer root changes where a name
    // leads, not where an open handle does.
    Handle old(CreateEventW(nullptr, FALSE, FALSE, u"Mivrel_root"));
    TestDeviceRoot newer;
    Handle fresh(CreateEventW(nullptr, FALSE, FALSE, u"Mivrel_root"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "a new root has its own names";
    EXPECT_TRUE(SetEvent(old));
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(old, 0), WAIT_OBJECT_0);
}
