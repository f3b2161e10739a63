// The start and control calls over the real run: the class a start chooses from the suite's
// descriptors, its refusals and its results as the host sees them, the control calls' refusals,
// a kill's result, and the running suite's attributes (JAD over manifest).
#include "vmservices/AmVmApi.h"

#include "platform/testsupport/Files.h"
#include "platform/testsupport/Java.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/VmBlock.h"
#include "vmservices/mvAppState.h"
#include "vmservices/mvDescriptor.h"
#include "vmservices/mvVm.h"
#include "vmservices/mvVmCallback.h"
#include "wbx/src/kjava/kjava_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::testsupport::ReadFileBytes;

// A JAR of the test classes under the given manifest, made with the JDK's jar.
std::vector<uint8_t> JarWithManifest(const platform::testsupport::ScratchDir& dir,
    const std::string& name, const std::string& manifest)
{
    const std::string manifestPath = dir / (name + ".mf");
    // The temporary stream closes at the end of this statement, so the manifest is complete on
    // disk before the jar tool reads it.
    std::ofstream(manifestPath) << manifest;
    const std::string jar = dir / (name + ".jar");
    platform::testsupport::RunTool(
        { "jar", "cfm", jar, manifestPath, "-C", MIVREL_RUNS_CLASSES, "." });
    return ReadFileBytes(jar);
}

QMT_MIDP_Application Record(const std::vector<uint8_t>& jar, const std::string* jad = nullptr)
{
    // Fields not set here stay zero, so there is no class name and, without a JAD, a null JAD
    // address. The record only points into the caller's buffers, which must outlive each start
    // that uses it.
    QMT_MIDP_Application app {};
    app.jarSize = static_cast<int32_t>(jar.size());
    app.jarAddr = jar.data();
    if (jad) {
        app.jadSize = static_cast<int32_t>(jad->size());
        app.jadAddr = jad->data();
    }
    return app;
}

std::vector<std::pair<int32_t, int32_t>> g_seen;
std::function<void(int32_t)> g_onEvent;

void Handler(int32_t, int32_t event, int32_t parameter)
{
    // Noted before the hook runs, so an event raised from inside the hook lands after the one that
    // caused it: started, then suspended.
    g_seen.emplace_back(event, parameter);
    if (g_onEvent)
        g_onEvent(event);
}

class Start : public ::testing::Test {
protected:
    void SetUp() override
    {
        kjava_core_init();
        m_block = platform::win::ReserveVmBlock(kBlockBytes);
        ASSERT_NE(m_block, nullptr);
        // Puts the sections' state back to its initial values, so nothing a previous test left
        // behind reaches this one.
        ASSERT_EQ(mvVm_initializeAllSections(), 0);
        g_seen.clear();
        g_onEvent = nullptr;
    }
    void TearDown() override
    {
        // The hook captures a test's locals by reference, and they are gone by now.
        g_onEvent = nullptr;
        platform::win::ReleaseVmBlock(m_block);
        kjava_core_fini();
    }
    // heapBytes is only what the call is told; the block behind it keeps its full 2 MiB, so a test
    // can claim a tiny heap.
    int32_t StartWith(QMT_MIDP_Application& app, int32_t heapBytes = kBlockBytes)
    {
        return AmVmStartMIDP(kHostVmId, heapBytes, m_block, &app, Handler, 0, nullptr, nullptr);
    }
    // The class the start chose, as the selection writes it into a work area of the block.
    std::string Chosen(const QMT_MIDP_Application& app, int32_t* result = nullptr)
    {
        // A positive result is the length of the name, found at the very start of the block; a
        // negative one is the refusal's code, and the name then reads as empty.
        const int32_t length = mvVm_reserveMainClassName(kBlockBytes, m_block, &app);
        if (result)
            *result = length;
        return length > 0
            ? std::string(static_cast<char*>(m_block), static_cast<std::size_t>(length))
            : std::string();
    }

    static constexpr int32_t kBlockBytes = 2 << 20;
    platform::testsupport::TestDeviceRoot m_root;
    platform::testsupport::ScratchDir m_dir;
    void* m_block = nullptr;
};

// Exactly one MIDlet entry with a class starts that class; no entry, several, or one without a
// class give the selector. The two descriptors are merged first: in "jad-wins" both have MIDlet-1
// and the JAD's is taken, while in "jad-adds" the JAD's MIDlet-2 joins the manifest's MIDlet-1,
// which makes two and so the selector.
TEST_F(Start, TheClassToStartComesFromTheSuitesDescriptors)
{
    const std::string selector = "javax.microedition.midlet.MidletSelector";
    const struct {
        const char* name;
        std::string manifest;
        const char* jad;
        std::string chosen;
    } cases[] = {
        { "one", "MIDlet-1: Game, /icon.png, com.example.Game\n", nullptr, "com.example.Game" },
        { "blanks", "MIDlet-1: Game,,\t com.example.Game \n", nullptr, "com.example.Game" },
        { "two", "MIDlet-1: A, , a.A\nMIDlet-2: B, , b.B\n", nullptr, selector },
        { "no-class", "MIDlet-1: Game, /icon.png\n", nullptr, selector },
        { "none", "", nullptr, selector },
        { "jad-wins", "MIDlet-1: Game, , com.example.Game\n",
            "MIDlet-1: Game, , org.other.Game\nMIDlet-Name: X\n", "org.other.Game" },
        { "jad-adds", "MIDlet-1: Game, , com.example.Game\n",
            "MIDlet-2: Other, , org.other.Other\n", selector },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> jar = JarWithManifest(m_dir, c.name, c.manifest);
        const std::string jad = c.jad ? c.jad : "";
        QMT_MIDP_Application app = Record(jar, c.jad ? &jad : nullptr);
        EXPECT_EQ(Chosen(app), c.chosen);
    }
    // No manifest at all (not a JAR): the selector
    const std::vector<uint8_t> notAJar(64, 'x');
    QMT_MIDP_Application app = Record(notAJar);
    EXPECT_EQ(Chosen(app), selector);
}

TEST_F(Start, ANameLongerThanItsAreaIsRefusedWithoutWritingPastIt)
{
    // A manifest's lines are cut at 72 bytes and go on after a blank
    std::string line = "MIDlet-1: Game, , " + std::string(1100, 'a');
    // The line has 18 + 1100 = 1118 characters, so it is cut into 16 pieces. A continued piece is
    // a blank, 70 characters and the line end, 72 bytes in all.
    std::string manifest;
    for (std::size_t at = 0; at < line.size(); at += 70)
        manifest += (at ? " " : "") + line.substr(at, 70) + "\n";
    const std::vector<uint8_t> jar = JarWithManifest(m_dir, "long", manifest);
    QMT_MIDP_Application app = Record(jar);
    int32_t result = 0;
    EXPECT_EQ(Chosen(app, &result), "");
    EXPECT_EQ(result, -10);
    EXPECT_EQ(StartWith(app), -10);
    char name[16];
    int32_t length = 0;
    // The work area is ample and separate from the name buffer, so the name buffer is the only
    // thing that can be too short in the call below.
    std::vector<uint8_t> work(256 << 10);
    const std::vector<uint8_t> shortJar
        = JarWithManifest(m_dir, "short", "MIDlet-1: Game, , com.example.Game\n");
    QMT_MIDP_Application shortApp = Record(shortJar);
    EXPECT_EQ(mvVm_selectMainClass(&shortApp, name, sizeof name, work.data(),
                  static_cast<int32_t>(work.size()), &length),
        -10)
        << "16 bytes cannot hold com.example.Game and its zero";
}

TEST_F(Start, BadRecordsAndTooSmallHeapsAreRefusedBeforeTheVmRuns)
{
    const std::vector<uint8_t> jar = JarWithManifest(m_dir, "ok", "MIDlet-1: E, , Exits\n");
    const char* name = "Exits";
    // Each case spoils or adds one thing in an otherwise good record, so the result can be put
    // down to that change alone. The copies all point into the same jar, which lives to the end of
    // the test.
    auto with = [&](auto change) {
        QMT_MIDP_Application app = Record(jar);
        change(app);
        return app;
    };
    // Two kinds of refusal: -1 for an argument that is wrong in itself, such as an address without
    // its size, and -10 for a heap that is valid but too small to settle the class name in.
    struct Case {
        const char* what;
        QMT_MIDP_Application app;
        int32_t heapBytes;
        int32_t result;
    } cases[] = {
        { "no JAR size", with([](auto& a) { a.jarSize = 0; }), kBlockBytes, -1 },
        { "no JAR", with([](auto& a) { a.jarAddr = nullptr; }), kBlockBytes, -1 },
        { "JAD without size", with([&](auto& a) { a.jadAddr = name; }), kBlockBytes, -1 },
        { "class without length", with([&](auto& a) { a.className = name; }), kBlockBytes, -1 },
        { "no heap", with([](auto&) {}), 0, -1 },
        { "heap for no choice", with([](auto&) {}), 1024, -10 },
        { "heap for no name", with([&](auto& a) {
             a.className = name;
             // The caller names the class here, so no descriptor has to be read, yet 4 bytes
             // cannot hold even the five letters of the name.
             a.classNameLen = 5;
         }),
            4, -10 },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StartWith(c.app, c.heapBytes), c.result);
        // A refusal is reported by the return value alone; the host's handler hears of neither a
        // start nor a stop.
        EXPECT_TRUE(g_seen.empty());
    }
    QMT_MIDP_Application app = Record(jar);
    EXPECT_EQ(AmVmStartMIDP(0, kBlockBytes, m_block, &app, Handler, 0, nullptr, nullptr), -1);
    EXPECT_EQ(
        AmVmStartMIDP(kHostVmId, kBlockBytes, nullptr, &app, Handler, 0, nullptr, nullptr), -1);
    EXPECT_EQ(
        AmVmStartMIDP(kHostVmId, kBlockBytes, m_block, nullptr, Handler, 0, nullptr, nullptr), -1);
}

TEST_F(Start, ControlCallsOutsideARunAreRefused)
{
    EXPECT_EQ(AmVmPauseApp(kHostVmId), kAmVmBusy);
    EXPECT_EQ(AmVmResumeApp(kHostVmId), kAmVmBusy);
    EXPECT_EQ(AmVmDestroyApp(kHostVmId), kAmVmBusy);
    // An id of 0 is a bad argument and answers -1, unlike the valid id above, which is refused
    // only because nothing runs.
    EXPECT_EQ(AmVmDestroyApp(0), -1);
    EXPECT_EQ(AmVmKill(kHostVmId), kAmVmBusy);
}

// Inside a run (at VM started, on the VM thread): a second start is refused, a wrong VM id is
// refused, a kill marks the run, and the suite's attributes answer with the JAD over the manifest.
TEST_F(Start, ARunAnswersItsSuitesAttributesAndAKillEndsItWithMinusEleven)
{
    const std::vector<uint8_t> jar = JarWithManifest(
        m_dir, "attrs", "MIDlet-1: Game, , Exits\nMIDlet-Name: FromManifest\nOnly-Manifest: m\n");
    // The bytes E0 A0 80 are the UTF-8 form of U+0800, so this key matches only if the JAD's UTF-8
    // is compared properly with the UTF-16 key asked for below.
    const std::string jad = "MIDlet-Name: FromJad\nOnly-Jad: j\nK\xe0\xa0\x80y: wide\n";
    QMT_MIDP_Application app = Record(jar, &jad);
    std::vector<std::string> answers;
    // The size passed on can be smaller than the real buffer, to ask for a cut answer. A negative
    // result is kept as its number; otherwise exactly n bytes are taken, with no reliance on a
    // closing zero.
    auto ask = [&](const std::u16string& key, int32_t flags, int32_t size = 64) {
        char buffer[64] = {};
        const int32_t n = mvDescriptor_getAttribute(
            key.data(), static_cast<int32_t>(key.size()), buffer, size, flags);
        answers.push_back(
            n < 0 ? std::to_string(n) : std::string(buffer, static_cast<std::size_t>(n)));
    };
    int32_t secondStart = 0;
    g_onEvent = [&](int32_t event) {
        if (event != kMvVmEventStarted)
            return;
        // Called from within the first start, on its own thread and with the same block, so it has
        // to be turned away without touching the running VM.
        secondStart = StartWith(app);
        // The flags choose the descriptors: 1 the JAD, 2 the manifest, 3 both with the JAD first.
        // Only-Manifest is therefore missing with 1 and found with 3.
        ask(u"MIDlet-Name", 3);
        ask(u"MIDlet-Name", 2);
        ask(u"Only-Manifest", 1);
        ask(u"Only-Manifest", 3);
        ask(u"Only-Jad", 3);
        ask(u"Missing", 3);
        // With room for 4 bytes, FromJad comes back as From: the value is cut, not refused.
        ask(u"MIDlet-Name", 3, 4);
        ask(u"K\u0800y", 3);
        EXPECT_EQ(AmVmKill(2), kAmVmBusy);
        // The kill only marks the run and returns here; the run ends after the handler has come
        // back. It stands last so that the attributes are asked of a run not yet marked.
        EXPECT_EQ(AmVmKill(kHostVmId), 0);
    };
    EXPECT_EQ(StartWith(app), kAmVmKilled);
    EXPECT_EQ(secondStart, kAmVmBusy);
    EXPECT_EQ(answers,
        (std::vector<std::string> {
            "FromJad", "FromManifest", "-1", "m", "j", "-1", "From", "wide" }));
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.front(), std::make_pair(kMvVmEventStarted, 0));
    EXPECT_EQ(g_seen.back(), std::make_pair(kMvVmEventStopped, kAmVmKilled));
    EXPECT_EQ(mvAppState_isRunning(), 0);
    EXPECT_EQ(mvAppState_isKilled(), 0);
    // The next start finds the state of a fresh process
    g_onEvent = nullptr;
    g_seen.clear();
    QMT_MIDP_Application plain = Record(jar);
    // The kill mark must not survive into this run. The exit code itself is left open; only the
    // killed result would be wrong.
    EXPECT_NE(StartWith(plain), kAmVmKilled);
    EXPECT_EQ(g_seen.back().first, kMvVmEventStopped);
}

// A suspension holds the VM thread in the host's handler until the command thread resumes the
// MIDlet, or kills it; the control calls' refusals follow the state words.
TEST_F(Start, ASuspendedVmWaitsForTheCommandThreadsResumeOrKill)
{
    const std::vector<uint8_t> jar = JarWithManifest(m_dir, "suspend", "MIDlet-1: E, , Exits\n");
    for (const bool kill : { false, true }) {
        SCOPED_TRACE(kill ? "kill" : "resume");
        g_seen.clear();
        // 0 until the host hears of the suspension, 1 from then on, 2 once mvVm_suspend has
        // returned to the VM thread.
        std::atomic<int32_t> stage { 0 };
        std::thread command;
        g_onEvent = [&](int32_t event) {
            if (event == kMvVmEventStarted) {
                EXPECT_EQ(AmVmResumeApp(kHostVmId), kAmVmBusy) << "not suspended";
                // A pause only sets the request bit; the VM is not suspended until mvVm_suspend
                // below, and a second request is refused while the first stands.
                EXPECT_EQ(AmVmPauseApp(kHostVmId), 0);
                EXPECT_EQ(AmVmPauseApp(kHostVmId), kAmVmBusy) << "a pause is requested already";
                EXPECT_EQ(mvAppState_getBits() & kMvAppPauseRequested, kMvAppPauseRequested);
                mvVm_setActive(1); // as the run does right after this event
                // The thread object lives outside the handler, so it can be joined after the start
                // has returned, even when a kill means the handler is never finished.
                command = std::thread([&] {
                    // The VM thread is in its suspend wait once the host has heard of it
                    while (stage.load() == 0)
                        std::this_thread::yield();
                    EXPECT_EQ(kill ? AmVmKill(kHostVmId) : AmVmResumeApp(kHostVmId), 0);
                });
                // This calls the handler again with the suspended event, which sets stage to 1 and
                // lets the command thread go on, and then blocks. A resume makes it return 0;
                // after a kill it does not return, so stage stays at 1.
                EXPECT_EQ(mvVm_suspend(kHostVmId), 0); // what Java does when it has paused
                stage = 2;
            } else if (event == kMvVmEventSuspended) {
                EXPECT_EQ(mvAppState_isVmSuspended(), 1);
                stage = 1;
            }
        };
        QMT_MIDP_Application app = Record(jar);
        const int32_t result = StartWith(app);
        // Joined before anything is checked, since the thread uses stage and kill, which end with
        // this pass of the loop.
        command.join();
        if (kill) {
            EXPECT_EQ(result, kAmVmKilled);
            EXPECT_EQ(stage.load(), 1) << "the kill leaves from the suspend wait";
            EXPECT_EQ(g_seen.back(), std::make_pair(kMvVmEventStopped, kAmVmKilled));
        } else {
            EXPECT_EQ(stage.load(), 2);
            EXPECT_EQ(mvAppState_getBits() & kMvAppPauseRequested, 0);
            // Started, suspended and stopped: the command thread's resume adds no event of its
            // own.
            ASSERT_EQ(g_seen.size(), 3u);
            EXPECT_EQ(g_seen[1], std::make_pair(kMvVmEventSuspended, 0));
            EXPECT_EQ(g_seen[2].first, kMvVmEventStopped);
        }
    }
}

} // namespace
