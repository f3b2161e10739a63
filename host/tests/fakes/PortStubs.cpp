/*
 * Holds what the recording fakes share: one log of neighbour calls, a second log of posts to the
 * VM window, and a few scripted results. An observer installed during static initialisation fills
 * the post log, which tests read or wait on. The scripted results sit behind one mutex, so a test
 * can set them while another thread reads them. Reset empties both logs and restores the results.
 */
#include "host/tests/fakes/PortStubs.h"

#include "platform/win/ModuleState.h"

#include "host/VmWindow.h"

#include <mutex>
#include <string>

namespace {

// Reset repeats these starting values by hand, so a changed default has to be changed there too.
struct Scripted {
    std::mutex lock;
    int checkVmMemoryResult = 0;
    int portLayerStartResult = 1;
    int runningSuite = -1;
    int runningMidlet = -1;
};

// Never destroyed: the VM threads may still call while the process ends.
Scripted& Script()
{
    static Scripted* scripted = new Scripted;
    return *scripted;
}

platform::testsupport::CallRecorder& Posts()
{
    static auto* posts = new platform::testsupport::CallRecorder;
    return *posts;
}

// The VM window's posts are recorded instead of reaching a window, as "1209 posted": the word
// after the number keeps 12 from matching 1209.
std::string PostLine(UINT message) { return std::to_string(message) + " posted"; }

// TRUE tells the poster that the message was delivered. Only its number is kept; the parameters
// are dropped.
BOOL RecordWindowPost(UINT message, WPARAM, LPARAM)
{
    Posts().Record(PostLine(message));
    return TRUE;
}

// The constant exists for its initialiser: the comma operator installs the observer and then
// yields true.
const bool kWindowPostsRecorded = (VmWnd_SetPostObserverForTests(RecordWindowPost), true);

} // namespace

namespace port_stubs {

platform::testsupport::CallRecorder& Recorder()
{
    static auto* calls = new platform::testsupport::CallRecorder;
    return *calls;
}

std::vector<UINT> WindowPosts()
{
    std::vector<UINT> posts;
    // std::stoul stops at the first character that is not a digit, so "1209 posted" gives 1209.
    for (const std::string& line : Posts().Calls())
        posts.push_back(static_cast<UINT>(std::stoul(line)));
    return posts;
}

bool WaitForWindowPost(UINT message, int count, DWORD timeoutMs)
{
    return Posts().WaitFor(PostLine(message), static_cast<size_t>(count), timeoutMs);
}

void SetCheckVmMemoryResult(int result)
{
    std::lock_guard guard(Script().lock);
    Script().checkVmMemoryResult = result;
}

int CheckVmMemoryResult()
{
    std::lock_guard guard(Script().lock);
    return Script().checkVmMemoryResult;
}

void SetPortLayerStartResult(int result)
{
    std::lock_guard guard(Script().lock);
    Script().portLayerStartResult = result;
}

int PortLayerStartResult()
{
    std::lock_guard guard(Script().lock);
    return Script().portLayerStartResult;
}

void SetRunningMidletIds(int suiteListIndex, int midletIndex)
{
    std::lock_guard guard(Script().lock);
    Script().runningSuite = suiteListIndex;
    Script().runningMidlet = midletIndex;
}

void RunningMidletIds(int* suiteListIndex, int* midletIndex)
{
    // Both ids are read under one lock, so a caller cannot get the suite of one
    // SetRunningMidletIds call with the MIDlet of another.
    std::lock_guard guard(Script().lock);
    *suiteListIndex = Script().runningSuite;
    *midletIndex = Script().runningMidlet;
}

void Reset()
{
    Recorder().Clear();
    Posts().Clear();
    std::lock_guard guard(Script().lock);
    Script().checkVmMemoryResult = 0;
    Script().portLayerStartResult = 1;
    Script().runningSuite = -1;
    Script().runningMidlet = -1;
}

} // namespace port_stubs

MIVREL_TEST_RESET(Host, port_stubs::Reset);
