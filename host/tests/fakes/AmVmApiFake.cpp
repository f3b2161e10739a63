// The services layer's start and control calls: a run emits the VM life-cycle events in the
// order a real run does, steered by the control calls.
#include "vmservices/AmVmApi.h"

#include "platform/win/ModuleState.h"

#include "host/tests/fakes/AmVmDouble.h"

#include "wbx/src/kjava_ve.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

enum class Command { Pause, Resume, Destroy, Kill };

struct DoubleState {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Command> commands;
    amvm_double::Script script;
    int pauses = 0;
};

DoubleState& Double()
{
    // Allocated once and never freed, so a run still waiting in Next while the process ends does
    // not lose its mutex and condition variable.
    static DoubleState* state = new DoubleState;
    return *state;
}

void Record(const std::string& name) { amvm_double::Recorder().Record(name); }

// The name is recorded before the command is queued, so a control call stands in the log ahead of
// what the run does in answer to it. The 0 returned means queued, not carried out.
int32_t Push(Command command, const char* name)
{
    DoubleState& state = Double();
    Record(name);
    {
        std::lock_guard guard(state.lock);
        state.commands.push_back(command);
    }
    state.changed.notify_all();
    return 0;
}

Command Next()
{
    DoubleState& state = Double();
    std::unique_lock guard(state.lock);
    // Waits without a time limit. The predicate covers a command pushed before the wait began as
    // well as a spurious wake-up.
    state.changed.wait(guard, [&] { return !state.commands.empty(); });
    Command command = state.commands.front();
    state.commands.pop_front();
    return command;
}

bool AnswersPause()
{
    std::lock_guard guard(Double().lock);
    // Every pause counts, answered or not. With pausesAnswered = 1 the first pause compares 1 <= 1
    // and is answered, the second 2 <= 1 and is not.
    return ++Double().pauses <= Double().script.pausesAnswered;
}

// The handler runs first, so once "Ended" is in the log the host has already dealt with the stop
// event.
int32_t End(QMT_VmEventHandler handler, int32_t result)
{
    handler(kHostVmId, QM_VMEVENT_VMSTOPPED, result);
    Record("Ended " + std::to_string(result));
    return result;
}

} // namespace

namespace amvm_double {

platform::testsupport::CallRecorder& Recorder()
{
    static auto* calls = new platform::testsupport::CallRecorder;
    return *calls;
}

void Reset(const Script& script)
{
    Recorder().Clear();
    std::lock_guard guard(Double().lock);
    // A Kill or Destroy left over from an earlier test would otherwise end the next run at its
    // first Next.
    Double().commands.clear();
    Double().script = script;
    Double().pauses = 0;
}

} // namespace amvm_double

// Holds the caller's thread for the whole run and returns only after a Destroy or a Kill. Commands
// are taken one at a time in the order they were pushed.
int32_t AmVmStartMIDP(int32_t vmId, int32_t, void*, QMT_MIDP_Application*,
    QMT_VmEventHandler handler, int32_t, char**, int32_t*)
{
    Record("Start");
    handler(vmId, QM_VMEVENT_VMSTARTED, 0);
    handler(vmId, QM_VMEVENT_APPSTARTED, 0);
    handler(vmId, QM_VMEVENT_VMPAINTREADY, 0); // returns once the host acknowledged it
    for (;;) {
        switch (Next()) {
        case Command::Pause:
            // This break leaves the switch, not the loop: an unanswered pause emits no event, yet
            // a later Destroy or Kill still ends the run.
            if (!AnswersPause())
                break;
            handler(vmId, QM_VMEVENT_APPPAUSED, 0);
            Record("Parked");
            handler(vmId, QM_VMEVENT_VMSUSPENDED, 0); // parked until a resume or stop
            Record("Released");
            break;
        case Command::Resume:
            handler(vmId, QM_VMEVENT_VMRESUMED, 0);
            handler(vmId, QM_VMEVENT_APPRESUMED, 0);
            break;
        case Command::Destroy:
            handler(vmId, QM_VMEVENT_APPDESTROYED, 0);
            return End(handler, 0);
        case Command::Kill:
            return End(handler, kAmVmKilled);
        }
    }
}

int32_t AmVmPauseApp(int32_t) { return Push(Command::Pause, "Pause"); }

int32_t AmVmResumeApp(int32_t) { return Push(Command::Resume, "Resume"); }

int32_t AmVmDestroyApp(int32_t) { return Push(Command::Destroy, "Destroy"); }

int32_t AmVmKill(int32_t) { return Push(Command::Kill, "Kill"); }

// A fresh double with the default script, as every test starts
static void ResetAmVmDoubleForTests() { amvm_double::Reset(); }
MIVREL_TEST_RESET(Host, ResetAmVmDoubleForTests);
